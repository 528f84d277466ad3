#pragma once
// What the GLP and audit window shows of an image, without the window: the
// rows of its details, protocol and system tabs, the rows of its GLP print,
// the rule of its export path, who may edit the notes and the audit actions
// that record an edit of the notes.
#include <QString>

#include <array>
#include <vector>

class CCFR21_ImageRecord;
class CCFR21_LoginState;
class CImageRecord;

struct SGlpRow
{
    QString label;
    QString value;
    bool editable = false;
    bool operator==(const SGlpRow&) const = default;
};

namespace glpwindow {

// The details tab: values laid out on lines of at most 45 characters.
std::vector<SGlpRow> DetailsRows(const CImageRecord& record);
std::vector<SGlpRow> ProtocolRows(const CImageRecord& record);
std::vector<SGlpRow> SystemRows(const CImageRecord& record);
// The value of a details row cut into lines of at most 45 characters (at commas when it can).
std::vector<QString> WrapValue(const QString& value);

// The GLP print: three columns per row (section, label, value); the notes
// are printed whole. Captions are the tab buttons' texts.
std::vector<std::array<QString, 3>> PrintRows(const CImageRecord& edited);

// ".TXT" is appended unless the path already holds it (case-sensitive).
QString ExportPath(const QString& chosen);

// Outside the audit mode anyone may edit the notes; in it, a logged-in user with the right to modify.
bool MayEditNotes(bool auditMode, const CCFR21_LoginState* state);

// Records each changed note (title, comments) as an audit action before it
// counts; false (nothing recorded after the failure) when one could not be written.
bool RecordNotesEdits(CCFR21_ImageRecord& audit, const CImageRecord& before, const CImageRecord& after,
                      const QString& user, const QString& document, const QString& folder);

} // namespace glpwindow
