#include "acquisition/processing/SelectGreyLevelDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CSelectGreyLevelDlg, CBDialog)

namespace {

constexpr UINT kDisplayRequest = WM_USER + 4, kProcessRequest = WM_USER + 5;
constexpr int kButtonIds[8] = {CSelectGreyLevelDlg::IDC_INVERSE,   CSelectGreyLevelDlg::IDC_SATURATION,
                               CSelectGreyLevelDlg::IDC_COOMASSIE, CSelectGreyLevelDlg::IDC_GFP,
                               CSelectGreyLevelDlg::IDC_MULTICOLOR, CSelectGreyLevelDlg::IDC_RED,
                               CSelectGreyLevelDlg::IDC_DEFAULT,   CSelectGreyLevelDlg::IDC_CLARITY};
constexpr int kLabelIds[3] = {CSelectGreyLevelDlg::IDC_MIN_LABEL, CSelectGreyLevelDlg::IDC_MAX_LABEL,
                              CSelectGreyLevelDlg::IDC_GAMMA_LABEL};
constexpr int kOptionIds[6] = {CSelectGreyLevelDlg::IDC_INVERSE, CSelectGreyLevelDlg::IDC_SATURATION,
                               CSelectGreyLevelDlg::IDC_COOMASSIE, CSelectGreyLevelDlg::IDC_GFP,
                               CSelectGreyLevelDlg::IDC_MULTICOLOR, CSelectGreyLevelDlg::IDC_RED};

COLORREF Skin(uint32_t n) { return oz::toolkit::SkinColour(n); }

QString GammaText(float gamma) { return QString::asprintf("%3.2f", double(gamma)); }

// The vertical gradient of the legend and the bars: `bottom` in the last row,
// `top` in the first two, per channel linear with integer division.
void VerticalGradient(CDC& dc, const CRect& r, COLORREF bottom, COLORREF top)
{
    const int h = r.Height();
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y;   // 0 at the bottom
        const int span = std::max(h - 2, 1);
        auto mix = [&](int b, int t) { return row >= span ? t : b + (t - b) * row / span; };
        dc.FillSolidRect(r.left, r.top + y, r.Width(), 1,
                         RGB(mix(GetRValue(bottom), GetRValue(top)), mix(GetGValue(bottom), GetGValue(top)),
                             mix(GetBValue(bottom), GetBValue(top))));
    }
}

} // namespace

CSelectGreyLevelDlg::CSelectGreyLevelDlg(int fullScale)
    : CBDialog(IDD, nullptr, 220), m_fullScale(fullScale), m_maximum(fullScale), m_minimumGap(MinimumGap(fullScale))
{
}

CSelectGreyLevelDlg::~CSelectGreyLevelDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// ---------------------------------------------------------------- rules

int CSelectGreyLevelDlg::MinimumGap(int fullScale)
{
    int gap = 200;
    if (fullScale == 1023)
        gap = 12;
    else if (fullScale == 4095)
        gap = 50;
    else if (fullScale == 65535)
        gap = 800;
    return std::max(gap, 75);
}

double CSelectGreyLevelDlg::HorizontalScale(bool fontScaling, int baseUnitX, int averageCharWidth)
{
    if (fontScaling || baseUnitX <= 0)
        return 1.0;
    double scale = 8.0 / baseUnitX;
    if (scale == 1.0 && averageCharWidth > 0)
        scale = 7.0 / averageCharWidth;
    return scale;
}

int CSelectGreyLevelDlg::GraphWidth(double horizontalScale)
{
    const int w = int(horizontalScale * 256);
    return std::max(32, w / 32 * 32);
}

int CSelectGreyLevelDlg::DigitValue(const QString& text)
{
    int64_t value = 0;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT32_MAX);
    return int(value);
}

int CSelectGreyLevelDlg::RampLevel(int column, int span)
{
    if (column <= 0 || span <= 0)
        return 0;
    return std::min(255, (column - 1) * 256 / span);
}

int CSelectGreyLevelDlg::CurveHeight(int step, int span, float gamma, int height)
{
    const int s = std::max(span, 1);
    const int level = int(std::pow(double(step) / s, double(gamma)) * s);
    return level * height / s;
}

int CSelectGreyLevelDlg::LevelX(int level) const
{
    if (m_fullScale <= 0)
        return m_graphLeft;
    return m_graphLeft + int(double(level) / m_fullScale * m_graphWidth);
}

// ---------------------------------------------------------------- owner's calls

void CSelectGreyLevelDlg::SetDepth(int bits)
{
    switch (bits) {
    case 8: m_fullScale = 255; break;
    case 10: m_fullScale = 1023; break;
    case 12: m_fullScale = 4095; break;
    case 14: m_fullScale = 16383; break;
    case 16: m_fullScale = 65535; break;
    default: break;
    }
    m_minimum = 0;
    m_maximum = m_fullScale;
    m_imageMinimum = m_imageMaximum = -1;
    if (!GetSafeHwnd())
        return;
    for (int spin : {IDC_MIN_SPIN, IDC_MAX_SPIN})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(spin)))
            s->SetRange32(0, m_fullScale);
    m_writing = true;
    WriteLimit(IDC_MIN, m_minimum);
    WriteLimit(IDC_MAX, m_maximum);
    m_writing = false;
    ComputeRegions();
    Invalidate(FALSE);
}

void CSelectGreyLevelDlg::SetValues(int minimum, int maximum, bool keepApplyTimer, int imageMinimum,
                                    int imageMaximum, float gamma)
{
    m_imageMinimum = imageMinimum;
    m_imageMaximum = imageMaximum;
    m_gamma = gamma;
    m_minimum = minimum;
    m_maximum = maximum;
    if (GetSafeHwnd()) {
        // Shown as passed: the checks of typed values are for the user's typing.
        m_writing = true;
        WriteLimit(IDC_MIN, minimum);
        WriteLimit(IDC_MAX, maximum);
        WriteGamma();
        m_writing = false;
        ComputeRegions();
        Invalidate(FALSE);
    }
    if (!keepApplyTimer)
        StopTimer(kApplyTimer);
}

void CSelectGreyLevelDlg::SetDisplayOptions(int palette, bool saturation, bool inverse, bool clarity)
{
    m_saturation = saturation ? 1 : 0;
    m_inverse = inverse ? 1 : 0;
    m_clarity = clarity ? 1 : 0;
    if (palette != 6)
        m_palette = uint8_t(palette);
    Recolour();
}

void CSelectGreyLevelDlg::GetRange(int& minimum, int& maximum) const
{
    if (!GetSafeHwnd()) {
        minimum = m_minimum;
        maximum = m_maximum;
        return;
    }
    minimum = ReadEdit(IDC_MIN);
    maximum = ReadEdit(IDC_MAX);
}

void CSelectGreyLevelDlg::SetBackgroundColour(COLORREF colour)
{
    m_backgroundColour = colour;
    KeepPictureOn(colour);
    if (m_buttons[6])
        m_buttons[6]->SetBackColor(colour);
    if (GetSafeHwnd())
        Invalidate();
}

void CSelectGreyLevelDlg::ShowInverseButton(bool show)
{
    m_showInverse = show;
    if (m_optionMode != 0 || !GetSafeHwnd())
        return;
    if (CWnd* w = GetDlgItem(IDC_INVERSE))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The colour around the centred picture. The base's colour setter drops the
// picture (a plain background), which left the control black: the colours
// are set here beside it.
void CSelectGreyLevelDlg::KeepPictureOn(COLORREF colour)
{
    m_colour1 = m_colour2 = colour;
    m_bVertical = true;
}

// ---------------------------------------------------------------- initialisation

BOOL CSelectGreyLevelDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundBitmap(152);
    SetBackgroundMode(1);
    KeepPictureOn(m_backgroundColour);
    m_textColour = Skin(153);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto button = std::make_unique<CKDButton>();
        if (SubclassDlgItem(UINT(kButtonIds[i]), button.get()))
            m_buttons[i] = std::move(button);
    }
    for (size_t i = 0; i < m_labels.size(); ++i) {
        auto label = std::make_unique<CTransparentStatic>();
        if (SubclassDlgItem(UINT(kLabelIds[i]), label.get())) {
            label->SetTextColor(m_textColour);
            m_labels[i] = std::move(label);
        }
    }
    const COLORREF key = Skin(147);
    const bool haveFace = !oz::res::LoadBitmapResource(615).isNull();
    for (auto& b : m_buttons) {
        if (!b)
            continue;
        if (haveFace) {
            b->SetBitmaps(615, key, 615, key);
            b->SetCaptionOverFace(true);
            b->SetNoBorder(true);
        }
        b->DrawTransparent();
        b->SetTransparentBackground(true);
    }
    if (m_buttons[6])
        m_buttons[6]->SetOwnFont(11, true);
    m_writing = true;
    for (auto [spin, edit] : {std::pair{IDC_MIN_SPIN, IDC_MIN}, {IDC_MAX_SPIN, IDC_MAX}, {IDC_GAMMA_SPIN, IDC_GAMMA}})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(spin))) {
            s->SetBuddy(GetDlgItem(edit));
            if (spin != IDC_GAMMA_SPIN)
                s->SetRange32(0, m_fullScale);
        }
    WriteLimit(IDC_MAX, m_maximum);
    WriteLimit(IDC_MIN, m_minimum);
    WriteGamma();
    m_writing = false;
    {
        CClientDC dc(this);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        // The dialog base unit of the system font (8 pixels wide).
        m_horizontalScale = HorizontalScale(oz::toolkit::DialogScaling(), 8, tm.tmAveCharWidth);
    }
    if (CWnd* graph = GetDlgItem(IDC_GRAPH))
        graph->ShowWindow(SW_HIDE);
    ComputeGraph();
    ComputeRegions();
    for (int id : kOptionIds)
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(m_optionMode == 0 ? SW_SHOW : SW_HIDE);
    if (m_optionMode == 0 && !m_showInverse)
        if (CWnd* w = GetDlgItem(IDC_INVERSE))
            w->ShowWindow(SW_HIDE);
    Recolour();
    return TRUE;
}

void CSelectGreyLevelDlg::ComputeGraph()
{
    m_graphWidth = GraphWidth(m_horizontalScale);
    CWnd* graph = GetDlgItem(IDC_GRAPH);
    if (!graph)
        return;
    CRect rc;
    graph->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CRect client;
    graph->GetClientRect(&client);
    m_graphLeft = rc.left;
    m_graphTop = rc.top;
    m_graphBottom = rc.top + client.Height();
    m_frameBottom = rc.bottom;
}

void CSelectGreyLevelDlg::ComputeRegions()
{
    const int xl = LevelX(m_minimum), xh = LevelX(m_maximum);
    m_lowRegion = CRect(xl - 5, m_graphTop, xl + 5, m_graphBottom - 2);
    m_highRegion = CRect(xh - 5, m_graphTop, xh + 5, m_graphBottom - 2);
}

void CSelectGreyLevelDlg::RedrawGraph()
{
    if (!GetSafeHwnd())
        return;
    CRect r = GetGraphRect();
    r.InflateRect(6, 2);
    InvalidateRect(&r, FALSE);
}

// ---------------------------------------------------------------- messages and timers

void CSelectGreyLevelDlg::Notify(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* owner = GetParent())
        owner->SendMessage(message, wParam, lParam);
}

void CSelectGreyLevelDlg::StartTimer(UINT_PTR id)
{
    if (!GetSafeHwnd())
        return;
    const UINT_PTR handle = SetTimer(id, id == kApplyTimer ? kApplyMs : kCheckMs);
    (id == kApplyTimer ? m_applyTimer : m_checkTimer) = handle;
}

void CSelectGreyLevelDlg::StopTimer(UINT_PTR id)
{
    UINT_PTR& handle = id == kApplyTimer ? m_applyTimer : m_checkTimer;
    if (handle && GetSafeHwnd())
        KillTimer(id);
    handle = 0;
}

void CSelectGreyLevelDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kApplyTimer) {
        StopTimer(kApplyTimer);
        Notify(kDisplayRequest, 0, 0);
        return;
    }
    if (nIDEvent == kCheckTimer) {
        StopTimer(kCheckTimer);
        if (m_checkMaximumPending)
            CheckMaximum();
        else
            CheckGamma();
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

void CSelectGreyLevelDlg::OnDestroy()
{
    StopTimer(kApplyTimer);
    StopTimer(kCheckTimer);
    if (GetCapture() == this)
        ReleaseCapture();
    CBDialog::OnDestroy();
}

BOOL CSelectGreyLevelDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CBDialog::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- edits

int CSelectGreyLevelDlg::ReadEdit(int id) const
{
    return DigitValue(GetDlgItemText(id));
}

void CSelectGreyLevelDlg::WriteLimit(int id, int value)
{
    SetDlgItemText(id, QString::number(value));
}

void CSelectGreyLevelDlg::WriteGamma()
{
    SetDlgItemText(IDC_GAMMA, GammaText(m_gamma));
}

BOOL CSelectGreyLevelDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        if (id == IDC_MIN || id == IDC_MAX) {
            OnLimitChanged(id);
            return TRUE;
        }
        if (id == IDC_GAMMA) {
            OnGammaChanged();
            return TRUE;
        }
    }
    if (code == BN_CLICKED && std::find(std::begin(kButtonIds), std::end(kButtonIds), id) != std::end(kButtonIds)) {
        OnButton(id);
        return TRUE;
    }
    if (id == IDOK || id == IDCANCEL)
        return TRUE;   // the control never closes itself
    return CBDialog::OnCommand(wParam, lParam);
}

void CSelectGreyLevelDlg::OnLimitChanged(int id)
{
    if (m_writing) {
        m_minimum = ReadEdit(IDC_MIN);
        m_maximum = ReadEdit(IDC_MAX);
        return;
    }
    if (m_dragMinimum || m_dragMaximum)
        StopTimer(kApplyTimer);
    else
        StartTimer(kApplyTimer);
    m_minimum = ReadEdit(IDC_MIN);
    m_maximum = ReadEdit(IDC_MAX);
    if (id == IDC_MIN) {
        // (Never below 0: a rewritten "-1" would read as 1 again and never settle.)
        const int corrected = std::max(m_maximum - 1, 0);
        if (m_checkTimer == 0 && m_maximum >= 0 && m_minimum >= m_maximum && corrected != m_minimum) {
            WriteLimit(IDC_MIN, corrected);   // comes back through here
            return;
        }
        ComputeRegions();
        RedrawGraph();
        return;
    }
    if (m_minimum < 0 || m_maximum > m_minimum) {
        CheckMaximum();
    } else {
        // Give the user time to finish typing a larger number.
        m_checkMaximumPending = true;
        StartTimer(kCheckTimer);
    }
}

void CSelectGreyLevelDlg::CheckMaximum()
{
    m_minimum = ReadEdit(IDC_MIN);
    m_maximum = ReadEdit(IDC_MAX);
    if (m_maximum > m_fullScale) {
        WriteLimit(IDC_MAX, m_fullScale);
        return;
    }
    if (m_minimum >= 0 && m_maximum <= m_minimum && m_minimum + 1 != m_maximum) {
        WriteLimit(IDC_MAX, m_minimum + 1);
        return;
    }
    ComputeRegions();
    RedrawGraph();
}

void CSelectGreyLevelDlg::OnGammaChanged()
{
    if (m_writing)
        return;
    const QString text = GetDlgItemText(IDC_GAMMA);
    QString cleaned;
    for (QChar c : text)
        if (!c.isLetter())
            cleaned += c;
    if (cleaned != text || text.trimmed().isEmpty()) {
        // Letters go, then the current gamma comes back; an empty text is refilled.
        m_writing = true;
        if (cleaned != text) {
            SetDlgItemText(IDC_GAMMA, cleaned);
            if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_GAMMA)))
                edit->SetSel(int(cleaned.size()), int(cleaned.size()));
        }
        WriteGamma();
        m_writing = false;
        return;
    }
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    if (ok && std::isfinite(value))
        m_gamma = value;
    m_checkMaximumPending = false;
    StartTimer(kCheckTimer);
    RedrawGraph();
    StartTimer(kApplyTimer);
}

void CSelectGreyLevelDlg::CheckGamma()
{
    const float limited = std::clamp(m_gamma, kGammaMin, kGammaMax);
    if (limited != m_gamma) {
        m_gamma = limited;
        WriteGamma();
    }
}

BOOL CSelectGreyLevelDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == IDC_GAMMA_SPIN && header->code == UDN_DELTAPOS) {
        const auto* updown = reinterpret_cast<NMUPDOWN*>(lParam);
        // The spin's own position stays; the up arrow raises the gamma.
        m_gamma = std::clamp(m_gamma - float(updown->iDelta) * 0.01f, kGammaMin, kGammaMax);
        m_gamma = std::round(m_gamma * 100.0f) / 100.0f;
        WriteGamma();
        RedrawGraph();
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (header && (header->idFrom == IDC_MIN_SPIN || header->idFrom == IDC_MAX_SPIN) &&
        header->code == UDN_DELTAPOS) {
        // The step starts from what the edit shows, as typed or dragged.
        const auto* updown = reinterpret_cast<NMUPDOWN*>(lParam);
        const int edit = header->idFrom == IDC_MIN_SPIN ? IDC_MIN : IDC_MAX;
        WriteLimit(edit, std::clamp(ReadEdit(edit) + updown->iDelta, 0, m_fullScale));
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- buttons

void CSelectGreyLevelDlg::OnButton(int id)
{
    auto choose = [this](uint8_t palette) {
        m_palette = m_palette == palette ? m_defaultPalette : palette;
    };
    switch (id) {
    case IDC_DEFAULT: Notify(kDisplayRequest, 1, 0); return;
    case IDC_INVERSE:
        m_inverse = m_inverse ? 0 : 1;
        Recolour();
        Notify(kProcessRequest, 5, 1);
        return;
    case IDC_SATURATION:
        m_saturation = m_saturation ? 0 : 1;
        Recolour();
        Notify(kProcessRequest, 29, 0);
        return;
    case IDC_CLARITY:
        m_clarity = m_clarity ? 0 : 1;
        Recolour();
        Notify(kDisplayRequest, 6, 0);
        return;
    case IDC_COOMASSIE: choose(4); break;
    case IDC_GFP: choose(3); break;
    case IDC_RED: choose(2); break;
    case IDC_MULTICOLOR: m_palette = m_palette != 0 ? 0 : m_defaultPalette; break;
    default: return;
    }
    Recolour();
    Notify(kDisplayRequest, 3, m_palette);
}

void CSelectGreyLevelDlg::Recolour()
{
    if (!GetSafeHwnd())
        return;
    const COLORREF normal = Skin(159), lit = Skin(154);
    auto colour = [&](int id, bool on) {
        for (size_t i = 0; i < m_buttons.size(); ++i)
            if (kButtonIds[i] == id && m_buttons[i])
                SetButtonTextColor(*m_buttons[i], on ? lit : normal);
    };
    colour(IDC_MULTICOLOR, m_palette == 0);
    colour(IDC_RED, m_palette == 2);
    colour(IDC_GFP, m_palette == 3);
    colour(IDC_COOMASSIE, m_palette == 4);
    colour(IDC_SATURATION, m_saturation != 0);
    colour(IDC_INVERSE, m_inverse != 0);
    colour(IDC_CLARITY, m_clarity != 0);
    colour(IDC_DEFAULT, false);
}

// ---------------------------------------------------------------- mouse

BOOL CSelectGreyLevelDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (pWnd == this && (m_dragMinimum || m_dragMaximum)) {
        SetCursor(LoadStandardCursor(IDC_SIZEWE));
        return TRUE;
    }
    return CBDialog::OnSetCursor(pWnd, nHitTest, message);
}

void CSelectGreyLevelDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_lowRegion.PtInRect(point))
        m_dragMinimum = true;
    else if (m_highRegion.PtInRect(point))
        m_dragMaximum = true;
    if (!m_dragMinimum && !m_dragMaximum) {
        CBDialog::OnLButtonDown(nFlags, point);
        if (CWnd* owner = GetParent())
            DragByCaption(*this, *owner, point);
        return;
    }
    StopTimer(kApplyTimer);
    SetCursor(LoadStandardCursor(IDC_SIZEWE));
    SetCapture();
    Notify(kDisplayRequest, 5, 0);
}

void CSelectGreyLevelDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_lowRegion.PtInRect(point) || m_highRegion.PtInRect(point))
        SetCursor(LoadStandardCursor(IDC_SIZEWE));
    const int dx = point.x - m_graphLeft;
    if (m_dragMinimum && dx >= 0 && dx < m_graphWidth) {
        const CRect old = m_lowRegion;
        m_minimum = std::min(int(double(dx) / m_graphWidth * m_fullScale), m_maximum - m_minimumGap);
        WriteLimit(IDC_MIN, m_minimum);
        CRect dirty = old;
        dirty.InflateRect(1, 1);
        InvalidateRect(&dirty, FALSE);
        ComputeRegions();
        RedrawGraph();
    } else if (m_dragMaximum && dx >= 0 && dx <= m_graphWidth) {
        const CRect old = m_highRegion;
        m_maximum = std::max(int(double(dx) / m_graphWidth * m_fullScale), m_minimum + m_minimumGap);
        WriteLimit(IDC_MAX, m_maximum);
        CRect dirty = old;
        dirty.InflateRect(2, 2);
        InvalidateRect(&dirty, FALSE);
        ComputeRegions();
        RedrawGraph();
    }
    if (GetCapture() == this)
        Notify(kDisplayRequest, 5, 1);
    else
        Notify(kDisplayRequest, 4, 220);
    CBDialog::OnMouseMove(nFlags, point);
}

void CSelectGreyLevelDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_dragMinimum = m_dragMaximum = false;
    const bool held = GetCapture() == this;
    if (held)
        ReleaseCapture();
    if (held)
        Notify(kDisplayRequest, 0, 0);
    CBDialog::OnLButtonUp(nFlags, point);
}

// ---------------------------------------------------------------- painting

BOOL CSelectGreyLevelDlg::OnEraseBkgnd(CDC* pDC)
{
    if (m_dragMinimum || m_dragMaximum)
        return TRUE;
    return CBDialog::OnEraseBkgnd(pDC);
}

void CSelectGreyLevelDlg::OnPaint()
{
    CPaintDC dc(this);
    DrawGraph(dc);
    DrawLegend(dc);
    if (m_buttons[6]) {
        const bool changed = m_displayChanged && m_displayChanged();
        QString caption = m_buttons[6]->GetWindowText();
        const bool marked = caption.endsWith(QStringLiteral(" *"));
        if (changed && !marked)
            m_buttons[6]->SetWindowText(caption + QStringLiteral(" *"));
        else if (!changed && marked)
            m_buttons[6]->SetWindowText(caption.left(caption.size() - 2));
    }
}

void CSelectGreyLevelDlg::DrawGraph(CDC& dc)
{
    const int left = m_graphLeft, top = m_graphTop, bottom = m_graphBottom, w = m_graphWidth;
    const int h = bottom - top;
    const int xMin = LevelX(m_minimum), xMax = LevelX(m_maximum);
    const int span = xMax - xMin;
    auto limitLines = [&] {
        for (auto [region, colour] : {std::pair{m_lowRegion, Skin(156)}, {m_highRegion, Skin(157)}})
            dc.FillSolidRect(region.CenterPoint().x - 1, region.top, 3, region.Height(), colour);
    };
    if (m_maximum < m_minimum || h <= 4) {
        limitLines();
        return;
    }
    // Below the minimum: black.
    if (xMin > left + 2)
        dc.FillSolidRect(left + 2, top + 2, xMin - left - 2, h - 4, RGB(0, 0, 0));
    // The ramp between the limits, built off-screen.
    if (span > 0) {
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, span, h);
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, span, h, RGB(0, 0, 0));
        for (int k = 1; k < span; ++k) {
            const int g = RampLevel(k, span);
            memory.FillSolidRect(k, 1, 1, h - 3, RGB(g, g, g));
        }
        dc.BitBlt(xMin, top, span, h, &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
    }
    // Above the maximum: white.
    if (left + w > xMax + 1)
        dc.FillSolidRect(xMax + 1, top + 2, left + w - xMax - 1, h - 4, RGB(255, 255, 255));
    // The gamma curve.
    if (QPainter* painter = dc.GetPainter()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const COLORREF c = Skin(154);
        QPen pen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 2.0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(left, bottom - 3);
        path.lineTo(xMin, bottom - 3);
        if (m_gamma == 1.0f) {
            path.moveTo(xMin, bottom - 2);
            path.lineTo(xMax, top + 1);
        } else {
            const int s = std::max(span, 1);
            path.moveTo(xMin, bottom - 4);
            path.lineTo(xMin, bottom - 2);
            QPointF last(xMin, bottom - 2);
            for (int i = 1; i <= s - 2; ++i) {
                path.moveTo(xMin + i, bottom - 2 - CurveHeight(i - 1, s, m_gamma, h) - 1);
                last = QPointF(xMin + i + 1, bottom - 2 - CurveHeight(i, s, m_gamma, h));
                path.lineTo(last);
            }
            path.moveTo(last);
            path.lineTo(xMax, top + 1);
        }
        path.moveTo(xMax, top + 1);
        path.lineTo(left + w - 1, top + 1);
        painter->drawPath(path);
        painter->restore();
    }
    limitLines();
    // The frame.
    CPen framePen(PS_SOLID, 2, Skin(155));
    CPen* oldPen = dc.SelectObject(&framePen);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(left, top, left + w, m_frameBottom);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CSelectGreyLevelDlg::DrawLegend(CDC& dc)
{
    const CRect bar(23, 53, 73, 142);
    VerticalGradient(dc, bar, Skin(139), Skin(140));
    LOGFONT lf = GetDialogFont()->GetLogFont();
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 1 : lf.lfHeight + 1;
    lf.lfWeight = FW_BOLD;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    const COLORREF green = Skin(158);
    // "Scale: 65536 grey levels" on one line, the number in green.
    int x = 25;
    const int y = 150;
    auto run = [&](const QString& text, COLORREF colour) {
        dc.SetTextColor(colour);
        dc.TextOut(x, y, text);
        x += dc.GetTextExtent(text).cx;
    };
    run(oz::toolkit::OwnText(226) + QLatin1Char(' '), m_textColour);
    run(QString::number(m_fullScale + 1) + QLatin1Char(' '), green);
    run(oz::toolkit::OwnText(227), m_textColour);
    const int lineHeight = dc.GetTextExtent(QStringLiteral("Ag")).cy;
    auto centred = [&](const QString& text, int top, COLORREF colour) {
        CRect r(73, top, 160, top + lineHeight);
        dc.SetTextColor(colour);
        dc.DrawText(text, &r, DT_CENTER | DT_SINGLELINE | DT_TOP | DT_NOCLIP);
    };
    int line = 63;
    centred(oz::toolkit::OwnText(228), line, m_textColour);
    line += lineHeight;
    dc.SetTextColor(m_textColour);
    dc.TextOut(83, line, oz::toolkit::OwnText(230));
    line += lineHeight;
    centred(QString::number(m_imageMaximum), line, green);
    line += 2 * lineHeight;
    dc.SetTextColor(m_textColour);
    dc.TextOut(83, line, oz::toolkit::OwnText(229));
    line += lineHeight;
    centred(QString::number(m_imageMinimum), line, green);
    dc.SelectObject(oldFont);

    // The peak symbol over the gradient.
    if (m_fullScale <= 0 || m_imageMinimum < 0 || m_imageMaximum < 0)
        return;
    const double f = 89.0 / m_fullScale;
    const int qmin = std::clamp(int(m_imageMinimum * f), 0, 89);
    const int fmax = std::min(int(m_imageMaximum * f), 89);
    CPen pen(PS_SOLID, 2, Skin(155));
    CPen* oldPen = dc.SelectObject(&pen);
    dc.MoveTo(48, 142 - qmin);
    dc.LineTo(48, 142 - fmax);
    int height = fmax;
    for (int side = 1; height > qmin && side < 26; ++side) {
        height = std::max(int(height * 0.85), qmin);
        for (int sx : {48 - side, 48 + side}) {
            dc.MoveTo(sx, 142 - qmin);
            dc.LineTo(sx, 142 - height);
        }
    }
    dc.SelectObject(oldPen);
    if (qmin > 0)
        dc.FillSolidRect(23, 142 - qmin + 1, 50, qmin - 1, RGB(0, 0, 0));
}
