#pragma once
// The audit trail of one image as the GLP window shows, prints and exports
// it: one row per action of the image's audit record, the signature lines
// of its reviews and approvals, and the image's current information behind
// them. Nothing is ever cut to a column width, and data not yet saved are
// labelled as such. The builders read the audit record and the edited
// record; they never change either.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CCFR21_ImageRecord;
class CImageRecord;
class CTextRowSink;

class CAuditTrailReport
{
public:
    // record: the image's audit record; edited: the record as the window
    // holds it (null: the audit record's current snapshot).
    CAuditTrailReport(const CCFR21_ImageRecord& record, const CImageRecord* edited, QString documentName,
                      QString operatorText);

    // "%d %b %y %H:%M:%S" in local time, and the same with the zone ("UTC+01:00").
    static QString DateText(int64_t time);
    static QString DateTextWithZone(int64_t time);

    // The eight header texts and one row of eight texts per action, in list order.
    static QStringList HeaderCells();
    std::vector<QStringList> ActionRows() const;
    // The print line of eight fields: user 16, date 19, kind 25, old and new
    // value 25, software, version and station 13, each filled with blanks to
    // its width. A longer field is kept whole: its rest goes on in its own
    // column on the lines below, so no field runs into the next column and
    // every line keeps the width of the header line.
    static QStringList PrintLines(const QStringList& fields);
    // One line per review or approval: meaning, full printed name, user id,
    // date and time with zone.
    QStringList SignatureLines() const;
    // True when the edited record differs from the saved snapshot.
    bool HasUnsavedData() const;

    // The rows of the printed audit trail, in order: document, operator, the
    // image's row, an empty row, the title, the header line, the action lines
    // and so on; title makes a printed title of its text (none: " text ").
    // fixedPitch, when given, is the number of rows from the header line on
    // that are printed in the fixed-pitch font (the header and action lines).
    QStringList PrintRows(const std::function<QString(const QString&)>& title = {}, int* fixedPitch = nullptr) const;
    // The index of the header line in PrintRows; the action lines follow it.
    static constexpr int kPrintHeaderRow = 5;
    // The export file's text (CR LF line ends) at the given time.
    QString ExportText(int64_t now) const;
    // Writes the export file safely; false (message 138) when it could not be written.
    bool ExportToFile(const QString& path, int64_t now) const;

    // "/.../ text /.../" as long as the export's file titles (80 characters from the leading CR LF).
    static QString FileTitle(const QString& text);

private:
    const CImageRecord& Current() const;

    const CCFR21_ImageRecord& m_record;
    const CImageRecord* m_edited;
    QString m_strDocument;
    QString m_strOperator;
};
