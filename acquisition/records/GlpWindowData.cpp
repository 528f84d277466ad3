/*
 * Turns an image's record into display rows and keeps no state between calls. DetailsRows sends
 * its values through AddWrapped, which cuts long ones with WrapValue, while the protocol and
 * system rows are stored whole. PrintRows calls the same three builders again and adds the notes,
 * so a change to a tab's rows also changes the print. The notes take a separate path: MayEditNotes
 * decides who may change them, and RecordNotesEdits compares the record before and after and
 * writes the differences to the audit record.
 */
#include "acquisition/records/GlpWindowData.h"

#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/RecordServices.h"

namespace glpwindow {
namespace {

QString T(uint32_t n) { return RecordText(n); }

// The action that records an edit of the notes ("Comment modification").
constexpr int32_t kNotesAction = 34;

// The treatment lists write their text with line breaks; a grid row is one line, so they are taken
// out before the value is wrapped.
QString NoLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Only the first line carries the label. The lines after it have an empty label, which marks them
// as a continuation, and all lines share the same editable flag.
void AddWrapped(std::vector<SGlpRow>& rows, const QString& label, const QString& value, bool editable)
{
    const std::vector<QString> lines = WrapValue(value);
    // WrapValue gives no lines for an empty value; the row is still added so that its label shows.
    if (lines.empty()) {
        rows.push_back({label, QString(), editable});
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        rows.push_back({i == 0 ? label : QString(), lines[i], editable});
}

// Both separators are accepted, so D:\gels\run1.tif and D:/gels/run1.tif both give run1.tif. A
// path without a separator comes back whole.
QString FileNameOf(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = int(p.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString OrNotDefined(const QString& s) { return s.isEmpty() ? T(301) : s; }

} // namespace

// Works in two passes: the value is cut into pieces that end at a comma where possible, then the
// pieces are joined into lines. With pieces of 20, 20 and 10 characters the first two make a line
// of 40; the third would make 50, so it opens a new line behind four spaces.
std::vector<QString> WrapValue(const QString& value)
{
    std::vector<QString> pieces;
    for (int i = 0; i < value.size();) {
        QString piece;
        // Stopping at 44 leaves room for a comma that follows directly, which makes a piece of 45
        // at most. A longer stretch without a comma is cut here and goes on in the next piece.
        while (i < value.size() && piece.size() < 44 && value[i] != QLatin1Char(','))
            piece += value[i++];
        // The comma stays with the text before it. This step also moves past a comma at the start
        // of a piece, so the outer loop advances on each pass.
        if (i < value.size() && value[i] == QLatin1Char(','))
            piece += value[i++];
        pieces.push_back(piece);
    }
    std::vector<QString> lines;
    QString line;
    for (const QString& piece : pieces) {
        // A piece has at most 45 characters, so the first one fits the empty line and no blank
        // line is stored ahead of it.
        if (line.size() + piece.size() <= 45) {
            line += piece;
            continue;
        }
        lines.push_back(line);
        line = piece.size() == 45 ? piece : QStringLiteral("    ") + piece;
    }
    if (!line.isEmpty())
        lines.push_back(line);
    return lines;
}

std::vector<SGlpRow> DetailsRows(const CImageRecord& r)
{
    std::vector<SGlpRow> rows;
    const bool acquired = r.HasAcquisitionInfo();
    const QString na = T(148);
    AddWrapped(rows, T(144), FileNameOf(r.GetImageName()), false);
    AddWrapped(rows, T(437), QStringLiteral("%1 - %2").arg(r.GetDateText(), r.GetTimeText()), false);
    // The missing acquisition is tested first, so the live text or an exposure appears only for an
    // image that has acquisition data. The rows below follow the same rule.
    AddWrapped(rows, T(321), !acquired ? na : r.IsLive() ? T(147) : QStringLiteral(" ") + r.GetExposureText(), false);
    const SRecordRect a = r.GetSensorArea();
    AddWrapped(rows, T(202),
               !acquired ? na : QStringLiteral("(%1, %2, %3,%4)").arg(a.left).arg(a.top).arg(a.right).arg(a.bottom), false);
    // The tray position may be edited only when there is acquisition data behind it.
    AddWrapped(rows, T(500), acquired ? r.GetTrayPositionText() : na, acquired);
    // A negative focus value means that none is known; ImportFromGLP and the loading of older
    // archives set -1 for this. Zero is shown as a number.
    AddWrapped(rows, T(834), !acquired ? na : r.GetFocusValue() < 0 ? T(134) : QString::number(r.GetFocusValue()), false);
    QString mode;
    switch (r.GetExposureMode()) {
    case 0: mode = T(199); break;
    case 1: mode = T(198); break;
    case 3: mode = T(186); break;
    case 4: mode = T(398); break;
    default: mode = T(189); break;
    }
    AddWrapped(rows, T(501), acquired ? mode : na, false);
    AddWrapped(rows, T(201), r.GetVignettingText().isEmpty() ? T(617) : r.GetVignettingText(), false);
    // The history lists are read only for a manipulated image. Otherwise one row with text 626
    // stands for the whole group.
    if (!r.IsManipulated()) {
        AddWrapped(rows, T(156), T(626), false);
    } else {
        AddWrapped(rows, T(156), QStringLiteral("%1 %2").arg(T(157), T(r.IsInverted() ? 158 : 159)), false);
        const SRecordRect c = r.GetCropRect();
        // The rows from here on have no label, so they read as continuations of the inversion row
        // above.
        if (!c.IsEmpty())
            AddWrapped(rows, QString(), QStringLiteral("%1 (%2, %3, %4, %5)").arg(T(162)).arg(c.left).arg(c.top).arg(c.right).arg(c.bottom), false);
        QString text;
        if (r.m_contrast.Count()) {
            r.m_contrast.AppendTextForm(text);
            AddWrapped(rows, QString(), T(160) + NoLineBreaks(text), false);
        }
        if (r.m_brightness.Count()) {
            // The same string serves each list in turn and is cleared first, because
            // AppendTextForm adds to what is there.
            text.clear();
            r.m_brightness.AppendTextForm(text);
            AddWrapped(rows, QString(), T(161) + NoLineBreaks(text), false);
        }
        if (r.m_movements.Count()) {
            text.clear();
            r.m_movements.AppendTextForm(text);
            AddWrapped(rows, QString(), T(163) + NoLineBreaks(text), false);
        }
        if (r.m_others.Count()) {
            AddWrapped(rows, QString(), T(214), false);
            text.clear();
            r.m_others.AppendTextForm(text);
            // Several treatments come as one text parted by line breaks, and each part gets its
            // own row. Parts of one or two characters, such as the empty one after a closing
            // break, are dropped.
            if (!text.contains(QStringLiteral("\r\n")))
                AddWrapped(rows, QString(), text, false);
            else
                for (const QString& part : text.split(QStringLiteral("\r\n")))
                    if (part.size() > 2)
                        AddWrapped(rows, QString(), part, false);
        }
    }
    // An empty history text would leave a row with neither label nor value; such rows are removed
    // at the end. Rows with a label stay even when their value is empty.
    std::erase_if(rows, [](const SGlpRow& row) { return row.label.isEmpty() && row.value.isEmpty(); });
    return rows;
}

std::vector<SGlpRow> ProtocolRows(const CImageRecord& r)
{
    std::vector<SGlpRow> rows;
    rows.push_back({T(510), r.GetApplicationName()});
    rows.push_back({T(511), r.GetAcquisitionModeText()});
    rows.push_back({T(512), r.GetResolutionText()});
    // The aperture can be filled in only while the record holds none. The test reads the record
    // and not the shown text, which is never empty of meaning once OrNotDefined has replaced it.
    rows.push_back({T(513), OrNotDefined(r.GetIrisAperture()), r.GetIrisAperture().isEmpty()});
    rows.push_back({T(149), OrNotDefined(r.GetObjectDistance())});
    // Filter and lighting are locked together, and only when the lighting board is 1 and a filter
    // text is present.
    const bool lightingEditable = r.GetFilterText().isEmpty() || r.GetLightingBoard() != 1;
    rows.push_back({T(213), OrNotDefined(r.GetFilterText()), lightingEditable});
    rows.push_back({T(205), OrNotDefined(r.GetLightingText()), lightingEditable});
    if (r.GetExposureMode() == 1)
        rows.push_back({T(517), r.GetAutoModeText()});
    if (r.GetExposureMode() == 3)
        rows.push_back({T(518), r.GetSerialModeText()});
    rows.push_back({T(515), T(r.IsExtendedResolution() ? 344 : 345)});
    rows.push_back({T(195), r.GetPixelDepthText()});
    return rows;
}

std::vector<SGlpRow> SystemRows(const CImageRecord& r)
{
    std::vector<SGlpRow> rows;
    rows.push_back({T(519), r.GetImagingSystemText()});
    rows.push_back({T(521), r.GetCameraSerialText()});
    rows.push_back({T(522), r.GetUsbStatusText()});
    rows.push_back({T(523), r.GetUsbCodingText()});
    if (r.GetLightingBoard() != 0) {
        rows.push_back({T(524), QStringLiteral(" 1: %1").arg(r.GetFilterName(0))});
        // The names are indexed from 0 but shown from 1, so index 5 appears as 6. Only the first
        // row has the label.
        for (int i = 1; i < 6; ++i)
            rows.push_back({QString(), QStringLiteral(" %1: %2").arg(i + 1).arg(r.GetFilterName(i))});
        rows.push_back({T(525), r.GetEpiLightText()});
        rows.push_back({T(526), r.GetTransilluminationText()});
        rows.push_back({T(528), r.GetTrayCalibrationText()});
    } else {
        rows.push_back({T(530), r.GetLensConfigurationText()});
    }
    return rows;
}

std::vector<std::array<QString, 3>> PrintRows(const CImageRecord& edited)
{
    std::vector<std::array<QString, 3>> rows;
    auto section = [&](const QString& caption, const std::vector<SGlpRow>& tab) {
        // A caption row fills the first column only, and the rows below it leave that column
        // empty.
        rows.push_back({caption, QString(), QString()});
        for (const SGlpRow& row : tab)
            rows.push_back({QString(), row.label, row.value});
    };
    section(QStringLiteral(" Image details"), DetailsRows(edited));
    section(QStringLiteral("Application protocol"), ProtocolRows(edited));
    section(QStringLiteral(" System details"), SystemRows(edited));
    rows.push_back({QStringLiteral(" Notes"), QString(), QString()});
    rows.push_back({QString(), T(140), edited.GetTitle()});
    rows.push_back({QString(), T(141), edited.GetComments()});
    return rows;
}

QString ExportPath(const QString& chosen)
{
    return chosen.contains(QStringLiteral(".TXT")) ? chosen : chosen + QStringLiteral(".TXT");
}

bool MayEditNotes(bool auditMode, const CCFR21_LoginState* state)
{
    // In the audit mode a null login state means no right to edit; the order of the tests keeps it
    // from being used.
    return !auditMode || (state && state->CanModify());
}

// Title and comments are compared separately, so unchanged notes write nothing and the result is
// true. If the title was recorded and the comments then fail, the title's action stays and the
// caller gets false.
bool RecordNotesEdits(CCFR21_ImageRecord& audit, const CImageRecord& before, const CImageRecord& after,
                      const QString& user, const QString& document, const QString& folder)
{
    struct Note
    {
        uint32_t label;
        QString old, now;
    } notes[] = {{140, before.GetTitle(), after.GetTitle()}, {141, before.GetComments(), after.GetComments()}};
    for (const Note& n : notes) {
        if (n.old == n.now)
            continue;
        // The label goes before both the old and the new text, so each detail tells which note it
        // belongs to.
        const QString label = T(n.label) + QLatin1Char(' ');
        if (!audit.AddActionWithDetail(kNotesAction, label + n.old, label + n.now, user, &after, AuditSoftware(),
                                       AuditVersion(), AuditStation(), document, folder))
            return false;
    }
    return true;
}

} // namespace glpwindow
