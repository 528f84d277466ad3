#include "analysis/workspace/DlgBandDetection.h"

#include "acquisition/image/BaseDib.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CDlgBandDetection, CFormResViewDialog)

namespace {

// The controls of the lower group, whose places follow the page's width.
constexpr UINT kLowerGroup[] = {
    CDlgBandDetection::IDC_LOWER_GROUP,      CDlgBandDetection::IDC_LANES_GROUP,
    CDlgBandDetection::IDC_SELECT_ALL,       CDlgBandDetection::IDC_UNSELECT_ALL,
    CDlgBandDetection::IDC_LANES,            CDlgBandDetection::IDC_DATA_GROUP,
    CDlgBandDetection::IDC_PROFILE,          CDlgBandDetection::IDC_IMAGE,
    CDlgBandDetection::IDC_STACKED,          CDlgBandDetection::IDC_HORIZONTAL,
    CDlgBandDetection::IDC_VERTICAL,         CDlgBandDetection::IDC_LABEL_PROFILE,
    CDlgBandDetection::IDC_LABEL_IMAGE,      CDlgBandDetection::IDC_LABEL_STACKED,
    CDlgBandDetection::IDC_LABEL_HORIZONTAL, CDlgBandDetection::IDC_LABEL_VERTICAL,
};
// The "> Data to display" group: set and read by the analysis, never shown.
constexpr UINT kDataControls[] = {
    CDlgBandDetection::IDC_DATA_GROUP,       CDlgBandDetection::IDC_PROFILE,
    CDlgBandDetection::IDC_IMAGE,            CDlgBandDetection::IDC_STACKED,
    CDlgBandDetection::IDC_HORIZONTAL,       CDlgBandDetection::IDC_VERTICAL,
    CDlgBandDetection::IDC_LABEL_PROFILE,    CDlgBandDetection::IDC_LABEL_IMAGE,
    CDlgBandDetection::IDC_LABEL_STACKED,    CDlgBandDetection::IDC_LABEL_HORIZONTAL,
    CDlgBandDetection::IDC_LABEL_VERTICAL,
};
constexpr UINT kLabels[5] = {CDlgBandDetection::IDC_LABEL_PROFILE, CDlgBandDetection::IDC_LABEL_IMAGE,
                             CDlgBandDetection::IDC_LABEL_STACKED, CDlgBandDetection::IDC_LABEL_HORIZONTAL,
                             CDlgBandDetection::IDC_LABEL_VERTICAL};
enum : uint32_t { DEF_SOFT_SN_COLOR = 451, IDR_TEXTSTATIC = 545 };

COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = AfxGetResourceColour(entry);
    return c ? c : shipped;
}

CRect ChildRect(CWnd& dialog, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

} // namespace

CDlgBandDetection::CDlgBandDetection(CImageDoc* doc, CWnd* pOwner) : CFormResViewDialog(IDD, pOwner), m_pDoc(doc) {}

CDlgBandDetection::~CDlgBandDetection()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgBandDetection::CreatePage(CWnd* pParent) { return Create(IDD, pParent); }

void CDlgBandDetection::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, int(IDC_LANES), m_lanes);
    DDX_Control(pDX, int(IDC_SELECT_ALL), m_selectAll);
    DDX_Control(pDX, int(IDC_UNSELECT_ALL), m_unselectAll);
    DDX_Control(pDX, int(IDC_LANES_GROUP), m_lanesGroup);
    for (size_t i = 0; i < 5; ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

BOOL CDlgBandDetection::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    CWnd* frame = GetDlgItem(int(IDC_REPORT));
    CRect r(0, 0, 10, 10);
    if (frame) {
        r = ChildRect(*this, *frame);
        frame->ShowWindow(SW_HIDE);
    }
    m_report.Create(QString(), WS_CHILD | WS_VISIBLE, r, this, IDC_REPORT + 1000);
    m_report.CreateScrollBars();
    // The report's clicks and moves go to the analysis's profile handling
    // (band editing in the pane).
    m_report.SetDocument(m_pDoc);
    m_report.SetProfileMode(true, r.left, r.top, r.right, r.bottom);
    StyleButton(m_selectAll);
    StyleButton(m_unselectAll);
    m_lanesGroup.SetTextColor(TableColour(DEF_SOFT_SN_COLOR, RGB(180, 180, 180)));
    for (auto& label : m_labels)
        label.SetTextColor(TableColour(IDR_TEXTSTATIC, RGB(255, 255, 255)));
    HideDataControls();
    SetLaneDirection(true);
    CRect client;
    GetClientRect(&client);
    for (UINT id : kLowerGroup)
        if (CWnd* w = GetDlgItem(int(id))) {
            const CRect c = ChildRect(*this, *w);
            const int width = std::max(1, int(client.Width()));
            m_places.push_back({id, int(c.left) * 100 / width, int(c.right) * 100 / width});
        }
    m_bLayoutPending = false;
    ComputeReportRect();
    SetUpView();
    return TRUE;
}

void CDlgBandDetection::HideDataControls()
{
    for (UINT id : kDataControls)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(SW_HIDE);
}

void CDlgBandDetection::ComputeReportRect()
{
    CRect client;
    GetClientRect(&client);
    int bottom = client.bottom;
    if (CWnd* group = GetDlgItem(int(IDC_LOWER_GROUP)))
        bottom = ChildRect(*this, *group).top - 10;
    m_reportRect = RECT{0, 0, client.Width() - 2 * GetSystemMetrics(SM_CXDLGFRAME), std::max(0, bottom)};
}

void CDlgBandDetection::SetUpView()
{
    if (!m_report.GetSafeHwnd())
        return;
    const CRect r(m_reportRect);
    m_report.MoveWindow(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
    m_report.UpdateClientSize();
    m_report.UpdateScrollBars(m_reportSize.cx, std::max<int>(m_reportSize.cy, r.Height()), false);
}

void CDlgBandDetection::OnSize(UINT nType, int cx, int cy)
{
    if (m_bLayoutPending || cy - 200 <= 250) {
        CFormResViewDialog::OnSize(nType, cx, cy);   // shows the captioned controls again
        HideDataControls();
        return;
    }
    CFormResViewDialog::OnSize(nType, cx, cy);
    for (const SControlPercent& p : m_places)
        if (CWnd* w = GetDlgItem(int(p.id))) {
            const CRect r = ChildRect(*this, *w);
            const int left = p.left * cx / 100;
            w->MoveWindow(left, r.top, std::max(1, p.right * cx / 100 - left), r.Height());
        }
    // The lower group keeps its bottom 10 pixels above the page's edge.
    if (CWnd* group = GetDlgItem(int(IDC_LOWER_GROUP))) {
        const int dy = (cy - 10) - int(ChildRect(*this, *group).bottom);
        if (dy != 0)
            for (UINT id : kLowerGroup)
                if (CWnd* w = GetDlgItem(int(id))) {
                    CRect r = ChildRect(*this, *w);
                    r.OffsetRect(0, dy);
                    w->MoveWindow(&r);
                }
    }
    HideDataControls();
    ComputeReportRect();
    SetUpView();
}

void CDlgBandDetection::OnPaint()
{
    if (m_reportSize.cx == 0 && m_reportSize.cy == 0) {
        SetUpView();
        Invalidate(FALSE);
    }
    CFormResViewDialog::OnPaint();
}

bool CDlgBandDetection::InReport(CPoint point) const
{
    return (m_reportSize.cx || m_reportSize.cy) && CRect(m_reportRect).PtInRect(point);
}

void CDlgBandDetection::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (InReport(point)) {
        m_report.SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x - m_reportRect.left, point.y - m_reportRect.top));
        return;
    }
    CFormResViewDialog::OnLButtonDown(nFlags, point);
}

void CDlgBandDetection::OnMouseMove(UINT nFlags, CPoint point)
{
    if (InReport(point)) {
        m_report.SendMessage(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x - m_reportRect.left, point.y - m_reportRect.top));
        return;
    }
    CFormResViewDialog::OnMouseMove(nFlags, point);
}

void CDlgBandDetection::Report(int action)
{
    const CAnalyse* analyse = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    if (analyse && analyse->type == CAnalyse::MolecularWeight)
        Notify(kNotify, WPARAM(0x10000u + m_nPage), LPARAM(uint32_t(action) << 16 | 3u));
}

void CDlgBandDetection::ClearLanes()
{
    if (m_lanes.GetSafeHwnd())
        m_lanes.ResetContent();
}

void CDlgBandDetection::AddLaneEntry(int, const QString& name)
{
    if (m_lanes.GetSafeHwnd())
        m_lanes.AddString(QStringLiteral("  %1 %2 ").arg(QString(), name));
}

void CDlgBandDetection::SelectLane(int index, bool on)
{
    if (!m_lanes.GetSafeHwnd())
        return;
    m_lanes.SetSel(index, on ? TRUE : FALSE);
    Report(33);
}

void CDlgBandDetection::SelectAllLanes(bool on)
{
    if (!m_lanes.GetSafeHwnd())
        return;
    m_lanes.SetSel(-1, on ? TRUE : FALSE);
    m_lanes.Invalidate(TRUE);
    Report(33);
}

bool CDlgBandDetection::IsLaneSelected(int index) const { return m_lanes.GetSafeHwnd() && m_lanes.GetSel(index) > 0; }

int CDlgBandDetection::GetLaneCount() const { return m_lanes.GetSafeHwnd() ? m_lanes.GetCount() : 0; }

bool CDlgBandDetection::IsChecked(UINT id) const { return GetSafeHwnd() && IsDlgButtonChecked(int(id)) == BST_CHECKED; }

void CDlgBandDetection::SetLaneDirection(bool horizontal)
{
    if (GetSafeHwnd())
        CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL, horizontal ? IDC_HORIZONTAL : IDC_VERTICAL);
}

void CDlgBandDetection::SetShowProfile(bool on)
{
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(int(IDC_PROFILE), on ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* stacked = GetDlgItem(int(IDC_STACKED)))
        stacked->EnableWindow(on ? TRUE : FALSE);
}

bool CDlgBandDetection::IsShowProfile() const { return IsChecked(IDC_PROFILE); }

void CDlgBandDetection::SetStacked(bool on)
{
    if (GetSafeHwnd())
        CheckDlgButton(int(IDC_STACKED), on ? BST_CHECKED : BST_UNCHECKED);
}

bool CDlgBandDetection::IsStacked() const { return IsChecked(IDC_STACKED); }

void CDlgBandDetection::SetShowImage(bool on)
{
    if (GetSafeHwnd())
        CheckDlgButton(int(IDC_IMAGE), on ? BST_CHECKED : BST_UNCHECKED);
}

bool CDlgBandDetection::IsShowImage() const { return IsChecked(IDC_IMAGE); }

void CDlgBandDetection::RefreshReport()
{
    if (!m_report.GetSafeHwnd())
        return;
    // The analysis draws into a canvas as large as the report rectangle; a
    // report larger than that is drawn once more on a canvas of its size, so
    // that the view scrolls over all of it.
    const CRect r(m_reportRect);
    int cw = std::max(1, r.Width()), ch = std::max(1, r.Height());
    int w = 0, h = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_report.DeleteImage();
        m_report.CreateCanvas(0, 0, cw + 16, ch + 8, false);
        CDC* canvas = m_report.GetCanvas();
        w = h = 0;
        if (!canvas)
            break;
        canvas->FillSolidRect(0, 0, cw, ch, m_report.GetBackgroundColour());
        if (CAnalyse* analyse = m_pDoc ? m_pDoc->GetAnalyse() : nullptr)
            analyse->GetReportSize(canvas, 1.0, w, h, m_pDoc->GetImage(), [this] { return m_pDoc->GetTurnedImage(); });
        if (w <= cw && h <= ch)
            break;
        cw = std::max(cw, w);
        ch = std::max(ch, h);
    }
    m_reportSize = SIZE{w, h};
    SetUpView();
    ValidateRect(nullptr);
    m_report.Invalidate(FALSE);
    m_report.UpdateWindow();
}

bool CDlgBandDetection::CopyReportImage(CBaseDib& image)
{
    return m_report.GetCanvas() && image.CreateFromDC(m_report.GetCanvas()) != nullptr;
}

void CDlgBandDetection::CopyReportToClipboard() { m_report.CopyCanvasToClipboard(this); }

void CDlgBandDetection::PrintReport(CDC* dc, const RECT& page)
{
    CDC* canvas = m_report.GetCanvas();
    if (!dc || !canvas)
        return;
    int w = 0, h = 0;
    m_report.GetImageSize(w, h);
    if (w <= 0 || h <= 0)
        return;
    const int width = page.right - page.left;
    dc->StretchBlt(page.left, page.top, width, int(int64_t(width) * h / w), canvas, 0, 0, w, h, SRCCOPY);
}

void CDlgBandDetection::ToggleCheck(UINT id)
{
    CheckDlgButton(int(id), IsChecked(id) ? BST_UNCHECKED : BST_CHECKED);
}

BOOL CDlgBandDetection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_LANES) {
        if (code == LBN_SELCHANGE)
            Report(33);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFormResViewDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_SELECT_ALL: Report(34); return TRUE;
    case IDC_UNSELECT_ALL: Report(37); return TRUE;
    case IDC_LABEL_VERTICAL:
    case IDC_VERTICAL:
        SetLaneDirection(false);
        Report(38);
        return TRUE;
    case IDC_LABEL_HORIZONTAL:
    case IDC_HORIZONTAL:
        SetLaneDirection(true);
        Report(39);
        return TRUE;
    case IDC_LABEL_PROFILE: ToggleCheck(IDC_PROFILE); [[fallthrough]];
    case IDC_PROFILE:
        SetShowProfile(IsShowProfile());
        Report(40);
        return TRUE;
    case IDC_LABEL_IMAGE: ToggleCheck(IDC_IMAGE); [[fallthrough]];
    case IDC_IMAGE: Report(41); return TRUE;
    case IDC_LABEL_STACKED:
        if (!IsShowProfile())
            return TRUE;   // the check box is disabled
        ToggleCheck(IDC_STACKED);
        [[fallthrough]];
    case IDC_STACKED: Report(42); return TRUE;
    default: break;
    }
    return CFormResViewDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
