#include "analysis/workspace/ODCalibrationAssignValue.h"

#include "acquisition/ui/Grid.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageFolderFile.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/workspace/Analyse.h"
#include "acquisition/image/Dib.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CODCalibrationAssignValue, CSingleDialog)

// ================================================================ pairing rules

int CCalibAssignmentPairs::ElementOfValue(int value) const
{
    for (size_t i = 0; i < edited.size(); ++i)
        if (edited[i].value == value)
            return int(i);
    return -1;
}

int CCalibAssignmentPairs::ValueOfBand(int lane, int spot) const
{
    for (const CCalibCurveElement& e : edited)
        if (e.lane == lane && e.spot == spot)
            return e.value;
    return 0;
}

void CCalibAssignmentPairs::RemoveValue(int value)
{
    std::erase_if(edited, [value](const CCalibCurveElement& e) { return e.value == value; });
}

CCalibAssignmentPairs::Outcome CCalibAssignmentPairs::Choose(int value, int lane, int spot)
{
    const int owner = ValueOfBand(lane, spot);
    if (value <= 0) {
        // No value selected: the pair naming this band goes.
        if (owner == 0)
            return Outcome::Nothing;
        std::erase_if(edited, [&](const CCalibCurveElement& e) { return e.lane == lane && e.spot == spot; });
        return Outcome::Removed;
    }
    const int index = ElementOfValue(value);
    if (index >= 0) {
        CCalibCurveElement& e = edited[size_t(index)];
        if (e.lane == lane && e.spot == spot) {
            // A second click on the same band undoes the pair.
            edited.erase(edited.begin() + index);
            return Outcome::Undone;
        }
        if (owner != 0)
            return Outcome::Refused;
        e.lane = lane;
        e.spot = spot;
        return Outcome::Moved;
    }
    if (owner != 0)
        return Outcome::Refused;
    edited.push_back({value, lane, spot});
    return Outcome::Added;
}

// ================================================================ the dialog

namespace {

constexpr uint32_t kGridBackground1 = 503;   // DEF_COMPARE_GRID_BKGND_1 .. 3
constexpr uint32_t kCalibColumn = 538;       // DEF_CALIB_COL
constexpr uint32_t kSelected = 539;          // DEF_CALIB_COL_SEL
constexpr uint32_t kAssigned = 579;          // DEF_CALIB_VOLSEL
constexpr uint32_t kGammeFilter = 173;       // "Gamme files (*.GAM)|*.Gam||"
constexpr uint32_t kEditorBitmap = 245;
constexpr int kMinColumnWidth = 75;
constexpr int kZoomStep = 25, kZoomMin = 25, kZoomMax = 300;
const char* const kAssignmentFilter = "Calibration list definition file (*.CLD)|*.Cld||";

COLORREF CompareBackground(int k) { return ResourceColour(kGridBackground1 + uint32_t(k)); }

QString ValueText(double v) { return FormatDecimalLocale(QString::asprintf("%8.3f", v)); }

// A grid whose cell clicks reach the dialog.
class CClickGrid : public CGridCtrl
{
public:
    CClickGrid(CODCalibrationAssignValue& owner, bool values) : m_owner(owner), m_bValues(values) {}

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override
    {
        CGridCtrl::OnLButtonDown(nFlags, point);
        Report(point, false);
    }
    void OnLButtonDblClk(UINT nFlags, CPoint point) override
    {
        CGridCtrl::OnLButtonDblClk(nFlags, point);
        Report(point, true);
    }

private:
    void Report(CPoint point, bool doubleClick)
    {
        const CCellID cell = GetCellFromPt(point);
        if (!cell.IsValid())
            return;
        if (m_bValues)
            m_owner.OnValueCell(cell.row, cell.col, doubleClick);
        else
            m_owner.OnBandCell(cell.row, cell.col);
    }
    CODCalibrationAssignValue& m_owner;
    bool m_bValues;
};

// The image area: a click is the analysis's spot pick, then the dialog's.
class CPickView : public CStaticImgView
{
public:
    explicit CPickView(CODCalibrationAssignValue& owner) : m_owner(owner) {}
    std::function<bool(int&, int&)> lastHit;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override
    {
        CStaticImgView::OnLButtonDown(nFlags, point);
        int lane = 0, spot = 0;
        if (lastHit)
            lastHit(lane, spot);
        m_owner.OnImageClick(lane, spot);
    }

private:
    CODCalibrationAssignValue& m_owner;
};

} // namespace

CODCalibrationAssignValue::CODCalibrationAssignValue(CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(QStringLiteral("Calibration band assignment"));
}

CODCalibrationAssignValue::~CODCalibrationAssignValue()
{
    m_pairs.edited.clear();
    m_initial.clear();
}

void CODCalibrationAssignValue::Init(int target, CImageDoc* doc)
{
    m_pDoc = doc;
    InitAnalysis(target, doc ? doc->GetAnalyse() : nullptr);
}

void CODCalibrationAssignValue::InitAnalysis(int target, CAnalyse* analysis)
{
    m_nTarget = target ? 1 : 0;
    m_pAnalyse = analysis;
    if (m_pAnalyse && m_pAnalyse->od)
        m_pAnalyse->od->SetSpotPicking(1);
    const CMwAnalyse* t = Target();
    m_nLaneCount = t ? int(t->lanes.size()) : 0;
    m_values = t ? t->calibration.knownValues.values : std::vector<double>{};
}

CMwAnalyse* CODCalibrationAssignValue::Target() const
{
    if (!m_pAnalyse)
        return nullptr;
    return m_nTarget ? m_pAnalyse->mw.get() : static_cast<CMwAnalyse*>(m_pAnalyse->od.get());
}

COdCalibParam* CODCalibrationAssignValue::Block() const
{
    CMwAnalyse* t = Target();
    return t ? &t->calibration : nullptr;
}

void CODCalibrationAssignValue::AddElement(int value, int lane, int spot)
{
    m_pairs.edited.push_back({value, lane, spot});
    m_initial.push_back({value, lane, spot});
}

namespace {
bool Give(const std::vector<CCalibCurveElement>& list, size_t at, int& value, int& lane, int& spot)
{
    if (at >= list.size())
        return false;
    value = list[at].value;
    lane = list[at].lane;
    spot = list[at].spot;
    return true;
}
} // namespace

bool CODCalibrationAssignValue::FirstEdited(int& value, int& lane, int& spot)
{
    m_nEditedAt = 0;
    return Give(m_pairs.edited, m_nEditedAt, value, lane, spot);
}

bool CODCalibrationAssignValue::NextEdited(int& value, int& lane, int& spot)
{
    return Give(m_pairs.edited, ++m_nEditedAt, value, lane, spot);
}

bool CODCalibrationAssignValue::FirstInitial(int& value, int& lane, int& spot)
{
    m_nInitialAt = 0;
    return Give(m_initial, m_nInitialAt, value, lane, spot);
}

bool CODCalibrationAssignValue::NextInitial(int& value, int& lane, int& spot)
{
    return Give(m_initial, ++m_nInitialAt, value, lane, spot);
}

void CODCalibrationAssignValue::ApplyAssignment()
{
    COdCalibParam* block = Block();
    if (!block)
        return;
    block->assignmentLanes.clear();
    block->assignmentSpots.clear();
    block->assignmentValues.clear();
    for (const CCalibCurveElement& e : m_pairs.edited) {
        block->assignmentLanes.push_back(uint16_t(e.lane));
        block->assignmentSpots.push_back(uint16_t(e.spot));
        block->assignmentValues.push_back(uint16_t(e.value));
    }
    // The picture marks the spots paired with a value.
    if (m_pImage && m_pImage->GetSafeHwnd())
        m_pImage->Invalidate(FALSE);
}

int CODCalibrationAssignValue::TableRows() const
{
    int rows = std::max(kMinimumRows, int(m_values.size()));
    if (const CMwAnalyse* t = Target())
        for (const auto& lane : t->lanes)
            rows = std::max(rows, int(lane->spotVolumes.size()));
    return rows;
}

QString CODCalibrationAssignValue::BandText(int lane, int spot) const
{
    const CMwAnalyse* t = Target();
    if (!t || lane < 1 || lane > int(t->lanes.size()))
        return {};
    const auto& volumes = t->lanes[size_t(lane - 1)]->spotVolumes;
    if (spot < 1 || spot > int(volumes.size()))
        return {};
    return FormatDecimalLocale(QString::asprintf("%d", int(volumes[size_t(spot - 1)])));
}

// ---------------------------------------------------------------- set-up

namespace {
constexpr UINT kButtons[11] = {CODCalibrationAssignValue::IDC_NEW, CODCalibrationAssignValue::IDC_LOAD,
                               CODCalibrationAssignValue::IDC_SAVE, CODCalibrationAssignValue::IDC_CREATE_CALIBRATION,
                               CODCalibrationAssignValue::IDC_LOAD_CALIBRATION, CODCalibrationAssignValue::IDC_PRINT,
                               CODCalibrationAssignValue::IDC_EXPORT, CODCalibrationAssignValue::IDC_CLIPBOARD,
                               IDOK, IDCANCEL, CODCalibrationAssignValue::IDC_HELP_BUTTON};
} // namespace

void CODCalibrationAssignValue::DoDataExchange(CDataExchange* pDX)
{
    CSingleDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (GetDlgItem(int(kButtons[i])))
            DDX_Control(pDX, int(kButtons[i]), m_buttons[i]);
    const UINT texts[3] = {IDC_VALUE_HINT, IDC_BAND_HINT, IDC_ZOOM_TEXT};
    const UINT options[3] = {IDC_VOLUMES, IDC_SHOW_IMAGE, IDC_AUTOFIT};
    for (size_t i = 0; i < 3; ++i) {
        if (GetDlgItem(int(texts[i])))
            DDX_Control(pDX, int(texts[i]), m_texts[i]);
        if (GetDlgItem(int(options[i])))
            DDX_Control(pDX, int(options[i]), m_options[i]);
    }
}

BOOL CODCalibrationAssignValue::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    DisableSkin();
    const COLORREF back = ResourceColour(550);   // DEF_COLBK_DLG
    SetBackgroundColors(back, back, true);
    for (CButtonST& b : m_buttons)
        if (b.GetSafeHwnd())
            StyleButton(b);
    const COLORREF text = ResourceColour(546);   // IDR_TEXTDIALOG
    for (CTransparentStatic& t : m_texts)
        if (t.GetSafeHwnd())
            t.SetTextColor(text);
    for (CTransparentButton& o : m_options)
        if (o.GetSafeHwnd()) {
            o.SetBkColor(back);
            o.SetTextColor(text);
        }
    // The grids and the image take their placeholders' places.
    auto place = [&](UINT id) {
        CRect r(0, 0, 10, 10);
        if (CWnd* w = GetDlgItem(int(id))) {
            w->GetWindowRect(&r);
            ScreenToClient(&r);
            w->DestroyWindow();
        }
        return r;
    };
    const CRect values = place(IDC_VALUES), bands = place(IDC_BANDS), print = place(IDC_PRINT_TABLE),
                image = place(IDC_IMAGE);
    m_bandArea = bands;
    m_pValues = std::make_unique<CClickGrid>(*this, true);
    m_pValues->Create(values, this, IDC_VALUES);
    m_pBands = std::make_unique<CClickGrid>(*this, false);
    m_pBands->Create(bands, this, IDC_BANDS);
    m_pPrint = std::make_unique<CGridCtrl>();
    m_pPrint->Create(print, this, IDC_PRINT_TABLE, WS_CHILD);
    for (CGridCtrl* g : {m_pValues.get(), m_pBands.get(), m_pPrint.get()}) {
        g->SetEditable(false);
        g->EnableSelection(false);
    }
    auto view = std::make_unique<CPickView>(*this);
    view->lastHit = [this](int& lane, int& spot) {
        if (!m_pAnalyse || !m_pAnalyse->od)
            return false;
        lane = m_pAnalyse->od->lastSpotHit.x;
        spot = m_pAnalyse->od->lastSpotHit.y;
        m_pAnalyse->od->lastSpotHit = {0, 0};
        return lane > 0 && spot > 0;
    };
    view->Create(QString(), WS_CHILD | SS_NOTIFY, image, this, IDC_IMAGE);
    view->CreateScrollBars();
    view->ShowDocumentImage(m_pDoc);
    m_pImage = std::move(view);
    m_nZoom = 100;
    SetDlgItemText(int(IDC_ZOOM_TEXT), QString::asprintf("%d %%", m_nZoom));
    if (auto* fit = dynamic_cast<CButton*>(GetDlgItem(int(IDC_AUTOFIT))))
        fit->SetCheck(m_bAutofit ? BST_CHECKED : BST_UNCHECKED);
    FillTables();
    SetViewMode(0);
    SetAutofit(true);
    return TRUE;
}

// ---------------------------------------------------------------- tables

void CODCalibrationAssignValue::FillTables()
{
    if (!m_pValues || !m_pBands)
        return;
    const int rows = TableRows() + kHeadingRows;
    const COLORREF valueBack = CompareBackground(1), calibCol = ResourceColour(kCalibColumn);
    CGridCtrl& v = *m_pValues;
    v.SetRowCount(rows);
    v.SetColumnCount(2);
    v.SetFixedRowCount(kHeadingRows);
    v.SetFixedColumnCount(0);
    v.SetItemText(0, 0, QStringLiteral("Calibration values"));
    v.SetItemText(0, 1, QStringLiteral("Volume"));
    for (int c = 0; c < 2; ++c)
        v.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CClientDC dc(this);
    dc.SelectObject(GetFont());
    v.SetColumnWidth(0, std::max(dc.GetTextExtent(v.GetItemText(0, 0)).cx + 12, kMinColumnWidth));
    v.SetColumnWidth(1, std::max(dc.GetTextExtent(v.GetItemText(0, 1)).cx + 12, kMinColumnWidth));
    for (int r = kHeadingRows; r < rows; ++r) {
        const int i = r - kHeadingRows;
        v.SetItemText(r, 0, i < int(m_values.size()) ? ValueText(m_values[size_t(i)]) : QString());
        v.SetItemText(r, 1, QString());
        v.SetItemBkColour(r, 0, r == m_nSelectedRow ? ResourceColour(kSelected) : valueBack);
        v.SetItemBkColour(r, 1, calibCol);
        for (int c = 0; c < 2; ++c)
            v.SetItemFormat(r, c, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    CGridCtrl& b = *m_pBands;
    b.SetRowCount(rows);
    b.SetColumnCount(std::max(m_nLaneCount, 1));
    b.SetFixedRowCount(kHeadingRows);
    b.SetFixedColumnCount(0);
    const CMwAnalyse* t = Target();
    for (int lane = 1; lane <= m_nLaneCount; ++lane) {
        const int c = lane - 1;
        b.SetItemText(0, c, t ? t->GetLaneName(lane) : QString());
        b.SetItemText(1, c, QStringLiteral("Volume"));
        b.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        b.SetItemFormat(1, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        b.SetColumnWidth(c, std::max(dc.GetTextExtent(b.GetItemText(0, c)).cx + 12, kMinColumnWidth));
        for (int r = kHeadingRows; r < rows; ++r) {
            b.SetItemText(r, c, BandText(lane, r - 1));
            b.SetItemFormat(r, c, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
    }
    ColourBands();
}

void CODCalibrationAssignValue::ColourBands()
{
    if (!m_pValues || !m_pBands)
        return;
    CGridCtrl& b = *m_pBands;
    for (int c = 0; c < m_nLaneCount; ++c)
        for (int r = kHeadingRows; r < b.GetRowCount(); ++r)
            b.SetItemBkColour(r, c, CompareBackground(c % 3));
    const COLORREF assigned = ResourceColour(kAssigned);
    for (const CCalibCurveElement& e : m_pairs.edited)
        if (e.lane >= 1 && e.lane <= m_nLaneCount && e.spot + 1 < b.GetRowCount() && e.spot >= 1)
            b.SetItemBkColour(e.spot + 1, e.lane - 1, assigned);
    // The volume column beside each value: its band's text.
    CGridCtrl& v = *m_pValues;
    for (int r = kHeadingRows; r < v.GetRowCount(); ++r)
        v.SetItemText(r, 1, QString());
    for (const CCalibCurveElement& e : m_pairs.edited)
        if (e.value >= 1 && e.value <= int(m_values.size()) && e.value + 1 < v.GetRowCount())
            v.SetItemText(e.value + 1, 1, BandText(e.lane, e.spot));
    v.Invalidate();
    b.Invalidate();
}

// ---------------------------------------------------------------- clicks

void CODCalibrationAssignValue::OnValueCell(int row, int column, bool doubleClick)
{
    if (!m_pValues || column != 0 || row < kHeadingRows || m_pValues->GetItemText(row, 0).isEmpty())
        return;
    const COLORREF plain = CompareBackground(1);
    if (m_nSelectedRow >= kHeadingRows)
        m_pValues->SetItemBkColour(m_nSelectedRow, 0, plain);
    m_pValues->SetItemBkColour(row, 0, ResourceColour(kSelected));
    m_nSelectedRow = row;
    if (doubleClick) {
        m_pValues->SetItemText(row, 1, QString());
        m_pairs.RemoveValue(row - 1);
        ColourBands();
    }
    m_pValues->Invalidate();
}

void CODCalibrationAssignValue::OnBandCell(int row, int column)
{
    if (!m_pBands || row < kHeadingRows || column < 0 || column >= m_nLaneCount ||
        m_pBands->GetItemText(row, column).isEmpty())
        return;
    const int value = m_nSelectedRow >= kHeadingRows ? m_nSelectedRow - 1 : 0;
    using O = CCalibAssignmentPairs::Outcome;
    const O outcome = m_pairs.Choose(value, column + 1, row - 1);
    ColourBands();
    if (outcome == O::Added || outcome == O::Moved || outcome == O::Removed)
        ApplyAssignment();
}

void CODCalibrationAssignValue::OnImageClick(int lane, int spot)
{
    if (lane > 0 && spot > 0) {
        OnBandCell(spot + 1, lane - 1);
        return;
    }
    ApplyAssignment();
}

// ---------------------------------------------------------------- files and values

bool CODCalibrationAssignValue::LoadAssignment(const QString& path)
{
    std::vector<CCalibCurveElement> list;
    if (!LoadCalibAssignment(path, list))
        return false;
    m_pairs.edited = std::move(list);
    ColourBands();
    return true;
}

bool CODCalibrationAssignValue::SaveAssignment(const QString& path) const
{
    return SaveCalibAssignment(path, m_pairs.edited);
}

void CODCalibrationAssignValue::AskAssignmentFile(bool save)
{
    const QString path = AskImageFolderFile(QString::fromLatin1(kAssignmentFilter), QStringLiteral("Cld"), save);
    if (path.isEmpty())
        return;
    if (save) {
        if (!SaveAssignment(path))
            AfxMessageBox(QStringLiteral("The assignment could not be written to %1.").arg(path), MB_ICONSTOP);
    } else {
        m_pairs.edited.clear();
        if (!LoadAssignment(path))
            AfxMessageBox(QStringLiteral("The assignment could not be read from %1.").arg(path), MB_ICONSTOP);
        FillTables();
    }
}

void CODCalibrationAssignValue::TakeKnownValues(const std::vector<double>& values, bool clearPairs)
{
    COdCalibParam* block = Block();
    if (!block)
        return;
    if (clearPairs) {
        m_pairs.edited.clear();
        ApplyAssignment();
    }
    block->knownValues.SetValues(values);
    ComputeInputRange(*block);
    ComputeValueRange(*block);
    FitCurve(*block);
    m_values = block->knownValues.values;
    if (m_nSelectedRow >= TableRows() + kHeadingRows)
        m_nSelectedRow = -1;
    FillTables();
}

void CODCalibrationAssignValue::CreateCalibration()
{
    const int16_t type = m_nTarget ? 2 : 3;
    CValuEditorDlg editor(type, m_values, CValuEditorDlg::kOther, this, 1, this);
    editor.SetBackgroundMode(1);
    editor.SetBackgroundBitmap(kEditorBitmap);
    if (editor.DoModal() != IDOK)
        return;
    TakeKnownValues(editor.GetValues(), true);
}

void CODCalibrationAssignValue::LoadCalibration()
{
    const QString path = AskImageFolderFile(LoadText(kGammeFilter), QStringLiteral("Gam"), false);
    if (path.isEmpty())
        return;
    CMwMarkerParam values;
    if (!values.LoadValuesOrTell(path))
        return;
    TakeKnownValues(values.values, false);
}

// ---------------------------------------------------------------- view mode and zoom

void CODCalibrationAssignValue::SetViewMode(int mode)
{
    m_nViewMode = mode ? 1 : 0;
    const bool volumes = m_nViewMode == 1;
    if (auto* r = dynamic_cast<CButton*>(GetDlgItem(int(IDC_VOLUMES))))
        r->SetCheck(volumes ? BST_CHECKED : BST_UNCHECKED);
    if (auto* r = dynamic_cast<CButton*>(GetDlgItem(int(IDC_SHOW_IMAGE))))
        r->SetCheck(volumes ? BST_UNCHECKED : BST_CHECKED);
    if (m_pBands)
        m_pBands->ShowWindow(volumes ? SW_SHOW : SW_HIDE);
    if (m_pImage)
        m_pImage->ShowWindow(volumes ? SW_HIDE : SW_SHOW);
    if (CWnd* fit = GetDlgItem(int(IDC_AUTOFIT)))
        fit->ShowWindow(volumes ? SW_HIDE : SW_SHOW);
    const int zoomShow = !volumes && !m_bAutofit ? SW_SHOW : SW_HIDE;
    for (UINT id : {UINT(IDC_ZOOM_IN), UINT(IDC_ZOOM_OUT), UINT(IDC_ZOOM_TEXT)})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(zoomShow);
}

void CODCalibrationAssignValue::SetAutofit(bool on)
{
    if (m_pImage && on != m_bAutofit) {
        if (on)
            m_savedScroll = m_pImage->GetScrollPosition();
    }
    m_bAutofit = on;
    if (auto* fit = dynamic_cast<CButton*>(GetDlgItem(int(IDC_AUTOFIT))))
        fit->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    PlaceImageArea();
    if (m_pImage && !on)
        m_pImage->SetScrollPosition(m_savedScroll);
    SetViewMode(m_nViewMode);
}

void CODCalibrationAssignValue::ChangeZoom(int delta)
{
    m_nZoom = std::clamp(m_nZoom + delta, kZoomMin, kZoomMax);
    SetDlgItemText(int(IDC_ZOOM_TEXT), QString::asprintf("%d %%", m_nZoom));
    PlaceImageArea();
}

void CODCalibrationAssignValue::PlaceImageArea()
{
    if (!m_pImage)
        return;
    CRect area(m_bandArea);
    int w = 0, h = 0;
    m_pImage->GetImageSize(w, h);
    if (m_bAutofit) {
        // Fitted beside the value grid, the area narrowed to the aspect of
        // what it shows: the analysis' part of the image when the control
        // shows only that, so that the picture is not stretched more one way
        // than the other.
        m_pImage->SetFitToWindow(true);
        m_pImage->UpdateOverlayRect();
        const RECT& shown = m_pImage->GetOverlayRect();
        if (shown.right > shown.left && shown.bottom > shown.top) {
            w = shown.right - shown.left;
            h = shown.bottom - shown.top;
        }
        if (w > 0 && h > 0) {
            const double a = double(w) / h;
            if (area.Width() > area.Height() * a)
                area.right = area.left + int(area.Height() * a);
            else
                area.bottom = area.top + int(area.Width() / a);
        }
        m_pImage->MoveWindow(area.left, area.top, area.Width(), area.Height());
        m_pImage->UpdateClientSize();
        m_pImage->SetFitToWindow(true);
        return;
    }
    // The zoomed image plus 4 pixels, at most the band area widened to 20
    // pixels left of "New assignment".
    CRect limit(m_bandArea);
    if (CWnd* next = GetDlgItem(int(IDC_NEW))) {
        CRect r;
        next->GetWindowRect(&r);
        ScreenToClient(&r);
        limit.right = std::max<int>(limit.right, r.left - 20);
    }
    const int zw = int(int64_t(w) * m_nZoom / 100) + 4, zh = int(int64_t(h) * m_nZoom / 100) + 4;
    m_pImage->SetFitToWindow(false);
    m_pImage->MoveWindow(limit.left, limit.top, std::min(zw, limit.Width()), std::min(zh, limit.Height()));
    m_pImage->UpdateClientSize();
    m_pImage->SetZoomPercent(m_nZoom);
}

// ---------------------------------------------------------------- print, export, copy

void CODCalibrationAssignValue::FillPrintTable()
{
    if (!m_pPrint)
        return;
    CGridCtrl& p = *m_pPrint;
    const int rows = int(m_values.size()) + 1;
    p.SetRowCount(rows);
    p.SetColumnCount(4);
    p.SetFixedRowCount(1);
    p.SetFixedColumnCount(0);
    const QString headings[4] = {QStringLiteral("Calibration values"), QStringLiteral("Lane name"),
                                 QStringLiteral("Band"), QStringLiteral("Volume")};
    for (int c = 0; c < 4; ++c)
        p.SetItemText(0, c, headings[c]);
    CClientDC dc(this);
    dc.SelectObject(GetFont());
    p.SetRowHeight(0, 2 * dc.GetTextExtent(QStringLiteral("Ag")).cy);
    const CMwAnalyse* t = Target();
    for (int r = 1; r < rows; ++r) {
        p.SetItemText(r, 0, ValueText(m_values[size_t(r - 1)]));
        for (int c = 1; c < 4; ++c)
            p.SetItemText(r, c, QString());
        const int index = m_pairs.ElementOfValue(r);
        if (index < 0)
            continue;
        const CCalibCurveElement& e = m_pairs.edited[size_t(index)];
        p.SetItemText(r, 1, t ? t->GetLaneName(e.lane) : QString());
        p.SetItemText(r, 2, QString::asprintf("%d", e.spot));
        p.SetItemText(r, 3, BandText(e.lane, e.spot));
    }
}

// ---------------------------------------------------------------- commands

BOOL CODCalibrationAssignValue::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_NEW:
        m_pairs.edited.clear();
        FillTables();
        ApplyAssignment();
        return TRUE;
    case IDC_LOAD: AskAssignmentFile(false); return TRUE;
    case IDC_SAVE: AskAssignmentFile(true); return TRUE;
    case IDC_CREATE_CALIBRATION: CreateCalibration(); return TRUE;
    case IDC_LOAD_CALIBRATION: LoadCalibration(); return TRUE;
    case IDC_VOLUMES: SetViewMode(1); return TRUE;
    case IDC_SHOW_IMAGE: SetViewMode(0); return TRUE;
    case IDC_AUTOFIT: SetAutofit(!m_bAutofit); return TRUE;
    case IDC_ZOOM_IN: ChangeZoom(kZoomStep); return TRUE;
    case IDC_ZOOM_OUT: ChangeZoom(-kZoomStep); return TRUE;
    case IDC_PRINT: {
        FillPrintTable();
        if (m_pPrint) {
            LOGFONT font = m_pPrint->GetDefaultFont();
            font.lfHeight = -8;
            m_pPrint->SetFont(font);
            m_pPrint->Print();
        }
        return TRUE;
    }
    case IDC_EXPORT: {
        FillPrintTable();
        if (!m_pPrint)
            return TRUE;
        CGridModel model;
        model.SetShape(m_pPrint->GetRowCount(), 4, 1, 0);
        for (int r = 0; r < m_pPrint->GetRowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                model.SetText(r, c, m_pPrint->GetItemText(r, c),
                              r == 0 ? CGridModel::Align::Centre : CGridModel::Align::Right);
        VisualExcel(model);
        return TRUE;
    }
    case IDC_CLIPBOARD:
        if (m_pImage)
            m_pImage->CopyCanvasToClipboard(this);
        return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        return TRUE;
    default: break;
    }
    return CSingleDialog::OnCommand(wParam, lParam);
}

void CODCalibrationAssignValue::EndPicking()
{
    if (m_pAnalyse && m_pAnalyse->od)
        m_pAnalyse->od->SetSpotPicking(0);
}

void CODCalibrationAssignValue::OnOK()
{
    EndPicking();
    ApplyAssignment();
    CSingleDialog::OnOK();
}

void CODCalibrationAssignValue::OnCancel() { CSingleDialog::OnCancel(); }

} // namespace lanix
