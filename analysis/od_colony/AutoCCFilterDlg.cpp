#include "analysis/od_colony/AutoCCFilterDlg.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCFilterDlg, CFunctionDialog)

namespace {

using D = CAutoCCFilterDlg;

// The panel's five step buttons: the selection and cut-line tools, an unused
// one, " Help" and " Save analysis/Template"; Back and Next.
const SStepPageControls kControls{{D::IDC_SELECT, D::IDC_CUT, 1111, 1414, D::IDC_SAVE}, {1, 1, 0, 1, 1}, true, true};
constexpr uint32_t IDR_TEXTSTATIC = 545;
// The ten edits and their up-downs, in the order of the filter values:
// volume, area, perimeter (whole numbers), compacity, eccentricity (reals),
// minimum then maximum.
constexpr UINT kEdits[10] = {D::IDC_VOLUME_MIN,    D::IDC_VOLUME_MAX,    D::IDC_AREA_MIN,       D::IDC_AREA_MAX,
                             D::IDC_PERIMETER_MIN, D::IDC_PERIMETER_MAX, D::IDC_COMPACITY_MIN,  D::IDC_COMPACITY_MAX,
                             D::IDC_ECCENTRICITY_MIN, D::IDC_ECCENTRICITY_MAX};
constexpr UINT kSpins[10] = {1389, 1392, 1394, 1396, 1399, 1401, 1404, 1406, 1409, 1411};
constexpr UINT kLabels[5] = {1391, 1397, 1402, 1407, 1412};
constexpr int kCompacityMin = 6;

bool IsReal(int slot) { return slot >= 6; }

double Slot(const SColonyFilterValues& v, int slot) { return IsReal(slot) ? v.real[size_t(slot - 6)] : v.whole[size_t(slot)]; }

void SetSlot(SColonyFilterValues& v, int slot, double value)
{
    if (IsReal(slot))
        v.real[size_t(slot - 6)] = value;
    else
        v.whole[size_t(slot)] = int32_t(value);
}

QString Format(int slot, double value)
{
    return IsReal(slot) ? QString::asprintf("%5.3f", value) : QString::number(int32_t(value));
}

// A typed text as its number: whole numbers keep the characters from the
// digit zero upward that are not letters, reals their digits, point and sign.
double Parse(int slot, const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if (IsReal(slot) ? (c.isDigit() || c == u'.' || c == u'-') : (c >= u'0' && !c.isLetter()))
            kept.append(c);
    bool ok = false;
    const double v = IsReal(slot) ? kept.toDouble(&ok) : double(kept.toInt(&ok));
    return ok ? v : 0.0;
}

// A ratio in hundredths, truncated (a hair of rounding error kept whole).
int Hundredths(double v) { return int(std::trunc(v * 100.0 + 1e-9)); }

} // namespace

CAutoCCFilterDlg::CAutoCCFilterDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent)
{
}

CAutoCCFilterDlg::~CAutoCCFilterDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CAutoCCFilterDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    DDX_Control(pDX, int(IDC_RESET), m_reset);
}

BOOL CAutoCCFilterDlg::OnInitDialog()
{
    m_bSettingRanges = true;   // the up-downs write into their edits as they are attached
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    StyleNavigationLook(m_reset);
    for (int i = 0; i < 10; ++i)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(kSpins[i]))))
            spin->SetBuddy(GetDlgItem(int(kEdits[i])));
    m_bSettingRanges = false;
    return TRUE;
}

void CAutoCCFilterDlg::Send(uint32_t lParam)
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

// Some step is marked done, but neither tool is in use.
bool CAutoCCFilterDlg::IsLocked() const
{
    const bool any = std::any_of(m_actionOpen.begin(), m_actionOpen.end(), [](uint8_t f) { return f != 0; });
    return any && !m_actionOpen[0] && !m_actionOpen[1];
}

// Writes a value into its edit without reporting it: the echo is stored only.
void CAutoCCFilterDlg::WriteSlot(int slot, double value)
{
    CWnd* edit = GetDlgItem(int(kEdits[slot]));
    const QString text = Format(slot, value);
    if (!edit || edit->GetWindowText() == text)
        return;
    const bool was = m_bSettingValues;
    m_bSettingValues = true;
    edit->SetWindowText(text);
    m_bSettingValues = was;
}

void CAutoCCFilterDlg::RestartTimer()
{
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = SetTimer(kFilterTimer, 750, nullptr);
}

void CAutoCCFilterDlg::EditChanged(int slot)
{
    CWnd* edit = GetDlgItem(int(kEdits[slot]));
    if (!edit)
        return;
    double v = Parse(slot, edit->GetWindowText());
    if (m_bSettingRanges || m_bSettingValues) {
        SetSlot(m_values, slot, v);
        return;
    }
    if (IsLocked()) {
        WriteSlot(slot, Slot(m_values, slot));
        return;
    }
    if (slot == kCompacityMin && !m_bSpinClick) {
        const double normalised = std::clamp(Hundredths(v) / 100.0, 0.0, 1.0);
        if (normalised != v) {
            WriteSlot(slot, normalised);
            v = normalised;
        }
    }
    const bool minimum = slot % 2 == 0;
    const double other = Slot(m_values, minimum ? slot + 1 : slot - 1);
    if (minimum && v > other) {
        WriteSlot(slot, other);   // a minimum goes back to its maximum
        return;
    }
    if (!minimum && v < other) {
        WriteSlot(slot, other);   // a maximum goes back to its minimum
        return;
    }
    SetSlot(m_values, slot, v);
    RestartTimer();
}

BOOL CAutoCCFilterDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (nm && nm->hdr.code == UDN_DELTAPOS) {
        for (int slot = 6; slot < 10; ++slot) {
            if (UINT(wParam) != kSpins[slot])
                continue;
            // Ratios step by hundredths between 0 and 1.
            CWnd* edit = GetDlgItem(int(kEdits[slot]));
            const int h = std::clamp(Hundredths(Parse(slot, edit ? edit->GetWindowText() : QString())) + nm->iDelta, 0, 100);
            const QString text = QString::asprintf("%5.3f", h / 100.0);
            m_bSpinClick = true;
            if (auto* e = dynamic_cast<CEdit*>(edit)) {
                e->SetWindowText(text);
                const int point = int(text.indexOf(u'.'));
                e->SetSel(point, point);
            }
            m_bSpinClick = false;
            if (pResult)
                *pResult = 1;   // the up-down keeps its own position
            return TRUE;
        }
    }
    return CFunctionDialog::OnNotify(wParam, lParam, pResult);
}

void CAutoCCFilterDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kFilterTimer) {
        CFunctionDialog::OnTimer(nIDEvent);
        return;
    }
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    Send(2u << 16 | 1u);
}

void CAutoCCFilterDlg::OnDestroy()
{
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    CFunctionDialog::OnDestroy();
}

void CAutoCCFilterDlg::SetFilterRanges(const SColonyFilterValues& ranges)
{
    m_ranges = ranges;
    if (!GetSafeHwnd())
        return;
    m_bSettingRanges = true;
    auto range = [this](int slot, int lower, int upper) {
        for (int s : {slot, slot + 1})
            if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(kSpins[s]))))
                spin->SetRange32(lower, upper);
    };
    const auto& w = ranges.whole;
    if (w[0] < w[1])
        range(0, w[0], w[1]);   // volume
    if (w[2] < w[3])
        range(2, w[2], w[3]);   // area
    range(4, w[4], w[5]);       // perimeter
    range(6, 0, 1000);
    range(8, 0, 1000);
    m_bSettingRanges = false;
}

void CAutoCCFilterDlg::SetFilterValues(const SColonyFilterValues& values)
{
    if (!GetSafeHwnd()) {
        m_values = values;
        return;
    }
    const bool was = m_bSettingValues;
    m_bSettingValues = true;
    for (int slot = 0; slot < 10; ++slot) {
        const double limit = Slot(values, slot), bound = Slot(m_ranges, slot);
        const double v = slot % 2 == 0 ? std::max(limit, bound) : std::min(limit, bound);
        SetSlot(m_values, slot, v);
        if (CWnd* edit = GetDlgItem(int(kEdits[slot])))
            edit->SetWindowText(Format(slot, v));
    }
    m_bSettingValues = was;
}

void CAutoCCFilterDlg::GetFilters(SColonyFilterValues& values) const { values = m_values; }

BOOL CAutoCCFilterDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    for (int slot = 0; slot < 10; ++slot)
        if (id == kEdits[slot]) {
            if (code == EN_CHANGE)
                EditChanged(slot);
            return TRUE;
        }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_SELECT:
            SetActionActive(0, !m_actionOpen[0]);
            Send(3u << 16);
            return TRUE;
        case IDC_CUT:
            if (!m_actionOpen[0]) {
                SetActionActive(1, !m_actionOpen[1]);
                Send(4u << 16);
            }
            return TRUE;
        case IDC_RESET:
            if (std::none_of(m_actionOpen.begin(), m_actionOpen.end(), [](uint8_t f) { return f != 0; }))
                Send(8u << 16);
            return TRUE;
        case IDC_SAVE:
            // Marks the template step done (and says so), or unmarks it.
            if (ToggleStepDone(4))
                Send(255u << 16 | 2u);
            return TRUE;
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
