#pragma once
// The export of what the result pane shows: the result table as a
// spreadsheet, RTF, text, dBASE or CSV file, or the pane's picture as a
// bitmap, chosen by the file's extension. Every file is written whole or not
// at all (the old file is kept when writing fails).
#include <QString>

class CBaseDib;

namespace lanix {

class CFormResView;

enum class ResultFileKind { None, Spreadsheet, Rtf, Text, DBase, Csv, Bitmap };

// The kind of file an extension asks for (case ignored); None for any other.
ResultFileKind ResultFileKindOf(const QString& path);
// A path without any '.' gets "." and the extension ("*.Xls" and "Xls" alike).
QString CompleteResultPath(const QString& path, const QString& defaultExtension);
// The dialog's filter and default extension for the pane's content: the
// bitmap filter (text 296) while the pane shows a picture, else the table
// formats (text 295).
QString ResultFilter(const CFormResView& pane, QString* defaultExtension);
// Writes what the pane shows to the path by its extension; false when
// nothing was written.
bool ExportResultPane(CFormResView& pane, const QString& path);
// The save dialog in the program's data folder, then the export; the chosen
// folder becomes the data folder. False when cancelled or nothing written.
bool RunResultExport(CFormResView& pane);
// A bitmap file: the file header and the image's packed DIB.
bool WriteBitmapFile(CBaseDib& image, const QString& path);

} // namespace lanix
