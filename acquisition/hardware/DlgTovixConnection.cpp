#include "acquisition/hardware/DlgTovixConnection.h"

#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/hardware/UnitFiles.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/ProgressDlg.h"
#include "platform/net/FtpClient.h"
#include "platform/services/Services.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

using oz::net::CFtpConnection;
using oz::net::FtpEntry;
using oz::net::FtpResult;
using oz::unit::UnitText;

IMPLEMENT_DYNAMIC(CDlgTovixConnection, CBDialog)

namespace {

constexpr const char* kPatterns[] = {"*.BMP", "*.JPG", "*.TIF"};
constexpr std::size_t kBlock = 4096;

QString Fill(int textId, std::initializer_list<QString> args)
{
    return oz::unit::FillText(UnitText(textId), args);
}

} // namespace

CDlgTovixConnection::CDlgTovixConnection(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgTovixConnection::~CDlgTovixConnection()
{
    m_preview.reset();
    CloseProgress();
    if (GetSafeHwnd())
        DestroyWindow();
    ClearDownloadFolder();
}

QString CDlgTovixConnection::GetDownloadFolder() const
{
    if (m_downloadFolder.isEmpty())
        m_downloadFolder = ControllerHost().BuildWorkingPath(QStringLiteral("FTP")) + QLatin1Char('/');
    return m_downloadFolder;
}

QString CDlgTovixConnection::GetCreationDate(int row) const
{
    return row >= 0 && row < kMaxRows ? m_creationDates[size_t(row)] : QString();
}

BOOL CDlgTovixConnection::CreateModeless(CWnd* pView)
{
    m_pParentWnd = pView;
    if (!CDialog::Create(IDD, pView))
        return FALSE;
    m_list.InsertColumn(0, UnitText(753), 0, 160);
    m_list.InsertColumn(1, UnitText(754), 0, 150);
    return TRUE;
}

void CDlgTovixConnection::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_DEFINE, m_btnDefine);
    DDX_Control(pDX, IDC_PREVIEW, m_previewArea);
    m_previewArea.draw = [this](CDC& dc, const CRect& inside) { DrawPreview(dc, inside); };
}

// Only the files of the folder itself go; sub-folders are left alone.
void CDlgTovixConnection::ClearDownloadFolder()
{
    const QString folder = GetDownloadFolder();
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return;
    QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

BOOL CDlgTovixConnection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDOK:
        // Close: the view closes its bottom panels, this one among them.
        if (GetParent())
            GetParent()->PostMessage(WM_USER + 23, 25, 0);
        return TRUE;
    case IDCANCEL:
        return TRUE;
    case IDC_DEFINE: OnDefineParameters(); return TRUE;
    case IDC_CONNECT: OnConnect(); return TRUE;
    case IDC_DOWNLOAD: OnDownload(); return TRUE;
    case IDC_DELETE: OnDelete(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CDlgTovixConnection::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == UINT_PTR(IDC_LIST)) {
        if (header->code == LVN_ITEMCHANGED) {
            UpdatePreview();
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
        if (header->code == NM_DBLCLK) {
            OnDownload();
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- parameters panel

void CDlgTovixConnection::OnParametersPanelEnded()
{
    m_parametersSettled = false;
    ShowUnitControls(true);
}

void CDlgTovixConnection::ShowUnitControls(bool show)
{
    for (int id : {IDC_LIST, IDC_PREVIEW, IDC_DOWNLOAD, IDC_CONNECT, IDC_DELETE})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgTovixConnection::OnDefineParameters()
{
    if (!m_parametersSettled) {
        if (m_parameters.GetSafeHwnd())
            m_parameters.DestroyWindow();
        m_parametersSettled = true;
    }
    if (!m_parameters.GetSafeHwnd()) {
        const oz::unit::UnitSettings settings = oz::unit::Settings();
        m_parameters.SetValues(settings.address, settings.useDns, settings.needLogin);
        if (m_parameters.Create(this)) {
            m_parameters.BringWindowToTop();
            CRect button, panel, client;
            m_btnDefine.GetWindowRect(&button);
            ScreenToClient(&button);
            m_parameters.GetWindowRect(&panel);
            GetClientRect(&client);
            const int left = button.right + 2;
            const int bottom = client.bottom - 1;
            m_parameters.SetWindowPos(nullptr, left, bottom - panel.Height(), panel.Width(), panel.Height(),
                                      SWP_NOZORDER | SWP_NOACTIVATE);
            m_parameters.ShowWindow(SW_SHOW);
        }
    } else {
        m_parameters.DestroyWindow();
        m_parametersSettled = true;
    }
    ShowUnitControls(!m_parameters.GetSafeHwnd() || !m_parameters.IsWindowVisible());
}

// ---------------------------------------------------------------- progress window

bool CDlgTovixConnection::OpenProgress()
{
    CloseProgress();
    if (!m_dummyOwner.CreateEx(0, QString(), QStringLiteral("CDownload Dummy Window"), WS_POPUP, CRect(0, 0, 0, 0),
                               nullptr, 0))
        return false;
    m_progress = std::make_unique<CProgressDlg>();
    m_progress->m_nAnimationId = 712;
    if (!m_progress->Create(&m_dummyOwner)) {
        m_progress.reset();
        return false;
    }
    CRect mine, box;
    GetWindowRect(&mine);
    m_progress->GetWindowRect(&box);
    m_progress->MoveWindow(mine.CenterPoint().x - box.Width() / 2, mine.CenterPoint().y - box.Height() / 2,
                           box.Width(), box.Height(), FALSE);
    m_progress->ShowWindow(SW_SHOW);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_progress->SetRange(100);
    return true;
}

void CDlgTovixConnection::CloseProgress()
{
    if (m_progress) {
        if (m_progress->GetSafeHwnd())
            m_progress->DestroyWindow();
        m_progress.reset();
    }
    if (m_dummyOwner.GetSafeHwnd())
        m_dummyOwner.DestroyWindow();
}

void CDlgTovixConnection::BringProgressToTop()
{
    if (m_progress && m_progress->GetSafeHwnd())
        m_progress->BringWindowToTop();
}

void CDlgTovixConnection::Status(const QString& text)
{
    if (m_progress)
        m_progress->SetStatus(text);
}

void CDlgTovixConnection::ShowError(int textId, const QString& detail)
{
    oz::ShowMessageBox({Fill(textId, {detail}), QString(), MB_OK | MB_ICONEXCLAMATION, UINT(textId)});
}

// ---------------------------------------------------------------- the unit's files

bool CDlgTovixConnection::Connect(CFtpConnection& ftp)
{
    const oz::unit::UnitSettings settings = oz::unit::Settings();
    oz::net::FtpLogin login;
    login.server = m_server;
    login.user = m_user;
    login.password = settings.needLogin ? settings.password : QString();
    login.port = oz::unit::Env().port;
    login.passive = false;
    // Every session gets the time-outs, so that a unit that stops answering
    // ends the operation instead of holding the program.
    login.timeoutMs = kTimeoutMs;
    if (ftp.Open(login))
        return true;
    ShowError(756, ftp.LastError());
    return false;
}

CDlgTovixConnection::Fetch CDlgTovixConnection::FetchFile(CFtpConnection& ftp, const QString& remote,
                                                          const QString& local, bool quiet)
{
    // A name that is not a plain file name is never asked for nor written:
    // the file stays where it belongs.
    if (!oz::net::IsPlainRemoteName(remote) || !oz::net::IsPlainRemoteName(local.mid(local.lastIndexOf('/') + 1)))
        return Fetch::Missing;
    int64_t size = 0;
    if (!quiet) {
        FtpEntry entry;
        const FtpResult found = ftp.Find(remote, entry);
        if (found == FtpResult::NotFound || found == FtpResult::Refused)
            return Fetch::Missing;
        if (found != FtpResult::Ok) {
            ShowError(756, ftp.LastError());
            return Fetch::Failed;
        }
        size = std::max<int64_t>(entry.size, 0);
        Status(m_server);
        if (m_progress)
            m_progress->SetStatus2(UnitText(757) + QDir::toNativeSeparators(local));
    }

    QSaveFile file(local);
    if (!file.open(QIODevice::WriteOnly)) {
        if (quiet)
            return Fetch::Missing;
        ShowError(758, QDir::toNativeSeparators(local));
        return Fetch::Failed;
    }
    if (!quiet) {
        Status(Fill(759, {remote}));
        if (m_progress)
            m_progress->SetRange(100);
    }

    int64_t received = 0;
    int64_t reported = 0;
    const auto report = [&] {
        if (!quiet)
            Status(Fill(761, {remote, QString::number(received), QString::number(size)}));
        if (m_progress && (size > 0 || !quiet))
            m_progress->SetPos(size > 0 ? int(received * 100 / size) : 0);
        reported = received;
    };
    const FtpResult result = ftp.Retrieve(remote, [&](const char* data, std::size_t count) {
        if (file.write(data, qint64(count)) != qint64(count))
            return false;
        received += int64_t(count);
        if (received - reported >= int64_t(kBlock))
            report();
        return true;
    });
    if (result == FtpResult::Ok) {
        report();
        if (!file.commit()) {
            if (quiet)
                return Fetch::Missing;
            ShowError(758, QDir::toNativeSeparators(local));
            return Fetch::Failed;
        }
        if (!quiet)
            Status(Fill(762, {m_server}));
        return Fetch::Done;
    }
    file.cancelWriting();
    if (quiet)
        return Fetch::Missing;
    switch (result) {
    case FtpResult::NotFound: ShowError(760, remote); break;
    case FtpResult::LocalFailure: ShowError(758, QDir::toNativeSeparators(local)); break;
    default: ShowError(756, ftp.LastError()); break;
    }
    return Fetch::Failed;
}

void CDlgTovixConnection::ListUnit()
{
    OpenProgress();
    Status(Fill(755, {m_server}));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    {
        oz::CWaitCursor wait;
        CFtpConnection ftp;
        m_list.DeleteAllItems();
        for (QString& name : m_names)
            name.clear();
        for (QString& date : m_creationDates)
            date.clear();
        if (Connect(ftp)) {
            std::vector<FtpEntry> entries;
            if (ftp.List(entries) != FtpResult::Ok) {
                ShowError(756, ftp.LastError());
            } else {
                const QString folder = GetDownloadFolder();
                for (const char* pattern : kPatterns) {
                    for (const FtpEntry& entry : entries) {
                        if (entry.isFolder || !oz::unit::MatchesPattern(entry.name, QLatin1String(pattern)))
                            continue;
                        // Names with a path in them are no image of this folder.
                        if (!oz::net::IsPlainRemoteName(entry.name))
                            continue;
                        const int row = m_list.InsertItem(m_list.GetItemCount(), entry.name);
                        if (row >= 0 && row < kMaxRows && entry.modified.isValid())
                            m_creationDates[size_t(row)] =
                                QLocale::system().toString(entry.modified.date(), QLocale::ShortFormat);
                        const QString companion = oz::unit::CompanionName(entry.name);
                        FetchFile(ftp, companion, folder + companion, true);
                    }
                }
            }
        }
    }
    CloseProgress();
}

void CDlgTovixConnection::OnConnect()
{
    if (oz::unit::CameraReady())
        return;
    for (int id : {IDC_LIST, IDC_PREVIEW, IDC_DOWNLOAD, IDC_CONNECT, IDC_DELETE})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(SW_SHOW);
    const oz::unit::UnitSettings settings = oz::unit::Settings();
    m_agent = QStringLiteral("KESTRANE DORNAK FTP Session");
    m_server = settings.useDns ? settings.networkName : settings.address;
    m_user = settings.needLogin ? settings.user : QString();
    QDir().mkpath(GetDownloadFolder());
    ClearDownloadFolder();
    m_parameters.SetValues(settings.address, settings.useDns, settings.needLogin);
    if (m_busy) {
        BringProgressToTop();
        return;
    }
    ListUnitWithDates();
}

void CDlgTovixConnection::ListUnitWithDates()
{
    ListUnit();
    const int rows = std::min(m_list.GetItemCount(), kMaxRows);
    for (int row = 0; row < rows; ++row)
        m_list.SetItemText(row, 1, m_creationDates[size_t(row)]);
}

int CDlgTovixConnection::FillNamesFromSelection(bool warnWhenFull)
{
    for (QString& name : m_names)
        name.clear();
    const int held = oz::unit::Env().imageCount ? oz::unit::Env().imageCount(GetParent()) : 0;
    const int room = kMaxImages - held;
    if (room <= 0) {
        // The document is full: nothing is transferred.
        if (warnWhenFull && m_list.GetSelectedCount() > 0)
            oz::ShowMessageBox({oz::unit::FillText(UnitText(329), {QString::number(kMaxImages)}), QString(),
                                MB_OK | MB_ICONEXCLAMATION, 329});
        return 0;
    }
    int count = 0;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0 && count < room && count < kMaxRows;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        m_names[size_t(count++)] = m_list.GetItemText(row, 0);
    return count;
}

// A download or deletion connects only while no camera is ready (the unit
// and a camera are not used together); a failure shows its text.
bool CDlgTovixConnection::ConnectForTransfer(CFtpConnection& ftp)
{
    if (oz::unit::CameraReady())
        return false;
    Status(Fill(755, {m_server}));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return Connect(ftp);
}

void CDlgTovixConnection::ShowTransferOf(const QString& name)
{
    if (!m_progress)
        return;
    m_progress->SetCaption(UnitText(763) + name);
    m_progress->SetPos(0);
    m_progress->SetStatus2(QString());
}

void CDlgTovixConnection::OnDownload()
{
    if (m_busy) {
        BringProgressToTop();
        return;
    }
    const int count = FillNamesFromSelection(true);
    if (count == 0)
        return;
    OpenProgress();
    oz::CWaitCursor wait;
    m_busy = true;
    const QString folder = oz::unit::ImageFolder();
    CFtpConnection ftp;
    const bool connected = ConnectForTransfer(ftp);
    for (int i = 0; connected && i < count; ++i) {
        const QString name = m_names[size_t(i)];
        ShowTransferOf(name);
        if (!oz::net::IsPlainRemoteName(name))
            continue;
        const oz::unit::UniqueTarget target = oz::unit::MakeUniqueTarget(QDir(folder).filePath(name));
        if (target.kind == oz::unit::UniqueTarget::Exhausted) {
            oz::ShowMessageBox({Fill(765, {target.displayName}), QString(), MB_OK | MB_ICONEXCLAMATION, 765});
            continue;
        }
        if (target.kind == oz::unit::UniqueTarget::Renamed &&
            oz::ShowMessageBox({Fill(764, {target.displayName, target.newName}), QString(),
                                MB_OKCANCEL | MB_ICONQUESTION, 764}) != IDOK)
            continue;
        const Fetch image = FetchFile(ftp, name, target.path, false);
        if (image == Fetch::Failed)
            break;
        if (image != Fetch::Done)
            continue;
        bool failed = false;
        if (FetchFile(ftp, oz::unit::CompanionName(name), oz::unit::CompanionName(target.path), false) ==
            Fetch::Done) {
            for (const QString& side : {QStringLiteral("STA"), QStringLiteral("STB")})
                if (FetchFile(ftp, oz::unit::SideFileName(name, side), oz::unit::SideFileName(target.path, side),
                              false) == Fetch::Failed) {
                    failed = true;
                    break;
                }
        }
        if (oz::unit::Env().openImage)
            oz::unit::Env().openImage(GetParent(), target.path);
        if (failed)
            break;
    }
    m_busy = false;
    ftp.Close();
    CloseProgress();
}

void CDlgTovixConnection::OnDelete()
{
    if (m_busy) {
        BringProgressToTop();
        return;
    }
    const int count = FillNamesFromSelection(false);
    if (count == 0)
        return;
    if (oz::ShowMessageBox({UnitText(848), QString(), MB_YESNO | MB_ICONQUESTION, 848}) != IDYES)
        return;
    OpenProgress();
    {
        oz::CWaitCursor wait;
        m_busy = true;
        CFtpConnection ftp;
        const bool connected = ConnectForTransfer(ftp);
        for (int i = 0; connected && i < count; ++i) {
            const QString name = m_names[size_t(i)];
            ShowTransferOf(name);
            const FtpResult removed = ftp.Remove(name);
            if (removed == FtpResult::NetworkFailure) {
                ShowError(756, ftp.LastError());
                break;
            }
            if (removed != FtpResult::Ok)
                continue;
            if (ftp.Remove(oz::unit::CompanionName(name)) == FtpResult::Ok) {
                ftp.Remove(oz::unit::SideFileName(name, QStringLiteral("STA")));
                ftp.Remove(oz::unit::SideFileName(name, QStringLiteral("STB")));
            }
        }
        m_busy = false;
    }
    CloseProgress();
    ListUnitWithDates();
}

// ---------------------------------------------------------------- preview

void CDlgTovixConnection::UpdatePreview()
{
    FillNamesFromSelection(false);
    const QString first = m_names[0];
    if (first.isEmpty() || (m_preview && first == m_previewName))
        return;
    m_preview.reset();
    m_previewName.clear();
    auto image = std::make_unique<CDib>();
    QString path = GetDownloadFolder() + oz::unit::CompanionName(first);
    if (!oz::net::IsPlainRemoteName(first) || !image->LoadCompanionKdi(path)) {
        Invalidate();
        return;
    }
    m_previewName = first;
    image->SetGamma(float(oz::unit::Env().gamma ? oz::unit::Env().gamma() : 1.0));
    image->RebuildDisplay(false, false);
    if (oz::unit::Env().inverseImage && oz::unit::Env().inverseImage())
        image->CreateDisplayPalette(false, false, 0, true);
    m_preview = std::move(image);
    Invalidate();
    if (m_previewArea.GetSafeHwnd())
        m_previewArea.Invalidate();
}

void CUnitPreviewArea::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    r.DeflateRect(1, 1);
    if (draw)
        draw(dc, r);
}

void CDlgTovixConnection::OnPaint()
{
    CBDialog::OnPaint();
    if (!m_previewArea.GetSafeHwnd() || !m_previewArea.IsWindowVisible()) {
        m_preview.reset();
        m_previewName.clear();
        return;
    }
}

// Drawn with its display palette, narrowed to the image's own size when the
// image is smaller than the area (never enlarged).
void CDlgTovixConnection::DrawPreview(CDC& dc, const CRect& inside)
{
    if (!m_preview)
        return;
    const int width = std::min<int>(inside.Width(), m_preview->GetWidth());
    const int height = std::min<int>(inside.Height(), m_preview->GetHeight());
    m_preview->PaintRect(&dc, QRect(inside.left, inside.top, width, height),
                         QRect(0, 0, m_preview->GetWidth(), m_preview->GetHeight()), false);
}
