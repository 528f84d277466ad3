#include "analysis/mw/MWResDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWResDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1138, 1139, 1145, 1142, 1141}, {1, 0, 1, 1, 1}, true, false};
// ":: Select the lanes ", (none), ":: Select the font size", " Help",
// " Save analysis/Template".
const SPageActionButtons kButtons{{{SPageActionButton::Toggle, 4},
                                   {},
                                   {SPageActionButton::Modal, 6},
                                   {},
                                   {SPageActionButton::Save, 255}}};

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr int kLimit = 1000;             // 10.00 percent
constexpr int kStepSize = 100;
constexpr LPARAM kOrderWord = 0x2, kUnitWord = 0x250002, kToleranceWord = 0x10001;
constexpr UINT kLabels[5] = {1076, 1077, 1078, CMWResDlg::IDC_SEQUENTIAL_LABEL, CMWResDlg::IDC_SORTED_LABEL};
// The display controls, hidden for good.
constexpr UINT kHidden[10] = {1076, 1077, 1078, 1124, 1083, 1132, 1134, 1050, 1135, 1043};



} // namespace

CMWResDlg::CMWResDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWResDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

BOOL CMWResDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    for (UINT id : kHidden)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(SW_HIDE);
    if (CWnd* next = GetDlgItem(int(SStepPageControls::kNext)))
        next->ShowWindow(SW_HIDE);
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(IDC_TOLERANCE_SPIN)))) {
        spin->SetBuddy(GetDlgItem(int(IDC_TOLERANCE)));
        spin->SetRange32(0, 10);
    }
    SetDisplayOrder(0);
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_UNITS)))) {
        CGelmoraApp* app = GetGelmoraApp();
        for (int kind = 0; kind <= 4; ++kind) {
            QString title, unit;
            if (app && app->GetMwResultTitles(kind, title, unit) && !unit.isEmpty())
                combo->AddString(title);
        }
        combo->SetCurSel(0);
    }
    return TRUE;
}

void CMWResDlg::Notify(LPARAM word)
{
    SendPageAction(*this, word);
}

void CMWResDlg::StopTimer()
{
    if (m_nTimer && GetSafeHwnd())
        KillTimer(m_nTimer);
    m_nTimer = 0;
}

BOOL CMWResDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_TOLERANCE && code == EN_CHANGE) {
        if (m_bRewriting)
            return TRUE;
        StopTimer();
        if (m_bSpin) {
            // The tolerance acts on the sorted order only.
            if (GetDisplayOrder() != 1) {
                CheckButton(this, IDC_SEQUENTIAL, false);
                CheckButton(this, IDC_SORTED, true);
                Notify(kOrderWord);
            }
        } else if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_TOLERANCE)))) {
            m_bRewriting = 1;
            NormaliseDecimalEdit(*edit, 0, kStepSize, kLimit, "%4.2f");
            m_bRewriting = 0;
        }
        m_nTimer = SetTimer(kSettleTimer, kSettleMs, nullptr);
        return TRUE;
    }
    if (id == IDC_UNITS) {
        if (code == CBN_SELCHANGE)
            Notify(kUnitWord);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFunctionDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_SEQUENTIAL_LABEL:
    case IDC_SORTED_LABEL:
        CheckButton(this, IDC_SEQUENTIAL, id == IDC_SEQUENTIAL_LABEL);
        CheckButton(this, IDC_SORTED, id == IDC_SORTED_LABEL);
        Notify(kOrderWord);
        return TRUE;
    case IDC_SEQUENTIAL:
    case IDC_SORTED: Notify(kOrderWord); return TRUE;
    default: break;
    }
    if (HandleActionButton(*this, id, kControls.actions, kButtons) || HandleStepCommand(*this, id, kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

BOOL CMWResDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == UDN_DELTAPOS && hdr->idFrom == IDC_TOLERANCE_SPIN) {
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_TOLERANCE)))) {
            m_bSpin = 1;
            NormaliseDecimalEdit(*edit, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta, kStepSize, kLimit, "%4.2f");
            m_bSpin = 0;
            StopTimer();
            m_nTimer = SetTimer(kSettleTimer, kSettleMs, nullptr);
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CFunctionDialog::OnNotify(wParam, lParam, pResult);
}

void CMWResDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kSettleTimer) {
        CFunctionDialog::OnTimer(nIDEvent);
        return;
    }
    StopTimer();
    if (IsWindowVisible())
        Notify(kToleranceWord);
}

void CMWResDlg::OnDestroy()
{
    StopTimer();
    CFunctionDialog::OnDestroy();
}

uint8_t CMWResDlg::GetDisplayOrder() const
{
    if (IsButtonChecked(this, IDC_SEQUENTIAL))
        return 0;
    if (IsButtonChecked(this, IDC_SORTED))
        return 1;
    return 255;
}

void CMWResDlg::SetDisplayOrder(uint8_t value)
{
    CheckButton(this, IDC_SEQUENTIAL, value == 0);
    CheckButton(this, IDC_SORTED, value == 1);
}

float CMWResDlg::GetTolerance() const
{
    return PageControlText(this, IDC_TOLERANCE, QString()).trimmed().toFloat();
}

void CMWResDlg::SetTolerance(float value)
{
    SetPageControlText(this, IDC_TOLERANCE, QString::asprintf("%4.2f", double(value)));
}

void CMWResDlg::SetUnitKind(int kind)
{
    if (auto* combo = GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_UNITS))) : nullptr)
        combo->SetCurSel(kind);
}

bool CMWResDlg::IsAnyActionOpen() const { return m_actionOpen[0] || m_actionOpen[2] || m_actionOpen[3]; }

} // namespace lanix
