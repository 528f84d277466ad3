#include "acquisition/document/ImageControlForm.h"

#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WindowDC.h"

#include <QFileInfo>

namespace {

// A caption button of the form: paints its text (bold while checked) and
// sends WM_COMMAND with its id to the form when clicked.
class CFormButton : public CWnd
{
public:
    int m_check = 0;

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, m_check ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
        dc.Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_check ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT));
        CFont* old = dc.SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
        dc.DrawText(GetWindowText(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(old);
    }
    void OnLButtonUp(UINT, CPoint point) override
    {
        CRect rc;
        GetClientRect(&rc);
        if (rc.PtInRect(point) && GetParent())
            GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), LPARAM(GetSafeHwnd()));
    }
    void PostNcDestroy() override { delete this; }
};

struct ControlDef
{
    UINT id;
    const char* text;
    int x, y, cx, cy;   // dialog units
    bool visible;
};

// Form template 131.
constexpr ControlDef kControls[] = {
    {CImageControlForm::IDC_EXPOSURE, "EXPOSURE", 0, 7, 72, 13, true},
    {CImageControlForm::IDC_ANALYSIS, "ANALYSIS", 72, 7, 72, 13, true},
    {CImageControlForm::IDC_EDIT_PANEL, "EDIT", 144, 7, 65, 13, true},
    {CImageControlForm::IDC_PROCESSING, "PROCESSING", 210, 7, 61, 12, true},
    {CImageControlForm::IDC_LOGIN, "Log in", 280, 7, 25, 10, true},
    {CImageControlForm::IDC_OPEN, "Open", 315, 0, 58, 19, true},
    {CImageControlForm::IDC_SAVE, "Save", 363, 0, 58, 19, true},
    {CImageControlForm::IDC_PRINT, "Print", 411, 0, 58, 19, true},
    {CImageControlForm::IDC_SETTINGS, "Settings", 459, 0, 58, 19, true},
    {CImageControlForm::IDC_HELP_BUTTON, "Help", 522, 0, 58, 19, true},
};
// The dialog font's base units (8-point dialog font: 6 by 13 pixels).
constexpr int kBaseX = 6, kBaseY = 13;

CRect ChildRect(CWnd* child)
{
    CRect rc;
    child->GetWindowRect(&rc);
    if (CWnd* parent = child->GetParent())
        parent->ScreenToClient(&rc);
    return rc;
}

} // namespace

IMPLEMENT_DYNCREATE(CImageControlForm, CKDFormView)

CImageControlForm::CImageControlForm() : CKDFormView(131) {}

CImageControlForm::~CImageControlForm() = default;

void CImageControlForm::CreateButtons()
{
    for (const ControlDef& c : kControls) {
        if (Button(c.id))
            continue;
        auto* b = new CFormButton;
        const int x = c.x * kBaseX / 4, y = c.y * kBaseY / 8, w = c.cx * kBaseX / 4, h = c.cy * kBaseY / 8;
        b->CreateEx(0, QStringLiteral("Button"), QString::fromLatin1(c.text), WS_CHILD | (c.visible ? WS_VISIBLE : 0),
                    x, y, w, h, this, c.id);
    }
    m_rcCombo = CRect(241 * kBaseX / 4, 7 * kBaseY / 8, (241 + 94) * kBaseX / 4, (7 + 84) * kBaseY / 8);
}

void CImageControlForm::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    CreateButtons();
    SetMinWidth(1280 - 2 * GetSystemMetrics(SM_CXEDGE));
    SetBackgroundBitmaps(185, 379);
    SetBackgroundMode(7);
    SetReferenceWidth(1280);
    // The workflow buttons from x = 100, side by side at their own sizes.
    int x = 100;
    for (UINT id : {IDC_EXPOSURE, IDC_ANALYSIS, IDC_EDIT_PANEL, IDC_PROCESSING}) {
        if (CWnd* b = Button(id)) {
            const CRect rc = ChildRect(b);
            b->MoveWindow(x, 0, rc.Width(), rc.Height());
            x += rc.Width();
        }
    }
    m_nWorkflowEnd = x;
    CRect client;
    GetClientRect(&client);
    LayoutRightButtons(client.Width(), false);
    UpdateLoginButton();
}

void CImageControlForm::LayoutRightButtons(int width, bool later)
{
    int cursor = width - 30;
    for (UINT id : {IDC_HELP_BUTTON, IDC_SETTINGS, IDC_PRINT, IDC_SAVE, IDC_OPEN}) {
        CWnd* b = Button(id);
        if (!b)
            continue;
        const CRect rc = ChildRect(b);
        const int left = cursor - rc.Width();
        if (left > m_nWorkflowEnd) {
            b->MoveWindow(left, 2, rc.Width(), later ? rc.Height() : rc.Height() - 2);
            b->ShowWindow(SW_SHOW);
        } else {
            b->ShowWindow(SW_HIDE);
        }
        cursor -= rc.Width() + 10;
    }
    if (CWnd* login = Button(IDC_LOGIN)) {
        m_bLoginUnderlined = true;   // the control's font gets underlined once
        const CRect rc = ChildRect(login);
        login->MoveWindow(cursor - rc.Width(), 8, rc.Width(), rc.Height());
    }
}

void CImageControlForm::OnSize(UINT nType, int cx, int cy)
{
    CRect wr;
    GetWindowRect(&wr);
    if (wr.Width() < 800)
        return;
    CKDFormView::OnSize(nType, cx, cy);
    LayoutRightButtons(cx, true);
    if (CWnd* open = Button(IDC_OPEN)) {
        const CRect ro = ChildRect(open);
        const int h = m_rcCombo.Height();
        const int w = m_rcCombo.Width();
        m_rcCombo = CRect(ro.left - 8 - w, ro.top + (ro.Height() - h) / 2, ro.left - 8, ro.top + (ro.Height() - h) / 2 + h);
        CRect client;
        GetClientRect(&client);
        m_rcComboHot = CRect(m_rcCombo.left, ro.top, ro.left + 8, client.bottom);
        ShowRecentCombo(false);
    }
}

void CImageControlForm::ShowButtonGroup(int panel)
{
    const std::pair<int, UINT> buttons[] = {{0, IDC_EXPOSURE}, {1, IDC_EDIT_PANEL}, {3, IDC_ANALYSIS}, {4, IDC_PROCESSING}};
    m_nHighlighted = 0;
    for (const auto& [number, id] : buttons) {
        const bool selected = number == panel;
        if (selected)
            m_nHighlighted = id;
        if (auto* b = static_cast<CFormButton*>(Button(id))) {
            b->m_check = selected ? 1 : 0;
            b->Invalidate();
        }
    }
}

void CImageControlForm::UpdateLoginButton()
{
    CWnd* login = Button(IDC_LOGIN);
    if (!login)
        return;
    CImageFrameHost& host = ImageFrameHost();
    if (host.IsCfr21Active()) {
        login->SetWindowText(host.LoadText(host.IsUserLoggedIn() ? 546 : 545));
        login->ShowWindow(SW_HIDE);
        login->ShowWindow(SW_SHOW);
    } else {
        login->ShowWindow(SW_HIDE);
    }
    UpdateLoginButtonVisibility();
}

void CImageControlForm::UpdateLoginButtonVisibility()
{
    if (CWnd* processing = Button(IDC_PROCESSING)) {
        const CRect rp = ChildRect(processing);
        CRect overlap;
        const bool overlaps = m_bComboVisible && overlap.IntersectRect(rp, m_rcCombo);
        processing->ShowWindow(overlaps ? SW_HIDE : SW_SHOW);
    }
    if (CWnd* login = Button(IDC_LOGIN))
        login->ShowWindow(ImageFrameHost().IsCfr21Active() && !m_bComboVisible ? SW_SHOW : SW_HIDE);
}

void CImageControlForm::ShowRecentCombo(bool show)
{
    m_bComboVisible = show;
    UpdateLoginButtonVisibility();
}

void CImageControlForm::OnRecentDropDown()
{
    if (m_pRecentList)
        return;
    m_pRecentList = std::make_unique<CRecentFileList>(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 30);
    if (CWinApp* app = AfxGetApp())
        if (CSettingsStore* store = app->GetSettingsStore())
            m_pRecentList->ReadList(*store);
    m_comboItems.clear();
    for (int i = 0; i < m_pRecentList->GetSize(); ++i) {
        if ((*m_pRecentList)[i].isEmpty())
            continue;
        m_comboItems << m_pRecentList->GetDisplayName(i);
    }
    m_nComboSel = -1;
}

void CImageControlForm::OnRecentCloseUp()
{
    if (m_nComboSel >= 0 && m_pRecentList)
        return;   // the selection change does the work
    m_comboItems = QStringList{ImageFrameHost().LoadText(581)};
    m_nComboSel = 0;
    m_pRecentList.reset();
}

void CImageControlForm::OnRecentSelChange(int index)
{
    CImageFrameHost& host = ImageFrameHost();
    if (!host.CheckUserRight(3, true))
        return;
    CImageView* view = host.GetActiveImageView();
    if (view && (view->IsAcquisitionRunning() || view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    if (!m_pRecentList)
        return;
    // The entries shown skip empty ones: find the entry behind the item.
    QString path;
    for (int i = 0, shown = 0; i < m_pRecentList->GetSize(); ++i) {
        if ((*m_pRecentList)[i].isEmpty())
            continue;
        if (shown++ == index) {
            path = (*m_pRecentList)[i];
            break;
        }
    }
    m_nComboSel = index;
    ShowRecentCombo(false);
    m_comboItems.clear();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile() && info.size() > 0) {
        host.SetOpenPolarity(0, 0.1f);
        if (CImagesDoc* doc = host.GetActiveImageDocument())
            doc->OpenImageFile(path, 0);
    } else {
        oz::CMessageBoxRequest box;
        box.text = host.LoadText(600);
        box.caption = host.GetCabinetName();
        box.type = MB_OK;
        box.textId = 600;
        oz::MessageBoxService().Show(box);
    }
}

BOOL CImageControlForm::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_MOUSEMOVE) {
        POINT pt = pMsg->pt;
        ScreenToClient(&pt);
        CRect ro;
        if (CWnd* open = Button(IDC_OPEN))
            ro = ChildRect(open);
        const bool overOpenOrCombo = ro.PtInRect(pt) || m_rcCombo.PtInRect(pt);
        if (overOpenOrCombo && !m_bComboVisible) {
            m_comboItems.clear();
            m_pRecentList.reset();
            ShowRecentCombo(true);
            m_comboItems << ImageFrameHost().LoadText(581);
            m_nComboSel = 0;
        } else if (!overOpenOrCombo && m_bComboVisible) {
            const bool overForm = CWnd::FromHandle(pMsg->hwnd) == this;
            if (!(overForm && m_rcComboHot.PtInRect(pt)))
                ShowRecentCombo(false);
        }
    }
    return CKDFormView::PreTranslateMessage(pMsg);
}

void CImageControlForm::Navigate(int panel, LPARAM lParam)
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_NAVIGATE, WPARAM(panel), lParam);
}

void CImageControlForm::OnExposure()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(0, 1);
}

void CImageControlForm::OnEditPanel()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && view->IsPostProcessingPanelOpen(true))
        return;
    Navigate(1, 0);
}

void CImageControlForm::OnPanel2()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(2, 0);
}

void CImageControlForm::OnAnalysis()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(3, 0);
}

void CImageControlForm::OnProcessing()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && view->IsToolWindowOpen(true))
        return;
    Navigate(4, 0);
}

void CImageControlForm::OnOpen()
{
    ShowRecentCombo(false);
    if (CFrameWnd* frame = GetParentFrame())
        frame->PostMessage(WM_VIEW_FUNCTION, 0, 0);
}

void CImageControlForm::OnSave()
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_VIEW_FUNCTION, 1, 0);
}

void CImageControlForm::OnPrint()
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_VIEW_FUNCTION, 2, 0);
}

void CImageControlForm::OnSettings()
{
    ImageFrameHost().OpenSettingsWindow(false);
}

void CImageControlForm::OnHelp()
{
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(int(ID_CONTEXT_HELP), 0), 0);
}

void CImageControlForm::OnLogin()
{
    CImageFrameHost& host = ImageFrameHost();
    if (!host.IsUserLoggedIn())
        host.Login();
    else
        host.LogoutUser();
    UpdateLoginButton();
}

LRESULT CImageControlForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IMAGE_DISPLAY_UPDATE || message == WM_IMAGE_PROCESS_COMMAND) {
        if (CImageView* view = ImageFrameHost().GetActiveImageView())
            view->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

const CCommandMap* CImageControlForm::GetCommandMap() const
{
    using M = CCommandMapOf<CImageControlForm>;
    static const CCommandMap map({
        M::Command(IDC_EXPOSURE, &CImageControlForm::OnExposure),
        M::Command(IDC_EDIT_PANEL, &CImageControlForm::OnEditPanel),
        M::Command(IDC_PANEL_2, &CImageControlForm::OnPanel2),
        M::Command(IDC_ANALYSIS, &CImageControlForm::OnAnalysis),
        M::Command(IDC_PROCESSING, &CImageControlForm::OnProcessing),
        M::Command(IDC_OPEN, &CImageControlForm::OnOpen),
        M::Command(IDC_SAVE, &CImageControlForm::OnSave),
        M::Command(IDC_PRINT, &CImageControlForm::OnPrint),
        M::Command(IDC_SETTINGS, &CImageControlForm::OnSettings),
        M::Command(IDC_HELP_BUTTON, &CImageControlForm::OnHelp),
        M::Command(IDC_LOGIN, &CImageControlForm::OnLogin),
    }, CKDFormView::GetCommandMap());
    return &map;
}
