/*
 * Shows the intensity profile of one lane above a strip of the lane's image, for setting a
 * background line, separations or a threshold. ShowLane copies the image, gives the lane to the
 * viewer and goes through UpdateProfile to Layout, which places the windows and redraws the strip.
 * User actions go the other way: OnCommand and the viewer's notices become packed messages sent
 * with Notify. m_bInitialising holds these back until OnInitDialog has filled the controls and
 * recorded their places. The strip follows the viewer's scroll position, so both show the same
 * stretch of the lane.
 */
#include "analysis/workspace/NoiseSubtractDlg.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ToolTipCtrl.h"
#include "platform/ui/DocView.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>

namespace lanix {

IMPLEMENT_DYNAMIC(CNoiseSubtractDlg, CFormResViewDialog)

namespace {

// The buttons styled by the dialog, in the order of m_buttons.
constexpr UINT kButtons[5] = {CNoiseSubtractDlg::IDC_SUBTRACT, CNoiseSubtractDlg::IDC_APPLY_ALL,
                              CNoiseSubtractDlg::IDC_IGNORE, CNoiseSubtractDlg::IDC_ADD_SEPARATION,
                              CNoiseSubtractDlg::IDC_DELETE_SEPARATION};
// Indexes into m_buttons. They must follow the order of kButtons, because DoDataExchange binds
// each button to its control by position.
enum { kSubtract, kApplyAll, kIgnore, kAdd, kDelete };

// Colour-table entries: a button at rest and switched on, the outline.
constexpr uint32_t kButtonOff = 319, kButtonOn = 254, kOutlineColour = 506, kButtonText = 527;

// A table value of 0 counts as missing and gives the shipped colour, so an entry of pure black
// cannot be had from the table.
COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = AfxGetResourceColour(entry);
    return c ? c : shipped;
}

void ShowItem(CWnd* dialog, UINT id, bool show)
{
    if (CWnd* w = dialog->GetDlgItem(int(id)))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The child's rectangle in the dialog's client coordinates. A control that does not exist gives an
// empty rectangle at 0, 0, so the sums in Layout still work without it.
CRect ChildRectOf(CWnd& dialog, UINT id)
{
    CRect r(0, 0, 0, 0);
    if (CWnd* w = dialog.GetDlgItem(int(id))) {
        w->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
    }
    return r;
}

} // namespace

// Analysis type 3 sends its requests as WM_USER + 30 in group 1, the other types as WM_USER + 20
// in group 3. The scale mode is held to 0..2 because it also serves as the index in the three-line
// scale box.
CNoiseSubtractDlg::CNoiseSubtractDlg(int16_t analysisType, int separationMode, int valleyMethod, int scaleMode,
                                     CWnd* pOwner)
    : CFormResViewDialog(IDD, pOwner), m_nType(analysisType), m_nSeparationMode(separationMode),
      m_nValleyMethod(valleyMethod), m_nScaleMode(std::clamp(scaleMode, 0, 2)),
      m_nRequest(analysisType == 3 ? WM_USER + 30 : WM_USER + 20), m_nRequestGroup(analysisType == 3 ? 1 : 3),
      m_pViewer(std::make_unique<CProfilViewer>(separationMode, analysisType))
{
    m_pViewer->SetRangeMode(m_nScaleMode);
    // A threshold point dragged on the profile shows its level on the panel.
    m_pViewer->onLevelDragged = [this](int level) {
        // The threshold flag is read at the time of the drag, so this one callback can stay
        // installed in every mode. A panel that is null or of another class fails the cast and is
        // left alone.
        if (auto* panel = dynamic_cast<CFunctionsFormView*>(m_pPanel); panel && m_bThreshold)
            panel->SetSpotThreshold(level);
    };
}

CNoiseSubtractDlg::~CNoiseSubtractDlg()
{
    // The windows go while the members are still alive. Once this body ends, the viewer, the strip
    // and the buttons are destroyed, and messages would no longer reach this class's overrides.
    if (m_pTip && m_pTip->GetSafeHwnd())
        m_pTip->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CNoiseSubtractDlg::CreatePage(CWnd* pParent) { return Create(IDD, pParent); }

void CNoiseSubtractDlg::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < 5; ++i)
        DDX_Control(pDX, int(kButtons[i]), m_buttons[i]);
}

BOOL CNoiseSubtractDlg::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    // The viewers take the places of their template labels.
    const CRect profile = ChildRectOf(*this, IDC_PROFILE), strip = ChildRectOf(*this, IDC_STRIP);
    ShowItem(this, IDC_PROFILE, false);
    ShowItem(this, IDC_STRIP, false);
    ShowItem(this, IDC_PROFILE_FRAME, false);
    // The viewers get the label ids plus 1000, so that GetDlgItem with the plain id still finds
    // the hidden label and not the viewer.
    m_pViewer->Create(QString(), WS_CHILD | WS_VISIBLE, profile, this, IDC_PROFILE + 1000);
    m_pViewer->CreateScrollBars();
    // The 1 matches the wParam that WindowProc tests on WM_USER + 23 before it redraws the strip.
    m_pViewer->SetScrollNotify(true, this, 1);
    m_strip.Create(QString(), WS_CHILD | WS_VISIBLE, strip, this, IDC_STRIP + 1000);
    // The action buttons keep a face of their own: the colour-table entry of
    // a button at rest (or switched on) under a dark caption, so that they
    // show on any dialog background.
    for (CButtonST& button : m_buttons) {
        if (!button.GetSafeHwnd())
            continue;
        button.SetFlat(TRUE, FALSE);
        const COLORREF text = TableColour(kButtonText, RGB(2, 3, 0));
        // The caption colours are set once here; switching a button on or off changes the
        // background alone, through ColourButton.
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button.SetColor(i, text, FALSE);
        ColourButton(button, false);
    }
    CheckRadioButton(IDC_AVERAGE, IDC_FULL, m_bAverage ? IDC_AVERAGE : IDC_FULL);
    if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_SCALE_BOX)))) {
        for (const char* text : {"Minimum to Maximum", "0 to Maximum", "Full scale profile"})
            box->AddString(QString::fromLatin1(text));
        box->SetCurSel(m_nScaleMode);
    }
    if (m_nType == 3)
        SetDlgItemText(int(IDC_IGNORE), QStringLiteral("Delete all"));
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(IDC_GAP_SPIN)))) {
        spin->SetBuddy(GetDlgItem(int(IDC_GAP)));
        spin->SetRange32(m_nGapLow, m_nGapHigh);
    }
    // Writing the number raises EN_CHANGE, but m_bInitialising is still set, so OnCommand does not
    // take it for typed input and no request goes out.
    SetDlgItemInt(int(IDC_GAP), UINT(m_pViewer->GetSeparationGap()), FALSE);
    if (auto* zoom = dynamic_cast<CSliderCtrl*>(GetDlgItem(int(IDC_ZOOM)))) {
        zoom->SetRange(1, m_pViewer->MaxZoomStep());
        zoom->SetPos(m_pViewer->ScaleToZoomStep());
    }
    ShowButtons();
    CRect client;
    GetClientRect(&client);
    m_nInitWidth = client.Width();
    // Height from the lane label's top to the page's bottom, as the template has it. With a client
    // height of 400 and the label at 300 the band is 100 high, and Layout puts it at 500 on a page
    // 600 high.
    m_nBandHeight = std::max(0, client.Height() - int(ChildRectOf(*this, IDC_LANE_LABEL).top));
    // Without separations the controls spread over three quarters of the width. Layout works out
    // its base in the same way, and the two must agree or the stored percentages would lead to
    // wrong places.
    const int base = m_nSeparationMode ? m_nInitWidth : m_nInitWidth * 3 / 4;
    for (UINT id : {IDC_LANE_LABEL, IDC_LANE_BOX, IDC_SCALE_LABEL, IDC_SCALE_BOX, IDC_AVERAGE, IDC_AVERAGE_LABEL,
                    IDC_FULL, IDC_FULL_LABEL, IDC_SUBTRACT, IDC_APPLY_ALL, IDC_IGNORE, IDC_ADD_SEPARATION,
                    IDC_DELETE_SEPARATION, IDC_GAP_LABEL, IDC_GAP, IDC_GAP_SPIN}) {
        const CRect r = ChildRectOf(*this, id);
        // The left edge is stored as a whole percentage of the base: 90 on a base of 300 gives 30,
        // which becomes 180 once the base is 600.
        m_places.push_back({id, base > 0 ? int(r.left) * 100 / base : 0, -1});
    }
    // The count may have been set before the window existed, when SetLaneCount had no list to
    // fill, so it is applied again now.
    SetLaneCount(m_nLaneCount);
    // From here on OnCommand, OnSize and the viewer's notices take effect. Layout needs m_places
    // and m_nBandHeight, so this must come after both are filled.
    m_bInitialising = 0;
    UpdateTitle();
    Layout(client.Width(), client.Height());
    return TRUE;
}

// Decides the visible controls from the separation mode, the threshold flag and the type. Subtract
// belongs to plain background work, and Apply all is hidden just for separations with type 2. A
// lock leaves Subtract in sight but disabled.
void CNoiseSubtractDlg::ShowButtons()
{
    if (!GetSafeHwnd())
        return;
    const bool separation = m_nSeparationMode != 0, threshold = m_bThreshold != 0;
    ShowItem(this, IDC_SUBTRACT, !threshold && !separation);
    ShowItem(this, IDC_IGNORE, separation && !threshold);
    ShowItem(this, IDC_APPLY_ALL, !(separation && m_nType == 2));
    ShowItem(this, IDC_ADD_SEPARATION, separation);
    ShowItem(this, IDC_DELETE_SEPARATION, separation);
    for (UINT id : {IDC_GAP_LABEL, IDC_GAP, IDC_GAP_SPIN})
        ShowItem(this, id, separation);
    if (CWnd* subtract = GetDlgItem(int(IDC_SUBTRACT)))
        subtract->EnableWindow(m_bLocked ? FALSE : TRUE);
}

void CNoiseSubtractDlg::OnSize(UINT nType, int cx, int cy)
{
    // The controls take their places first: the base then shows the
    // captioned controls that lie inside the page, and hides the others.
    if (!m_bInitialising)
        Layout(cx, cy);
    CFormResViewDialog::OnSize(nType, cx, cy);
    // The base has just shown or hidden controls by their place alone, so the choice that depends
    // on the mode has to be made after it.
    ShowButtons();
}

// Stacks title, profile, strip and controls' band from top to bottom. With cy 600, a band of 150,
// the title ending at 30, a gap of 4 and a lane shown, the profile starts at 34 and the band at
// 450, which leaves 600 - 34 - 150 - 36 - 12 = 368 for the profile. Positions are worked out from
// where the controls stand now, so the method can be called again at any size.
void CNoiseSubtractDlg::Layout(int cx, int cy)
{
    if (!GetSafeHwnd() || !m_pViewer->GetSafeHwnd())
        return;
    const int gap = GetSystemMetrics(SM_CXSCREEN) < 1280 ? 2 : 4;
    const int base = m_nSeparationMode ? cx : cx * 3 / 4;
    // On a wider page the controls keep their share of the width; the title
    // spans the page whatever its width (a title wider than the page would
    // not show at all).
    if (CWnd* t = GetDlgItem(int(IDC_TITLE))) {
        const CRect r = ChildRectOf(*this, IDC_TITLE);
        t->MoveWindow(r.left, r.top, std::max(0, cx - 2 * int(r.left)), r.Height());
    }
    // The controls' band keeps its height at the bottom of the page; the
    // profile takes what is left above it (at least 50 pixels).
    const CRect title = ChildRectOf(*this, IDC_TITLE), laneLabel = ChildRectOf(*this, IDC_LANE_LABEL),
                zoom = ChildRectOf(*this, IDC_ZOOM);
    const int stripHeight = m_bHasLane ? 36 : 0;
    const int top = title.bottom + gap;
    // On a low page the band is pushed down, past the bottom edge if need be, so that it does not
    // cover the profile's 50 pixels. In the example above with cy 200 it starts at 34 + 50 + 36 +
    // 12 = 132 and not at 50.
    const int bandTop = std::max(top + 50 + stripHeight + 3 * gap, cy - m_nBandHeight);
    // One shift for the whole band, taken from the lane label before the loop moves that label
    // too. It is 0 when the band already stands right, and then controls whose left edge also fits
    // are not moved.
    const int down = bandTop - int(laneLabel.top);
    for (const SControlPercent& p : m_places)
        if (CWnd* w = GetDlgItem(int(p.id))) {
            const CRect r = ChildRectOf(*this, p.id);
            // The percentages apply just to a page wider than the template; otherwise each control
            // keeps the left edge it has.
            const int left = cx > m_nInitWidth ? p.left * base / 100 : int(r.left);
            if (left != r.left || down != 0)
                w->MoveWindow(left, r.top + down, r.Width(), r.Height());
        }
    const int bottomBand = std::max(0, cy - bandTop);
    int height = std::max(50, cy - top - bottomBand - stripHeight - 3 * gap);
    int total = 0;
    m_pViewer->GetTotalHeight(total);
    const int scrollBar = GetSystemMetrics(SM_CYHSCROLL);
    // The profile window grows no taller than its plot. If 368 pixels are free but the plot needs
    // 200, a scroll bar of 17 gives a height of 221, and the strip moves up to follow it.
    if (total > 0)
        height = std::min(height, total + scrollBar + 4);
    const RECT plot = m_pViewer->GetPlotExtent();
    // Leaves room for the zoom slider to the right of the profile. With a plot present, the width
    // is cut further to what the plot and its vertical scroll bar need.
    int width = std::max(50, cx - 3 * gap - int(zoom.Width()) - 8);
    if (plot.right > 0)
        width = std::min(width, int(plot.right) + GetSystemMetrics(SM_CXVSCROLL) + 4);
    m_pViewer->MoveWindow(gap + 4, top, width, height);
    m_pViewer->UpdateClientSize();
    // Without a lane there is nothing to scroll: the bars stay out of sight.
    m_pViewer->UpdateScrollBars(std::max<int>(0, plot.right), plot.right > 0 ? plot.bottom + (m_nSeparationMode ? 32 : 0) : 0,
                                false);
    if (CWnd* z = GetDlgItem(int(IDC_ZOOM)))
        z->MoveWindow(gap + 4 + width + gap, top, zoom.Width(), std::min(int(zoom.Height()), height));
    // The strip has the same left edge and width as the profile. StripX depends on this, as it
    // uses the viewer's axis width and scroll position directly as strip coordinates.
    m_strip.MoveWindow(gap + 4, top + height + gap, width, std::max(0, stripHeight - gap));
    m_strip.UpdateClientSize();
    m_strip.ShowWindow(m_bHasLane ? SW_SHOW : SW_HIDE);
    // The frame round the profile and the strip follows them.
    if (CWnd* frame = GetDlgItem(int(IDC_GROUP))) {
        const CRect r = ChildRectOf(*this, IDC_GROUP);
        frame->MoveWindow(r.left, r.top, std::max(0, cx - 2 * int(r.left)),
                          std::max(0, top + height + stripHeight + gap - int(r.top)));
    }
    m_nGapAreaHeight = std::max(0, bandTop - (top + height + stripHeight));
    // The strip's canvas is built for its client size, so it has to be drawn again after the move.
    DrawStrip();
    m_pViewer->Invalidate(FALSE);
}

// ---------------------------------------------------------------- requests

void CNoiseSubtractDlg::Request(int action, int detail, bool withPage)
{
    // Packs the request: group and page number in wParam, action and detail in lParam. Request(24,
    // 1, true) for page 2 in group 3 gives 3 << 16 | 2 = 196610 and 24 << 16 | 1 = 1572865. The
    // page half is 0 when the request does not concern one page.
    const WPARAM w = WPARAM(uint32_t(m_nRequestGroup) << 16 | (withPage ? m_nPage : 0u));
    Notify(m_nRequest, w, LPARAM(uint32_t(action) << 16 | uint32_t(detail)));
}

// Sends a viewer notice on according to the mode. With a threshold, whatever happened becomes
// request 31; with separations the notice goes on unchanged under the request message; otherwise
// it keeps its own message, except for a changed line, which is dealt with here.
void CNoiseSubtractDlg::ProfileNotice(WPARAM wParam, LPARAM lParam)
{
    const int action = int(uint32_t(lParam) >> 16);
    if (m_bThreshold) {
        Request(31, 6, false);
        return;
    }
    if (m_nSeparationMode) {
        Notify(m_nRequest, wParam, lParam);
        return;
    }
    if (action != CProfilViewer::kLineChanged) {
        Notify(kProfileNotice, wParam, lParam);
        return;
    }
    // The linear level let go: it becomes the default level.
    const CBrokenLine& line = m_pViewer->GetLine();
    // While the line is armed or a point is still being dragged, the change is not final. Testing
    // this sends request 79 on release and not at each step of the drag.
    bool held = line.armed != 0;
    for (const auto& p : line.points)
        held = held || p->dragging;
    if (!held && m_nValleyMethod == 0)
        Request(79, 6, false);
}

BOOL CNoiseSubtractDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Controls being filled during set-up, or written by SetSeparationGap, raise the same commands
    // as the user does; the flag keeps them from being acted on.
    if (m_bInitialising)
        return CFormResViewDialog::OnCommand(wParam, lParam);
    if (id == IDC_GAP) {
        if (code == EN_CHANGE)
            GapTyped();
        return TRUE;
    }
    if (id == IDC_LANE_BOX || id == IDC_SCALE_BOX) {
        if (code != CBN_SELCHANGE)
            return TRUE;
        auto* box = dynamic_cast<CComboBox*>(GetDlgItem(int(id)));
        const int sel = box ? box->GetCurSel() : -1;
        if (sel < 0)
            return TRUE;
        if (id == IDC_SCALE_BOX) {
            // A change of scale concerns the display alone and is finished here, whereas a change
            // of lane has to be requested.
            m_nScaleMode = sel;
            m_pViewer->SetRangeMode(sel);
            UpdateProfile();
        } else {
            // The box counts from 0, lanes from 1. Nothing is drawn at this point: the new lane's
            // rectangle arrives through ShowLane. The action is 24 for separations, 29 for a
            // threshold and 15 for the background, the same choice as in SelectLane.
            m_nSelected = sel + 1;
            Request(m_nSeparationMode ? 24 : m_bThreshold ? 29 : 15, 1, true);
        }
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFormResViewDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_SUBTRACT:
        // The lock is checked here too, so that a command arriving by another way than the
        // disabled button has no effect.
        if (!m_bLocked)
            Notify(kProfileNotice, 0, LPARAM(17u << 16 | 6u));
        return TRUE;
    case IDC_APPLY_ALL: Request(m_nSeparationMode ? 25 : m_bThreshold ? 30 : 18, 0, false); return TRUE;
    case IDC_AVERAGE:
    // The captions are controls of their own, so a click on one has to choose the radio button
    // beside it.
    case IDC_AVERAGE_LABEL: ChooseProfileKind(true); return TRUE;
    case IDC_FULL:
    case IDC_FULL_LABEL: ChooseProfileKind(false); return TRUE;
    case IDC_IGNORE: ToggleIgnore(); return TRUE;
    case IDC_ADD_SEPARATION: ToggleSeparationAction(1); return TRUE;
    case IDC_DELETE_SEPARATION: ToggleSeparationAction(2); return TRUE;
    default: break;
    }
    return CFormResViewDialog::OnCommand(wParam, lParam);
}

LRESULT CNoiseSubtractDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 23) {
        // The profile scrolled along the lane: the strip follows it.
        if (wParam == 1)
            DrawStrip();
        return 0;
    }
    if (message == kProfileNotice && !m_bInitialising) {
        ProfileNotice(wParam, lParam);
        return 0;
    }
    if (message == WM_VSCROLL) {
        CWnd* zoom = GetSafeHwnd() ? GetDlgItem(int(IDC_ZOOM)) : nullptr;
        // WM_VSCROLL carries the handle of the control it comes from. Only the zoom slider's is
        // handled here; that of the gap's spin button, for one, goes on to the base.
        if (zoom && HWND(lParam) == zoom->GetSafeHwnd()) {
            if (auto* slider = dynamic_cast<CSliderCtrl*>(zoom))
                ZoomTo(slider->GetPos());
            return 0;
        }
    }
    return CFormResViewDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- buttons

void CNoiseSubtractDlg::ColourButton(CButtonST& button, bool on)
{
    if (!button.GetSafeHwnd())
        return;
    // The same colour is set for the resting, hovered and focused states, so that the mouse or the
    // focus does not hide whether the button is switched on.
    const COLORREF c = on ? TableColour(kButtonOn, RGB(255, 128, 0)) : TableColour(kButtonOff, RGB(254, 255, 254));
    for (int i : {CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_FOCUS})
        button.SetColor(i, c);
}

// Action 1 adds and 2 deletes separations; 0 is neither. Pressing the active button again switches
// it off, and pressing the other one swaps them: Add while 2 is active sets 1, lights Add and
// darkens Delete. Ignore mode is left first, as a click on the profile can have just one meaning;
// ToggleIgnore does the reverse.
void CNoiseSubtractDlg::ToggleSeparationAction(int action)
{
    if (!m_nSeparationMode)
        return;
    m_pViewer->SetIgnoreMode(false);
    ColourButton(m_buttons[kIgnore], false);
    const bool on = m_pViewer->GetSeparationAction() != action;
    m_pViewer->SetSeparationAction(on ? action : 0);
    ColourButton(m_buttons[kAdd], on && action == 1);
    ColourButton(m_buttons[kDelete], on && action == 2);
    m_strTip = !on ? QString()
               : action == 1 ? QStringLiteral("    Click on a  free blank space to create a new separation")
                             : QStringLiteral("    Click on a  separation to delete it");
    // When the action was switched off, m_strTip is empty and this call hides the tip.
    ShowActionTip(action == 1 ? IDC_ADD_SEPARATION : IDC_DELETE_SEPARATION);
}

// Shows m_strTip under a button, or hides the tip when the text is empty. The tip window is made
// on first use and kept. It is a tracking tip, so it appears and goes by these messages and not by
// hovering.
void CNoiseSubtractDlg::ShowActionTip(UINT buttonId)
{
    TOOLINFO info;
    info.uFlags = TTF_TRACK | TTF_IDISHWND | TTF_ABSOLUTE;
    info.hwnd = GetSafeHwnd();
    // The tooltip control knows a tool by hwnd and uId together, so these must be the same in each
    // message sent below.
    info.uId = UINT_PTR(GetSafeHwnd());
    info.lpszText = m_strTip;
    if (m_strTip.isEmpty()) {
        if (m_pTip && m_pTip->GetSafeHwnd())
            m_pTip->SendMessage(TTM_TRACKACTIVATE, FALSE, LPARAM(&info));
        return;
    }
    CWnd* button = GetSafeHwnd() ? GetDlgItem(int(buttonId)) : nullptr;
    if (!button)
        return;
    if (!m_pTip) {
        auto tip = std::make_unique<CToolTipCtrl>();
        // If creation fails, m_pTip stays null and the next call tries again.
        if (!tip->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX))
            return;
        tip->SendMessage(TTM_ADDTOOL, 0, LPARAM(&info));
        m_pTip = std::move(tip);
    } else {
        m_pTip->SendMessage(TTM_UPDATETIPTEXT, 0, LPARAM(&info));
    }
    CRect r;
    button->GetWindowRect(&r);
    // The position is in screen coordinates, 2 pixels below the button, and is sent before
    // activation so that the tip does not first show at its former place.
    m_pTip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(r.left, r.bottom + 2));
    m_pTip->SendMessage(TTM_TRACKACTIVATE, TRUE, LPARAM(&info));
}

void CNoiseSubtractDlg::ToggleIgnore()
{
    m_pViewer->SetSeparationAction(0);
    ColourButton(m_buttons[kAdd], false);
    ColourButton(m_buttons[kDelete], false);
    m_strTip.clear();
    ShowActionTip(IDC_IGNORE);
    const bool on = !m_pViewer->GetIgnoreMode();
    m_pViewer->SetIgnoreMode(on);
    // For type 3 this button is captioned "Delete all" and is not lit as a lasting state. For the
    // others the colour follows the mode read back from the viewer.
    if (m_nType != 3)
        ColourButton(m_buttons[kIgnore], m_pViewer->GetIgnoreMode());
}

void CNoiseSubtractDlg::ChooseProfileKind(bool average)
{
    // Done before the test for a change, because a click on a caption does not move the radio mark
    // by itself.
    CheckRadioButton(IDC_AVERAGE, IDC_FULL, average ? IDC_AVERAGE : IDC_FULL);
    if ((m_bAverage != 0) == average)
        return;
    m_bAverage = average ? 1 : 0;
    // The second argument is taken from the viewer's present mode, so that switching between
    // average and full keeps the direction along the lane.
    m_pViewer->SetProfileMode(average, m_pViewer->GetMode() == CProfilViewer::kColumns ||
                                           m_pViewer->GetMode() == CProfilViewer::kRowMeans);
    UpdateProfile();
}

// Applies a slider step. A scale that the viewer refuses puts the slider back to the step in
// force, and a step that leaves the scale as it was ends without a redraw.
void CNoiseSubtractDlg::ZoomTo(int step)
{
    bool changed = false;
    const int before = m_pViewer->GetScale();
    if (!m_pViewer->SetScale(CProfilViewer::ZoomStepToScale(step), changed)) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(int(IDC_ZOOM))))
            slider->SetPos(m_pViewer->ScaleToZoomStep());
        return;
    }
    if (!changed)
        return;
    // The scroll position keeps its share of the plot's height.
    const POINT s = m_pViewer->GetScrollPosition();
    UpdateProfile();
    // Set after UpdateProfile, so that the plot already has its new height. A scroll position of
    // 120 at scale 2 becomes 120 * 3 / 2 = 180 at scale 3; the lower bound of 1 prevents a
    // division by zero.
    m_pViewer->SetScrollPosition(s.x, int(double(s.y) * m_pViewer->GetScale() / std::max(1, before)), 1.0);
}

void CNoiseSubtractDlg::GapTyped()
{
    if (!m_nSeparationMode)
        return;
    BOOL ok = FALSE;
    const int typed = int(GetDlgItemInt(int(IDC_GAP), &ok, FALSE));
    // An empty or unreadable field keeps the former gap, so the user can clear it and go on
    // typing.
    if (!ok)
        return;
    // With limits of 2 to 20, a typed 35 is written back as 20. That raises EN_CHANGE again, and
    // the second pass finds 20 within the limits, sets it and sends the one request.
    const int kept = std::clamp(typed, m_nGapLow, m_nGapHigh);
    if (kept != typed) {
        SetDlgItemInt(int(IDC_GAP), UINT(kept), FALSE);   // comes back here with the limit
        return;
    }
    m_pViewer->SetSeparationGap(kept);
    Request(68, 1, true);
}

// ---------------------------------------------------------------- lanes

void CNoiseSubtractDlg::SetPanel(CWnd* panel, int level)
{
    m_pPanel = panel;
    m_nLevel = level;
    // Both ends get the same level, which gives a flat line. As in SetLine, its points can be
    // edited one by one just when m_nValleyMethod is not 0.
    m_pViewer->SetLevelLine(m_nValleyMethod != 0, level, level);
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
    }
}

// Takes a 1-based lane number; anything below 1 becomes 1. Setting a combo box's selection from
// code raises no CBN_SELCHANGE, so the request that a user's choice would send is made here when
// notify asks for it.
void CNoiseSubtractDlg::SelectLane(int n, bool notify)
{
    m_nSelected = std::max(1, n);
    if (auto* box = dynamic_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(int(IDC_LANE_BOX)) : nullptr))
        box->SetCurSel(m_nSelected - 1);
    if (notify && GetSafeHwnd() && !m_bInitialising)
        Request(m_nSeparationMode ? 24 : m_bThreshold ? 29 : 15, 1, true);
}

int CNoiseSubtractDlg::GetSelectedLane() const { return m_nLaneCount > 0 ? m_nSelected : 1; }

// Rebuilds the lane list. A selection beyond the new count returns to lane 1: with lane 7 chosen
// and 5 lanes left, lane 1 is chosen. Before the window exists just the numbers are kept.
void CNoiseSubtractDlg::SetLaneCount(int n)
{
    m_nLaneCount = std::max(0, n);
    if (m_nSelected > m_nLaneCount)
        m_nSelected = 1;
    auto* box = dynamic_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(int(IDC_LANE_BOX)) : nullptr);
    if (!box)
        return;
    box->ResetContent();
    for (int i = 1; i <= m_nLaneCount; ++i)
        box->AddString(LaneName(i));
    box->SetCurSel(m_nLaneCount > 0 ? m_nSelected - 1 : -1);
}

// Counts from 0, unlike GetSelectedLane, and gives -1 when the list has no selection. Without a
// list the result is 0.
int CNoiseSubtractDlg::GetComboSelection() const
{
    auto* box = dynamic_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(int(IDC_LANE_BOX)) : nullptr);
    return box ? box->GetCurSel() : 0;
}

// Takes over a new lane given in image coordinates. The bitmap argument is not used; the pixels
// come from TakeImage, which must run before SetData because it supplies the reader that SetData
// is given.
void CNoiseSubtractDlg::ShowLane(CImageDoc* doc, const CBaseDib*, const RECT& lane, int orientation,
                                 uint8_t outline)
{
    (void)outline;
    m_nOrientation = orientation;
    m_lane = lane;
    if (doc && doc != m_pDoc) {
        // The lane box lists the lanes by name once the document is known.
        m_pDoc = doc;
        SetLaneCount(m_nLaneCount);
    }
    if (!TakeImage())
        return;
    // Lanes running down (orientation 0) have their profile along y.
    const bool vertical = orientation == 0;
    m_pViewer->SetData(m_pDoc, m_pReader.get(), lane.left, lane.top, lane.right, lane.bottom, vertical,
                       m_bAverage != 0, m_nScaleMode, m_nValleyMethod != 0, true, nullptr, false);
    // Must be set before UpdateProfile, which returns early without a lane and would leave the new
    // profile without a layout.
    m_bHasLane = 1;
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetSafeHwnd() ? GetDlgItem(int(IDC_ZOOM)) : nullptr)) {
        // The largest zoom step is asked for again once the viewer has the new lane's data, and
        // the slider's range is matched to it.
        slider->SetRange(1, m_pViewer->MaxZoomStep());
        slider->SetPos(m_pViewer->ScaleToZoomStep());
    }
    UpdateTitle();
    UpdateProfile();
}

void CNoiseSubtractDlg::SetOutline(const std::vector<POINT>& points)
{
    // The points are in image coordinates, so the strip can be redrawn from them after a scroll or
    // a change of size.
    m_outline = points;
    DrawStrip();
}

// The name of 1-based lane n. With no document, no analysis, a number beyond the analysis's lanes
// or an empty name, the number itself is used, so the lists and titles have something to show.
QString CNoiseSubtractDlg::LaneName(int n) const
{
    const CAnalyse* analyse = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    const CMwAnalyse* lanes = !analyse ? nullptr
                              : analyse->type == CAnalyse::OpticalDensity ? static_cast<const CMwAnalyse*>(analyse->od.get())
                                                                          : analyse->mw.get();
    const QString name = lanes && n <= int(lanes->lanes.size()) ? lanes->GetLaneName(n) : QString();
    return name.isEmpty() ? QString::number(n) : name;
}

void CNoiseSubtractDlg::SetBackgroundMethod(int method)
{
    // Values outside 1..3 are stored as 0, which lets UpdateTitle derive the name from the valley
    // setting.
    m_nBackgroundMethod = method >= 1 && method <= 3 ? method : 0;
    UpdateTitle();
}

// Builds the title for the mode, the threshold coming before separations. The text is kept in
// m_strTitle even without a window, and OnInitDialog calls again once there is one.
void CNoiseSubtractDlg::UpdateTitle()
{
    const QString lane = LaneName(GetSelectedLane());
    if (m_bThreshold) {
        m_strTitle = QStringLiteral("Threshold definition - Lane %1").arg(lane);
    } else if (m_nSeparationMode) {
        m_strTitle = QStringLiteral("Spot separation - Lane %1").arg(lane);
        if (m_bThresholdShown)
            m_strTitle += QStringLiteral("\r\nThreshold value : %1").arg(m_nThresholdValue);
    } else {
        // An explicit method wins. With 0 stored, a valley method gives 2, "Valley to valley", and
        // its absence gives 3, "Linear".
        const int method = m_nBackgroundMethod ? m_nBackgroundMethod : m_nValleyMethod ? 2 : 3;
        const QString name = method == 1   ? QStringLiteral("Rolling ball")
                             : method == 2 ? QStringLiteral("Valley to valley")
                                           : QStringLiteral("Linear");
        m_strTitle = QStringLiteral("Background subtraction\n%1 - Lane %2").arg(name, lane);
    }
    if (GetSafeHwnd())
        SetDlgItemText(int(IDC_TITLE), m_strTitle);
}

bool CNoiseSubtractDlg::GetProfileSelection(int& start, int& end) const { return GetProfileRange(start, end); }

bool CNoiseSubtractDlg::GetProfileRange(int& start, int& end) const
{
    // A negative start means that no range is set; the caller's variables are then left as they
    // were.
    if (m_nRangeStart < 0)
        return false;
    start = m_nRangeStart;
    end = m_nRangeEnd;
    return true;
}

void CNoiseSubtractDlg::SetProfileRange(int start, int end, bool hasImage)
{
    m_nRangeStart = start;
    m_nRangeEnd = end;
    if (m_bRedraw && hasImage)
        RefreshImage();
}

// ---------------------------------------------------------------- line, separations, threshold

void CNoiseSubtractDlg::SetLine(bool editable, int startLevel, int endLevel)
{
    // For the linear method the line is one level, moved as a whole.
    m_pViewer->SetLevelLine(editable && m_nValleyMethod != 0, startLevel, endLevel);
    if (!m_bThreshold)
        UpdateProfile();
}

// Adds a point to the background line. It needs a line that already has its two ends, and a point
// that InsertPoint refuses leaves the limits as they are. In separation mode the call does
// nothing.
void CNoiseSubtractDlg::AddPoint(int position, int level)
{
    if (m_nSeparationMode)
        return;
    auto point = std::make_unique<CDefinedPoint>(position, level);
    CBrokenLine& line = m_pViewer->GetLine();
    if (line.GetCount() < 2 || !line.InsertPoint(std::move(point), nullptr))
        return;
    line.UpdateLimits();
}

// Starts a walk that GetNextPoint continues. The viewer holds the place reached, so Points and
// SetThresholdLevel, which also begin at the first point, must not be called in the middle of one.
BOOL CNoiseSubtractDlg::GetFirstPoint(int& position, int& level)
{
    return m_pViewer->GetFirstLinePoint(position, level);
}

BOOL CNoiseSubtractDlg::GetNextPoint(int& position, int& level) { return m_pViewer->GetNextLinePoint(position, level); }

// Collects the line's points as position and level pairs, in the viewer's order. The list is empty
// in separation mode.
std::vector<std::pair<int, int>> CNoiseSubtractDlg::Points() const
{
    std::vector<std::pair<int, int>> out;
    if (m_nSeparationMode)
        return out;
    int x = 0, v = 0;
    for (BOOL ok = m_pViewer->GetFirstLinePoint(x, v); ok; ok = m_pViewer->GetNextLinePoint(x, v))
        out.emplace_back(x, v);
    return out;
}

// Adds a separation from first to last; a reversed range is ignored. The gap belongs to the whole
// list, so the latest call decides it for the earlier separations as well.
void CNoiseSubtractDlg::AddSeparation(int first, int last, int gap, bool hatched)
{
    if (last < first)
        return;
    CListSeparation& list = m_pViewer->GetSeparationList();
    // The new one is numbered after those present: with three in the list it becomes number 4.
    list.AddSeparation(first, last, list.GetCount() + 1, hatched);
    list.SetGap(gap);
    m_pViewer->SetSeparationGap(gap);
    if (m_pViewer->GetSafeHwnd())
        m_pViewer->Invalidate(FALSE);
}

void CNoiseSubtractDlg::DeleteAllSeparations()
{
    CListSeparation& list = m_pViewer->GetSeparationList();
    list.separations.clear();
    // The walk position goes back to the start together with the list, as it would otherwise point
    // into entries that are gone.
    list.cursor = 0;
    if (m_pViewer->GetSafeHwnd())
        m_pViewer->Invalidate(FALSE);
}

int CNoiseSubtractDlg::GetSeparationGap() const { return m_pViewer->GetSeparationGap(); }

// Refuses a gap outside the range and returns false, where GapTyped moves a typed one to the
// nearest limit.
bool CNoiseSubtractDlg::SetSeparationGap(int n)
{
    if (n < m_nGapLow || n > m_nGapHigh)
        return false;
    m_pViewer->SetSeparationGap(n);
    if (GetSafeHwnd()) {
        const uint8_t was = m_bInitialising;
        // OnCommand then passes the EN_CHANGE by, so a gap set from code sends no request 68. The
        // former value is put back, not 0, so that a call during set-up does not end the set-up
        // early.
        m_bInitialising = 1;   // not a typed value
        SetDlgItemInt(int(IDC_GAP), UINT(n), FALSE);
        m_bInitialising = was;
    }
    return true;
}

void CNoiseSubtractDlg::SetSeparationGapRange(int low, int high)
{
    // The limits may come in either order: 20 and 2 give the range 2 to 20. The gap in force is
    // not checked against the new limits.
    m_nGapLow = std::min(low, high);
    m_nGapHigh = std::max(low, high);
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetSafeHwnd() ? GetDlgItem(int(IDC_GAP_SPIN)) : nullptr))
        spin->SetRange32(m_nGapLow, m_nGapHigh);
}

void CNoiseSubtractDlg::SetThresholdLevel(int level)
{
    if (!m_bThreshold)
        return;
    int x = 0, v = 0;
    // The point keeps its position along the lane and takes the new level. The request below goes
    // out even when the line has no point to move.
    if (m_pViewer->GetFirstLinePoint(x, v))
        m_pViewer->SetFirstLinePoint(x, level);
    Request(31, 6, false);
}

void CNoiseSubtractDlg::SetThresholdValue(int value)
{
    m_nThresholdValue = value;
    // From now on the separation title carries a second line with this value.
    m_bThresholdShown = 1;
    UpdateTitle();
}

void CNoiseSubtractDlg::SetLocked(bool locked)
{
    m_bLocked = locked ? 1 : 0;
    ShowButtons();
}

// ---------------------------------------------------------------- drawing

void CNoiseSubtractDlg::UpdateProfile()
{
    ShowButtons();
    if (!m_pViewer->GetSafeHwnd() || !m_bHasLane)
        return;
    // The plot's extent has to be worked out first, because Layout sizes the profile window from
    // GetTotalHeight and GetPlotExtent.
    m_pViewer->UpdateLayout(0, 0, 0, false, true);
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
}

// Copies the current image and opens a reader on the copy. m_imageSource comes first, if set and
// if it yields an image, then the document's image. On failure the former copy, reader and viewer
// state stay in use, since the members are replaced only after the new reader is open.
bool CNoiseSubtractDlg::TakeImage()
{
    const CDib* image = m_imageSource ? m_imageSource() : nullptr;
    if (!image)
        image = m_pDoc ? m_pDoc->GetImage() : nullptr;
    if (!image)
        return false;
    auto copy = std::make_unique<CDib>();
    copy->CopyFrom(*image);
    auto reader = std::make_unique<CDibOpen>(copy.get(), false);
    if (!reader->Open())
        return false;
    // The viewer is switched to the new reader before the old one is destroyed by the move below,
    // so it does not keep a pointer to a reader that is gone.
    m_pViewer->SetReader(reader.get());
    // The old reader lets go of the old copy before that copy goes.
    m_pReader = std::move(reader);
    m_pCopy = std::move(copy);
    return true;
}

void CNoiseSubtractDlg::RefreshImage()
{
    if (m_bHasLane) {
        TakeImage();
        UpdateProfile();
    }
    DrawStrip();
}

// Builds the strip's canvas afresh at its present size: black ground, the lane's pixels, then the
// outline. It does nothing until a lane and an open reader are there.
void CNoiseSubtractDlg::DrawStrip()
{
    if (!m_strip.GetSafeHwnd() || !m_bHasLane || !m_pReader || !m_pReader->IsOpen())
        return;
    CRect r;
    m_strip.GetClientRect(&r);
    if (r.Width() < 2 || r.Height() < 2)
        return;
    // The strip is placed by the dialog's layout: it shows its canvas over its
    // client area as it now is.
    m_strip.UpdateClientSize();
    m_strip.DeleteImage();
    m_strip.CreateCanvas(0, 0, r.Width() + 16, r.Height() + 8, false);
    CDC* canvas = m_strip.GetCanvas();
    if (!canvas)
        return;
    canvas->FillSolidRect(0, 0, r.Width() + 16, r.Height() + 8, RGB(0, 0, 0));
    const QImage strip = StripImage(r.Width(), r.Height());
    if (QPainter* painter = canvas->GetPainter(); painter && !strip.isNull())
        painter->drawImage(0, 0, strip);
    if (m_outline.size() >= 2) {
        CPen pen(PS_SOLID, 1, TableColour(kOutlineColour, RGB(73, 207, 80)));
        CPen* old = canvas->SelectObject(&pen);
        // Starting from the last point closes the outline: four points give four lines.
        canvas->MoveTo(StripPoint(m_outline.back(), r.Width(), r.Height()));
        for (const POINT& p : m_outline)
            canvas->LineTo(StripPoint(p, r.Width(), r.Height()));
        // The former pen goes back into the canvas before the local one is destroyed at the end of
        // this block.
        canvas->SelectObject(old);
    }
    m_strip.Invalidate(FALSE);
}

// Strip x of a position along the lane: the profile's own place beside its
// value axis, moved by the profile's scroll position.
int CNoiseSubtractDlg::StripX(int position) const
{
    // With an axis 40 wide and the profile scrolled by 100, position 130 falls on strip x 40 + 130
    // - 100 = 70. Positions scrolled out of view give values below the axis width or beyond the
    // strip.
    return m_pViewer->GetAxisWidth() + position - m_pViewer->GetScrollPosition().x;
}

// Turns an image point into a strip point: the distance along the lane becomes x, the distance
// across it is scaled to the strip's height. With a lane 40 wide and a strip 32 high, 10 across
// gives y 8. Points outside are moved to the nearest edge, so the outline then runs along the
// border.
POINT CNoiseSubtractDlg::StripPoint(POINT image, int width, int height) const
{
    const bool vertical = m_nOrientation == 0;
    const int along = vertical ? image.y - m_lane.top : image.x - m_lane.left;
    const int across = vertical ? image.x - m_lane.left : image.y - m_lane.top;
    const int acrossLength = std::max<int>(1, vertical ? m_lane.right - m_lane.left : m_lane.bottom - m_lane.top);
    const int x = StripX(along);
    const int y = int(int64_t(across) * height / acrossLength);
    return POINT{std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)};
}

// The lane's pixels turned so that the lane runs along the strip, one
// column per profile position, across the strip's height; grey levels
// through the image's display window (inverted when the document shows it so).
QImage CNoiseSubtractDlg::StripImage(int width, int height) const
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const bool vertical = m_nOrientation == 0;
    const int length = vertical ? m_lane.bottom - m_lane.top : m_lane.right - m_lane.left;
    const int acrossLength = vertical ? m_lane.right - m_lane.left : m_lane.bottom - m_lane.top;
    if (length <= 0 || acrossLength <= 0)
        return picture;
    const CDib* image = m_pDoc ? m_pDoc->GetImage() : nullptr;
    int low = image ? image->GetLow() : 0, high = image ? image->GetHigh() : 0;
    const int full = m_pReader->GetFullScale();
    // A window that is empty or exceeds the reader's scale gives way to the full range, which also
    // covers the case of no document image, where both limits are 0.
    if (high <= low || low < 0 || high > full) {
        low = 0;
        high = full;
    }
    const bool invert = m_pDoc && m_pDoc->m_bInvertedPalette;
    // With a palette of the document's, the lane as the image pane shows it:
    // the display's levels through its colour table (the palette, inversion
    // and saturation marks); without one, grey levels through the window.
    const CBaseDib* display = image ? image->GetDisplayImage() : nullptr;
    std::array<QRgb, 256> colours{};
    bool shown = false;
    // 1024 bytes are 256 entries of 4. The display image must also be 8-bit and as large as the
    // reader's image, because the lane's coordinates are used on it unchanged.
    if (m_pDoc && m_pDoc->m_palette.size() == 1024 && display && display->GetBitCount() == 8 && display->GetWidth() == m_pReader->GetWidth() &&
        display->GetHeight() == m_pReader->GetHeight()) {
        if (const uint8_t* header = display->Lock()) {
            const int count = std::min(CBaseDib::GetColorCount(header), 256);
            const uint8_t* table = header + DIBHeaderSize(header);
            // A DIB colour table stores blue, green, red and a spare byte, so the order is turned
            // round for qRgb.
            for (int i = 0; i < count; ++i)
                colours[size_t(i)] = qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
            // A shorter table would leave some levels without a colour, so the strip is then drawn
            // in grey.
            shown = count == 256;
            display->Unlock();
        }
    }
    std::vector<int32_t> line(static_cast<size_t>(acrossLength));
    for (int x = 0; x < width; ++x) {
        // The inverse of StripX: with the axis at 40 and a scroll of 100, x 70 gives 70 - (40 -
        // 100) = 130. Columns before the lane's start or past its end stay black.
        const int p = x - StripX(0);
        if (p < 0 || p >= length)
            continue;
        // The lane's own levels only for the grey strip: the palette's strip
        // reads the display's.
        if (!shown && vertical)
            m_pReader->GetRow(m_lane.left, m_lane.top + p, acrossLength, line.data());
        else if (!shown)
            m_pReader->GetColumn(m_lane.left + p, m_lane.top, acrossLength, line.data());
        for (int y = 0; y < height; ++y) {
            // Picks one lane pixel per strip row: row 8 of 32 on a lane 40 wide reads pixel 10. As
            // y stays below height, the result stays below acrossLength and within the line
            // buffer.
            const int across = int(int64_t(y) * acrossLength / height);
            if (shown) {
                const int ix = vertical ? m_lane.left + across : m_lane.left + p;
                const int iy = vertical ? m_lane.top + p : m_lane.top + across;
                picture.setPixel(x, y, colours[size_t(std::clamp(display->GetPixel(ix, iy), 0, 255))]);
                continue;
            }
            const int v = line[size_t(across)];
            // With a window of 1000 to 5000, level 2000 gives 1000 * 255 / 4000 = 63, or 192 when
            // inverted. Levels outside the window become 0 or 255.
            int g = int(std::clamp<int64_t>(int64_t(v - low) * 255 / std::max(1, high - low), 0, 255));
            if (invert)
                g = 255 - g;
            picture.setPixel(x, y, qRgb(g, g, g));
        }
    }
    return picture;
}

void CLaneStrip::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (auto* dialog = dynamic_cast<CNoiseSubtractDlg*>(GetParent()))
        dialog->StripClicked(nFlags, point);
}

// Turns a click on the strip into a full click on the profile, so that the viewer applies its
// current action there. The button flag is set for the press and cleared for the release, as with
// a real mouse.
void CNoiseSubtractDlg::StripClicked(UINT nFlags, CPoint point)
{
    if (!m_pViewer->GetSafeHwnd())
        return;
    CRect strip, viewer;
    m_strip.GetWindowRect(&strip);
    m_pViewer->GetWindowRect(&viewer);
    CRect client;
    m_pViewer->GetClientRect(&client);
    // The same place along the lane, halfway down the profile.
    const CPoint at(point.x + strip.left - viewer.left, client.Height() / 2);
    m_pViewer->SendMessage(WM_LBUTTONDOWN, nFlags | MK_LBUTTON, MAKELPARAM(at.x, at.y));
    m_pViewer->SendMessage(WM_LBUTTONUP, nFlags & ~UINT(MK_LBUTTON), MAKELPARAM(at.x, at.y));
}

// Hands a mouse message that fell on the dialog itself to the viewer, with the point converted by
// way of the screen. A point left of or above the viewer arrives with negative coordinates.
void CNoiseSubtractDlg::ForwardToProfile(UINT message, UINT nFlags, CPoint point)
{
    if (!m_pViewer->GetSafeHwnd())
        return;
    ClientToScreen(&point);
    m_pViewer->ScreenToClient(&point);
    m_pViewer->SendMessage(message, nFlags, MAKELPARAM(point.x, point.y));
}

void CNoiseSubtractDlg::OnLButtonDown(UINT nFlags, CPoint point) { ForwardToProfile(WM_LBUTTONDOWN, nFlags, point); }

void CNoiseSubtractDlg::OnLButtonUp(UINT nFlags, CPoint point) { ForwardToProfile(WM_LBUTTONUP, nFlags, point); }

void CNoiseSubtractDlg::OnRButtonDown(UINT nFlags, CPoint point) { ForwardToProfile(WM_RBUTTONDOWN, nFlags, point); }

void CNoiseSubtractDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    ForwardToProfile(WM_MOUSEMOVE, nFlags, point);
}

void CNoiseSubtractDlg::CopyProfileMetafile()
{
    CBaseDib picture;
    if (RenderProfile(picture))
        picture.CopyToClipboardWithRecording(GetSafeHwnd());
}

// Without a lane the result is false and the image is not touched; both copy methods then leave
// the clipboard as it is.
bool CNoiseSubtractDlg::RenderProfile(CBaseDib& image) { return m_bHasLane && m_pViewer->RenderToImage(image); }

void CNoiseSubtractDlg::CopyProfileToClipboard()
{
    CBaseDib picture;
    if (RenderProfile(picture))
        picture.CopyDIBToClipboard(GetSafeHwnd());
}

void CNoiseSubtractDlg::PrintProfile(CDC* dc, const RECT& page)
{
    // Just the page's width and height are passed on, not its left and top.
    if (m_bHasLane)
        m_pViewer->RenderToPrinter(dc, SIZE{page.right - page.left, page.bottom - page.top});
}

} // namespace lanix
