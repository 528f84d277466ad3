/*
 * Drives the lens panel: buttons and lists for zoom, focus and aperture, or a crop slider on
 * camera type 13. CreateModeless builds the window and then arranges it for the hardware found,
 * hiding the rows that do not apply. Held buttons reach CCarte either as motor commands or,
 * without a controller on type 13, as steps repeated by a timer. List changes are recorded, sent
 * to CCarte and undone if it refuses the move, and timers later have it refresh the lens
 * positions. While such a refresh runs, m_bRefreshing makes the list handlers put the old
 * selection back.
 */
#include "acquisition/hardware/ZoomCtrlDlg.h"

#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CZoomButton, CButtonST)
IMPLEMENT_DYNAMIC(CZoomCtrlDlg, CBDialog)

using namespace oz::panel;

namespace {

constexpr uint32_t kTransparentColour = 147, kCropTextColour = 193, kLabelColour = 226, kAutoFocusColour = 456;

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

// MoveWindow on a child takes the parent's client coordinates, whereas GetWindowRect gives screen
// ones; the layout code reads its rectangles through here.
CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

} // namespace

// ================================================================ CZoomButton

void CZoomButton::PreSubclassWindow()
{
    CButtonST::PreSubclassWindow();
    // A number of 0 leaves the button without these bitmaps and at its template size.
    if (m_nBitmap != 0) {
        const COLORREF key = Skin(kTransparentColour);
        SetBitmaps(m_nBitmap, key, m_nBitmap, key);
        SizeToContent();
    }
}

int CZoomButton::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CButtonST::OnCreate(lpCreateStruct);
}

void CZoomButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    CButtonST::OnLButtonDown(nFlags, point);
    // Sent rather than posted, so the parent has handled the press before this returns. The last
    // argument is 0 for pressed and 1 for released, which OnZoomButton turns into run and stop.
    if (m_bHold)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_ZOOM_BUTTON, WPARAM(GetDlgCtrlID()), 0);
}

void CZoomButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    CButtonST::OnLButtonUp(nFlags, point);
    ReleaseCapture();
    if (m_bHold)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_ZOOM_BUTTON, WPARAM(GetDlgCtrlID()), 1);
}

// ================================================================ CZoomCtrlDlg

CZoomCtrlDlg::CZoomCtrlDlg(CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_nApertureSelection(PanelHost().GetRememberedAperture())
{
}

CZoomCtrlDlg::~CZoomCtrlDlg()
{
    // Destroyed here while the control members and the crop font still exist; they go once this
    // body has ended.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CZoomCtrlDlg::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AUTOFOCUS, m_btnAutoFocus);
    DDX_Control(pDX, IDC_FOCUS_LABEL, m_btnFocusLabel);
    DDX_Control(pDX, IDC_ZOOM_LABEL, m_btnZoomLabel);
    DDX_Control(pDX, IDC_APERTURE_LABEL, m_btnApertureLabel);
    DDX_Control(pDX, IDC_FOCUS_RUN1, m_btnFocusRun1);
    DDX_Control(pDX, IDC_ZOOM_RUN1, m_btnZoomRun1);
    DDX_Control(pDX, IDC_APERTURE_RUN1, m_btnApertureRun1);
    DDX_Control(pDX, IDC_FOCUS_STEP1, m_btnFocusStep1);
    DDX_Control(pDX, IDC_ZOOM_STEP1, m_btnZoomStep1);
    DDX_Control(pDX, IDC_APERTURE_STEP1, m_btnApertureStep1);
    DDX_Control(pDX, IDC_FOCUS_STEP2, m_btnFocusStep2);
    DDX_Control(pDX, IDC_ZOOM_STEP2, m_btnZoomStep2);
    DDX_Control(pDX, IDC_APERTURE_STEP2, m_btnApertureStep2);
    DDX_Control(pDX, IDC_FOCUS_RUN2, m_btnFocusRun2);
    DDX_Control(pDX, IDC_ZOOM_RUN2, m_btnZoomRun2);
    DDX_Control(pDX, IDC_APERTURE_RUN2, m_btnApertureRun2);
    DDX_Control(pDX, IDC_APERTURE_LIST, m_cbAperture);
    DDX_Control(pDX, IDC_APERTURE_NEXT, m_btnApertureNext);
    DDX_Control(pDX, IDC_APERTURE_PREV, m_btnAperturePrev);
    DDX_Control(pDX, IDC_ZOOM_LIST, m_cbZoom);
    DDX_Control(pDX, IDC_ZOOM_PREV, m_btnZoomPrev);
    DDX_Control(pDX, IDC_ZOOM_NEXT, m_btnZoomNext);
    DDX_Control(pDX, IDC_CROP_SLIDER, m_sliderCrop);
    DDX_Control(pDX, IDC_CROP_TEXT, m_stCropText);
    DDX_Control(pDX, IDC_PICTURE, m_picture);
}

BOOL CZoomCtrlDlg::CreateModeless(CWnd* pParent)
{
    if (!Create(IDD, pParent))
        return FALSE;
    SetBackgroundMode(0, 0);
    SetBackgroundBitmap(349);
    CPanelHost& host = PanelHost();
    CCarte* carte = host.Carte();
    // A motorised lens takes precedence over the camera type. The null check here is also what
    // lets ArrangeLens dereference the CCarte pointer without testing it.
    if (carte && carte->HasMotorizedLens()) {
        ArrangeLens();
    } else if (host.IsCameraType13()) {
        ArrangeCrop();
    } else {
        // Neither a motorised lens nor the crop control: the panel shows nothing.
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            child->ShowWindow(SW_HIDE);
    }
    Invalidate();
    return TRUE;
}

// Gives a row label its picture, colours and final size. LayoutRow measures the label, so this has
// to run before it.
void CZoomCtrlDlg::StyleRowLabel(CButtonST& label)
{
    CRect around = RectIn(*this, label);
    // The old area plus a margin is repainted because the label's size changes below: a label from
    // 10, 10 to 60, 30 invalidates 5, 5 to 65, 40.
    around.InflateRect(5, 5, 5, 10);
    InvalidateRect(&around, TRUE);
    const COLORREF key = Skin(kTransparentColour);
    label.SetBitmaps(220, key, 220, key);
    label.SetCaptionOverFace(true);
    label.SetNoBorder(true);
    label.SetTransparentBackground(true);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        label.SetColor(i, Skin(kLabelColour), FALSE);
    label.SetOwnFont(12, true, false, QStringLiteral("Arial"));
    label.SizeToContent();
}

// Places the buttons left to right after the label, centred on its height. With the label's right
// edge at 60 and buttons 24 wide, they start at 64, 90, 116 and 142. Hidden buttons are moved too
// and stay hidden, so callers decide visibility separately.
void CZoomCtrlDlg::LayoutRow(CWnd& label, std::initializer_list<CWnd*> buttons)
{
    const CRect rcLabel = RectIn(*this, label);
    int x = rcLabel.right + 4;
    for (CWnd* button : buttons) {
        const CRect rc = RectIn(*this, *button);
        button->MoveWindow(x, rcLabel.top + (rcLabel.Height() - rc.Height()) / 2, rc.Width(), rc.Height());
        x += rc.Width() + 2;
    }
}

// Requires a CCarte object, which CreateModeless has checked. The labels are styled first because
// their size sets the row positions, then the controller is given a chance to connect, and the
// state of the optics decides between the lists and the run and step buttons. HideUnusedRows must
// run before the branches that show some of its controls again.
void CZoomCtrlDlg::ArrangeLens()
{
    CPanelHost& host = PanelHost();
    CCarte& carte = *host.Carte();
    // a. The row labels and the Auto Focus button in the panel's look.
    for (CButtonST* label : {&m_btnZoomLabel, &m_btnApertureLabel, &m_btnFocusLabel})
        StyleRowLabel(*label);
    const COLORREF key = Skin(kTransparentColour);
    m_btnAutoFocus.SetBitmaps(342, key, 342, key);
    m_btnAutoFocus.SizeToContent();
    m_btnAutoFocus.SetCaptionOverFace(true);
    m_btnAutoFocus.SetNoBorder(true);
    m_btnAutoFocus.SetTransparentBackground(true);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        m_btnAutoFocus.SetColor(i, Skin(kAutoFocusColour), FALSE);

    // b. A controller not connected yet gets its chance now.
    if (!carte.IsControllerConnected()) {
        // Set around the waits so that a list change handled meanwhile is put back instead of
        // moving the lens.
        m_bRefreshing = true;
        Sleep(100);
        uint8_t kind = 0;
        if (carte.ConnectController() && !carte.IsControllerConnected() && carte.IsOpticsReady(kind))
            Sleep(500);
        Sleep(500);
        m_bRefreshing = false;
    }

    // c. to e. The rows the optics use.
    if (!carte.GetOpticsKind()) {
        // Without an optics kind no zoom or aperture row is arranged; the user gets a message and
        // the focus row is still laid out below.
        AfxMessageBox(oz::toolkit::LoadText(253), MB_OK);
    } else {
        uint8_t kind = 0;
        if (carte.IsOpticsReady(kind)) {
            HideUnusedRows();
            host.FillApertureCombo(m_cbAperture);
            int aperture = 0, zoom = 0;
            // The preset counts only if it is an index of the list; otherwise the remembered
            // aperture from the constructor stays.
            if (carte.GetApertureZoomPresets(aperture, zoom) && aperture >= 0 && aperture < m_cbAperture.GetCount()) {
                m_nApertureSelection = uint8_t(aperture);
            }
            // The remembered index may exceed this lens's list: 9 with 6 entries selects 5, and an
            // empty list gives -1, no selection.
            m_cbAperture.SetCurSel(std::min<int>(m_nApertureSelection, m_cbAperture.GetCount() - 1));
            m_cbAperture.ShowWindow(SW_SHOW);
            m_btnApertureNext.ShowWindow(SW_SHOW);
            m_btnAperturePrev.ShowWindow(SW_SHOW);
            // The aperture row: label, previous, the list (5 pixels lower), next.
            const CRect label = RectIn(*this, m_btnApertureLabel);
            const CRect next = RectIn(*this, m_btnApertureNext);
            const CRect list = RectIn(*this, m_cbAperture);
            const CRect prev = RectIn(*this, m_btnAperturePrev);
            // The row starts at the label's own left edge, since HideUnusedRows has hidden the
            // label. x grows by each width plus 2.
            int x = label.left;
            m_btnApertureNext.MoveWindow(x, label.top, next.Width(), next.Height());
            x += next.Width() + 2;
            m_cbAperture.MoveWindow(x, label.top + 5, list.Width(), list.Height());
            x += list.Width() + 2;
            m_btnAperturePrev.MoveWindow(x, label.top, prev.Width(), prev.Height());
            // With a motorised zoom just kind 7 keeps its zoom label and buttons; other kinds lose
            // the label, and HideUnusedRows has hidden their buttons already.
            if (carte.HasMotorizedZoom()) {
                if (kind == 7)
                    LayoutRow(m_btnZoomLabel, {&m_btnZoomRun1, &m_btnZoomStep1, &m_btnZoomStep2, &m_btnZoomRun2});
                else
                    m_btnZoomLabel.ShowWindow(SW_HIDE);
                for (CWnd* wnd : std::initializer_list<CWnd*>{&m_cbZoom, &m_btnZoomPrev, &m_btnZoomNext,
                                                              &m_btnApertureLabel})
                    wnd->ShowWindow(SW_HIDE);
            } else {
                LayoutRow(m_btnZoomLabel, {&m_btnZoomRun1, &m_btnZoomStep1, &m_btnZoomStep2, &m_btnZoomRun2});
                for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnZoomRun1, &m_btnZoomStep1, &m_btnZoomStep2,
                                                              &m_btnZoomRun2})
                    wnd->ShowWindow(SW_SHOW);
                for (CWnd* wnd : std::initializer_list<CWnd*>{&m_cbZoom, &m_btnZoomPrev, &m_btnZoomNext,
                                                              &m_btnApertureLabel, &m_btnApertureRun1,
                                                              &m_btnApertureStep1, &m_btnApertureStep2,
                                                              &m_btnApertureRun2})
                    wnd->ShowWindow(SW_HIDE);
                const CRect placed = RectIn(*this, m_cbAperture);
                const CRect p = RectIn(*this, m_btnAperturePrev);
                // Leaves a wider gap after the list, 17 pixels instead of 2: with the list ending
                // at 120 the button starts at 137.
                m_btnAperturePrev.MoveWindow(placed.right + 17, p.top, p.Width(), p.Height());
            }
        } else {
            // While the optics are not ready, both rows use the run and step buttons and the lists
            // are hidden.
            LayoutRow(m_btnZoomLabel, {&m_btnZoomRun1, &m_btnZoomStep1, &m_btnZoomStep2, &m_btnZoomRun2});
            LayoutRow(m_btnApertureLabel,
                      {&m_btnApertureRun1, &m_btnApertureStep1, &m_btnApertureStep2, &m_btnApertureRun2});
            for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnZoomLabel, &m_btnZoomRun1, &m_btnZoomStep1,
                                                          &m_btnZoomStep2, &m_btnZoomRun2, &m_btnApertureLabel,
                                                          &m_btnApertureRun1, &m_btnApertureStep1,
                                                          &m_btnApertureStep2, &m_btnApertureRun2})
                wnd->ShowWindow(SW_SHOW);
            for (CWnd* wnd : std::initializer_list<CWnd*>{&m_cbAperture, &m_btnApertureNext, &m_btnAperturePrev,
                                                          &m_cbZoom, &m_btnZoomPrev, &m_btnZoomNext, &m_picture})
                wnd->ShowWindow(SW_HIDE);
        }
    }
    // f. The focus row.
    LayoutRow(m_btnFocusLabel, {&m_btnFocusRun1, &m_btnFocusStep1, &m_btnFocusStep2, &m_btnFocusRun2});
}

// Called by both arrangements, so it copes with a null CCarte: ready is then false and the later
// tests stop before using the pointer. The aperture label and its run and step buttons go in every
// case, and the zoom buttons stay just for ready optics of kind 7.
void CZoomCtrlDlg::HideUnusedRows()
{
    CCarte* carte = PanelHost().Carte();
    uint8_t kind = 0;
    const bool ready = carte && carte->IsOpticsReady(kind);
    if (ready && kind == 4 && carte->HasLightingControl()) {
        for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnFocusLabel, &m_btnFocusRun1, &m_btnFocusStep1,
                                                      &m_btnFocusStep2, &m_btnFocusRun2, &m_btnAutoFocus})
            wnd->ShowWindow(SW_HIDE);
    }
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnApertureLabel, &m_btnApertureRun1, &m_btnApertureStep1,
                                                  &m_btnApertureStep2, &m_btnApertureRun2})
        wnd->ShowWindow(SW_HIDE);
    if (!(ready && kind == 7)) {
        for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnZoomRun1, &m_btnZoomStep1, &m_btnZoomStep2,
                                                      &m_btnZoomRun2})
            wnd->ShowWindow(SW_HIDE);
    }
}

// Lays out the crop control, then brings slider, CCarte, host and text to the same step. CCarte
// may be null here, unlike in ArrangeLens.
void CZoomCtrlDlg::ArrangeCrop()
{
    CPanelHost& host = PanelHost();
    CCarte* carte = host.Carte();
    StyleRowLabel(m_btnZoomLabel);
    StyleRowLabel(m_btnFocusLabel);
    HideUnusedRows();
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_btnFocusLabel, &m_btnFocusRun1, &m_btnFocusStep1,
                                                  &m_btnFocusStep2, &m_btnFocusRun2, &m_btnAutoFocus,
                                                  &m_cbAperture, &m_btnApertureNext, &m_btnAperturePrev})
        wnd->ShowWindow(SW_HIDE);
    // The crop slider right of the Zoom label, the crop text centred below it.
    m_sliderCrop.SetBitmapChannel(824, 825, TRUE, Skin(kTransparentColour));
    m_sliderCrop.SetBitmapThumb(215, 216, TRUE, CBitmapSlider::kKeyFromPixel);
    m_sliderCrop.SetRange(0, 11);
    m_sliderCrop.SetMargin(2, 0, 2, 0);
    m_sliderCrop.DrawFocusRect(FALSE);
    const CRect label = RectIn(*this, m_btnZoomLabel);
    const CRect slider = RectIn(*this, m_sliderCrop);
    const int sliderX = label.right + 4;
    m_sliderCrop.MoveWindow(sliderX, label.top + (label.Height() - slider.Height()) / 2, slider.Width(),
                            slider.Height());
    const CRect placed = RectIn(*this, m_sliderCrop);
    const CRect text = RectIn(*this, m_stCropText);
    // Centred under the slider after its move: a slider at 100, 120 wide, and a text 80 wide give
    // x = 120.
    m_stCropText.MoveWindow(placed.left + (placed.Width() - text.Width()) / 2, placed.bottom + 4, text.Width(),
                            text.Height());
    m_stCropText.ModifyStyle(SS_TYPEMASK, SS_CENTER);
    LOGFONT lf{};
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // The member owns the font because SetFont does not take it over; a local font would be gone
    // after this method.
    m_pCropFont = std::make_unique<CFont>();
    if (m_pCropFont->CreateFontIndirect(&lf))
        m_stCropText.CWnd::SetFont(m_pCropFont.get(), FALSE);
    m_stCropText.SetTextColor(Skin(kCropTextColour));
    m_sliderCrop.ShowWindow(SW_SHOW);
    m_stCropText.ShowWindow(SW_SHOW);
    // The stored choice is the source of the step. It is written to CCarte before the selection in
    // the gain list below reads it back from there.
    const int step = host.GetZoomChoice();
    m_sliderCrop.SetPos(step);
    if (carte)
        carte->SetCropStep(step);
    host.SetCurrentCropStep(step);
    SetCropText(step);
    // The gains of the camera in the zoom list (hidden with its buttons).
    host.FillGainCombo(m_cbZoom);
    // The list runs opposite to the step: step 0 selects item 12 and step 11 selects item 1.
    m_cbZoom.SetCurSel(12 - (carte ? carte->GetCropStep() : 0));
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_cbZoom, &m_btnZoomPrev, &m_btnZoomNext})
        wnd->ShowWindow(SW_HIDE);
}

void CZoomCtrlDlg::SetCropText(int step)
{
    m_stCropText.SetWindowText(PanelHost().GetApertureText(step));
    RepaintOverBackground(*this, m_stCropText);
}

// Applies a crop step everywhere. With fromSlider true the slider is moved to the step; with
// false, as OnSliderMoved passes, the slider already stands there and the host is told instead
// whether the step differs from its current one. Text, CCarte and stored choice follow in both
// cases.
void CZoomCtrlDlg::RefreshPanels(int step, bool fromSlider)
{
    CPanelHost& host = PanelHost();
    if (fromSlider) {
        m_sliderCrop.SetPos(step);
        m_sliderCrop.Invalidate();
    } else {
        host.OnCropStepChosen(step != host.GetCurrentCropStep());
    }
    SetCropText(step);
    if (CCarte* carte = host.Carte())
        carte->SetCropStep(step);
    host.SetZoomChoice(step);
}

// Records and shows an aperture without moving the lens: SetCurSel sends no selection-change
// message, so OnApertureListChange does not run.
void CZoomCtrlDlg::SelectComboItem(int index)
{
    m_nApertureSelection = uint8_t(index);
    m_cbAperture.SetCurSel(index);
}

void CZoomCtrlDlg::RefreshCropButton()
{
    if (!PanelHost().IsCameraType13() || !GetSafeHwnd())
        return;
    m_sliderCrop.ShowWindow(SW_HIDE);
    m_sliderCrop.ShowWindow(SW_SHOW);
}

const CMessageMap* CZoomCtrlDlg::GetMessageMap() const
{
    // Built once, on the first call, and linked to the base map so that messages not listed here
    // are looked up there.
    static const TMessageMap<CZoomCtrlDlg> map({
        {WM_ZOOM_BUTTON, &CZoomCtrlDlg::OnZoomButton},
        {CBitmapSlider::WM_BITMAPSLIDER_MOVING, &CZoomCtrlDlg::OnSliderMoving},
        {CBitmapSlider::WM_BITMAPSLIDER_MOVED, &CZoomCtrlDlg::OnSliderMoved},
    }, CBDialog::GetMessageMap());
    return &map;
}

void CZoomCtrlDlg::StartRepeatTimer(UINT_PTR id)
{
    // One repeat timer runs at a time; the old one is stopped before its id is overwritten. The
    // first repeat comes after 500 ms.
    StopRepeatTimer();
    m_nRepeatTimer = SetTimer(id, 500);
}

void CZoomCtrlDlg::StopRepeatTimer()
{
    if (m_nRepeatTimer) {
        KillTimer(m_nRepeatTimer);
        m_nRepeatTimer = 0;
    }
}

// Handles both ends of a held run button. When ConnectController succeeds the motor runs from
// press to release; otherwise camera type 13 steps through the repeat timer, and other cameras
// ignore the button.
LRESULT CZoomCtrlDlg::OnZoomButton(WPARAM wParam, LPARAM lParam)
{
    CPanelHost& host = PanelHost();
    CCarte* carte = host.Carte();
    const UINT id = UINT(wParam);
    const bool released = lParam != 0;
    if (carte && carte->ConnectController()) {
        switch (id) {
        case IDC_FOCUS_RUN1: released ? void(carte->StopFocusMotor()) : void(carte->RunFocusMotor(false)); break;
        case IDC_FOCUS_RUN2: released ? void(carte->StopFocusMotor()) : void(carte->RunFocusMotor(true)); break;
        case IDC_ZOOM_RUN1: released ? void(carte->StopZoomMotor()) : carte->RunZoomMotor(true); break;
        case IDC_ZOOM_RUN2: released ? void(carte->StopZoomMotor()) : carte->RunZoomMotor(false); break;
        case IDC_APERTURE_RUN1: released ? void(carte->StopApertureMotor()) : carte->RunApertureMotor(false); break;
        case IDC_APERTURE_RUN2: released ? void(carte->StopApertureMotor()) : carte->RunApertureMotor(true); break;
        default: break;
        }
        return 0;
    }
    if (!host.IsCameraType13())
        return 0;
    // The crop control repeats its steps while a run button is held.
    UINT_PTR timer = 0;
    switch (id) {
    case IDC_FOCUS_RUN1: timer = kRepeatFocusDown; break;
    case IDC_FOCUS_RUN2: timer = kRepeatFocusUp; break;
    case IDC_ZOOM_RUN1: timer = kRepeatZoomOut; break;
    case IDC_ZOOM_RUN2: timer = kRepeatZoomIn; break;
    default: return 0;
    }
    if (released)
        StopRepeatTimer();
    else
        StartRepeatTimer(timer);
    return 0;
}

BOOL CZoomCtrlDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_FOCUS_STEP1: case IDC_FOCUS_STEP2: case IDC_ZOOM_STEP1: case IDC_ZOOM_STEP2:
        case IDC_APERTURE_STEP1: case IDC_APERTURE_STEP2:
            OnStepButton(id);
            return TRUE;
        case IDC_APERTURE_NEXT: case IDC_APERTURE_PREV: case IDC_ZOOM_PREV: case IDC_ZOOM_NEXT:
            OnListButton(id);
            return TRUE;
        case IDC_AUTOFOCUS: OnAutoFocus(); return TRUE;
        case IDC_FOCUS_RUN1: case IDC_ZOOM_RUN2: return TRUE;   // held, not clicked
        default: break;
        }
    } else if (code == CBN_SELCHANGE) {
        if (id == IDC_ZOOM_LIST) {
            OnZoomListChange();
            return TRUE;
        }
        if (id == IDC_APERTURE_LIST) {
            OnApertureListChange();
            return TRUE;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// Handles one click on a step button. Camera type 13 uses the level and zoom methods of CCarte
// without asking for a controller; other cameras need ConnectController to succeed before a motor
// step.
void CZoomCtrlDlg::OnStepButton(UINT id)
{
    CPanelHost& host = PanelHost();
    CCarte* carte = host.Carte();
    if (host.IsCameraType13()) {
        if (!carte)
            return;
        switch (id) {
        case IDC_FOCUS_STEP1: carte->DecreaseFocusLevel(); break;
        case IDC_FOCUS_STEP2: carte->IncreaseFocusLevel(); break;
        case IDC_ZOOM_STEP2: carte->ZoomIn(); break;
        case IDC_ZOOM_STEP1: carte->ZoomOut(); break;
        default: break;   // no aperture on this camera
        }
        return;
    }
    if (m_nShortTimer)
        return;   // a refresh is pending
    if (carte && carte->ConnectController()) {
        switch (id) {
        case IDC_FOCUS_STEP1: carte->StepFocus(true); break;
        case IDC_FOCUS_STEP2: carte->StepFocus(false); break;
        case IDC_ZOOM_STEP1: carte->StepZoom(true); break;
        case IDC_ZOOM_STEP2: carte->StepZoom(false); break;
        case IDC_APERTURE_STEP1: carte->StepAperture(false); break;
        case IDC_APERTURE_STEP2: carte->StepAperture(true); break;
        default: break;
        }
    }
    // Without a connected controller a refresh follows after 200 ms. Until OnTimer clears
    // m_nShortTimer, further clicks are dropped by the test above.
    if (!carte || !carte->IsControllerConnected())
        m_nShortTimer = SetTimer(kShortRefresh, 200);
}

// Moves the zoom to the chosen entry. The new index is stored before the move and put back, in the
// member and the list, when the move is refused. Without a controller the choice stays and the
// method waits instead.
void CZoomCtrlDlg::OnZoomListChange()
{
    if (m_bRefreshing) {
        m_cbZoom.SetCurSel(m_nZoomSelection);
        return;
    }
    CCarte* carte = PanelHost().Carte();
    const int previous = m_nZoomSelection;
    // No selection (-1) counts as entry 0.
    const int selection = std::max(m_cbZoom.GetCurSel(), 0);
    m_nZoomSelection = uint8_t(selection);
    {
        oz::CWaitCursor wait;
        if (carte && carte->ConnectController()) {
            if (carte->MoveZoomTo(selection)) {
                // Restarted by each accepted move, so the refresh comes 5.5 s after the last one.
                if (m_nLongTimer)
                    KillTimer(m_nLongTimer);
                m_nLongTimer = SetTimer(kLongRefresh, 5500);
            } else {
                m_nZoomSelection = uint8_t(previous);
                m_cbZoom.SetCurSel(previous);
            }
        }
        // The wait grows with the distance: from entry 2 to 5 it is 3 * 350 = 1050 ms.
        if (!carte || !carte->IsControllerConnected())
            Sleep(uint32_t(350 * std::abs(selection - previous)));
    }
    if (!carte || !carte->IsControllerConnected())
        m_nShortTimer = SetTimer(kShortRefresh, 1700);
}

// Takes the same course as OnZoomListChange, with the aperture's index also handed to the host.
void CZoomCtrlDlg::OnApertureListChange()
{
    if (m_bRefreshing) {
        m_cbAperture.SetCurSel(m_nApertureSelection);
        return;
    }
    CPanelHost& host = PanelHost();
    CCarte* carte = host.Carte();
    const int previous = m_nApertureSelection;
    const int selection = std::max(m_cbAperture.GetCurSel(), 0);
    m_nApertureSelection = uint8_t(selection);
    {
        oz::CWaitCursor wait;
        if (carte && carte->ConnectController()) {
            if (carte->SelectAperture(selection, false, false, nullptr)) {
                if (m_nLongTimer)
                    KillTimer(m_nLongTimer);
                m_nLongTimer = SetTimer(kLongRefresh, 5500);
            } else {
                m_nApertureSelection = uint8_t(previous);
                m_cbAperture.SetCurSel(previous);
            }
        }
        // From entry 1 to 4 this waits 420 ms.
        if (!carte || !carte->IsControllerConnected())
            Sleep(uint32_t(140 * std::abs(selection - previous)));
    }
    // Done after the move, so a refused aperture is not remembered: the member holds the old index
    // again by now.
    host.SetRememberedAperture(m_nApertureSelection);
    if (!carte || !carte->IsControllerConnected())
        m_nShortTimer = SetTimer(kShortRefresh, 1700);
}

// Moves a list by one entry and then calls the change handler itself, because SetCurSel does not
// report a change. At either end nothing happens: with five entries, next on entry 4 clamps back
// to 4 and returns.
void CZoomCtrlDlg::OnListButton(UINT id)
{
    if (id == IDC_APERTURE_NEXT || id == IDC_APERTURE_PREV) {
        const int last = m_cbAperture.GetCount() - 1;
        if (last < 0)
            return;
        const int current = m_nApertureSelection;
        const int next = std::clamp(current + (id == IDC_APERTURE_NEXT ? 1 : -1), 0, last);
        if (next == current)
            return;
        m_cbAperture.SetCurSel(next);
        OnApertureListChange();
        return;
    }
    const int delta = id == IDC_ZOOM_NEXT ? 1 : -1;
    int current = 0, last = 0;
    if (PanelHost().IsCameraType13()) {
        // The list itself is read on this camera, since ArrangeCrop selects an entry without
        // setting m_nZoomSelection.
        current = m_cbZoom.GetCurSel();
        last = 12;
    } else {
        current = m_nZoomSelection;
        last = m_cbZoom.GetCount() - 1;
    }
    if (last < 0)
        return;
    const int next = std::clamp(current + delta, 0, last);
    if (next == current)
        return;
    m_cbZoom.SetCurSel(next);
    OnZoomListChange();
}

void CZoomCtrlDlg::OnAutoFocus()
{
    // The panel runs no auto focus itself; the parent gets the command.
    PostToParent(*this, WM_ACQUISITION_COMMAND, kCommandAutoFocus);
}

// Has CCarte update the lens positions. The flag covers the whole call, so list changes arriving
// meanwhile are undone by their handlers.
void CZoomCtrlDlg::RefreshPositions()
{
    CCarte* carte = PanelHost().Carte();
    m_bRefreshing = true;
    if (carte && carte->ConnectController())
        carte->RefreshLensPositions();
    if (!carte || !carte->IsControllerConnected())
        Sleep(50);
    m_bRefreshing = false;
}

// The repeat timers make one step per tick until the button is released. The two refresh timers
// are killed after one refresh, and clearing m_nShortTimer also lets OnStepButton accept clicks
// again.
void CZoomCtrlDlg::OnTimer(UINT_PTR nIDEvent)
{
    CCarte* carte = PanelHost().Carte();
    switch (nIDEvent) {
    case kRepeatZoomOut: if (carte) carte->ZoomOut(); break;
    case kRepeatZoomIn: if (carte) carte->ZoomIn(); break;
    case kRepeatFocusDown: if (carte) carte->DecreaseFocusLevel(); break;
    case kRepeatFocusUp: if (carte) carte->IncreaseFocusLevel(); break;
    case kShortRefresh:
        RefreshPositions();
        if (m_nShortTimer)
            KillTimer(m_nShortTimer);
        m_nShortTimer = 0;
        break;
    case kLongRefresh:
        RefreshPositions();
        if (m_nLongTimer)
            KillTimer(m_nLongTimer);
        m_nLongTimer = 0;
        break;
    default: break;
    }
    CBDialog::OnTimer(nIDEvent);
}

LRESULT CZoomCtrlDlg::OnSliderMoving(WPARAM wParam, LPARAM lParam)
{
    // While the slider is moving just the text follows; CCarte and the host wait for
    // OnSliderMoved.
    if (wParam == IDC_CROP_SLIDER)
        SetCropText(int(lParam));
    return 0;
}

LRESULT CZoomCtrlDlg::OnSliderMoved(WPARAM wParam, LPARAM lParam)
{
    if (wParam != IDC_CROP_SLIDER)
        return 0;
    RefreshPanels(int(lParam), false);
    PanelHost().FlagNewAcquisitionSetup();
    return 0;
}

void CZoomCtrlDlg::OnPaint()
{
    CBDialog::OnPaint();
}
