#pragma once
// A file asked for by name in the application's image folder.
#include <QString>

namespace lanix {

// The open dialog (the file must exist) or the save dialog (with the
// overwrite question) on the filter ("text|pattern||"); the chosen path with
// the default extension added when the user typed none, or empty when the
// dialog was cancelled. The save dialog suggests the name given.
QString AskImageFolderFile(const QString& filter, const QString& defaultExt, bool save,
                           const QString& suggestedName = QString());

} // namespace lanix
