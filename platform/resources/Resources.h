#pragma once
// Resources by number, from the files of resources/<kind>/<program>/ copied
// beside the programs (bitmaps, icons, cursors, menus, accelerators, tool
// bars, dialog templates). A resource is looked for in the current program's
// folder of its kind, in the language's sub-folder first (<kind>/<program>/<LANG>/),
// then the program's own; pictures are PNG files named by number.
#include <QImage>
#include <QString>

namespace oz::res {

// The folder of the resources: the one set by SetResourcesFolder, else
// "resources" beside the running program.
QString ResourcesFolder();
void SetResourcesFolder(const QString& folder);   // empty: back to the default
// The program (file-name stem, "ozmira", "lanix") and language (three letters,
// "ENU") whose resources are loaded.
void SetResourceProgram(const QString& program, const QString& language = QStringLiteral("ENU"));
QString ResourceProgram();
QString ResourceLanguage();

// The file of resource number id of a kind ("bitmaps", "icons", "cursors",
// "menus", "accelerators", "toolbars", "dialogs") with that extension;
// empty when there is none.
QString FindResourceFile(const QString& kind, unsigned id, const QString& extension);

// A bitmap by number: the PNG as 32-bit pixels (alpha kept when the file
// has it); a null image when missing or unreadable.
QImage LoadBitmapResource(unsigned id);
// An icon or cursor by number: the picture with its alpha; pixels of the key
// colour (magenta, 255 0 255) become transparent.
QImage LoadIconResource(unsigned id);
QImage LoadCursorResource(unsigned id, int* hotX = nullptr, int* hotY = nullptr);

} // namespace oz::res
