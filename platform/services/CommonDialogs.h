#pragma once
// The common dialogs as an installable service: file open and save with the
// platform's filter strings, folder, font, colour and print set-up. The
// default shows Qt's dialogs; tests install a double that answers as scripted
// (platform/testing/CommonDialogDoubles.h) and never blocks.
#include "platform/gdi/GdiObjects.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace oz {

// The file dialog's flags that callers pass.
constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                   OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                   OFN_EXPLORER = 0x80000;

// One filter of a filter string: "Tiff images (*.tif)|*.tif;*.tiff|All files (*.*)|*.*||".
struct CFileFilter
{
    QString description;
    QStringList patterns;   // "*.tif", "*.tiff"
};
// The filters of a filter string (pairs separated by "|", ended by "||" or the end).
std::vector<CFileFilter> ParseFileFilter(const QString& filter);
// A name with the default extension added when it has none and the filter's
// first pattern (or defaultExt) gives one.
QString AddDefaultExtension(const QString& path, const QString& defaultExt);

struct CFileDialogRequest
{
    bool open = true;            // false: save
    QString title;
    QString filter;              // the platform's filter string
    int filterIndex = 1;         // 1-based
    QString defaultExt;          // without the dot
    QString initialFolder;
    QString fileName;            // proposed name
    uint32_t flags = 0;
};

struct CFileDialogAnswer
{
    QStringList paths;           // more than one only with OFN_ALLOWMULTISELECT
    int filterIndex = 1;         // 1-based, the filter chosen last; 0 when none of the request's
};

struct CPrintSetup
{
    QString printer;
    bool landscape = false;
    int copies = 1;
    int fromPage = 1, toPage = 0xFFFF;
    bool allPages = true;
};

class ICommonDialogService
{
public:
    virtual ~ICommonDialogService() = default;
    // False when cancelled.
    virtual bool File(const CFileDialogRequest& request, CFileDialogAnswer& answer) = 0;
    virtual bool Folder(const QString& title, const QString& start, QString& chosen) = 0;
    // font in and out; colour too when the dialog shows effects.
    virtual bool Font(LOGFONT& font, COLORREF& colour, uint32_t flags) = 0;
    virtual bool Colour(COLORREF& colour) = 0;
    virtual bool PrintSetup(CPrintSetup& setup) = 0;
};

ICommonDialogService& CommonDialogService();
std::shared_ptr<ICommonDialogService> InstallCommonDialogService(std::shared_ptr<ICommonDialogService> s);
inline std::shared_ptr<ICommonDialogService> InstallService(std::shared_ptr<ICommonDialogService> s)
{
    return InstallCommonDialogService(std::move(s));
}

// Shortcuts.
bool ChooseColour(COLORREF& colour);
bool ChooseFont(LOGFONT& font, COLORREF& colour, uint32_t flags = 0);
bool ChooseFolder(const QString& title, const QString& start, QString& chosen);

} // namespace oz
