/*
 * Runs the function panel's window: it builds the tab control, the step buttons and one child
 * dialog per page slot, lays them out and paints the ground behind them. The tab and step numbers
 * are the shared state; PageSlotOf turns them into the slot whose page is shown, and the other
 * pages are hidden. OnInitialUpdate needs its order: button looks first, then the first tab and
 * step, then the pages, and Layout last, since it uses the pages and their widest width.
 * Afterwards WindowProc and OnCommand pass tab, step and navigation events to the selection
 * methods and relay page actions to the analysis window.
 */
#include "analysis/workspace/FunctionsFormView.h"

#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/mw/MWBandDetDlg.h"
#include "analysis/mw/MWDendroDlg.h"
#include "analysis/mw/MWDistanceDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWMatrixDlg.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MWResDlg.h"
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCExcluDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ManualCCDlg.h"
#include "analysis/od_colony/ODLaneDefDlg.h"
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "analysis/od_colony/ODSpotSeparation.h"
#include "analysis/od_colony/ODVolumeReference.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AutoODGridDefDlg.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"

#include <algorithm>

namespace lanix {

// The framework creates the view through its run-time class, so the class must keep a constructor
// without parameters.
IMPLEMENT_DYNCREATE(CFunctionsFormView, CFormView)

namespace {

constexpr UINT kMainBitmap = 209, kStripBitmap = 210;
constexpr UINT kEmptyPagePicture = 360;   // the background picture of the step pages
constexpr uint32_t kStdText = 526;      // IDR_DEF_STD_TEXTCOLOR
constexpr uint32_t kCurrentText = 547;  // IDR_TEXTBUTTON
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// Wanted distance in pixels from the button's edge to its caption; the button gets 18 - 10 = 8 of
// it as indent.
constexpr int kCaptionMargin = 18;
constexpr int kTabTop = 3;
constexpr int kTabWidth = 600;
constexpr int kTabMinHeight = 172;

} // namespace

// ================================================================ construction

CFunctionsFormView::CFunctionsFormView() : CFormView(IDD), m_selectFunction(nullptr) {}

// Each page's window is destroyed while its C++ object is still whole, so the page's own handlers
// can run for the closing messages. Pages whose window has already gone with the panel are only
// deleted.
CFunctionsFormView::~CFunctionsFormView()
{
    for (auto& page : m_pages) {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
    }
    if (m_selectFunction.GetSafeHwnd())
        m_selectFunction.DestroyWindow();
}

int CFunctionsFormView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The base class must have set up the form before children are added; returning -1 here or
    // below makes the creation of the whole panel fail.
    if (CFormView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The controls of the panel's template: the tab control and the five step buttons.
    if (!m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, kTabTop, kTabWidth, kTabTop + kTabMinHeight), this,
                      kTabControl))
        return -1;
    // Button i gets the id kStepButtons[i]. OnCommand relies on this order when it turns a clicked
    // id back into a step.
    for (size_t i = 0; i < m_stepButtons.size(); ++i)
        if (!m_stepButtons[i].Create(QString(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW,
                                     CRect(0, 0, 173, 25), this, kStepButtons[i]))
            return -1;
    // Created without WS_VISIBLE, so it stays hidden until UpdateLoginButton has looked at the
    // login state.
    if (!m_loginButton.Create(QString(), WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 90, 22), this, kLoginButton))
        return -1;
    return 0;
}

// Returns a borrowed pointer; the panel keeps ownership. The -1 that PageSlotOf gives for "no
// page" is accepted and yields null, as does a slot left empty, so callers must test the result.
CFunctionDialog* CFunctionsFormView::GetPage(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_pages[size_t(slot)].get() : nullptr;
}

// True only for panel kind 0. It makes the third step of tab 1 use slot 6 instead of slot 2.
bool CFunctionsFormView::IsDistanceMode() const
{
    CGelmoraApp* app = GetGelmoraApp();
    return m_nPanelKind == 0 && app && app->IsMwVariant();
}

// ================================================================ hooks

CWnd* CFunctionsFormView::GetAnalysisWindow() const
{
    // The cast gives null when there is no parent frame or it is of another type, for which the
    // callers in this panel have a path of their own.
    auto* frame = dynamic_cast<CImageSplitter*>(GetParentFrame());
    return frame ? frame->GetImageView() : nullptr;
}

bool CFunctionsFormView::IsStepAvailable(uint8_t tab, uint8_t step) const
{
    auto* window = dynamic_cast<CFormImageView*>(GetAnalysisWindow());
    // With no image view to ask, no step is ruled out, so the panel can still be moved through its
    // steps.
    if (!window)
        return true;
    if (m_nPanelKind == 0)
        return window->IsMwStepAvailable(tab, step);
    if (m_nPanelKind <= 3)
        return window->IsOdStepAvailable(tab, step);
    return window->IsColonyStepAvailable(tab, step);
}

bool CFunctionsFormView::CheckStepRight() const
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    // Without a main frame there is nobody to ask and the right counts as given. OnNavigate does
    // nothing at all when this returns false.
    return !frame || frame->CheckUserRight(0, true);
}

CWnd* CFunctionsFormView::GetMainWindow() const { return AfxGetMainWnd(); }

// ================================================================ initial update and pages

void CFunctionsFormView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    m_background.LoadBitmap(kMainBitmap);
    m_leftStrip.LoadBitmap(kStripBitmap);
    CGelmoraApp* app = GetGelmoraApp();
    // Scaling and a dialog font exclude each other: a font set by the application takes the second
    // branch further down, after the first step has been selected.
    const bool scaling = app && app->Is96DpiDialogs() && app->GetDialogFont() == nullptr;
    if (scaling) {
        // The panel's font and controls as its template lays them out at 96 dpi.
        m_fontScaler.Scale(nullptr, this, IDD, 96.0);
        for (CButtonST& b : m_stepButtons) {
            b.SetFont(m_tab.GetFont(), FALSE);
            // The button's index is its distance from the start of the array: the third button
            // gives 2.
            SetStepButtonTextColour(int(&b - m_stepButtons.data()), kStdText);
        }
        m_tab.RebuildFont();
    }
    for (int i = 0; i < 5; ++i) {
        CButtonST& b = m_stepButtons[size_t(i)];
        // The bitmaps must be set before SizeToContent, which takes the button's size from them;
        // the first button has a pair of its own.
        ResetStepButtonLook(i);
        b.SizeToContent();
        b.SetCaptionOverFace(true);
        b.SetLeftAlignedCaption(true);
        b.SetCaptionIndent(kCaptionMargin - 10);   // the button kit keeps 10 pixels of its own
        m_stepFlags[size_t(i)] = 0;
    }
    // Needed for the case where the step is already 0: SelectStep is then skipped below and would
    // not colour the button.
    SetStepButtonTextColour(0, kCurrentText);

    // No page exists yet, so selecting here only sets the numbers, the button looks and the notice
    // to the analysis window. Layout shows the page once CreatePages has made it.
    SelectKindTab(1);
    if (m_nStep != 0)
        SelectStep(0, false, true);

    if (!scaling) {
        if (CFont* font = app ? app->GetDialogFont() : nullptr) {
            for (CButtonST& b : m_stepButtons)
                b.SetFont(font, TRUE);
            m_tab.RebuildFont(font);
        }
    }

    CreatePages();
    m_tab.SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    m_tab.SetStyleFlags(CEnTabCtrl::ETC_FLAT | CEnTabCtrl::ETC_COLOR | CEnTabCtrl::ETC_SELECTION);
    CRect tabRect;
    m_tab.GetWindowRect(&tabRect);
    ScreenToClient(&tabRect);
    m_tab.MoveWindow(tabRect.left, kTabTop, kTabWidth, std::max(tabRect.Height(), kTabMinHeight));
    // From here on OnSize may call Layout; size messages that arrive during creation come before
    // the pages and their width are known.
    m_bInitialised = true;
    Layout(m_nMinWidth);
    UpdateTabImages(0);
    if (CWnd* main = GetMainWindow())
        main->Invalidate();

    // A zero extent keeps the form view from showing scroll bars for the size of its template.
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    // Posted rather than sent, so the frame handles it after this function has returned and the
    // tab control has its final height.
    if (CFrameWnd* frame = GetParentFrame())
        frame->PostMessage(CImageSplitter::WM_PANEL_HEIGHT);
    UpdateLoginButton();
    if (CMainFrame* main = app ? app->GetMainFrame() : nullptr)
        main->MaximizeActiveChild();
}

void CFunctionsFormView::UpdateLoginButton()
{
    if (!m_loginButton.GetSafeHwnd())
        return;
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* main = app ? app->GetMainFrame() : nullptr;
    // The scope is required: the member of the same name hides the free function that does the
    // work.
    lanix::UpdateLoginButton(*this, m_loginButton, app && app->IsAuditMode(),
                             main && main->LoginState().HasUser());
}

void CFunctionsFormView::CreatePages()
{
    const uint8_t kind = m_nPanelKind;
    m_tabImages.Create(27, 21, 0, 6, 0);
    m_tabImages.Add(kind == 4 ? 437 : 226, kMagenta);
    // Removing an image moves the later ones down by one, so the picture the other kinds reach as
    // 5 is 4 for the third tab of kind 0.
    if (kind == 0)
        m_tabImages.Remove(4);
    // The tab control does not own the list, which therefore has to live as long as the control
    // does.
    m_tab.SetImageList(&m_tabImages);

    const auto text = [](uint32_t n) { return oz::toolkit::LoadText(n); };
    if (kind == 0) {
        QString second = text(141);
        // Four blanks replace four characters, so the caption keeps its length.
        if (IsDistanceMode())
            second.replace(QStringLiteral("- MW"), QStringLiteral("    "));
        m_tab.InsertItem(0, text(137), 0);
        m_tab.InsertItem(1, second, 1);
        m_tab.InsertItem(2, text(140), 4);
    } else {
        m_tab.InsertItem(0, text(kind == 4 ? 332 : 313), 0);
        m_tab.InsertItem(1, text(kind == 4 ? 334 : 314), 1);
        m_tab.InsertItem(2, text(140), 5);
    }

    // Fills a slot once. The page is stored only after its window exists; if Create fails, the
    // object is dropped and the slot stays null. The group is the number of the tab the page
    // belongs to, and the first constructor argument is its step counted from 1.
    const auto make = [this](int slot, auto factory, int32_t group, int32_t help) {
        if (m_pages[size_t(slot)])
            return;
        std::unique_ptr<CFunctionDialog> page = factory();
        if (!page->Create(page->GetTemplateId(), this))
            return;   // a page whose template is missing stays empty
        page->SetNotifyGroup(group);
        page->SetHelpId(help);
        m_pages[size_t(slot)] = std::move(page);
    };
    int32_t odHelp = 0;
    if (kind == 0) {
        make(0, [this] { return std::make_unique<CMWLaneDefDlg>(1, this); }, 1, 0);
        make(1, [this] { return std::make_unique<CMWBandDetDlg>(2, this); }, 1, 0);
        make(2, [this] { return std::make_unique<CMWMkValDlg>(3, this); }, 1, 0);
        make(3, [this] { return std::make_unique<CMWResDlg>(1, this); }, 2, 0);
        make(4, [this] { return std::make_unique<CMWDendroDlg>(2, this); }, 2, 0);
        make(5, [this] { return std::make_unique<CMWMatrixDlg>(3, this); }, 2, 0);
        // Slot 2 is filled in this mode as well; PageSlotOf picks slot 6 for the step, while
        // GetPageActionRect can still reach both.
        if (IsDistanceMode())
            make(6, [this] { return std::make_unique<CMWDistanceDlg>(3, this); }, 1, 0);
    } else if (kind <= 2) {
        odHelp = kind == 1 ? 3000 : 6000;
        make(12, [this, kind] { return std::make_unique<CODLaneDefDlg>(1, kind == 2, this); }, 1, odHelp);
    } else if (kind == 3) {
        odHelp = 9000;
        make(13, [this] { return std::make_unique<CAutoODGridDefDlg>(1, this); }, 1, odHelp);
    }
    // Slots 7 to 9 are shared by kinds 0 to 3 but sit in different places. Slot 7 is step 1 of tab
    // 3 for kind 0, and step 2 of tab 1 for the others.
    if (kind <= 3) {
        const bool mw = kind == 0;
        make(7, [this, kind, mw] { return std::make_unique<CODNoiseSubtract>(mw ? 1 : 2, this, kind == 3); },
             mw ? 3 : 1, odHelp);
        make(8, [this, kind, mw] { return std::make_unique<CODSpotSeparation>(mw ? 2 : 3, kind == 1, this); },
             mw ? 3 : 1, odHelp);
        make(9, [this, mw] { return std::make_unique<CODVolumeReference>(mw ? 3 : 1, this); }, mw ? 3 : 2, odHelp);
    } else {
        make(14, [this] { return std::make_unique<CAutoCCDetectDlg>(1, this); }, 1, 12000);
        make(15, [this] { return std::make_unique<CAutoCCFilterDlg>(2, this); }, 1, 12000);
        make(16, [this] { return std::make_unique<CAutoCCExcluDlg>(3, this); }, 1, 12000);
        make(17, [this] { return std::make_unique<CManualCCDlg>(1, this); }, 2, 12000);
    }
    if (kind == 0) {
        FillDendroMethods();
        FillMatrixMethods();
    }

    // The tab control is as wide as the widest page, so that no page of
    // the panel is cut at its right (the background page of the lane
    // analyses is wider than their lane page).
    m_nMinWidth = 0;
    // Measured now because Layout later gives every page the same size. Pages 480 and 640 wide
    // give 640, which then widens the 600 pixel tab control.
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (CFunctionDialog* page = GetPage(slot)) {
            CRect r;
            page->GetWindowRect(&r);
            m_nMinWidth = std::max<int>(m_nMinWidth, r.Width());
        }
    m_tab.SetNotifyWindow(this);
    m_tab.SetColours(oz::toolkit::SkinColour(544), oz::toolkit::SkinColour(541), oz::toolkit::SkinColour(542),
                     oz::toolkit::SkinColour(449), oz::toolkit::SkinColour(450));
}

void CFunctionsFormView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // Hint -1 ends here; passed on, the base class would invalidate the whole panel.
    if (lHint == -1)
        return;
    CFormView::OnUpdate(pSender, lHint, pHint);
}

// ================================================================ layout and painting

int CFunctionsFormView::GetPanelHeight() const
{
    // A stand-by height for callers that ask before the tab control exists.
    if (!m_tab.GetSafeHwnd())
        return 100;
    CRect r;
    m_tab.GetWindowRect(&r);
    ScreenToClient(&r);
    // A tab control at 3 and 172 high ends at 175, which gives a panel height of 181.
    return r.bottom + 6;
}

void CFunctionsFormView::OnSize(UINT nType, int cx, int cy)
{
    CFormView::OnSize(nType, cx, cy);
    if (m_bInitialised)
        Layout(m_nMinWidth);
}

void CFunctionsFormView::Layout(int minWidth)
{
    if (!m_tab.GetSafeHwnd())
        return;
    const int strip = m_leftStrip.GetSafeHandle() ? m_leftStrip.Width() : 224;
    CRect tab;
    m_tab.GetWindowRect(&tab);
    ScreenToClient(&tab);
    // The width can grow but not shrink, because the present width is always one of the two
    // candidates.
    const int width = std::max(minWidth, tab.Width());
    const int height = tab.Height();
    m_tab.MoveWindow(strip, kTabTop, width, height);
    m_tab.ShowWindow(SW_SHOW);
    m_tab.SetCurSel(TabIndexOf(m_nTab));

    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    // The page area is computed in the panel's coordinates. With a strip of 224, edges of 2 and a
    // 600 by 172 control, right is 816 + 8 = 824 and bottom 171 + 4 = 175, exactly the control's
    // own right and bottom edges.
    CRect area(strip - 4 + 2 * edgeX, kTabTop + 2 * edgeY + m_tab.ItemHeight(), strip - 4 + width - 2 * edgeX,
               kTabTop + height - 2 * edgeY);
    area.right += 8;
    area.bottom += 4;
    const int index = m_tab.GetCurSel();
    // Only kind 0 looks for a page under the third tab. Otherwise the slot is -1, which hides
    // every page and clears the empty-page picture.
    const int current = index == 0 || index == 1                       ? PageSlotOf(uint8_t(index + 1), m_nStep)
                        : (index == 2 && m_nPanelKind == 0) ? PageSlotOf(3, m_nStep)
                                                              : -1;
    MarkEmptyStep(current);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        CFunctionDialog* page = GetPage(slot);
        if (!page)
            continue;
        // The page stands over the tab control's display area.
        page->SetWindowPos(&CWnd::wndTop, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE);
        ShowWindowIfChanged(page, slot == current ? SW_SHOW : SW_HIDE);
    }

    int bottom = kTabTop + height + 6 - 8;
    // The buttons are stacked upwards from the last, so the first ends on top. With a height of
    // 172 the stack starts at 173; buttons 25 high then have their tops at 148, 123, 98, 73 and
    // 48. Hidden buttons keep their place, so the others do not move when the tab changes.
    for (int i = 4; i >= 0; --i) {
        CButtonST& b = m_stepButtons[size_t(i)];
        CRect r;
        b.GetWindowRect(&r);
        b.MoveWindow(strip - 1 - r.Width(), bottom - r.Height(), r.Width(), r.Height());
        bottom -= r.Height();
    }
    if (m_loginButton.GetSafeHwnd()) {
        CRect r;
        m_loginButton.GetWindowRect(&r);
        m_loginButton.MoveWindow(strip - 1 - r.Width(), kTabTop + 4, r.Width(), r.Height());
    }
}

// A slot of -1 means no step and clears the picture. For kind 1, tab 2 and step 1 give slot 10,
// which CreatePages does not fill, so the picture is shown.
void CFunctionsFormView::MarkEmptyStep(int slot)
{
    // A step whose slot holds no page (the calibration step) shows an empty
    // page rather than the tab control's dark ground.
    m_tab.SetEmptyPagePicture(slot >= 0 && !GetPage(slot) ? kEmptyPagePicture : 0);
}

BOOL CFunctionsFormView::OnEraseBkgnd(CDC* pDC)
{
    if (!m_background.GetSafeHandle() && !m_leftStrip.GetSafeHandle())
        return CFormView::OnEraseBkgnd(pDC);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    int x = 0;
    if (m_leftStrip.GetSafeHandle()) {
        CBitmap* old = mem.SelectObject(&m_leftStrip);
        // The strip keeps its width and is stretched in height only; the background then starts
        // where it ends. With a strip of 224 in a client area 1000 wide, the background covers the
        // remaining 776.
        pDC->StretchBlt(0, 0, m_leftStrip.Width(), client.Height() + 1, &mem, 0, 0, m_leftStrip.Width(),
                        m_leftStrip.Height(), SRCCOPY);
        // The bitmap must leave the memory DC before the DC is destroyed, so the old one is put
        // back after each use.
        mem.SelectObject(old);
        x = m_leftStrip.Width();
    }
    if (m_background.GetSafeHandle() && client.Width() > x) {
        CBitmap* old = mem.SelectObject(&m_background);
        pDC->StretchBlt(x, 0, client.Width() - x, client.Height() + 1, &mem, 0, 0, m_background.Width(),
                        m_background.Height(), SRCCOPY);
        mem.SelectObject(old);
    }
    return TRUE;
}

void CFunctionsFormView::OnMouseMove(UINT nFlags, CPoint point)
{
    // Only the first move takes the focus. While the flag is set, later moves leave it with
    // whichever control the user is working in.
    if (!m_bFocus) {
        m_bFocus = 1;
        SetFocus();
    }
    CFormView::OnMouseMove(nFlags, point);
}

void CFunctionsFormView::FocusTabs()
{
    if (m_tab.GetSafeHwnd())
        m_tab.SetFocus();
}

void CFunctionsFormView::ApplyFontToPages()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    // A non-null font implies a non-null app, which is why app can be used in the second test.
    if (!font || app->Is96DpiDialogs())
        return;
    for (auto& page : m_pages)
        if (page)
            page->ApplyDialogFont();
    for (CButtonST& b : m_stepButtons)
        if (b.GetSafeHwnd())
            b.SetFont(font, TRUE);
    m_tab.RebuildFont(font);
}

int CFunctionsFormView::GetMwStepNumber() const
{
    // Steps are counted from 1 here. The distance step has index 2 but reports 4 instead of 3,
    // matching the zero-based 3 that ShowCurrentPage sends for it.
    if (IsDistanceMode() && m_nStep == 2)
        return 4;
    return m_nStep + 1;
}

CRect CFunctionsFormView::GetPageActionRect(uint8_t tab, uint8_t step, int action) const
{
    int slot = PageSlotOf(tab, step);
    // Here step 2 means slot 2 and step 3 means slot 6, whatever the mode; PageSlotOf alone would
    // give 6 for step 2 in distance mode. A missing page yields an empty rectangle.
    if (m_nPanelKind == 0 && tab == 1 && step == 2)
        slot = 2;
    else if (m_nPanelKind == 0 && tab == 1 && step == 3)
        slot = 6;
    const CFunctionDialog* page = GetPage(slot);
    return page ? page->GetActionButtonRect(action) : CRect();
}

CRect CFunctionsFormView::GetHintRect(uint8_t tab, uint8_t step, int action) const
{
    CRect r;
    if (m_tab.GetSafeHwnd())
        m_tab.GetWindowRect(&r);
    CRect panel;
    GetWindowRect(&panel);
    r.top = panel.top;
    const CRect button = GetPageActionRect(tab, step, action);
    // The hint ends where the action button begins: a tab control from 224 to 824 with a button at
    // 700 leaves 224 to 700. Without a button the right edge becomes 0.
    r.right = button.IsRectEmpty() ? 0 : button.left;
    return r;
}

// ================================================================ messages

LRESULT CFunctionsFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kPageAction: {
        if (CWnd* window = GetAnalysisWindow()) {
            // Each family of panel kinds has its own relay message, and the page's parameters go
            // through unchanged. The call is synchronous, so the action is handled before the page
            // continues.
            const UINT relay = m_nPanelKind == 0 ? WM_USER + 20 : m_nPanelKind <= 3 ? WM_USER + 30 : WM_USER + 40;
            window->SendMessage(relay, wParam, lParam);
        }
        return 0;
    }
    case CEnTabCtrl::kSelected:
        return OnTabChange(wParam);
    case kNavigate:
        return OnNavigate(wParam);
    case WM_MOUSEWHEEL:
        // Windows sends the wheel to the focus window, and the panel takes the focus in
        // OnMouseMove; passing it on lets the analysis window handle the wheel.
        if (CWnd* window = GetAnalysisWindow())
            return window->SendMessage(WM_MOUSEWHEEL, wParam, lParam);
        return 0;
    default:
        return CFormView::WindowProc(message, wParam, lParam);
    }
}

BOOL CFunctionsFormView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is 0, which menu commands carry as well, so the id decides whether the command
    // belongs to the panel; the rest goes to the base class.
    if (HIWORD(wParam) == BN_CLICKED) {
        const auto it = std::find(kStepButtons.begin(), kStepButtons.end(), UINT(LOWORD(wParam)));
        if (it != kStepButtons.end()) {
            // Not forced: a click on the current step changes nothing, and a step that may not be
            // entered leaves the panel as it is.
            SelectStep(uint8_t(it - kStepButtons.begin()), false, true);
            return TRUE;
        }
        if (LOWORD(wParam) == kLoginButton) {
            // Logs the user out, or asks for a login; the main frame then
            // shows the new state on every panel.
            CGelmoraApp* app = GetGelmoraApp();
            if (CMainFrame* main = app ? app->GetMainFrame() : nullptr) {
                if (main->LoginState().HasUser())
                    main->Logout();
                else
                    main->Login();
            }
            return TRUE;
        }
    }
    return CFormView::OnCommand(wParam, lParam);
}

} // namespace lanix
