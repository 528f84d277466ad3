#include "analysis/mw/DlgNormalisation.h"

#include "acquisition/app/Util.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "platform/services/CommonDialogs.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CDlgNormalisation, CSingleDialog)

namespace {

constexpr uint32_t kInstruction = 473;   // "For each lane, select the band ... to %d"
constexpr uint32_t kVolume = 267, kLaneName = 333, kBand = 209, kTableVolume = 450;
constexpr uint32_t kColumnColours[3] = {503, 504, 505};
constexpr uint32_t kMarkedColour = 539;   // DEF_CALIB_COL_SEL
constexpr uint32_t kLabelColour = 545;
constexpr UINT kToolIds[7] = {CDlgNormalisation::IDC_VOLUMES, CDlgNormalisation::IDC_IMAGE,
                              CDlgNormalisation::IDC_AUTOFIT, CDlgNormalisation::IDC_RESET,
                              CDlgNormalisation::IDC_PRINT,   CDlgNormalisation::IDC_EXPORT,
                              CDlgNormalisation::IDC_CLIPBOARD};

// The grid made in place of the template's placeholder control.
void MakeGrid(CDialog& dialog, CKDGrid& grid, UINT id)
{
    CRect area(0, 0, 100, 100);
    if (CWnd* place = dialog.GetDlgItem(int(id))) {
        place->GetWindowRect(&area);
        dialog.ScreenToClient(&area);
        place->DestroyWindow();
    }
    grid.Create(area, &dialog, id);
    grid.SetEditable(false);
}

} // namespace

CDlgNormalisation::CDlgNormalisation(CWnd* pParent) : CSingleDialog(IDD, pParent) {}

void CDlgNormalisation::Setup(bool molecularWeight, CImageDoc* doc, int32_t quantity)
{
    m_bMolecularWeight = molecularWeight;
    m_pDoc = doc;
    m_nQuantity = quantity;
    CAnalyse* a = doc ? doc->GetAnalyse() : nullptr;
    m_pAnalysis = nullptr;
    if (a)
        m_pAnalysis = molecularWeight ? static_cast<CMwAnalyse*>(a->mw.get()) : static_cast<CMwAnalyse*>(a->od.get());
    if (m_pAnalysis)
        m_pAnalysis->SetPickMode(1);
}

bool CDlgNormalisation::GetFirstPair(int& lane, int& band)
{
    m_nNext = 0;
    return GetNextPair(lane, band);
}

bool CDlgNormalisation::GetNextPair(int& lane, int& band)
{
    const auto& pairs = m_assignment.Pairs();
    if (m_nNext >= pairs.size())
        return false;
    lane = pairs[m_nNext].lane;
    band = pairs[m_nNext].band;
    ++m_nNext;
    return true;
}

bool CDlgNormalisation::GetFirstInitialPair(int& lane, int& band)
{
    m_nNextInitial = 0;
    return GetNextInitialPair(lane, band);
}

bool CDlgNormalisation::GetNextInitialPair(int& lane, int& band)
{
    const auto& pairs = m_assignment.InitialPairs();
    if (m_nNextInitial >= pairs.size())
        return false;
    lane = pairs[m_nNextInitial].lane;
    band = pairs[m_nNextInitial].band;
    ++m_nNextInitial;
    return true;
}

void CDlgNormalisation::DoDataExchange(CDataExchange* pDX)
{
    // The base's close place holds the help button; OK and Cancel are its
    // two text buttons.
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[0]);
    DDX_Control(pDX, IDOK, m_buttons[1]);
    DDX_Control(pDX, IDCANCEL, m_buttons[2]);
    DDX_Control(pDX, int(IDC_TEXT), m_text);
    DDX_Control(pDX, int(IDC_VIEW), m_view);
    for (size_t i = 0; i < m_tools.size(); ++i)
        DDX_Control(pDX, int(kToolIds[i]), m_tools[i]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CDlgNormalisation::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(7);
    for (auto& b : m_tools)
        StyleButton(b);
    m_text.SetTextColor(ResourceColour(kLabelColour));
    m_text.SetWindowText(LoadText(kInstruction).replace(QStringLiteral("%d"), QString::number(m_nQuantity)));
    MakeGrid(*this, m_grid, IDC_GRID);
    MakeGrid(*this, m_table, IDC_TABLE);
    m_table.ShowWindow(SW_HIDE);
    m_view.ShowDocumentImage(m_pDoc);
    m_view.CreateScrollBars();
    m_view.GetWindowRect(&m_viewArea);
    ScreenToClient(&m_viewArea);
    SizeView();
    FillGrid();
    SetDlgItemText(int(IDC_ZOOM), QStringLiteral("%1 %").arg(m_nZoom));
    ShowMode(1);
    return TRUE;
}

COLORREF CDlgNormalisation::ColumnColour(int col) const
{
    return ResourceColour(kColumnColours[size_t(std::max(col, 0) % 3)]);
}

void CDlgNormalisation::FillGrid()
{
    CMwAnalyse* mw = Analysis();
    const int lanes = mw ? int(mw->lanes.size()) : 0;
    const int rows = mw ? CNormalisationAssignment::GridRowCount(*mw) : 27;
    m_grid.SetRowCount(rows);
    m_grid.SetColumnCount(lanes);
    m_grid.SetFixedRowCount(CNormalisationAssignment::kHeaderRows);
    CClientDC dc(&m_grid);
    if (CFont* font = GetFont())
        dc.SelectObject(font);
    for (int j = 0; j < lanes; ++j) {
        const COLORREF colour = ColumnColour(j);
        const QString name = mw->GetLaneName(j + 1);
        m_grid.SetItemText(0, j, name);
        m_grid.SetItemText(1, j, LoadText(kVolume));
        for (int r : {0, 1})
            m_grid.SetItemFormat(r, j, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        m_grid.SetColumnWidth(j, std::max(75, int(dc.GetTextExtent(name).cx) + 8));
        const std::vector<uint32_t>& volumes = mw->lanes[size_t(j)]->spotVolumes;
        for (int r = 0; r < rows; ++r) {
            const int band = r - 1;
            if (r >= 2 && band <= int(volumes.size())) {
                m_grid.SetItemText(r, j, CUtil::FormatDecimalLocale(QString::number(volumes[size_t(band - 1)])));
                m_grid.SetItemFormat(r, j, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            }
            m_grid.SetItemBkColour(r, j, colour);
        }
    }
    for (const SNormalisationPair& p : m_assignment.Pairs())
        m_grid.SetItemBkColour(p.band + 1, p.lane - 1, ResourceColour(kMarkedColour));
    m_grid.Invalidate();
}

void CDlgNormalisation::ClickCell(int row, int col)
{
    if (row < CNormalisationAssignment::kHeaderRows || col < 0 || col >= m_grid.GetColumnCount())
        return;
    const bool hasText = !m_grid.GetItemText(row, col).isEmpty();
    for (const auto& cell : m_assignment.Click(row, col, hasText))
        m_grid.SetItemBkColour(cell.row, cell.col, cell.marked ? ResourceColour(kMarkedColour) : ColumnColour(cell.col));
    if (CMwAnalyse* mw = Analysis())
        CNormalisationAssignment::Write(*mw, m_assignment.Pairs());
    m_grid.Invalidate();
}

void CPickingImageView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CStaticImgView::OnLButtonDown(nFlags, point);
    if (auto* dialog = dynamic_cast<CDlgNormalisation*>(GetParent()))
        dialog->PickAt(point);
}

void CDlgNormalisation::PickAt(CPoint point)
{
    CMwAnalyse* mw = Analysis();
    if (m_nMode != 0 || !mw || !mw->pickMode)
        return;
    POINT p = point;
    m_view.ClientToImage(p);
    int lane = 0, band = 0;
    if (!CMwDetectParam::FindBand(*mw, p.x, p.y, lane, band))
        return;
    // Band band + 1 of lane lane, as its cell in the grid.
    ClickCell(band + 2, lane - 1);
}

void CDlgNormalisation::ShowMode(int mode)
{
    m_nMode = mode;
    const bool image = mode == 0;
    m_grid.ShowWindow(image ? SW_HIDE : SW_SHOW);
    m_view.ShowWindow(image ? SW_SHOW : SW_HIDE);
    if (CWnd* w = GetDlgItem(int(IDC_AUTOFIT)))
        w->ShowWindow(image ? SW_SHOW : SW_HIDE);
    for (UINT id : {IDC_ZOOM, IDC_ZOOM_UP, IDC_ZOOM_DOWN})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(image && !m_bFit ? SW_SHOW : SW_HIDE);
    Invalidate();
}

void CDlgNormalisation::StepZoom(int delta)
{
    const int zoom = m_nZoom + delta;
    if (zoom < 25 || zoom > 300)
        return;
    m_nZoom = zoom;
    SetDlgItemText(int(IDC_ZOOM), QStringLiteral("%1 %").arg(m_nZoom));
    m_view.SetZoomPercent(m_nZoom);
    SizeView();
}

// The view keeps its template corner. Fitted, it takes the template's space
// up to 15 pixels left of "OK"; at a zoom, the zoomed image plus 4 pixels,
// never beyond that edge nor below the template's bottom.
void CDlgNormalisation::SizeView()
{
    int w = 0, h = 0;
    m_view.GetImageSize(w, h);
    if (!m_view.GetSafeHwnd() || w <= 0 || h <= 0)
        return;
    int right = m_viewArea.right;
    if (CWnd* ok = GetDlgItem(IDOK)) {
        CRect r;
        ok->GetWindowRect(&r);
        ScreenToClient(&r);
        right = std::max<int>(m_viewArea.left + 1, r.left - 15);
    }
    CRect place(m_viewArea.left, m_viewArea.top, right, m_viewArea.bottom);
    if (!m_bFit) {
        place.right = std::min<int>(right, m_viewArea.left + int(int64_t(std::min(w, right - m_viewArea.left)) * m_nZoom / 100) + 4);
        place.bottom = std::min<int>(m_viewArea.bottom, m_viewArea.top + int(int64_t(h) * m_nZoom / 100) + 4);
    }
    m_view.MoveWindow(place.left, place.top, place.Width(), place.Height());
    m_view.UpdateClientSize();
    m_view.UpdateScrollBars(w, h, false);
    m_view.Invalidate();
}

void CDlgNormalisation::BuildAssignmentTable()
{
    CMwAnalyse* mw = Analysis();
    const int lanes = mw ? int(mw->lanes.size()) : 0;
    m_table.SetRowCount(lanes + 1);
    m_table.SetColumnCount(3);
    m_table.SetFixedRowCount(1);
    const uint32_t headers[3] = {kLaneName, kBand, kTableVolume};
    for (int c = 0; c < 3; ++c) {
        m_table.SetItemText(0, c, LoadText(headers[c]));
        m_table.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    for (int j = 0; j < lanes; ++j)
        m_table.SetItemText(j + 1, 0, mw->GetLaneName(j + 1));
    for (const SNormalisationPair& p : m_assignment.Pairs()) {
        if (p.lane < 1 || p.lane > lanes)
            continue;
        m_table.SetItemText(p.lane, 1, QString::number(p.band));
        m_table.SetItemText(p.lane, 2, m_grid.GetItemText(p.band + 1, p.lane - 1));
    }
}

BOOL CDlgNormalisation::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_VOLUMES: ShowMode(1); return TRUE;
    case IDC_IMAGE: ShowMode(0); return TRUE;
    case IDC_AUTOFIT:
        m_bFit = !m_bFit;
        m_view.SetFitToWindow(m_bFit);
        if (!m_bFit)
            m_view.SetZoomPercent(m_nZoom);
        SizeView();
        ShowMode(0);
        return TRUE;
    case IDC_ZOOM_UP: StepZoom(25); return TRUE;
    case IDC_ZOOM_DOWN: StepZoom(-25); return TRUE;
    case IDC_RESET:
        for (const auto& cell : m_assignment.Reset())
            m_grid.SetItemBkColour(cell.row, cell.col, ColumnColour(cell.col));
        if (CMwAnalyse* mw = Analysis())
            CNormalisationAssignment::Write(*mw, {});
        m_grid.Invalidate();
        return TRUE;
    case IDC_PRINT:
        BuildAssignmentTable();
        m_table.Print();
        return TRUE;
    case IDC_EXPORT: {
        BuildAssignmentTable();
        oz::CFileDialogRequest request;
        request.open = false;
        request.filter = QStringLiteral("RTF (*.rtf)|*.rtf||");
        request.defaultExt = QStringLiteral("rtf");
        request.flags = oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT;
        oz::CFileDialogAnswer answer;
        if (oz::CommonDialogService().File(request, answer) && !answer.paths.isEmpty())
            m_table.ExportAllToRtf(answer.paths.front());
        return TRUE;
    }
    case IDC_CLIPBOARD:
        // The picture as the view shows it.
        m_view.CopyToClipboard(this, m_view.GetImage());
        return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgNormalisation::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_GRID && (hdr->code == GVN_SELCHANGED || hdr->code == UINT(NM_DBLCLK))) {
        const auto* item = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        ClickCell(item->iRow, item->iColumn);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CSingleDialog::OnNotify(wParam, lParam, pResult);
}

} // namespace lanix
