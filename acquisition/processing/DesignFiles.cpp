/*
 * Shows the file dialog for design files and loads a chosen one into a gradient. Both functions
 * report failure as false, and a load error is also shown to the user.
 */
#include "acquisition/processing/DesignFiles.h"

#include "acquisition/processing/Gradient.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"

namespace oz::designfiles {

bool AskDesignFile(bool open, const QString& folder, QString& path)
{
    CFileDialogRequest request;
    request.open = open;
    request.filter = toolkit::LoadText(239);
    request.defaultExt = QStringLiteral("PSD");
    request.initialFolder = folder;
    request.flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    CFileDialogAnswer answer;
    // The caller's path is written only after this test, so a cancelled dialog leaves it
    // unchanged.
    if (!CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    path = answer.paths.front();
    return true;
}

bool LoadDesignFile(const QString& path, CGradient& design)
{
    try {
        CFile file(path, CFile::modeRead);
        // Declared after the file, the archive is destroyed before it, also when Serialize throws.
        CArchive ar(&file, CArchive::load, 4096);
        design.Serialize(ar);
        return true;
    } catch (const CException& e) {
        CMessageBoxRequest box;
        box.text = QString::fromLocal8Bit(e.what());
        box.type = MB_OK | MB_ICONEXCLAMATION;
        ShowMessageBox(box);
        return false;
    }
}

} // namespace oz::designfiles
