// The least forms of the result pane's pages of the later analysis steps:
// background subtraction, band detection and colony results.
#include "acquisition/image/BaseDib.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgBandDetection.h"
#include "analysis/workspace/FormResViewCCResult.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/gdi/Dc.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CNoiseSubtractDlg, CFormResViewDialog)
IMPLEMENT_DYNAMIC(CDlgBandDetection, CFormResViewDialog)
IMPLEMENT_DYNAMIC(CFormResViewCCResult, CFormResViewDialog)

namespace {

// The analysis of a document (null when none).
CAnalyse* AnalyseOf(CImageDoc* doc) { return doc ? doc->GetAnalyse() : nullptr; }

// A white canvas over the whole control, kept in its place; null when none.
CDC* ResetCanvas(CStaticImgView& picture)
{
    if (!picture.GetSafeHwnd() || !picture.GetParent())
        return nullptr;
    CRect r;
    picture.GetWindowRect(&r);
    picture.GetParent()->ScreenToClient(&r);
    picture.DeleteImage();
    picture.CreateCanvasForRect(r.left, r.top, std::max(r.left + 1, r.right - 16), std::max(r.top + 1, r.bottom - 8),
                                true);
    CDC* canvas = picture.GetCanvas();
    if (canvas) {
        int w = 0, h = 0;
        picture.GetImageSize(w, h);
        canvas->FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    return canvas;
}

// Fills the picture's canvas with the report of the document's analysis.
void DrawReportInto(CStaticImgView& picture, CImageDoc* doc)
{
    CDC* canvas = ResetCanvas(picture);
    if (!canvas)
        return;
    if (CAnalyse* analyse = AnalyseOf(doc)) {
        int w = 0, h = 0;
        analyse->GetReportSize(canvas, 1.0, w, h);
    }
    picture.Invalidate(FALSE);
}

bool CopyCanvas(CStaticImgView& picture, CBaseDib& image)
{
    return picture.GetCanvas() && image.CreateFromDC(picture.GetCanvas()) != nullptr;
}

void PrintCanvas(CStaticImgView& picture, CDC* dc, const RECT& page)
{
    CDC* canvas = picture.GetCanvas();
    if (!dc || !canvas)
        return;
    CRect r;
    picture.GetClientRect(&r);
    const int width = page.right - page.left;
    const int height = r.Width() > 0 ? width * r.Height() / r.Width() : 0;
    dc->StretchBlt(page.left, page.top, width, height, canvas, 0, 0, r.Width(), r.Height(), SRCCOPY);
}

// Places a picture control over the rectangle of a template control.
void PlaceOver(CDialog& dialog, CStaticImgView& picture, UINT id)
{
    CWnd* frame = dialog.GetDlgItem(int(id));
    CRect r(0, 0, 10, 10);
    if (frame) {
        frame->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        frame->ShowWindow(SW_HIDE);
    }
    if (!picture.GetSafeHwnd())
        picture.Create(QString(), WS_CHILD | WS_VISIBLE, r, &dialog, id + 1000);
    else
        picture.MoveWindow(&r);
}

} // namespace

// ================================================================ background subtraction

CNoiseSubtractDlg::CNoiseSubtractDlg(int16_t analysisType, int mode, int fullProfile, int kind, CWnd* pOwner)
    : CFormResViewDialog(IDD, pOwner), m_nType(analysisType), m_nMode(mode), m_nFull(fullProfile), m_nKind(kind)
{
    m_bAverage = fullProfile == 0;
}

CNoiseSubtractDlg::~CNoiseSubtractDlg() = default;

BOOL CNoiseSubtractDlg::CreatePage(CWnd* pParent) { return Create(IDD, pParent); }

BOOL CNoiseSubtractDlg::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    PlaceOver(*this, m_profile, IDC_PROFILE);
    SetLaneCount(m_nLaneCount);
    DrawProfile();
    return TRUE;
}

void CNoiseSubtractDlg::OnSize(UINT nType, int cx, int cy)
{
    CFormResViewDialog::OnSize(nType, cx, cy);
    if (m_profile.GetSafeHwnd()) {
        m_profile.MoveWindow(8, 40, std::max(1, cx - 16), std::max(1, cy - 48));
        DrawProfile();
    }
}

void CNoiseSubtractDlg::SetPanel(CWnd* panel, int level)
{
    m_pPanel = panel;
    m_nLevel = level;
}

void CNoiseSubtractDlg::SelectLane(int n)
{
    m_nSelected = std::max(1, n);
    if (auto* box = static_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(IDC_LANE_BOX) : nullptr))
        box->SendMessage(CB_SETCURSEL, WPARAM(n - 1), 0);
}

int CNoiseSubtractDlg::GetSelectedLane() const { return m_nLaneCount > 0 ? m_nSelected : 1; }

void CNoiseSubtractDlg::SetLaneCount(int n)
{
    m_nLaneCount = std::max(0, n);
    if (m_nSelected > m_nLaneCount)
        m_nSelected = 1;
    CWnd* box = GetSafeHwnd() ? GetDlgItem(IDC_LANE_BOX) : nullptr;
    if (!box)
        return;
    box->SendMessage(CB_RESETCONTENT, 0, 0);
    for (int i = 1; i <= m_nLaneCount; ++i) {
        const QString name = QString::number(i);
        box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(&name));
    }
    box->SendMessage(CB_SETCURSEL, WPARAM(m_nSelected - 1), 0);
}

void CNoiseSubtractDlg::ShowLane(CImageDoc*, const CBaseDib*, const RECT&, int orientation, uint8_t)
{
    m_nOrientation = orientation;
    DrawProfile();
}

bool CNoiseSubtractDlg::GetProfileSelection(int& start, int& end) const { return GetProfileRange(start, end); }

bool CNoiseSubtractDlg::GetProfileRange(int& start, int& end) const
{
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
        DrawProfile();
}

void CNoiseSubtractDlg::AddPoint(int position, int level) { m_points.emplace_back(position, level); }

int CNoiseSubtractDlg::GetComboSelection() const
{
    CWnd* box = GetSafeHwnd() ? GetDlgItem(IDC_LANE_BOX) : nullptr;
    return box ? int(box->SendMessage(CB_GETCURSEL, 0, 0)) : 0;
}

void CNoiseSubtractDlg::RefreshImage() { DrawProfile(); }

void CNoiseSubtractDlg::DrawProfile()
{
    if (ResetCanvas(m_profile))
        m_profile.Invalidate(FALSE);
}

bool CNoiseSubtractDlg::RenderProfile(CBaseDib& image) { return CopyCanvas(m_profile, image); }

void CNoiseSubtractDlg::CopyProfileToClipboard() { m_profile.CopyCanvasToClipboard(this); }

void CNoiseSubtractDlg::PrintProfile(CDC* dc, const RECT& page) { PrintCanvas(m_profile, dc, page); }

// ================================================================ band detection

CDlgBandDetection::CDlgBandDetection(CImageDoc* doc, CWnd* pOwner) : CFormResViewDialog(IDD, pOwner), m_pDoc(doc) {}

CDlgBandDetection::~CDlgBandDetection() = default;

BOOL CDlgBandDetection::CreatePage(CWnd* pParent) { return Create(IDD, pParent); }

void CDlgBandDetection::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_LANES, m_lanes); }

BOOL CDlgBandDetection::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    PlaceOver(*this, m_report, IDC_REPORT);
    SetLaneDirection(true);
    RefreshReport();
    return TRUE;
}

void CDlgBandDetection::OnSize(UINT nType, int cx, int cy)
{
    CFormResViewDialog::OnSize(nType, cx, cy);
    if (m_report.GetSafeHwnd() && m_lanes.GetSafeHwnd()) {
        CRect list;
        m_lanes.GetWindowRect(&list);
        ScreenToClient(&list);
        m_report.MoveWindow(4, 4, std::max(1, list.left - 10), std::max(1, cy - 8));
        RefreshReport();
    }
}

void CDlgBandDetection::Report(int action)
{
    const CAnalyse* analyse = AnalyseOf(m_pDoc);
    if (analyse && analyse->type == CAnalyse::MolecularWeight)
        Notify(kNotify, WPARAM(1u << 16 | m_nPage), LPARAM(uint32_t(action) << 16 | 3u));
}

void CDlgBandDetection::ClearLanes()
{
    if (m_lanes.GetSafeHwnd())
        m_lanes.ResetContent();
}

void CDlgBandDetection::AddLaneEntry(int, const QString& name)
{
    if (m_lanes.GetSafeHwnd())
        m_lanes.AddString(QStringLiteral("   %1 ").arg(name));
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
    Report(33);
}

bool CDlgBandDetection::IsLaneSelected(int index) const { return m_lanes.GetSafeHwnd() && m_lanes.GetSel(index) > 0; }

int CDlgBandDetection::GetLaneCount() const { return m_lanes.GetSafeHwnd() ? m_lanes.GetCount() : 0; }

bool CDlgBandDetection::IsChecked(UINT id) const
{
    return GetSafeHwnd() && IsDlgButtonChecked(int(id)) == BST_CHECKED;
}

void CDlgBandDetection::SetLaneDirection(bool horizontal)
{
    if (GetSafeHwnd())
        CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL, horizontal ? IDC_HORIZONTAL : IDC_VERTICAL);
}

void CDlgBandDetection::SetShowProfile(bool on)
{
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(IDC_PROFILE, on ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* stacked = GetDlgItem(IDC_STACKED))
        stacked->EnableWindow(on);
}

bool CDlgBandDetection::IsShowProfile() const { return IsChecked(IDC_PROFILE); }

void CDlgBandDetection::SetStacked(bool on)
{
    if (GetSafeHwnd())
        CheckDlgButton(IDC_STACKED, on ? BST_CHECKED : BST_UNCHECKED);
}

bool CDlgBandDetection::IsStacked() const { return IsChecked(IDC_STACKED); }

void CDlgBandDetection::SetShowImage(bool on)
{
    if (GetSafeHwnd())
        CheckDlgButton(IDC_IMAGE, on ? BST_CHECKED : BST_UNCHECKED);
}

bool CDlgBandDetection::IsShowImage() const { return IsChecked(IDC_IMAGE); }

void CDlgBandDetection::RefreshReport() { DrawReportInto(m_report, m_pDoc); }

bool CDlgBandDetection::CopyReportImage(CBaseDib& image) { return CopyCanvas(m_report, image); }

void CDlgBandDetection::CopyReportToClipboard() { m_report.CopyCanvasToClipboard(this); }

void CDlgBandDetection::PrintReport(CDC* dc, const RECT& page) { PrintCanvas(m_report, dc, page); }

BOOL CDlgBandDetection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_LANES:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            Report(33);
        return TRUE;
    case IDC_PROFILE:
        SetShowProfile(IsShowProfile());
        Report(37);
        return TRUE;
    case IDC_IMAGE: Report(38); return TRUE;
    case IDC_STACKED: Report(39); return TRUE;
    case IDC_HORIZONTAL: Report(40); return TRUE;
    case IDC_VERTICAL: Report(41); return TRUE;
    default: return CFormResViewDialog::OnCommand(wParam, lParam);
    }
}

// ================================================================ colony results

CFormResViewCCResult::CFormResViewCCResult(CWnd* pOwner) : CFormResViewDialog(IDD, pOwner) {}

void CFormResViewCCResult::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < kChecks.size(); ++i) {
        DDX_Control(pDX, int(kChecks[i]), m_checks[i]);
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    }
}

BOOL CFormResViewCCResult::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    for (int i = 0; i < 10; ++i)
        SetShow(i, true);
    return TRUE;
}

bool CFormResViewCCResult::IsShow(int n) const
{
    return n >= 0 && n < 10 && m_checks[size_t(n)].GetSafeHwnd() && m_checks[size_t(n)].GetCheck() == BST_CHECKED;
}

void CFormResViewCCResult::SetShow(int n, bool on)
{
    if (n >= 0 && n < 10 && m_checks[size_t(n)].GetSafeHwnd())
        m_checks[size_t(n)].SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CFormResViewCCResult::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    for (int i = 0; i < 10; ++i) {
        if (id == kLabels[size_t(i)])
            SetShow(i, !IsShow(i));
        if (id == kLabels[size_t(i)] || id == kChecks[size_t(i)]) {
            Notify(WM_USER + 40, WPARAM(0x10000u + m_nPage), LPARAM(12u << 16 | 3u));
            return TRUE;
        }
    }
    return CFormResViewDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
