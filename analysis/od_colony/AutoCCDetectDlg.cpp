#include "analysis/od_colony/AutoCCDetectDlg.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCDetectDlg, CFunctionDialog)

namespace {

using D = CAutoCCDetectDlg;

// The panel's five step buttons (" Help" is the fourth) and the hidden Next.
const SStepPageControls kControls{{1139, 1327, 1111, 1360, D::IDC_SAVE}, {0, 0, 0, 1, 1}, false, true};
constexpr uint32_t IDR_TEXTSTATIC = 545, DEF_COL_LOW_COLONY = 517, DEF_COL_HIGH_COLONY = 518;
constexpr UINT kEdits[4] = {D::IDC_GREEN_LOW, D::IDC_GREEN_HIGH, D::IDC_RED_LOW, D::IDC_RED_HIGH};
constexpr UINT kSpins[4] = {1366, 1368, 1370, 1372};
constexpr UINT kShapes[3] = {D::IDC_CIRCULAR, D::IDC_RECTANGULAR, D::IDC_ANY};
constexpr UINT kShapeLabels[3] = {D::IDC_LABEL_CIRCULAR, D::IDC_LABEL_RECTANGULAR, D::IDC_LABEL_ANY};
constexpr UINT kLabels[8] = {1076, D::IDC_LABEL_CIRCULAR, D::IDC_LABEL_RECTANGULAR, D::IDC_LABEL_ANY,
                             D::IDC_LABEL_SQUARE, 1373, 1078, 1079};
constexpr int kMarkerSize = 6;   // half the width of a marker's triangle

} // namespace

// ================================================================ gradient

void CThresholdGradient::SetRange(bool blackToWhite, int32_t maximum)
{
    m_blackToWhite = blackToWhite;
    m_maximum = std::max<int32_t>(1, maximum);
    if (GetSafeHwnd())
        Invalidate();
}

void CThresholdGradient::SetMarker(int n, int32_t value)
{
    if (n < 0 || n > 3)
        return;
    m_values[size_t(n)] = value;
    if (GetSafeHwnd())
        Invalidate();
}

void CThresholdGradient::SetMarkerColours(COLORREF low, COLORREF high)
{
    m_low = low;
    m_high = high;
}

double CThresholdGradient::Position(int n) const
{
    const int32_t v = m_values[size_t(n)];
    return v == 0 ? 1e-6 : double(v) / double(m_maximum);
}

CRect CThresholdGradient::StripRect() const
{
    CRect r;
    GetClientRect(&r);
    r.DeflateRect(kMarkerSize, 0);
    r.bottom = std::max(r.top + 1, r.bottom - 2 * kMarkerSize);
    return r;
}

int CThresholdGradient::MarkerX(int n) const
{
    const CRect s = StripRect();
    return s.left + int(std::lround(std::clamp(Position(n), 0.0, 1.0) * (s.Width() - 1)));
}

void CThresholdGradient::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(18, 18, 18));
    const CRect s = StripRect();
    for (int x = s.left; x < s.right; ++x) {
        const int t = s.Width() > 1 ? (x - s.left) * 255 / (s.Width() - 1) : 0;
        const int g = m_blackToWhite ? t : 255 - t;
        dc.FillSolidRect(x, s.top, 1, s.Height(), RGB(g, g, g));
    }
    for (int n = 0; n < 4; ++n) {
        const int x = MarkerX(n);
        const POINT tip[3] = {{x, s.bottom}, {x - kMarkerSize, client.bottom - 1}, {x + kMarkerSize, client.bottom - 1}};
        CBrush brush;
        brush.CreateSolidBrush(n < 2 ? m_low : m_high);
        CBrush* old = dc.SelectObject(&brush);
        dc.Polygon(tip, 3);
        dc.SelectObject(old);
        dc.FillSolidRect(x, s.top, 1, s.Height(), n < 2 ? m_low : m_high);
    }
}

void CThresholdGradient::OnLButtonDown(UINT, CPoint point)
{
    // The nearest marker within reach of the click.
    int best = -1, distance = 3 * kMarkerSize;
    for (int n = 0; n < 4; ++n) {
        const int d = std::abs(point.x - MarkerX(n));
        if (d <= distance) {
            best = n;
            distance = d;
        }
    }
    m_dragged = best;
    if (best >= 0)
        SetCapture();
}

void CThresholdGradient::OnMouseMove(UINT, CPoint point)
{
    if (m_dragged < 0)
        return;
    const CRect s = StripRect();
    const double t = std::clamp(double(point.x - s.left) / std::max(1, s.Width() - 1), 0.0, 1.0);
    m_values[size_t(m_dragged)] = int32_t(std::lround(t * m_maximum));
    Invalidate();
    Tell(kMoving);
}

void CThresholdGradient::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_dragged < 0)
        return;
    OnMouseMove(nFlags, point);
    m_dragged = -1;
    ReleaseCapture();
    Tell(kMoved);
}

void CThresholdGradient::Tell(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), LPARAM(GetSafeHwnd()));
}

// ================================================================ page

CAutoCCDetectDlg::CAutoCCDetectDlg(uint8_t page, CWnd* pParent)
    : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent)
{
}

CAutoCCDetectDlg::~CAutoCCDetectDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CAutoCCDetectDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kShapes[i]), m_choices[i]);
    DDX_Control(pDX, int(IDC_SQUARE), m_choices[3]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

BOOL CAutoCCDetectDlg::OnInitDialog()
{
    m_bSetting = true;   // the up-downs write into their edits as they are attached
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    // The gradient takes the place of the template's frame.
    CRect frame(0, 0, 10, 10);
    if (CWnd* placeholder = GetDlgItem(int(IDC_GRADIENT))) {
        placeholder->GetWindowRect(&frame);
        ScreenToClient(&frame);
        placeholder->DestroyWindow();
    }
    m_gradient.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, frame, this, IDC_GRADIENT);
    m_gradient.SetMarkerColours(ResourceColour(DEF_COL_LOW_COLONY), ResourceColour(DEF_COL_HIGH_COLONY));
    for (int n = 0; n < 4; ++n) {
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(kSpins[n])));
        if (spin)
            spin->SetBuddy(GetDlgItem(int(kEdits[n])));
    }
    m_bSetting = false;
    SetIntensityRange(true, 0, 255);
    SetThresholds(m_thresholds[0], m_thresholds[1], m_thresholds[2], m_thresholds[3]);
    return TRUE;
}

void CAutoCCDetectDlg::Send(uint32_t lParam)
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

void CAutoCCDetectDlg::SetIntensityRange(bool blackToWhite, int32_t lower, int32_t upper)
{
    m_bBlackToWhite = blackToWhite;
    m_nMinimum = lower;
    m_nMaximum = upper;
    if (!GetSafeHwnd())
        return;
    m_gradient.SetRange(blackToWhite, upper);
    for (UINT id : kSpins)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(id))))
            spin->SetRange32(lower, upper);
    for (int n = 0; n < 4; ++n)
        m_gradient.SetMarker(n, m_thresholds[size_t(n)]);
}

void CAutoCCDetectDlg::SetThresholds(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh)
{
    m_thresholds = {greenLow, greenHigh, redLow, redHigh};
    if (!GetSafeHwnd())
        return;
    m_bSetting = true;
    for (int n = 0; n < 4; ++n) {
        SetDlgItemInt(int(kEdits[n]), UINT(m_thresholds[size_t(n)]), TRUE);
        m_gradient.SetMarker(n, m_thresholds[size_t(n)]);
    }
    m_bSetting = false;
}

void CAutoCCDetectDlg::GetThresholds(int32_t& greenLow, int32_t& greenHigh, int32_t& redLow, int32_t& redHigh) const
{
    greenLow = m_thresholds[0];
    greenHigh = m_thresholds[1];
    redLow = m_thresholds[2];
    redHigh = m_thresholds[3];
}

void CAutoCCDetectDlg::SetAreaShape(uint8_t shape, bool square)
{
    if (!GetSafeHwnd())
        return;
    if (shape <= 2)
        CheckRadioButton(IDC_CIRCULAR, IDC_ANY, kShapes[shape]);
    CheckDlgButton(IDC_SQUARE, square ? BST_CHECKED : BST_UNCHECKED);
}

uint8_t CAutoCCDetectDlg::GetAreaShape(bool& square) const
{
    square = GetSafeHwnd() && IsDlgButtonChecked(IDC_SQUARE) == BST_CHECKED;
    if (!GetSafeHwnd())
        return 3;
    const int checked = GetCheckedRadioButton(IDC_CIRCULAR, IDC_ANY);
    for (uint8_t s = 0; s < 3; ++s)
        if (checked == int(kShapes[s]))
            return s;
    return 3;
}

void CAutoCCDetectDlg::ChooseShape(UINT radio)
{
    CheckRadioButton(IDC_CIRCULAR, IDC_ANY, radio);
    Send(0u << 16 | 2u);
}

// The typed text with its letters left out, as a whole number (0 for none).
int32_t CAutoCCDetectDlg::ReadThreshold(int n) const
{
    QString text = GetDlgItem(int(kEdits[n]))->GetWindowText();
    text.remove(QRegularExpression(QStringLiteral("[A-Za-z]")));
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? int32_t(v) : 0;
}

// The four thresholds stay in order with at least g = (maximum + 1) / 64
// between each window's low and high ends.
int32_t CAutoCCDetectDlg::Corrected(int n, int32_t v) const
{
    const int32_t g = (m_nMaximum + 1) / 64;
    const int32_t gl = m_thresholds[0], gh = m_thresholds[1], rl = m_thresholds[2], rh = m_thresholds[3];
    switch (n) {
    case 0:
        v = std::max(v, m_nMinimum);
        v = std::min(v, std::max(0, gh - 1));
        if (rl - v < g)
            v = rl - g;
        break;
    case 1:
        v = std::max(v, gl + 1);
        v = std::min(v, std::max(0, rl - 1));
        if (rh - v < g)
            v = rh - g;
        break;
    case 2:
        v = std::max(v, gh + 1);
        v = std::min(v, std::max(0, rh - 1));
        if (v - gl < g)
            v = gl + g;
        break;
    default:
        v = std::max(v, rl + 1);
        v = std::min(v, m_nMaximum);
        if (v - gh < g)
            v = gh + g;
        break;
    }
    return v;
}

void CAutoCCDetectDlg::ThresholdChanged(int n)
{
    if (m_bSetting)
        return;
    if (m_bCorrecting) {
        m_bCorrecting = false;   // the echo of a correction written back
        return;
    }
    const int32_t typed = ReadThreshold(n);
    const int32_t v = Corrected(n, typed);
    if (v != typed) {
        m_bCorrecting = true;
        SetDlgItemInt(int(kEdits[n]), UINT(v), TRUE);
        m_bCorrecting = false;
    }
    m_thresholds[size_t(n)] = v;
    m_gradient.SetMarker(n, v);
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = SetTimer(kThresholdTimer, 750, nullptr);
}

void CAutoCCDetectDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kThresholdTimer) {
        CFunctionDialog::OnTimer(nIDEvent);
        return;
    }
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    Send(1u << 16 | 1u);
}

void CAutoCCDetectDlg::OnDestroy()
{
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    CFunctionDialog::OnDestroy();
}

BOOL CAutoCCDetectDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    for (int n = 0; n < 4; ++n)
        if (id == kEdits[n]) {
            if (code == EN_CHANGE)
                ThresholdChanged(n);
            return TRUE;
        }
    if (id == IDC_GRADIENT) {
        // A dragged marker: the four markers' values into the four edits.
        if (code == CThresholdGradient::kMoving || code == CThresholdGradient::kMoved)
            for (int n = 0; n < 4; ++n)
                SetDlgItemInt(int(kEdits[n]), UINT(m_gradient.GetMarker(n)), TRUE);
        return TRUE;
    }
    if (code == BN_CLICKED) {   // a label's click comes with the same code
        for (int s = 0; s < 3; ++s)
            if (id == kShapes[s] || id == kShapeLabels[s]) {
                ChooseShape(kShapes[s]);
                return TRUE;
            }
        if (id == IDC_SQUARE || id == IDC_LABEL_SQUARE) {
            if (id == IDC_LABEL_SQUARE)
                CheckDlgButton(IDC_SQUARE, IsDlgButtonChecked(IDC_SQUARE) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            if (GetCheckedRadioButton(IDC_CIRCULAR, IDC_ANY) != int(IDC_ANY))
                Send(0u << 16 | 2u);
            return TRUE;
        }
        if (id == IDC_SAVE) {
            // Marks the template step done and saves the analysis, or unmarks it.
            if (ToggleStepDone(4))
                Send(255u << 16 | 2u);
            return TRUE;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
