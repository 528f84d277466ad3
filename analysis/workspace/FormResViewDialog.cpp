/*
 * Runs the dialog pages that can dock in the result pane: a common base that paints the background
 * and frame, plus a dendrogram display page and a result lane page. Set-up binds the controls,
 * records their horizontal places as percentages of the width, and only then lifts the layout
 * suspension so that sizing may move them. A click first updates the page's own controls and is
 * then sent synchronously to the owner window as a packed message, so the owner can read the new
 * state back while handling it. Sizing ends in the base, which passes the screen area of the
 * display rectangle to the child handling.
 */
#include "analysis/workspace/FormResViewDialog.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CFormResViewDialog, CFunctionDialog)
IMPLEMENT_DYNAMIC(CFormResViewDialogDendro, CFormResViewDialog)
IMPLEMENT_DYNAMIC(CFormResViewDialogResults, CFormResViewDialog)

namespace {

constexpr uint32_t DEF_SOFT_SN_COLOR = 451, DEF_COLOR_BK_PEN = 474, IDR_TEXTSTATIC = 545, DEF_COLBK_DLG = 550,
                   DEF_BK_DLG_DEP = 555, DEF_BK_DLG_FIN = 556;
constexpr UINT kButtonBitmap = 319;
constexpr COLORREF kMagenta = 0xFF00FF;
// Serves both as the distance of the frame from the client edge and as the width and height of the
// ellipse that rounds its corners.
constexpr int kFrameInset = 10;
constexpr int kChildInset = 30;

// The result is in client coordinates of the parent, which is what MoveWindow expects for a child,
// so it can be shifted and passed straight back.
CRect ChildRect(CWnd& parent, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

// Integer division drops the fraction: 37 of 300 gives 12, which at a width of 600 comes back as
// 72, not 74. A width of zero or less gives 0 instead of dividing by it.
int Percent(int value, int whole) { return whole > 0 ? value * 100 / whole : 0; }

// Records the left (and, when asked, right) edges of the controls as
// percentages of the width.
std::vector<SControlPercent> RecordPlaces(CWnd& dialog, const std::vector<std::pair<UINT, bool>>& controls, int width)
{
    std::vector<SControlPercent> places;
    for (const auto& [id, withRight] : controls) {
        CWnd* w = dialog.GetDlgItem(int(id));
        if (!w)
            continue;
        const CRect r = ChildRect(dialog, *w);
        // A right edge of -1 means that the control keeps its width; with a real percentage it
        // stretches with the page. Controls absent from the dialog get no entry.
        places.push_back({id, Percent(r.left, width), withRight ? Percent(r.right, width) : -1});
    }
    return places;
}

} // namespace

// ================================================================ base

BOOL CResultGroupBox::OnEraseBkgnd(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    // The group box paints the parent's background over its own client area and returns TRUE, so
    // that no further erasing takes place.
    DrawParentBackground(*this, *pDC, r);
    return TRUE;
}

// The owner is kept separately in m_pOwnerWnd because Notify and SendAction address it directly.
// The pen and brush are created once here and reused by each erase.
CFormResViewDialog::CFormResViewDialog(UINT nIDTemplate, CWnd* pOwner)
    : CFunctionDialog(nIDTemplate, pOwner), m_pOwnerWnd(pOwner)
{
    m_framePen.CreatePen(PS_SOLID, 2, ResourceColour(DEF_COLOR_BK_PEN));
    m_frameBrush.CreateSolidBrush(ResourceColour(DEF_COLBK_DLG));
    SetBackgroundColors(ResourceColour(DEF_COLBK_DLG), ResourceColour(DEF_COLBK_DLG), false);
}

CFormResViewDialog::~CFormResViewDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// Only stores the rectangle, in client coordinates. It takes effect at the next erase and the next
// sizing; an empty rectangle makes both work from the whole window.
void CFormResViewDialog::SetDisplayRect(int left, int top, int right, int bottom)
{
    m_displayRect = RECT{left, top, right, bottom};
}

// The band depends on the frame: with drawFrame 0, OnEraseBkgnd returns before it looks at
// fillBand.
void CFormResViewDialog::SetFrameOptions(uint8_t drawFrame, uint8_t fillBand)
{
    m_bDrawFrame = drawFrame;
    m_bFillBand = fillBand;
}

// Takes edges, not a size: left 10 and right 310 give a width of 300. Does nothing before the
// window exists. A change of size leads to OnSize, so a display rectangle meant for the new size
// has to be set beforehand.
void CFormResViewDialog::PlaceWindow(int left, int top, int right, int bottom, bool show)
{
    if (!GetSafeHwnd())
        return;
    SetWindowPos(&CWnd::wndTop, left, top, right - left, bottom - top, SWP_NOOWNERZORDER);
    ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CFormResViewDialog::StyleButton(CButtonST& button)
{
    if (!button.GetSafeHwnd())
        return;
    // The same bitmap serves the hovered and the normal state, with magenta as its transparent
    // colour. Magenta has equal red and blue parts, so the byte order of COLORREF makes no
    // difference.
    button.SetBitmaps(kButtonBitmap, kMagenta, kButtonBitmap, kMagenta);
    button.SetFlat(TRUE, FALSE);
    button.DrawTransparent(FALSE);
    const COLORREF text = ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON);
    // The last argument is FALSE so that setting the three colours does not repaint the button
    // each time.
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, text, FALSE);
}

BOOL CFormResViewDialog::OnEraseBkgnd(CDC* pDC)
{
    BOOL result = TRUE;
    // With m_bOwnBackground set, the base fill is skipped and just the band and frame below are
    // painted.
    if (!m_bOwnBackground)
        result = CFunctionDialog::OnEraseBkgnd(pDC);
    if (!m_bDrawFrame)
        return result;
    CRect client;
    GetClientRect(&client);
    const CRect display(m_displayRect);
    // The first selected brush and pen are remembered here and put back at the end; the selections
    // in between need no saving. Without the restore, the member pen would stay selected in the
    // caller's device context.
    CBrush* oldBrush = pDC->SelectObject(&m_frameBrush);
    CGdiObject* oldPen = pDC->SelectStockObject(NULL_PEN);
    if (m_bFillBand && !display.IsRectEmpty())
    {
        // The band runs over the full client width from just above the display rectangle to the
        // bottom: a display top of 100 starts it at 90. It is filled before the outline, which
        // would otherwise be covered.
        const CRect band(0, display.top - kFrameInset, client.right, client.bottom);
        pDC->FillRect(&band, &m_frameBrush);
    }
    pDC->SelectObject(&m_framePen);
    pDC->SelectStockObject(NULL_BRUSH);
    if (display.IsRectEmpty()) {
        CRect r = client;
        r.DeflateRect(kFrameInset, kFrameInset);
        pDC->RoundRect(r.left, r.top, r.right, r.bottom, kFrameInset, kFrameInset);
    } else {
        // The right edge comes from the client area, not from the display rectangle, so the frame
        // follows the page width even when the stored rectangle does not change.
        pDC->RoundRect(display.left, display.top, client.right - kFrameInset, display.bottom, kFrameInset, kFrameInset);
    }
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(static_cast<CPen*>(oldPen));
    return result;
}

void CFormResViewDialog::OnSize(UINT nType, int cx, int cy)
{
    CFunctionDialog::OnSize(nType, cx, cy);
    if (!GetSafeHwnd())
        return;
    CRect area;
    const CRect display(m_displayRect);
    if (display.IsRectEmpty()) {
        // ShowChildrenInRect gets screen coordinates in both cases: GetWindowRect delivers them
        // already, while the display rectangle has to be converted.
        GetWindowRect(&area);
    } else {
        area = display;
        // A display rectangle of 0, 100, 300, 200 shrinks to 30, 130, 270, 170 before the
        // conversion.
        area.DeflateRect(kChildInset, kChildInset);
        ClientToScreen(&area);
    }
    ShowChildrenInRect(&area);
}

RECT CFormResViewDialog::ControlRect(CWnd& control) { return ChildRect(*this, control); }

// Moves controls sideways only; top, width and height stay, and a recorded right edge is ignored.
// A control recorded at 25 goes to 200 on a page 800 wide.
void CFormResViewDialog::MoveToPlaces(const std::vector<SControlPercent>& places, int cx)
{
    for (const SControlPercent& p : places) {
        CWnd* w = GetDlgItem(int(p.id));
        if (!w)
            continue;
        const CRect r = ChildRect(*this, *w);
        w->MoveWindow(p.left * cx / 100, r.top, r.Width(), r.Height());
    }
}

// SendMessage returns only after the owner has handled the notice, so callers must bring their
// controls up to date first. Without a live owner window the notice is dropped.
void CFormResViewDialog::Notify(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pOwnerWnd && m_pOwnerWnd->GetSafeHwnd())
        m_pOwnerWnd->SendMessage(message, wParam, lParam);
}

// ================================================================ dendrogram display

namespace {

// The order matches m_radios index by index, since DoDataExchange binds the two by position; the
// same holds for kDendroLabels and m_labels.
constexpr UINT kDendroRadios[5] = {CFormResViewDialogDendro::IDC_DENDRO, CFormResViewDialogDendro::IDC_DENDRO_LANE,
                                   CFormResViewDialogDendro::IDC_MATRIX, CFormResViewDialogDendro::IDC_HOMOLOGY,
                                   CFormResViewDialogDendro::IDC_DISTANCE};
constexpr UINT kDendroLabels[7] = {CFormResViewDialogDendro::IDC_LABEL_DENDRO,
                                   CFormResViewDialogDendro::IDC_LABEL_DENDRO_LANE,
                                   CFormResViewDialogDendro::IDC_LABEL_MATRIX,
                                   CFormResViewDialogDendro::IDC_LABEL_HOMOLOGY,
                                   CFormResViewDialogDendro::IDC_LABEL_DISTANCE,
                                   CFormResViewDialogDendro::IDC_ROW1,
                                   CFormResViewDialogDendro::IDC_ROW2};

} // namespace

CFormResViewDialogDendro::CFormResViewDialogDendro(CWnd* pOwner) : CFormResViewDialog(IDD, pOwner) {}

void CFormResViewDialogDendro::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < m_radios.size(); ++i)
        DDX_Control(pDX, int(kDendroRadios[i]), m_radios[i]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kDendroLabels[i]), m_labels[i]);
}

BOOL CFormResViewDialogDendro::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    for (auto& radio : m_radios)
        radio.SetBkColor(ResourceColour(DEF_COLBK_DLG));
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    // The two rows are independent groups, each starting with its first choice. Setting them here
    // sends no notice to the owner.
    CheckRadioButton(IDC_DENDRO, IDC_MATRIX, IDC_DENDRO);
    CheckRadioButton(IDC_HOMOLOGY, IDC_DISTANCE, IDC_HOMOLOGY);
    CRect client;
    GetClientRect(&client);
    m_nInitWidth = client.Width();
    std::vector<std::pair<UINT, bool>> controls;
    for (UINT id : kDendroRadios)
        controls.emplace_back(id, false);
    for (UINT id : kDendroLabels)
        controls.emplace_back(id, false);
    // The places must be recorded before the suspension is lifted, because OnSize would otherwise
    // work with an empty list and no reference width.
    m_places = RecordPlaces(*this, controls, m_nInitWidth);
    m_bLayoutSuspended = false;
    return TRUE;
}

void CFormResViewDialogDendro::Choose(UINT radio)
{
    // The row is told by number alone, which needs the identifiers of the first row to lie at or
    // below IDC_MATRIX and those of the second above it.
    const bool firstRow = radio <= IDC_MATRIX;
    if (firstRow)
        CheckRadioButton(IDC_DENDRO, IDC_MATRIX, int(radio));
    else
        CheckRadioButton(IDC_HOMOLOGY, IDC_DISTANCE, int(radio));
    // The high word of wParam is 2 and the low word the page, so page 5 gives 0x20005. The high
    // word of lParam tells the owner which row changed: 0x11 for the first, 0x12 for the second.
    Notify(kNotify, WPARAM(2u << 16 | m_nPage), firstRow ? 0x110002 : 0x120002);
}

// A label acts like its radio button. The notification code is not examined, so each command from
// these controls chooses and notifies.
BOOL CFormResViewDialogDendro::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case IDC_DENDRO:
    case IDC_LABEL_DENDRO: Choose(IDC_DENDRO); return TRUE;
    case IDC_DENDRO_LANE:
    case IDC_LABEL_DENDRO_LANE: Choose(IDC_DENDRO_LANE); return TRUE;
    case IDC_MATRIX:
    case IDC_LABEL_MATRIX: Choose(IDC_MATRIX); return TRUE;
    case IDC_HOMOLOGY:
    case IDC_LABEL_HOMOLOGY: Choose(IDC_HOMOLOGY); return TRUE;
    case IDC_DISTANCE:
    case IDC_LABEL_DISTANCE: Choose(IDC_DISTANCE); return TRUE;
    default: return CFormResViewDialog::OnCommand(wParam, lParam);
    }
}

void CFormResViewDialogDendro::OnSize(UINT nType, int cx, int cy)
{
    // Controls move only on a page wider than at set-up, and before the base call, so that the
    // base looks at their new positions.
    if (!m_bLayoutSuspended && cx > m_nInitWidth)
        MoveToPlaces(m_places, cx);
    CFormResViewDialog::OnSize(nType, cx, cy);
}

// ================================================================ result list

namespace {

// This order is shared by m_checks, m_checkLabels, ValueCheck and the parameters of SetValueChecks
// and GetValueChecks; index 4 is the molecular weight, which HideMolecularWeightValue relies on.
constexpr UINT kValueChecks[5] = {CFormResViewDialogResults::IDC_CONCENTRATION, CFormResViewDialogResults::IDC_VOLUME,
                                  CFormResViewDialogResults::IDC_HEIGHT, CFormResViewDialogResults::IDC_AREA,
                                  CFormResViewDialogResults::IDC_MW};
constexpr UINT kValueLabels[5] = {CFormResViewDialogResults::IDC_LABEL_CONCENTRATION,
                                  CFormResViewDialogResults::IDC_LABEL_VOLUME,
                                  CFormResViewDialogResults::IDC_LABEL_HEIGHT,
                                  CFormResViewDialogResults::IDC_LABEL_AREA, CFormResViewDialogResults::IDC_LABEL_MW};
constexpr UINT kGroups[3] = {CFormResViewDialogResults::IDC_VALUE_GROUP, CFormResViewDialogResults::IDC_LANE_GROUP,
                             CFormResViewDialogResults::IDC_VIEW_GROUP};

} // namespace

CFormResViewDialogResults::CFormResViewDialogResults(CWnd* pOwner) : CFormResViewDialog(IDD, pOwner) {}

void CFormResViewDialogResults::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kGroups[i]), m_groups[i]);
    for (size_t i = 0; i < 5; ++i) {
        DDX_Control(pDX, int(kValueChecks[i]), m_checks[i]);
        DDX_Control(pDX, int(kValueLabels[i]), m_checkLabels[i]);
    }
    DDX_Control(pDX, IDC_LANES, m_lanes);
    DDX_Control(pDX, IDC_SELECT_ALL, m_selectAll);
    DDX_Control(pDX, IDC_UNSELECT_ALL, m_unselectAll);
    DDX_Control(pDX, IDC_PROFILE_1D, m_profile1d);
    DDX_Control(pDX, IDC_PROFILE_3D, m_profile3d);
    DDX_Control(pDX, IDC_HISTOGRAM_3D, m_histogram3d);
    DDX_Control(pDX, IDC_SHOW_IMAGE, m_showImage);
}

CButton* CFormResViewDialogResults::ValueCheck(int n)
{
    // Gives null for an index outside 0 to 4 and for a check box not yet bound to a window, so
    // callers need just one test.
    return n >= 0 && n < 5 && m_checks[size_t(n)].GetSafeHwnd() ? &m_checks[size_t(n)] : nullptr;
}

BOOL CFormResViewDialogResults::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    SetBackgroundColors(ResourceColour(DEF_BK_DLG_DEP), ResourceColour(DEF_BK_DLG_FIN), true);
    for (auto& g : m_groups)
        g.SetTextColor(ResourceColour(DEF_SOFT_SN_COLOR));
    for (auto& l : m_checkLabels)
        l.SetTextColor(ResourceColour(DEF_SOFT_SN_COLOR));
    for (size_t i = 0; i < 5; ++i)
        m_checks[i].SetBkColor(ResourceColour(i < 3 ? DEF_BK_DLG_DEP : DEF_COLBK_DLG));
    // Applies a choice that AllowShowImage may have stored before the window existed.
    m_showImage.ShowWindow(m_bShowImageAllowed ? SW_SHOW : SW_HIDE);
    CRect client;
    GetClientRect(&client);
    m_nInitWidth = client.Width();
    std::vector<std::pair<UINT, bool>> controls;
    // The group boxes and the lane list are recorded with their right edges and stretch with the
    // page; the check boxes, labels and buttons keep their widths.
    for (UINT id : kGroups)
        controls.emplace_back(id, true);
    controls.emplace_back(IDC_LANES, true);
    for (size_t i = 0; i < 5; ++i) {
        controls.emplace_back(kValueChecks[i], false);
        controls.emplace_back(kValueLabels[i], false);
    }
    for (UINT id : {IDC_SELECT_ALL, IDC_UNSELECT_ALL, IDC_PROFILE_1D, IDC_PROFILE_3D, IDC_HISTOGRAM_3D, IDC_SHOW_IMAGE})
        controls.emplace_back(id, false);
    m_places = RecordPlaces(*this, controls, m_nInitWidth);
    m_bLayoutSuspended = false;
    for (CButtonST* b : {&m_selectAll, &m_unselectAll, &m_profile1d, &m_profile3d, &m_histogram3d, &m_showImage})
        StyleButton(*b);
    return TRUE;
}

void CFormResViewDialogResults::SetValueChecks(bool concentration, bool volume, bool height, bool area, bool mw)
{
    const bool values[5] = {concentration, volume, height, area, mw};
    for (int i = 0; i < 5; ++i)
        if (CButton* b = ValueCheck(i))
            b->SetCheck(values[i] ? BST_CHECKED : BST_UNCHECKED);
}

void CFormResViewDialogResults::GetValueChecks(bool& concentration, bool& volume, bool& height, bool& area,
                                               bool& mw) const
{
    bool* out[5] = {&concentration, &volume, &height, &area, &mw};
    // A check box without a window reads as off, so before creation all five results are false.
    for (size_t i = 0; i < 5; ++i)
        *out[i] = m_checks[i].GetSafeHwnd() && m_checks[i].GetCheck() == BST_CHECKED;
}

void CFormResViewDialogResults::AddLaneToList(const QString& name)
{
    // Both texts are inserted in one pass, so a lane name that itself contains a marker such as %1
    // is kept as it stands.
    if (m_lanes.GetSafeHwnd())
        m_lanes.AddString(QStringLiteral("  %1 %2 ").arg(LoadText(179), name));
}

// Sets state and caption without notifying the owner, unlike a click on the button, so the owner
// can call it freely while handling a notice.
void CFormResViewDialogResults::SetShowImage(bool on)
{
    if (!m_bShowImageAllowed || !m_showImage.GetSafeHwnd())
        return;
    m_showImage.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    m_showImage.SetWindowText(LoadText(on ? 215 : 214));
}

void CFormResViewDialogResults::AllowShowImage(bool allowed)
{
    m_bShowImageAllowed = allowed ? 1 : 0;
    if (m_showImage.GetSafeHwnd())
        m_showImage.ShowWindow(allowed ? SW_SHOW : SW_HIDE);
}

// The flag is set even without a window, so a later LayoutValueRow already spaces four pairs
// instead of five. The box is also cleared, so that GetValueChecks reports the value as off.
void CFormResViewDialogResults::HideMolecularWeightValue()
{
    m_bMwHidden = true;
    if (CButton* b = ValueCheck(4)) {
        b->SetCheck(BST_UNCHECKED);
        b->ShowWindow(SW_HIDE);
    }
    if (m_checkLabels[4].GetSafeHwnd())
        m_checkLabels[4].ShowWindow(SW_HIDE);
    LayoutValueRow();
}

// The analysis type of the owner's document decides the message. Action 0x31 on page 4 gives
// lParam 0x310003; wParam is 0x30004 for molecular weight and 0x20004 for optical density, the
// latter sent as WM_USER+30. With another type, no analysis, or an owner that is not a view on an
// image document, nothing is sent.
void CFormResViewDialogResults::SendAction(int action, int page)
{
    auto* view = dynamic_cast<CView*>(m_pOwnerWnd);
    auto* doc = view ? dynamic_cast<CImageDoc*>(view->GetDocument()) : nullptr;
    const CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr;
    if (!analyse)
        return;
    const LPARAM lParam = LPARAM(uint32_t(action) << 16 | 3u);
    if (analyse->type == CAnalyse::MolecularWeight)
        Notify(kNotify, WPARAM(3u << 16 | uint32_t(page)), lParam);
    else if (analyse->type == CAnalyse::OpticalDensity)
        Notify(WM_USER + 30, WPARAM(2u << 16 | uint32_t(page)), lParam);
}

BOOL CFormResViewDialogResults::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    for (size_t i = 0; i < 5; ++i) {
        // A label click has to toggle the box by hand; a click on the box itself is only reported,
        // with its state left as it is.
        if (id == kValueLabels[i] && m_checks[i].GetSafeHwnd())
            m_checks[i].SetCheck(m_checks[i].GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        if (id == kValueLabels[i] || id == kValueChecks[i]) {
            SendAction(0x30, m_nPage);
            return TRUE;
        }
    }
    switch (id) {
    // The page does not change the list selection itself; this and the next case only pass the
    // request to the owner.
    case IDC_SELECT_ALL: SendAction(0x31, m_nPage); return TRUE;
    case IDC_UNSELECT_ALL: SendAction(0x32, m_nPage); return TRUE;
    case IDC_LANES:
        // Other list notifications, such as focus changes, are consumed without a notice.
        if (HIWORD(wParam) == LBN_SELCHANGE)
            SendAction(0x33, m_nPage);
        return TRUE;
    case IDC_SHOW_IMAGE: {
        // The button is switched by hand, with its caption, before the action goes out, so the
        // owner finds the new state.
        const bool on = m_showImage.GetCheck() != BST_CHECKED;
        m_showImage.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
        m_showImage.SetWindowText(LoadText(on ? 215 : 214));
        SendAction(0x34, m_nPage);
        return TRUE;
    }
    case IDC_HISTOGRAM_3D: SendAction(0x35, m_nPage); return TRUE;
    case IDC_PROFILE_3D: SendAction(0x36, m_nPage); return TRUE;
    case IDC_PROFILE_1D: SendAction(0x37, m_nPage); return TRUE;
    default: return CFormResViewDialog::OnCommand(wParam, lParam);
    }
}

void CFormResViewDialogResults::OnSize(UINT nType, int cx, int cy)
{
    // Until OnInitDialog has recorded the places, only the base sizing runs.
    if (m_bLayoutSuspended) {
        CFormResViewDialog::OnSize(nType, cx, cy);
        return;
    }
    for (const SControlPercent& p : m_places) {
        CWnd* w = GetDlgItem(int(p.id));
        if (!w)
            continue;
        CRect r = ChildRect(*this, *w);
        const int left = p.left * cx / 100;
        // With edges at 5 and 95 percent and a page 400 wide, left is 20 and the width 380 - 20 =
        // 360.
        const int width = p.right >= 0 ? p.right * cx / 100 - left : r.Width();
        // The lane part takes the place of the value group.
        struct Lift { UINT id; int below; };
        // The limit keeps repeated sizing from lifting a control again once it is high enough: a
        // lane group at top 80 goes to 20, and the next pass finds 20 not above 50 and leaves it
        // there.
        for (const Lift lift : {Lift{IDC_LANE_GROUP, 50}, Lift{IDC_LANES, 50}, Lift{IDC_SELECT_ALL, 100},
                                Lift{IDC_UNSELECT_ALL, 150}, Lift{IDC_SHOW_IMAGE, 90}})
            if (lift.id == p.id && r.top > lift.below)
                r.OffsetRect(0, -60);
        w->MoveWindow(left, r.top, width, r.Height());
    }
    // The base call comes before the hiding below, because its child handling could show controls
    // again that have been hidden.
    CFormResViewDialog::OnSize(nType, cx, cy);
    LayoutValueRow();
    // The dialog shows the lane group alone; the hidden check boxes keep
    // their states for GetValueChecks.
    for (UINT id : {IDC_VALUE_GROUP, IDC_VIEW_GROUP, IDC_PROFILE_1D, IDC_PROFILE_3D, IDC_HISTOGRAM_3D, IDC_SHOW_IMAGE})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(SW_HIDE);
    for (size_t i = 0; i < 5; ++i) {
        if (m_checks[i].GetSafeHwnd())
            m_checks[i].ShowWindow(SW_HIDE);
        if (m_checkLabels[i].GetSafeHwnd())
            m_checkLabels[i].ShowWindow(SW_HIDE);
    }
}

// Spreads the pairs of check box and label across the client width with equal gaps, keeping their
// tops and sizes. Hidden controls are placed too.
void CFormResViewDialogResults::LayoutValueRow()
{
    if (!GetSafeHwnd() || !m_checks[0].GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const size_t count = m_bMwHidden ? 4 : 5;
    int used = 0;
    for (size_t i = 0; i < count; ++i)
        used += ChildRect(*this, m_checks[i]).Width() + ChildRect(*this, m_checkLabels[i]).Width();
    // There is one gap more than there are pairs. With a client width of 500 and pairs taking 300,
    // the gap is 200 / 6 = 33. The 5 pixels between each box and its label are not part of the
    // sum, so they come out of the space at the right end, where 10 remain.
    const int share = (client.Width() - used) / (m_bMwHidden ? 5 : 6);
    int x = share;
    for (size_t i = 0; i < count; ++i) {
        const CRect box = ChildRect(*this, m_checks[i]);
        m_checks[i].MoveWindow(x, box.top, box.Width(), box.Height());
        x += box.Width() + 5;
        const CRect label = ChildRect(*this, m_checkLabels[i]);
        m_checkLabels[i].MoveWindow(x, label.top, label.Width(), label.Height());
        x += label.Width() + share;
    }
}

} // namespace lanix
