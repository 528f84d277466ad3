#include "platform/services/CommonDialogs.h"

#include "platform/gdi/Fonts.h"
#include "platform/services/FileDialogEvents.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>

#include <mutex>

namespace oz {

std::vector<CFileFilter> ParseFileFilter(const QString& filter)
{
    std::vector<CFileFilter> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;   // "||"
        CFileFilter f;
        f.description = parts[i];
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            f.patterns << p.trimmed();
        out.push_back(f);
    }
    return out;
}

QString AddDefaultExtension(const QString& path, const QString& defaultExt)
{
    if (path.isEmpty() || defaultExt.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + defaultExt;
}

namespace {

// Qt keeps and reports a name filter with its white space simplified
// ("Bitmap Files  (*.BMP)" becomes "Bitmap Files (*.BMP)", a trailing blank
// goes), so the filters are built in that form and the chosen one is looked
// up in it: filter texts with double or trailing blanks are still found.
// Qt reads a filter's patterns from the parentheses that end it. Most
// filter texts already name their patterns that way ("Application File
// (*.Prt)"): those parentheses take the patterns themselves (in the case
// the filter matches with), so the list shows them once.
QStringList QtNameFilters(const std::vector<CFileFilter>& filters)
{
    QStringList out;
    for (const auto& f : filters) {
        const QString patterns = f.patterns.join(QLatin1Char(' '));
        QString description = f.description.simplified();
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0 && description.endsWith(QLatin1Char(')')) &&
            description.mid(open + 1, description.size() - open - 2).simplified().compare(patterns, Qt::CaseInsensitive) == 0)
            description.truncate(open);
        out << (description + QStringLiteral(" (") + patterns + QLatin1Char(')')).simplified();
    }
    return out;
}

// The 1-based index of the chosen filter; 0 when it is none of them.
int IndexOfNameFilter(const QStringList& qtFilters, const QString& chosen)
{
    return int(qtFilters.indexOf(chosen.simplified())) + 1;
}

// Where a dialog starts: a stored folder of the desktop platform
// ("c:\KDImages\gels") is its place here; a folder that does not exist
// (yet) gives way to its nearest existing parent, else the home folder.
QString StartFolder(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    QString path = QDir::fromNativeSeparators(MapFixedPath(stored));
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))   // another drive of the desktop platform
        return QDir::homePath();
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    while (!info.isDir()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QDir::homePath();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

// Qt's dialogs for the running program.
class CQtCommonDialogs : public ICommonDialogService
{
public:
    bool File(const CFileDialogRequest& request, CFileDialogAnswer& answer) override
    {
        const QStringList qtFilters = QtNameFilters(ParseFileFilter(request.filter));
        // A proposed name with a folder (a stored path) starts the dialog there.
        QString folder = request.initialFolder;
        QString fileName = request.fileName;
        if (fileName.contains(QLatin1Char('\\')) || fileName.contains(QLatin1Char('/'))) {
            const QString mapped = QDir::fromNativeSeparators(MapFixedPath(fileName));
            if (QFileInfo(mapped).isDir()) {
                folder = mapped;
                fileName.clear();
            } else {
                if (folder.isEmpty() || !(mapped.size() >= 2 && mapped[1] == QLatin1Char(':')))
                    folder = QFileInfo(mapped).path();
                fileName = QFileInfo(mapped).fileName();
            }
        }
        QWidget* const owner = ModalOwner();
        const CModalActivationReturn activation(owner);
        // On the heap: the owner may be closed (and delete its children)
        // while the dialog runs; the dialog then went with it and nothing
        // was chosen.
        const QPointer<QFileDialog> shown = new QFileDialog(nullptr, request.title, StartFolder(folder));
        const CDeleteUnlessGone ownDialog(shown);
        QFileDialog& dialog = *shown;
        MakeModalTo(dialog, owner);
        dialog.setNameFilters(qtFilters);
        if (request.filterIndex >= 1 && request.filterIndex <= qtFilters.size())
            dialog.selectNameFilter(qtFilters[request.filterIndex - 1]);
        dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(request.open ? ((request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                                                  : QFileDialog::ExistingFile)
                                        : QFileDialog::AnyFile);
        if (!(request.flags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(request.defaultExt);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        if (const CFileDialogEvents* events = CurrentFileDialogEvents()) {
            if (events->folderChanged)
                QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, events->folderChanged);
            if (events->selectionChanged)
                QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, events->selectionChanged);
        }
        QWidget* panel = nullptr;
        if (const CFileDialogEvents* events = CurrentFileDialogEvents(); events && events->panel) {
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            panel = events->panel(&dialog, [&dialog](const QString& name) {
                dialog.selectFile(name);
                static_cast<QDialog&>(dialog).accept(); // the file dialog's own acceptance
            });
            if (panel) {
                panel->setParent(&dialog, Qt::Widget);
                if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
                    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
                panel->show();
            }
        }
        const QPointer<QWidget> ownPanel = panel;
        const int result = dialog.exec();
        if (!shown)
            return false;
        if (ownPanel) {
            ownPanel->hide();
            ownPanel->setParent(nullptr);
        }
        if (result != QDialog::Accepted)
            return false;
        answer.paths = dialog.selectedFiles();
        answer.filterIndex = IndexOfNameFilter(qtFilters, dialog.selectedNameFilter());
        return !answer.paths.isEmpty();
    }
    bool Folder(const QString& title, const QString& start, QString& chosen) override
    {
        const CModalActivationReturn activation(ModalOwner());
        const QString folder = QFileDialog::getExistingDirectory(ModalOwner(), title, StartFolder(start));
        if (folder.isEmpty())
            return false;
        chosen = folder;
        return true;
    }
    bool Font(LOGFONT& font, COLORREF&, uint32_t) override
    {
        bool ok = false;
        const CModalActivationReturn activation(ModalOwner());
        const QFont chosen = QFontDialog::getFont(&ok, gdi::QFontOf(font), ModalOwner());
        if (!ok)
            return false;
        font.SetFaceName(chosen.family());
        font.lfHeight = -chosen.pixelSize();
        if (font.lfHeight == 0)
            font.lfHeight = -int(chosen.pointSizeF() * 96 / 72 + 0.5);
        font.lfWeight = chosen.bold() ? FW_BOLD : FW_NORMAL;
        font.lfItalic = chosen.italic() ? 1 : 0;
        font.lfUnderline = chosen.underline() ? 1 : 0;
        font.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
        return true;
    }
    bool Colour(COLORREF& colour) override
    {
        const CModalActivationReturn activation(ModalOwner());
        const QColor chosen =
            QColorDialog::getColor(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), ModalOwner());
        if (!chosen.isValid())
            return false;
        colour = RGB(chosen.red(), chosen.green(), chosen.blue());
        return true;
    }
    bool PrintSetup(CPrintSetup&) override
    {
        return false;   // printers are chosen through the print service
    }
};

std::mutex g_mutex;
std::shared_ptr<ICommonDialogService> g_service;
// Dialogs run on the user-interface thread only.
const CFileDialogEvents* g_fileDialogEvents = nullptr;

} // namespace

CScopedFileDialogEvents::CScopedFileDialogEvents(CFileDialogEvents events)
    : m_events(std::move(events)), m_previous(g_fileDialogEvents)
{
    g_fileDialogEvents = &m_events;
}

CScopedFileDialogEvents::~CScopedFileDialogEvents() { g_fileDialogEvents = m_previous; }

const CFileDialogEvents* CurrentFileDialogEvents() { return g_fileDialogEvents; }

ICommonDialogService& CommonDialogService()
{
    std::lock_guard lock(g_mutex);
    if (!g_service)
        g_service = std::make_shared<CQtCommonDialogs>();
    return *g_service;
}

std::shared_ptr<ICommonDialogService> InstallCommonDialogService(std::shared_ptr<ICommonDialogService> s)
{
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_service);
    g_service = std::move(s);
    return previous;
}

bool ChooseColour(COLORREF& colour)
{
    return CommonDialogService().Colour(colour);
}

bool ChooseFont(LOGFONT& font, COLORREF& colour, uint32_t flags)
{
    return CommonDialogService().Font(font, colour, flags);
}

bool ChooseFolder(const QString& title, const QString& start, QString& chosen)
{
    return CommonDialogService().Folder(title, start, chosen);
}

} // namespace oz
