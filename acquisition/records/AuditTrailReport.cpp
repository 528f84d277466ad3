/*
 * Builds the audit trail of one image as text in two layouts: a list of rows for the printer and
 * one CR LF string for the export file. Both draw on the same helpers: the action list becomes
 * rows of eight cells, approvals and reviews become signature lines, and the image's information
 * comes from the edited record or the saved snapshot. The layouts differ in how they treat long
 * cells: the print wraps them within their column, the export lets them push the rest of the line
 * to the right. Fixed wording is fetched by text number.
 */
#include "acquisition/records/AuditTrailReport.h"

#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

constexpr int kPrintWidths[8] = {16, 19, 25, 25, 25, 13, 13, 13};
constexpr int32_t kApproved = 16, kReviewed = 17;

QString T(uint32_t n) { return RecordText(n); }

// Text that already fills the width is returned whole, so padding never cuts anything.
QString PadRight(const QString& s, int width) { return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' ')); }
QString PadLeft(const QString& s, int width) { return s.size() >= width ? s : QString(width - s.size(), QLatin1Char(' ')) + s; }

} // namespace

// The record is kept by reference and the edited record by pointer: both must outlive the report,
// and changes made to them show up in the next text built.
CAuditTrailReport::CAuditTrailReport(const CCFR21_ImageRecord& record, const CImageRecord* edited,
                                     QString documentName, QString operatorText)
    : m_record(record), m_edited(edited), m_strDocument(std::move(documentName)),
      m_strOperator(std::move(operatorText))
{
}

const CImageRecord& CAuditTrailReport::Current() const { return m_edited ? *m_edited : m_record.m_current.record; }

QString CAuditTrailReport::DateText(int64_t time)
{
    // The C locale keeps the month names in English whatever the user's settings. The result has
    // 18 characters for a two-digit year, so it fits the 19 of the date column.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(time), QStringLiteral("dd MMM yy HH:mm:ss"));
}

QString CAuditTrailReport::DateTextWithZone(int64_t time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    // The offset is the one in force at that moment, so a summer date and a winter date of one
    // place can differ. The sign is split off before dividing: -12600 seconds give 210 minutes and
    // the text "UTC-03:30".
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return DateText(time) + QStringLiteral(" UTC%1%2:%3")
                                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QStringList CAuditTrailReport::HeaderCells()
{
    QStringList cells;
    // Texts 404 to 411 must stay in the order in which ActionRows lists its cells.
    for (uint32_t n = 404; n <= 411; ++n)
        cells << T(n);
    return cells;
}

std::vector<QStringList> CAuditTrailReport::ActionRows() const
{
    std::vector<QStringList> rows;
    const CCFR21_ListAction& list = m_record.m_actions;
    for (int i = 0; i < list.GetCount(); ++i) {
        int32_t type = 0;
        int64_t time = 0;
        QString user, oldValue, newValue, software, version, station, document;
        list.GetAt(i)->GetFields(type, user, time, oldValue, newValue, software, version, station, document);
        // The action's document is read but not shown; a ninth cell would be ignored by PrintLines
        // and by the export, which both stop at eight.
        rows.push_back({user, DateText(time), CCFR21_Action::GetActionText(type), oldValue, newValue, software,
                        version, station});
    }
    return rows;
}

QStringList CAuditTrailReport::PrintLines(const QStringList& fields)
{
    // The longest field decides the number of lines, by division rounded up: 60 characters in a
    // column of 25 need (60 + 24) / 25 = 3. Starting at 1 gives a row of empty fields its one
    // blank line, and value(i) reads a missing field as empty.
    int count = 1;
    for (int i = 0; i < 8; ++i)
        count = std::max(count, int((fields.value(i).size() + kPrintWidths[i] - 1) / kPrintWidths[i]));
    QStringList lines;
    for (int n = 0; n < count; ++n) {
        QStringList padded;
        // Beyond the end of a field mid() yields nothing, so a short field is filled with blanks
        // on the continuation lines and the columns stay aligned.
        for (int i = 0; i < 8; ++i)
            padded << PadRight(fields.value(i).mid(qsizetype(n) * kPrintWidths[i], kPrintWidths[i]), kPrintWidths[i]);
        lines << padded.join(QLatin1Char(' '));
    }
    return lines;
}

QStringList CAuditTrailReport::SignatureLines() const
{
    QStringList lines;
    const CCFR21_ListAction& list = m_record.m_actions;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CCFR21_Action& a = *list.GetAt(i);
        if (a.m_nType != kApproved && a.m_nType != kReviewed)
            continue;
        // The signer's printed name is the action's new value; an action
        // recorded without one shows the user id there too.
        const QString name = a.m_strNew.isEmpty() ? a.m_strUser : a.m_strNew;
        // Text 880 has to hold four "%s" places. Each pass fills the first one left, so the list
        // gives their order: meaning, name, user id, time.
        QString line = T(880);
        for (const QString& part : {CCFR21_Action::GetActionText(a.m_nType), name, a.m_strUser, DateTextWithZone(a.m_time)})
            line.replace(line.indexOf(QStringLiteral("%s")), 2, part);
        lines << line;
    }
    return lines;
}

bool CAuditTrailReport::HasUnsavedData() const
{
    // Without an edited record the snapshot itself is shown, so nothing can be unsaved.
    return m_edited && !m_edited->IsEqual(m_record.m_current.record);
}

QString CAuditTrailReport::FileTitle(const QString& text)
{
    // The two blanks around the text count as part of it. With 10 characters n is 12, 34 slashes
    // go in front, and the fill then adds 32 to reach 80, the leading CR LF included. A text too
    // long for this gets no slashes and is kept whole.
    const int n = int(text.size()) + 2;
    const int left = (80 - n) / 2;
    QString title = QStringLiteral("\r\n") + QString(left > 0 ? left : 0, QLatin1Char('/')) + QLatin1Char(' ') + text +
                    QLatin1Char(' ');
    if (title.size() < 80)
        title += QString(80 - title.size(), QLatin1Char('/'));
    return title + QStringLiteral("\r\n\r\n");
}

QStringList CAuditTrailReport::PrintRows(const std::function<QString(const QString&)>& title, int* fixedPitch) const
{
    const auto heading = [&](const QString& text) { return title ? title(text) : QStringLiteral(" %1 ").arg(text); };
    QStringList rows;
    // These four rows and the heading put the header line at index 5, which kPrintHeaderRow states
    // as a constant: a row added or removed here means changing it too.
    rows << T(418) + m_strDocument << T(422) + m_strOperator << QString() << QString();
    rows << heading(T(415));
    rows << PrintLines(HeaderCells());
    for (const QStringList& row : ActionRows())
        rows << PrintLines(row);
    // Taken before the signatures are added, so it covers just header and action lines, wrapped
    // ones included. A header line and three one-line actions make 9 rows, hence 4.
    if (fixedPitch)
        *fixedPitch = int(rows.size()) - kPrintHeaderRow;
    const QStringList signatures = SignatureLines();
    if (!signatures.isEmpty()) {
        rows << QString() << T(881);
        for (const QString& line : signatures)
            rows << QStringLiteral("   ") + line;
    }
    rows << QString() << heading(T(414));
    if (HasUnsavedData())
        rows << T(882);
    // Adapter that lets the record's grid output land in the same row list.
    struct Sink : CTextRowSink
    {
        QStringList* rows;
        void AppendTextRow(const QString& row) override { *rows << row; }
    } sink;
    sink.rows = &rows;
    Current().FillReportGrid(sink);
    // Empty rows at the end would only lengthen the print.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

QString CAuditTrailReport::ExportText(int64_t now) const
{
    QString s = QStringLiteral("\r\n");
    s += T(418) + m_strDocument + QStringLiteral("\r\n");
    s += T(422) + m_strOperator + QStringLiteral("\r\n");
    s += T(405) + QStringLiteral(": ") + DateText(now) + QStringLiteral("\r\n");
    s += FileTitle(T(415));
    const QString rule = QString(120, QLatin1Char('-')) + QStringLiteral("\r\n");
    auto line = [](const QStringList& cells) {
        // Columns 0 to 2 filled on the right, 3 to 7 on the left; nothing is cut.
        static constexpr int widths[8] = {16, 19, 19, 13, 13, 13, 13, 13};
        QString text;
        for (int i = 0; i < 8; ++i) {
            const QString cell = QLatin1Char(' ') + cells.value(i);
            text += i < 3 ? PadRight(cell, widths[i]) : PadLeft(cell, widths[i]);
        }
        return text + QStringLiteral("\r\n");
    };
    s += rule + line(HeaderCells()) + rule;
    for (const QStringList& row : ActionRows())
        s += line(row);
    s += rule + QStringLiteral("\r\n");
    const QStringList signatures = SignatureLines();
    if (!signatures.isEmpty()) {
        s += T(881) + QStringLiteral("\r\n");
        for (const QString& l : signatures)
            s += QStringLiteral("   ") + l + QStringLiteral("\r\n");
    }
    s += FileTitle(T(414));
    if (HasUnsavedData())
        s += T(882) + QStringLiteral("\r\n\r\n");
    s += Current().ReportText(true);
    return s;
}

bool CAuditTrailReport::ExportToFile(const QString& path, int64_t now) const
{
    // The text is complete and converted to the ANSI code page before the file is touched.
    const QByteArray bytes = ToAnsi(ExportText(now));
    const bool saved = SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
    if (!saved)
        RecordServices().ShowMessage(138);
    return saved;
}
