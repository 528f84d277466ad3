#pragma once
// The ".psd" design files the user saves and loads from the pseudo-colour
// tools: the file dialogs (filter text 239, extension "PSD") and reading a
// chosen file with the archive's error shown to the user.
#include <QString>

class CGradient;

namespace oz::designfiles {

// Asks for a design file to open or to save (with an overwrite prompt),
// starting in folder; false when the user cancels.
bool AskDesignFile(bool open, const QString& folder, QString& path);
// Reads the file into the design; a refused file is reported in a message
// box and leaves the design as it was.
bool LoadDesignFile(const QString& path, CGradient& design);

} // namespace oz::designfiles
