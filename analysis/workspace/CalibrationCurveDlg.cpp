// The calibration curve page of the result pane.
#include "analysis/workspace/CalibrationCurveDlg.h"

#include "acquisition/image/BaseDib.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"

#include <algorithm>
#include <cstdlib>

namespace lanix {

IMPLEMENT_DYNAMIC(CCalibrationCurveDlg, CFormResViewDialog)

namespace {

// Entries of the program's colour table.
constexpr uint32_t DEF_COL_BK_NOISE_DIALOG = 484, IDR_TEXTSTATIC = 545, DEF_COLBK_DLG = 550;
// Used for the graph's distance from the page edges and the group box, the display rectangle's
// inset, and the bottom controls' distance from the right edge.
constexpr int kMargin = 10;

// The bottom band's controls that keep their horizontal share of the width.
constexpr UINT kBottomControls[8] = {CCalibrationCurveDlg::IDC_SAME,        CCalibrationCurveDlg::IDC_REVERSED,
                                     CCalibrationCurveDlg::IDC_LABEL_TYPE,  CCalibrationCurveDlg::IDC_LABEL_ORDER,
                                     CCalibrationCurveDlg::IDC_CURVE_TYPE,  CCalibrationCurveDlg::IDC_LABEL_SAME,
                                     CCalibrationCurveDlg::IDC_LABEL_REVERSED, CCalibrationCurveDlg::IDC_ASSIGN};
// Indexed in step with m_labels in DoDataExchange, so the two need the same length and order.
constexpr UINT kLabels[4] = {CCalibrationCurveDlg::IDC_LABEL_TYPE, CCalibrationCurveDlg::IDC_LABEL_ORDER,
                             CCalibrationCurveDlg::IDC_LABEL_SAME, CCalibrationCurveDlg::IDC_LABEL_REVERSED};
// The texts beside the radio buttons are controls of their own, and SetReadOnly switches them
// together with the buttons.
constexpr UINT kOrderControls[4] = {CCalibrationCurveDlg::IDC_SAME, CCalibrationCurveDlg::IDC_REVERSED,
                                    CCalibrationCurveDlg::IDC_LABEL_SAME, CCalibrationCurveDlg::IDC_LABEL_REVERSED};

} // namespace

// Type 3, optical density, reports with WM_USER + 30 and group 2; any other type with kNotify and
// group 3. Send uses both values for every notice.
CCalibrationCurveDlg::CCalibrationCurveDlg(int16_t analysisType, CWnd* pOwner)
    : CFormResViewDialog(IDD, pOwner), m_nMessage(analysisType == 3 ? WM_USER + 30 : kNotify),
      m_nNoticeGroup(analysisType == 3 ? 2u : 3u)
{
    const COLORREF back = ResourceColour(DEF_COL_BK_NOISE_DIALOG);
    SetBackgroundColors(back, back, false);
}

CCalibrationCurveDlg::~CCalibrationCurveDlg()
{
    // Destroyed here, while the graph and the other member controls still exist; they are gone by
    // the time the base destructor runs.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CCalibrationCurveDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, int(IDC_SAME), m_radios[0]);
    DDX_Control(pDX, int(IDC_REVERSED), m_radios[1]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

// The control's rectangle in the page's client coordinates, or an empty one at the origin when the
// control does not exist.
CRect CCalibrationCurveDlg::ItemRect(UINT id)
{
    CRect r(0, 0, 0, 0);
    if (CWnd* w = GetDlgItem(int(id))) {
        w->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

BOOL CCalibrationCurveDlg::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    CRect display = ItemRect(IDC_GROUP);
    display.DeflateRect(kMargin, kMargin);
    SetDisplayRect(display.left, display.top, display.right, display.bottom);
    SetFrameOptions(1, 1);
    for (auto& radio : m_radios)
        radio.SetBkColor(ResourceColour(DEF_COLBK_DLG));
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    if (CWnd* box = GetDlgItem(int(IDC_CURVE_TYPE))) {
        for (const char* name : {"Experimental", "Linear", "Smooth", "Logarythmic"}) {
            const QString text = QString::fromLatin1(name);
            box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(&text));
        }
    }
    CRect client;
    GetClientRect(&client);
    m_nInitWidth = client.Width();
    // Both lists are filled side by side and OnSize reads them by the same index. Clearing them
    // keeps a second initialisation from doubling the entries.
    m_places.clear();
    m_bandRects.clear();
    m_groupTemplate = ItemRect(IDC_GROUP);
    for (UINT id : kBottomControls) {
        if (!GetDlgItem(int(id)))
            continue;
        CRect r = ItemRect(id);
        // The left edge is kept as a whole percentage of the initial width: 130 of 520 is stored
        // as 25, which OnSize turns into 200 on a page 800 wide. The check avoids dividing by a
        // zero width.
        m_places.push_back({id, m_nInitWidth > 0 ? r.left * 100 / m_nInitWidth : 0, -1});
        // Tops are stored relative to the group box, so the controls can follow it when it moves.
        r.OffsetRect(0, -m_groupTemplate.top);
        m_bandRects.push_back(r);
    }
    // The graph control takes the place of the template's frame.
    const CRect frame = ItemRect(IDC_GRAPH);
    if (CWnd* placeholder = GetDlgItem(int(IDC_GRAPH)))
        placeholder->ShowWindow(SW_HIDE);
    // The graph has its own id, 1000 above the placeholder's, so looking up IDC_GRAPH still finds
    // the placeholder. It is created without WS_VISIBLE and is shown by LayoutGraph.
    if (!m_graph.GetSafeHwnd())
        m_graph.Create(QString(), WS_CHILD, frame, this, IDC_GRAPH + 1000);
    m_graph.SetDocument(m_pDoc);
    LayoutGraph();
    // Cleared last: while it is set, OnSize and SetCurveArea leave the layout alone, and OnSize
    // depends on the rectangles collected above.
    m_bLayoutPending = 0;
    return TRUE;
}

void CCalibrationCurveDlg::SetDocument(CImageDoc* doc)
{
    m_pDoc = doc;
    m_graph.SetDocument(doc);
}

// The group goes into the high word of WPARAM; LPARAM carries the action in its high word and the
// sub-code in its low word. Send(45, 5) from a group 3 page gives 0x30000 and 0x2D0005.
void CCalibrationCurveDlg::Send(int action, int subCode)
{
    Notify(m_nMessage, WPARAM(m_nNoticeGroup << 16), LPARAM(uint32_t(action) << 16 | uint32_t(subCode)));
}

// Without a window only the size is remembered. Otherwise the old canvas is replaced and scrolled
// to its origin before the layout, which reads the new image size, and the curve is drawn last on
// the new canvas.
void CCalibrationCurveDlg::SetCurveArea(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    if (!GetSafeHwnd())
        return;
    Invalidate(FALSE);
    if (!m_graph.GetSafeHwnd())
        return;
    m_graph.DeleteImage();
    // At least one pixel each way, so that a zero size still yields a canvas.
    m_graph.CreateCanvasForRect(0, 0, std::max(1, width), std::max(1, height), false);
    m_graph.SetScrollPosition({0, 0});
    m_graph.UpdateScrollBars(std::max(1, width), std::max(1, height), true);
    if (!m_bLayoutPending)
        LayoutGraph();
    DrawGraph();
}

// Inside the page 10 pixels from its left, top and right edges and 10 pixels
// above the group box: a graph smaller than that area is centred in it, a
// larger one fills it and scrolls.
void CCalibrationCurveDlg::LayoutGraph()
{
    if (!m_graph.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const CRect group = ItemRect(IDC_GROUP);
    const CRect area(kMargin, kMargin, client.right - kMargin, group.top - kMargin);
    int iw = 0, ih = 0;
    m_graph.GetImageSize(iw, ih);
    const SIZE bars = m_graph.GetScrollBarSize();
    // The image, its bars and the control's edges.
    const int gw = iw + bars.cx + 2 * GetSystemMetrics(SM_CXEDGE), gh = ih + bars.cy + 2 * GetSystemMetrics(SM_CYEDGE);
    // In an area 500 wide, a graph of 300 keeps its width and starts 100 pixels in, while one of
    // 900 is cut to 500 and scrolls. The outer max covers a page so small that the area's width or
    // height turns negative.
    const int w = std::max(0, std::min(gw, area.Width())), h = std::max(0, std::min(gh, area.Height()));
    m_graph.MoveWindow(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h);
    // The move changed the control's client area, so its size is refreshed before the scroll bars
    // are worked out from it.
    m_graph.UpdateClientSize();
    m_graph.UpdateScrollBars(iw, ih, false);
    m_graph.ShowWindow(SW_SHOW);
}

void CCalibrationCurveDlg::OnSize(UINT nType, int cx, int cy)
{
    if (!m_bLayoutPending && GetSafeHwnd() && m_bandRects.size() == m_places.size()) {
        // The bottom controls at their shares of the width, each right of the
        // one before it on its line; a line's last control that would pass
        // the right edge goes under the line, at the right. The group box
        // holds them all, 10 pixels above the bottom edge; the display
        // rectangle and the graph follow it.
        struct SPlaced
        {
            CWnd* wnd;
            CRect r;   // top from the box's top
        };
        std::vector<SPlaced> placed;
        for (size_t i = 0; i < m_places.size(); ++i)
            if (CWnd* w = GetDlgItem(int(m_places[i].id))) {
                // Each pass starts again from the initial rectangle, so shifts and wraps from
                // earlier sizes do not add up.
                CRect r = m_bandRects[i];
                r.OffsetRect(m_places[i].left * cx / 100 - r.left, 0);
                placed.push_back({w, r});
            }
        // Tops at most 10 pixels apart count as one line, ordered from left to right; otherwise
        // the higher control comes first. Controls with tops 20 and 26 and lefts 200 and 50 are
        // thus placed with the second one first.
        std::stable_sort(placed.begin(), placed.end(), [](const SPlaced& a, const SPlaced& b) {
            return a.r.top + 10 < b.r.top || (std::abs(a.r.top - b.r.top) <= 10 && a.r.left < b.r.left);
        });
        // The box is at least as high as it was initially and grows only when a control wraps.
        int height = m_groupTemplate.Height();
        for (size_t i = 0; i < placed.size(); ++i) {
            const bool lineStart = i == 0 || std::abs(placed[i].r.top - placed[i - 1].r.top) > 10;
            const bool lineEnd = i + 1 == placed.size() || std::abs(placed[i + 1].r.top - placed[i].r.top) > 10;
            CRect& r = placed[i].r;
            // Keeps 4 pixels from the control before it: if that one ends at 150, a left edge of
            // 140 moves to 154. The earlier control already has its final place, which is why the
            // list must be sorted first.
            if (!lineStart)
                r.OffsetRect(std::max<int>(r.left, placed[i - 1].r.right + 4) - r.left, 0);
            if (lineEnd && !lineStart && r.right > cx - kMargin) {
                // The lowest bottom edge on the line counts, since controls sharing a line can
                // differ in height.
                int lineBottom = 0;
                for (size_t j = 0; j < i; ++j)
                    if (std::abs(placed[j].r.top - r.top) <= 10)
                        lineBottom = std::max<int>(lineBottom, placed[j].r.bottom);
                // Aligned to the right margin: a control 90 wide on a page of 400 starts at 300.
                // One too wide for the page starts at the left margin instead.
                r.OffsetRect(std::max(kMargin, cx - kMargin - r.Width()) - r.left, lineBottom + 4 - r.top);
                height = std::max<int>(height, r.bottom + 4);
            }
        }
        // The bottom edge stays fixed, so extra height pushes the box upwards and takes room from
        // the graph.
        const int top = cy - kMargin - height;
        if (CWnd* box = GetDlgItem(int(IDC_GROUP)))
            box->MoveWindow(m_groupTemplate.left, top, std::min(m_groupTemplate.Width(), cx - m_groupTemplate.left),
                            height);
        CRect display(m_groupTemplate.left, top, m_groupTemplate.right, top + height);
        display.DeflateRect(kMargin, kMargin);
        SetDisplayRect(display.left, display.top, display.right, display.bottom);
        for (const SPlaced& p : placed)
            p.wnd->MoveWindow(p.r.left, top + p.r.top, p.r.Width(), p.r.Height());
        // Has to follow the box's move, because LayoutGraph reads the box's current position to
        // find the space above it.
        LayoutGraph();
        Invalidate(TRUE);   // the band and its frame moved
    }
    CFormResViewDialog::OnSize(nType, cx, cy);
}

void CCalibrationCurveDlg::DrawGraph()
{
    CDC* canvas = m_graph.GetCanvas();
    if (!canvas)
        return;
    int w = 0, h = 0;
    m_graph.GetImageSize(w, h);
    const COLORREF back = ResourceColour(DEF_COL_BK_NOISE_DIALOG);
    // A table entry of 0 is replaced by a very dark grey.
    canvas->FillSolidRect(0, 0, w, h, back ? back : RGB(18, 18, 18));
    if (CAnalyse* analyse = m_pDoc ? m_pDoc->GetAnalyse() : nullptr) {
        int rw = w, rh = h;
        // Called for the drawing it does on the canvas; the size it returns is not used here.
        analyse->GetReportSize(canvas, 1.0, rw, rh);
    }
    m_graph.Invalidate(FALSE);
}

// Rendering the curve again with each paint of the page shows changes in the analysis without a
// separate call. DrawGraph then invalidates the graph control, not the page.
void CCalibrationCurveDlg::OnPaint()
{
    CFormResViewDialog::OnPaint();
    DrawGraph();
}

uint8_t CCalibrationCurveDlg::GetCurveType() const
{
    CWnd* box = GetSafeHwnd() ? GetDlgItem(IDC_CURVE_TYPE) : nullptr;
    // The index runs from 0 to 3. With nothing selected CB_GETCURSEL answers -1, which the cast
    // turns into 255, the same value as for a missing window or list.
    return box ? uint8_t(box->SendMessage(CB_GETCURSEL, 0, 0)) : uint8_t(255);
}

void CCalibrationCurveDlg::SetCurveType(int n)
{
    if (CWnd* box = GetSafeHwnd() ? GetDlgItem(IDC_CURVE_TYPE) : nullptr)
        box->SendMessage(CB_SETCURSEL, WPARAM(n & 0xFF), 0);
}

BOOL CCalibrationCurveDlg::IsSameOrder() const
{
    return GetSafeHwnd() && GetCheckedRadioButton(IDC_SAME, IDC_REVERSED) == int(IDC_SAME);
}

// Sets the buttons silently, for a state that comes from the program; ChooseOrder is the form that
// also tells the owner.
void CCalibrationCurveDlg::SetAssignmentOrder(int same)
{
    if (GetSafeHwnd())
        CheckRadioButton(IDC_SAME, IDC_REVERSED, same ? IDC_SAME : IDC_REVERSED);
}

void CCalibrationCurveDlg::ChooseOrder(bool same)
{
    CheckRadioButton(IDC_SAME, IDC_REVERSED, same ? IDC_SAME : IDC_REVERSED);
    // Action 46 reports the same order and 47 the reversed one.
    Send(same ? 46 : 47, 2);
}

void CCalibrationCurveDlg::SetReadOnly(int flag)
{
    if (!GetSafeHwnd())
        return;
    m_bReadOnly = false;
    // Going read-only selects the same order through ChooseOrder, so the owner receives action 46
    // as well. Going back to editable leaves the order as it stands and sends nothing.
    if (flag)
        ChooseOrder(true);
    m_bReadOnly = flag != 0;
    for (UINT id : kOrderControls)
        if (CWnd* w = GetDlgItem(int(id)))
            w->EnableWindow(flag == 0);
}

BOOL CCalibrationCurveDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The page's own controls return TRUE even for notifications that lead to no action, so the
    // base class sees only other ids.
    switch (LOWORD(wParam)) {
    case IDC_CURVE_TYPE:
        if (HIWORD(wParam) == CBN_SELCHANGE)
            Send(45, 5);
        return TRUE;
    case IDC_ASSIGN:
        // The calibration over the whole analysis: no single calibration
        // lane, and the known values paired with the standards' spots.
        if (HIWORD(wParam) == BN_CLICKED)
            Send(43, 0);
        return TRUE;
    case IDC_SAME:
    case IDC_LABEL_SAME:
    case IDC_REVERSED:
    case IDC_LABEL_REVERSED:
        // While read-only the order stays "Same order".
        if (!m_bReadOnly)
            ChooseOrder(LOWORD(wParam) == IDC_SAME || LOWORD(wParam) == IDC_LABEL_SAME);
        return TRUE;
    default: return CFormResViewDialog::OnCommand(wParam, lParam);
    }
}

void CCalibrationCurveDlg::CopyToClipboard(CWnd* pOwnerView)
{
    // Without a view the page itself serves as the clipboard's owner window.
    m_graph.CopyCanvasToClipboard(pOwnerView ? pOwnerView : this);
}

bool CCalibrationCurveDlg::RenderToImage(CBaseDib& image)
{
    // Copies the canvas as last drawn, without rendering it anew, and gives false when there is no
    // canvas yet or the copy cannot be made.
    return m_graph.GetCanvas() && image.CreateFromDC(m_graph.GetCanvas()) != nullptr;
}

void CCalibrationCurveDlg::PrintTo(CDC* pDC)
{
    if (!pDC)
        return;
    CRect r;
    if (m_graph.GetSafeHwnd())
        m_graph.GetClientRect(&r);
    if (CAnalyse* analyse = m_pDoc ? m_pDoc->GetAnalyse() : nullptr) {
        int w = r.Width(), h = r.Height();
        analyse->GetReportSize(pDC, 1.0, w, h);
    }
    // Copied one to one from the canvas's top-left corner, whatever the scroll position, over the
    // size of the graph's client area.
    if (CDC* canvas = m_graph.GetCanvas())
        pDC->BitBlt(0, 0, r.Width(), r.Height(), canvas, 0, 0, SRCCOPY);
}

} // namespace lanix
