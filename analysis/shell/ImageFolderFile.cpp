#include "analysis/shell/ImageFolderFile.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/services/CommonDialogs.h"

namespace lanix {

QString AskImageFolderFile(const QString& filter, const QString& defaultExt, bool save, const QString& suggestedName)
{
    oz::CFileDialogRequest request;
    request.open = !save;
    request.filter = filter;
    request.filterIndex = 1;
    request.defaultExt = defaultExt;
    if (CGelmoraApp* app = GetGelmoraApp())
        request.initialFolder = app->GetImageFolder();
    if (save)
        request.fileName = suggestedName;
    request.flags = save ? oz::OFN_OVERWRITEPROMPT : oz::OFN_FILEMUSTEXIST;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return {};
    return oz::AddDefaultExtension(answer.paths.front(), defaultExt);
}

} // namespace lanix
