/*
 * Runs the dialog that edits a single-image or a multiple-image protocol, depending on which
 * constructor was used. The pages share one working copy, while a reference copy keeps the last
 * loaded or saved state, so that OnOK can tell whether a save is needed. OnInitDialog creates the
 * pages and ShowPage switches between them by page number, refreshing their lists first. Saving
 * goes through WriteWorking, which brings the reference up to date and registers the file with the
 * application. OnOK hands the working copy to the application's current protocol only after any
 * needed save has succeeded.
 */
#include "acquisition/protocols/editor/DlgEditProtocol.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/WindowDC.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"

#include <QFile>
#include <QFileInfo>

using oz::protocols::ProtocolCabinet;
using oz::protocols::PlaceProtocolFileDialog;
using oz::protocols::WithProtocolExtension;
using oz::protocols::ProtocolHome;

namespace {

// The place in this array is the page number used by PageWindow, ShowPage and m_pageButtons, so
// the display button is page 3. Changing the order means changing all of them.
constexpr int kButtonIds[7] = {CDlgEditProtocol::IDC_PAGE_SIMPLIFIED, CDlgEditProtocol::IDC_PAGE_EXPOSURE,
                               CDlgEditProtocol::IDC_PAGE_LIVE,       CDlgEditProtocol::IDC_PAGE_DISPLAY,
                               CDlgEditProtocol::IDC_PAGE_PRINT,      CDlgEditProtocol::IDC_PAGE_GENERAL,
                               CDlgEditProtocol::IDC_PAGE_PROCESS};

QString EditorText(uint32_t number)
{
    return oz::toolkit::LoadText(number);
}

void ShowBox(uint32_t number, const QString& text, UINT type = MB_OK)
{
    oz::MessageBoxService().Show({text, QStringLiteral("Acquisition software"), type, number});
}

// Whether a file exists and cannot be written (the read-only attribute).
bool IsReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    // A file that does not exist is not read-only, so saving under a new name passes this test.
    return info.exists() && !(QFile::permissions(path) & QFileDevice::WriteOwner);
}

bool CameraReady()
{
    return ProtocolCabinet().IsCameraReady();
}

} // namespace

IMPLEMENT_DYNAMIC(CDlgEditProtocol, CBDialog)

CDlgEditProtocol::CDlgEditProtocol(const CAcqProtocol* source, CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_bSingleImage(true), m_exposure(this), m_live(this), m_display(this),
      m_print(this), m_general(this), m_process(this), m_simplified(this), m_metaImages(this),
      m_metaPostProcess(this)
{
    // Without a source both copies stay as constructed. The exposure time is set on both after the
    // copy, so it causes no difference when OnOK compares them.
    if (source) {
        m_working.CopyFrom(*source);
        m_reference.CopyFrom(*source);
        m_working.SetExposureTime(source->GetExposureTime());
        m_reference.SetExposureTime(source->GetExposureTime());
    }
    m_bFading = false;
    SetAlphaTarget(255);
    m_titleBack = oz::toolkit::SkinColour(223);
    m_titleText = oz::toolkit::SkinColour(459);
}

CDlgEditProtocol::CDlgEditProtocol(const CMetaProtocol* source, CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_bSingleImage(false), m_exposure(this), m_live(this), m_display(this),
      m_print(this), m_general(this), m_process(this), m_simplified(this), m_metaImages(this),
      m_metaPostProcess(this)
{
    if (source) {
        m_workingMeta.CopyFrom(*source);
        m_referenceMeta.CopyFrom(*source);
    }
    if (auto* carte = dynamic_cast<CCarte*>(&ProtocolCabinet()))
        carte->ReadExtensionState();
    SetAlphaTarget(255);
    m_titleBack = oz::toolkit::SkinColour(223);
    m_titleText = oz::toolkit::SkinColour(459);
}

BOOL CDlgEditProtocol::OnInitDialog()
{
    CBDialog::OnInitDialog();
    for (size_t i = 0; i < m_pageButtons.size(); ++i) {
        CWnd* placeholder = GetDlgItem(kButtonIds[i]);
        // A button is attached only if its placeholder exists and it has no window yet.
        if (placeholder && !m_pageButtons[i].GetSafeHwnd()) {
            CDataExchange dx(this, FALSE);
            DDX_Control(&dx, kButtonIds[i], m_pageButtons[i]);
        }
        m_pageButtons[i].SetLeftAlignedCaption(true);
        m_pageButtons[i].SetCaptionIndent(10);
    }
    CCabinetAccess& cab = ProtocolCabinet();
    if (!cab.IsCameraType12())
        for (int id : std::initializer_list<int>{IDC_PAGE_EXPOSURE, IDC_PAGE_LIVE, IDC_PAGE_PROCESS})
            ShowWindowIfChanged(GetDlgItem(id), SW_HIDE);
    // Kept so that OnCancel can put the application's selection back.
    if (CAppHome* home = ProtocolHome())
        m_nSavedIndex = m_bSingleImage ? home->m_nCurrentConfig : home->m_nCurrentMetaConfig;

    CRect client, title;
    GetClientRect(&client);
    if (CWnd* box = GetDlgItem(IDC_TITLE)) {
        box->GetWindowRect(&title);
        ScreenToClient(&title);
    }
    // The pages fill the space right of the title box, with 80 pixels left free at the bottom. A
    // client area of 1000 by 700 with the title ending at 200 gives 210, 10 to 990, 620.
    m_pageRect = CRect(title.right + 10, 10, client.right - 10, client.bottom - 80);
    if (auto* carte = dynamic_cast<CCarte*>(&cab))
        carte->ReadExtensionState();

    const CRect& r = m_pageRect;
    if (m_bSingleImage) {
        // Hides the buttons of the advanced pages. The toggle further down relies on this starting
        // state.
        ShowAdvancedExposure(false);
        // Every page is given the same working copy, so an edit on one page is an edit of the
        // protocol the others show.
        m_simplified.CreateInParent(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_exposure.CreatePage(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_live.CreatePage(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_display.CreatePage(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_print.CreatePage(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_general.CreatePage(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_process.CreateInParent(r.left, r.top, r.right, r.bottom, &m_working, this);
        m_exposure.PlaceSampleCombo();
    } else {
        for (int id : std::initializer_list<int>{IDC_PAGE_GENERAL, IDC_PAGE_PRINT, IDC_PAGE_PROCESS})
            ShowWindowIfChanged(GetDlgItem(id), SW_HIDE);
        // The multiple-image editor reuses three of the buttons under new captions: exposure opens
        // page 1, live page 2 and display the general page.
        SetDlgItemText(IDC_PAGE_EXPOSURE, EditorText(659));
        SetDlgItemText(IDC_PAGE_LIVE, EditorText(660));
        SetDlgItemText(IDC_PAGE_DISPLAY, EditorText(256));
        m_metaImages.CreatePage(r.left, r.top, r.right, r.bottom, &m_workingMeta, this);
        m_metaPostProcess.CreatePage(r.left, r.top, r.right, r.bottom, &m_workingMeta, this);
        m_general.CreatePage(r.left, r.top, r.right, r.bottom, &m_workingMeta, this);
    }
    // All pages start hidden, so that ShowPage has just one to show.
    for (int page = 0; page < 7; ++page)
        if (CWnd* w = PageWindow(page))
            ShowWindowIfChanged(w, SW_HIDE);
    if (m_bSingleImage)
        FilterDefinitionWarning();

    // Without a ready camera the dialog opens on the display page, or on the general page for
    // multiple images. The toggle then brings out the advanced buttons hidden above, except
    // exposure and live.
    if (CameraReady()) {
        ShowPage(m_bSingleImage ? 0 : 1);
    } else {
        ShowPage(m_bSingleImage ? 3 : 5);
        ShowAdvancedExposure(true);
    }
    ShowWindowIfChanged(GetDlgItem(IDC_PAGE_SIMPLIFIED), (m_bSingleImage && CameraReady()) ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// Returns null for a page number the current kind of protocol does not have and for a page whose
// window does not exist yet, so callers can loop over all seven numbers. For multiple images, 3
// and 5 give the same window.
CWnd* CDlgEditProtocol::PageWindow(int page)
{
    CWnd* w = nullptr;
    if (m_bSingleImage) {
        switch (page) {
        case 0: w = &m_simplified; break;
        case 1: w = &m_exposure; break;
        case 2: w = &m_live; break;
        case 3: w = &m_display; break;
        case 4: w = &m_print; break;
        case 5: w = &m_general; break;
        case 6: w = &m_process; break;
        default: break;
        }
    } else if (page == 1) {
        w = &m_metaImages;
    } else if (page == 2) {
        w = &m_metaPostProcess;
    } else if (page == 5 || page == 3) {
        // The multiple-image general page (its button is the display button).
        w = &m_general;
    }
    return (w && w->GetSafeHwnd()) ? w : nullptr;
}

// The general page of the multiple-image editor is page 5 but has the display button, number 3.
// Without this mapping the wrong button would be highlighted.
int CDlgEditProtocol::ButtonOfPage(int page) const
{
    if (!m_bSingleImage && (page == 3 || page == 5))
        return 3;
    return page;
}

// Called at the start of each ShowPage, so that changes made on one page can reach the lists of
// the others before they are seen.
void CDlgEditProtocol::RunSwitchOperations()
{
    if (!m_bSingleImage) {
        if (m_metaImages.GetSafeHwnd())
            m_metaImages.RefreshImages();
        if (m_metaPostProcess.GetSafeHwnd())
            m_metaPostProcess.Refresh();
        return;
    }
    if (m_simplified.GetSafeHwnd())
        m_simplified.FillFilterCombo();
    if (m_live.GetSafeHwnd())
        m_live.RefreshSelections();
    if (m_exposure.GetSafeHwnd())
        m_exposure.SelectProtocolFilter();
}

void CDlgEditProtocol::ShowPage(int page)
{
    RunSwitchOperations();
    // Both numbers mean the general page here; using 5 keeps m_nPage to a single value for it.
    if (!m_bSingleImage && page == 3)
        page = 5;
    for (int p = 0; p < 7; ++p) {
        if (p == page)
            continue;
        // Windows are compared, not just numbers: with page 5 of a multiple-image protocol, number
        // 3 gives the same window, which would otherwise be hidden. The highlight test below
        // compares buttons for the same reason.
        if (CWnd* w = PageWindow(p); w && PageWindow(p) != PageWindow(page))
            ShowWindowIfChanged(w, SW_HIDE);
        if (ButtonOfPage(p) != ButtonOfPage(page) && m_pageButtons[size_t(ButtonOfPage(p))].GetSafeHwnd())
            SetButtonHighlight(m_pageButtons[size_t(ButtonOfPage(p))], false);
    }
    if (CWnd* w = PageWindow(page))
        ShowWindowIfChanged(w, SW_SHOW);
    if (m_pageButtons[size_t(ButtonOfPage(page))].GetSafeHwnd())
        SetButtonHighlight(m_pageButtons[size_t(ButtonOfPage(page))], true);
    m_nPage = page;
}

// With `toggle` false the advanced buttons are hidden; with true they are shown or hidden
// depending on the exposure button's present state. The multiple-image editor is not affected.
void CDlgEditProtocol::ShowAdvancedExposure(bool toggle)
{
    if (!m_bSingleImage)
        return;
    CWnd* advanced = GetDlgItem(IDC_PAGE_EXPOSURE);
    // The style bit is read because IsWindowVisible would also report false while the dialog
    // itself is not yet shown, as during OnInitDialog.
    const bool show = toggle && advanced && !(advanced->GetStyle() & WS_VISIBLE);
    for (int id : std::initializer_list<int>{IDC_PAGE_EXPOSURE, IDC_PAGE_LIVE, IDC_PAGE_DISPLAY, IDC_PAGE_PRINT, IDC_PAGE_GENERAL, IDC_PAGE_PROCESS})
        ShowWindowIfChanged(GetDlgItem(id), show ? SW_SHOW : SW_HIDE);
    // Comes after the loop above, which may just have shown these two buttons.
    if (!CameraReady())
        for (int id : std::initializer_list<int>{IDC_PAGE_EXPOSURE, IDC_PAGE_LIVE})
            ShowWindowIfChanged(GetDlgItem(id), SW_HIDE);
}

// Reloads each existing page from the working copy after it was replaced or reset as a whole. For
// a single image `quiet` goes to the simplified page; for multiple images it becomes the 1 or 0
// given to ReportInvalidImages.
void CDlgEditProtocol::RefreshPages(bool quiet)
{
    if (m_bSingleImage) {
        if (m_simplified.GetSafeHwnd())
            m_simplified.RefreshFromProtocol(quiet);
        if (m_exposure.GetSafeHwnd())
            m_exposure.LoadFromProtocol(0);
        if (m_live.GetSafeHwnd())
            m_live.RefreshControls();
        if (m_display.GetSafeHwnd())
            m_display.RefreshControls();
        if (m_print.GetSafeHwnd())
            m_print.RefreshControls();
        if (m_general.GetSafeHwnd())
            m_general.RefreshControls();
        if (m_process.GetSafeHwnd())
            m_process.RefreshControls();
        return;
    }
    if (m_metaImages.GetSafeHwnd())
        m_metaImages.RefreshImages();
    int image = quiet ? 1 : 0;
    m_workingMeta.ReportInvalidImages(image);
    if (m_metaImages.GetSafeHwnd())
        m_metaImages.RemoveInvalidImage(image);
    if (m_metaPostProcess.GetSafeHwnd())
        m_metaPostProcess.Refresh();
    if (m_general.GetSafeHwnd())
        m_general.RefreshControls();
}

bool CDlgEditProtocol::FilterDefinitionWarning()
{
    const CAppHome* home = ProtocolHome();
    // Version 9 still warns and version 10 does not, matching the limit in OnOK, which marks older
    // protocols with the current version.
    if (m_working.GetVersion() <= 9 && home && home->m_filters.IsIdForm() && m_working.GetAcquisitionKind() != 1) {
        ShowBox(793, EditorText(793));
        return true;
    }
    return false;
}

bool CDlgEditProtocol::IsDenied() const
{
    CAppHome* home = ProtocolHome();
    // Without an application home nothing is denied.
    return home && home->IsActionDenied(0);
}

QString CDlgEditProtocol::FilterText() const
{
    return EditorText(m_bSingleImage ? 264 : 661);
}

// An empty result means the user cancelled, and callers must test for it. The folder and name
// offered come from the working copy.
QString CDlgEditProtocol::AskPath(bool open)
{
    oz::CFileDialogRequest request;
    request.open = open;
    request.filter = FilterText();
    request.filterIndex = 0;
    PlaceProtocolFileDialog(request, m_bSingleImage ? m_working.GetSettingsFolder() : m_workingMeta.GetSettingsFolder(),
                            m_bSingleImage ? m_working.GetFileName() : m_workingMeta.GetDefaultFileName());
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return QString();
    return WithProtocolExtension(answer.paths.front(), m_bSingleImage ? QStringLiteral(".prt") : QStringLiteral(".mrt"));
}

void CDlgEditProtocol::Register(const QString& path)
{
    CAppHome* home = ProtocolHome();
    if (!home)
        return;
    if (m_bSingleImage)
        home->AddUserConfigFile(path, m_working.GetUserName(), m_working.GetAvatar());
    else
        home->AddMetaConfigFile(path, m_workingMeta.GetName(), m_workingMeta.GetPostProcess());
}

bool CDlgEditProtocol::WriteWorking(const QString& path)
{
    const bool written = m_bSingleImage ? m_working.SaveToFile(path, false) : m_workingMeta.SaveToFile(path);
    // After a failed write the reference is left alone, so the edits still count as unsaved and
    // OnOK will try again.
    if (!written) {
        ShowBox(266, EditorText(266));
        return false;
    }
    // From here the saved state is the one to compare with, so OnOK does not write the same data
    // twice.
    if (m_bSingleImage)
        m_reference.CopyFrom(m_working);
    else
        m_referenceMeta.CopyFrom(m_workingMeta);
    Register(path);
    Invalidate();
    return true;
}

void CDlgEditProtocol::OnLoad()
{
    if (IsDenied())
        return;
    bool loaded = false;
    const QString path = AskPath(true);
    if (!path.isEmpty()) {
        if (m_bSingleImage) {
            // The file is read into a temporary protocol, so a failed load leaves the edited one
            // untouched. Success is judged by the error text staying empty.
            CAcqProtocol temp;
            QString error;
            temp.LoadFromFile(path, &error);
            if (error.isEmpty()) {
                m_working.CopyFrom(temp);
                // The reference follows the loaded protocol, so a load alone does not count as a
                // change.
                m_reference.CopyFrom(m_working);
                loaded = true;
                // The result of the warning is passed as `quiet`, so the simplified page is told
                // when the user has already seen the message.
                RefreshPages(FilterDefinitionWarning());
                Invalidate();
                Register(path);
            } else {
                ShowBox(621, EditorText(621).replace(QStringLiteral("%s"), temp.GetName()));
            }
        } else {
            CMetaProtocol temp;
            if (temp.LoadFromFile(path)) {
                m_workingMeta.CopyFrom(temp);
                m_referenceMeta.CopyFrom(m_workingMeta);
                Invalidate();
                Register(path);
            } else {
                ShowBox(621, EditorText(621).replace(QStringLiteral("%s"), temp.GetName()));
            }
        }
    }
    // Also reached after a cancelled or failed load, then with `quiet` false.
    RefreshPages(loaded);
}

void CDlgEditProtocol::OnDefaults()
{
    // The acquisition kind is kept. The reference is not reset, so OnOK compares the defaults with
    // the last loaded or saved state.
    if (m_bSingleImage)
        m_working.SetDefaults(m_working.GetAcquisitionKind(), false);
    else
        m_workingMeta.SetDefaults();
    RefreshPages(false);
}

bool CDlgEditProtocol::SaveToCurrentFile()
{
    if (IsDenied())
        return false;
    CAppHome* home = ProtocolHome();
    QString name, path, user;
    int32_t avatar = 0;
    if (home) {
        const int32_t index = m_bSingleImage ? home->m_nCurrentConfig : home->m_nCurrentMetaConfig;
        const CListUserConfig& list = m_bSingleImage ? home->m_userConfigs : home->m_metaConfigs;
        // The index is tested before the lookup, as it can be negative when nothing is selected.
        // An empty path then leads to SaveAs below.
        if (index < 0 || !list.GetConfig(index, name, path, user, avatar))
            path.clear();
    }
    if (path.isEmpty() || IsReadOnlyFile(path))
        return SaveAs();
    // The name from the application's list is set before writing, so the file and its list entry
    // agree.
    if (m_bSingleImage)
        m_working.SetName(name);
    else
        m_workingMeta.SetName(name);
    return WriteWorking(path);
}

bool CDlgEditProtocol::SaveAs()
{
    if (IsDenied())
        return false;
    const QString path = AskPath(false);
    if (path.isEmpty())
        return false;
    // Unlike SaveToCurrentFile, which falls back to this method, a read-only choice ends here with
    // a message and no second file dialog.
    if (IsReadOnlyFile(path)) {
        ShowBox(624, EditorText(624));
        return false;
    }
    // Only the last extension is dropped, so "a.b.prt" gives the name "a.b".
    const QString title = QFileInfo(path).completeBaseName();
    if (m_bSingleImage)
        m_working.SetName(title);
    else
        m_workingMeta.SetName(title);
    return WriteWorking(path);
}

void CDlgEditProtocol::OnOK()
{
    CAppHome* home = ProtocolHome();
    // Done before the comparison and the save, so that a file written by this OK already carries
    // the current version.
    if (m_bSingleImage && home && home->m_filters.IsIdForm() && m_working.GetVersion() < 10)
        m_working.SetCurrentVersion();
    // A protocol still bearing the name in text 270 is saved even when nothing else was changed.
    bool needed;
    if (m_bSingleImage)
        needed = !m_working.IsEqual(m_reference) || m_working.GetName() == EditorText(270);
    else
        needed = !m_workingMeta.IsEqual(m_referenceMeta) || m_workingMeta.GetName() == EditorText(270);
    const bool saved = !needed || SaveToCurrentFile();
    // The application's record takes the working copy only once it is saved:
    // a failed or cancelled save leaves the current protocol as it was.
    if (!saved)
        return;
    // The contents are copied into the existing objects and the objects are not replaced, so
    // pointers to them held elsewhere stay valid.
    if (home) {
        if (m_bSingleImage && home->m_pProtocol)
            home->m_pProtocol->CopyFrom(m_working);
        else if (!m_bSingleImage)
            if (auto* meta = dynamic_cast<CMetaProtocol*>(home->m_pMetaProtocol.get()))
                meta->CopyFrom(m_workingMeta);
    }
    EndDialog(IDOK);
}

void CDlgEditProtocol::OnCancel()
{
    // Restores the selection as it was when the dialog opened. The working copy is simply dropped,
    // but files already saved from the dialog stay on disk.
    if (CAppHome* home = ProtocolHome()) {
        if (m_bSingleImage)
            home->m_nCurrentConfig = m_nSavedIndex;
        else
            home->m_nCurrentMetaConfig = m_nSavedIndex;
    }
    EndDialog(IDCANCEL);
}

void CDlgEditProtocol::OnSaveAsButton()
{
    SaveAs();
    EndDialog(IDOK);
}

BOOL CDlgEditProtocol::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        case IDC_LOAD: OnLoad(); return TRUE;
        case IDC_DEFAULTS: OnDefaults(); return TRUE;
        case IDC_SAVE_AS: OnSaveAsButton(); return TRUE;
        case IDC_HELP_BUTTON:
            if (CAppHome* home = ProtocolHome())
                home->ShowHelpTopic(222);
            return TRUE;
        default: break;
        }
        for (int page = 0; page < 7; ++page) {
            if (kButtonIds[page] == id) {
                // The display button of the multiple-image editor leads to page 5; elsewhere the
                // button's place is the page number.
                ShowPage(m_bSingleImage ? page : (page == 3 ? 5 : page));
                return TRUE;
            }
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// Cuts characters from the end until the text fits with 10 pixels free on each side: a box of 200
// leaves 180 for the text. The result may be empty, and the protocol's own name is not changed.
QString CDlgEditProtocol::FitTitle(CDC* pDC, int width) const
{
    QString title = m_bSingleImage ? m_working.GetName() : m_workingMeta.GetName();
    while (!title.isEmpty() && pDC->GetTextExtent(title).cx + 20 > width)
        title.chop(1);
    return title;
}

void CDlgEditProtocol::OnPaint()
{
    // Must be created even if the title box is missing: it validates the window, and without it
    // paint messages would keep arriving.
    CPaintDC dc(this);
    CWnd* box = GetDlgItem(IDC_TITLE);
    if (!box)
        return;
    CRect r;
    box->GetWindowRect(&r);
    ScreenToClient(&r);
    dc.FillSolidRect(&r, m_titleBack);
    CFont* oldFont = dc.SelectObject(GetFont());
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(m_titleBack);
    const COLORREF oldText = dc.SetTextColor(m_titleText);
    const QString title = FitTitle(&dc, r.Width());
    // Measured on a fixed sample, so every title sits at the same height whatever its letters. A
    // box of 30 and a text height of 16 put it 7 pixels down.
    const int height = dc.GetTextExtent(QStringLiteral("Ag")).cy;
    dc.TextOut(r.left + 10, r.top + (r.Height() - height) / 2, title);
    // The former colour, mode and font go back before the device context is released.
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

void CDlgEditProtocol::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    // Windows treats this as a press on the title bar, which lets the user drag the dialog by its
    // background.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}
