/*
 * Shows the matching settings and reports the user's changes as action codes through
 * SendPageAction. The settings live in the controls themselves: the getters read them there and
 * the setters write them back. Control ids and most action codes come from m_layout. A changed
 * tolerance is reported only after a timer has run out without further changes, while the other
 * choices are reported at once.
 */
#include "analysis/mw/MwMatchingPage.h"

#include "acquisition/ui/ToolkitEnv.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMwMatchingPage, CFunctionDialog)

namespace {

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr int kLimit = 1000;             // 10.00 percent
// In the same unit as kLimit: 100 stands for 1.00 percent.
constexpr int kStepSize = 100;
constexpr int kSaveAction = 255;

} // namespace

CMwMatchingPage::CMwMatchingPage(UINT nIDTemplate, uint8_t page, CWnd* pParent, const SLayout& layout)
    : CFunctionDialog(nIDTemplate, page, pParent), m_layout(layout)
{
}

// May run more than once, so the label objects are made only the first time and then kept. There
// is one for each layout label, even if the template lacks the control, so that both lists share
// an index.
void CMwMatchingPage::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, m_layout.controls);
    if (m_labels.empty())
        for (size_t i = 0; i < m_layout.labels.size(); ++i)
            m_labels.push_back(std::make_unique<CClickLabel>());
    for (size_t i = 0; i < m_layout.labels.size(); ++i)
        if (GetDlgItem(int(m_layout.labels[i])))
            DDX_Control(pDX, int(m_layout.labels[i]), *m_labels[i]);
}

BOOL CMwMatchingPage::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    PlaceBeside(int(IDC_TOLERANCE), int(IDC_TOLERANCE_SPIN));
    for (auto& label : m_labels)
        if (label->GetSafeHwnd())
            label->SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, m_layout.controls);
    HideUncaptionedActions(*this, m_layout.controls);
    // Ten steps, as kLimit divided by kStepSize gives.
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(IDC_TOLERANCE_SPIN))))
        spin->SetRange32(0, 10);
    return TRUE;
}

// Packs the action into the upper 16 bits and the sender into the lower: action 3 from sender 5
// becomes 0x00030005.
void CMwMatchingPage::Notify(int action, int sender)
{
    SendPageAction(*this, LPARAM((uint32_t(action) << 16) | uint32_t(sender)));
}

void CMwMatchingPage::StopTimer()
{
    if (m_nTimer && GetSafeHwnd())
        KillTimer(m_nTimer);
    m_nTimer = 0;
}

// Each call restarts the wait, so a series of quick changes ends in a single report.
void CMwMatchingPage::StartTimer()
{
    StopTimer();
    m_nTimer = SetTimer(kSettleTimer, kSettleMs, nullptr);
}

void CMwMatchingPage::OnSelectLanes()
{
    // The state is switched before the report, so the receiver already finds the new one.
    SetActionActive(0, !IsActionActive(0));
    Notify(m_layout.lanesAction, 0);
}

BOOL CMwMatchingPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_TOLERANCE && code == EN_CHANGE) {
        // Rewriting the edit below can raise EN_CHANGE again from inside the call; the flag ends
        // that nested round here.
        if (m_bRewriting)
            return TRUE;
        StopTimer();
        // During a spin step OnNotify is already normalising the text, so here only the timer is
        // restarted.
        if (!m_bSpin)
            if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_TOLERANCE)))) {
                m_bRewriting = 1;
                NormaliseDecimalEdit(*edit, 0, kStepSize, kLimit, "%4.2f");
                m_bRewriting = 0;
            }
        StartTimer();
        return TRUE;
    }
    if (id == IDC_METHOD) {
        // Other notifications of the method list are swallowed without a report.
        if (code == CBN_SELCHANGE)
            Notify(m_layout.methodAction, 5);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFunctionDialog::OnCommand(wParam, lParam);
    // A click on a label counts as a click on the radio button it belongs to.
    if (id == m_layout.masterLabel || id == m_layout.masterLaneLabel) {
        CheckButton(this, IDC_MASTER, id == m_layout.masterLabel);
        CheckButton(this, IDC_MASTER_LANE, id == m_layout.masterLaneLabel);
        Notify(m_layout.targetAction, 2);
        return TRUE;
    }
    if (id == m_layout.diceLabel || id == m_layout.jaccardLabel) {
        CheckButton(this, IDC_DICE, id == m_layout.diceLabel);
        CheckButton(this, IDC_JACCARD, id == m_layout.jaccardLabel);
        Notify(m_layout.coefficientAction, 2);
        return TRUE;
    }
    // Each pair of radios is one choice: a label stands between them in the
    // page, so the buttons do not clear each other by themselves.
    switch (id) {
    case IDC_MASTER:
    case IDC_MASTER_LANE:
        CheckButton(this, IDC_MASTER, id == IDC_MASTER);
        CheckButton(this, IDC_MASTER_LANE, id == IDC_MASTER_LANE);
        Notify(m_layout.targetAction, 2);
        return TRUE;
    case IDC_DICE:
    case IDC_JACCARD:
        CheckButton(this, IDC_DICE, id == IDC_DICE);
        CheckButton(this, IDC_JACCARD, id == IDC_JACCARD);
        Notify(m_layout.coefficientAction, 2);
        return TRUE;
    default: break;
    }
    if (id == m_layout.controls.actions[0]) {
        OnSelectLanes();
        return TRUE;
    }
    if (id == m_layout.controls.actions[4]) {
        // Opening sends the save; closing only closes.
        const bool open = !IsActionActive(4);
        SetActionActive(4, open);
        if (open)
            Notify(kSaveAction, 0);
        return TRUE;
    }
    if (HandleStepCommand(*this, id, m_layout.controls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

BOOL CMwMatchingPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == UDN_DELTAPOS && hdr->idFrom == IDC_TOLERANCE_SPIN) {
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_TOLERANCE)))) {
            m_bSpin = 1;
            NormaliseDecimalEdit(*edit, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta, kStepSize, kLimit, "%4.2f");
            m_bSpin = 0;
            StartTimer();
        }
        // 0 lets the spin control carry out its own change of position as well.
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CFunctionDialog::OnNotify(wParam, lParam, pResult);
}

void CMwMatchingPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kSettleTimer) {
        CFunctionDialog::OnTimer(nIDEvent);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped first to report only once. A
    // page hidden by now reports nothing.
    StopTimer();
    if (IsWindowVisible())
        Notify(m_layout.toleranceAction, 1);
}

void CMwMatchingPage::OnDestroy()
{
    // Must come before the base call, while the window that owns the timer still exists.
    StopTimer();
    CFunctionDialog::OnDestroy();
}

// The method is the position in the list; 0 is also returned without a control or a selection.
uint8_t CMwMatchingPage::GetMethod() const
{
    const auto* combo = GetSafeHwnd() ? dynamic_cast<const CComboBox*>(GetDlgItem(int(IDC_METHOD))) : nullptr;
    return combo && combo->GetCurSel() >= 0 ? uint8_t(combo->GetCurSel()) : 0;
}

// Selecting from code raises no CBN_SELCHANGE, so this sends no report.
void CMwMatchingPage::SetMethod(uint8_t value)
{
    if (auto* combo = GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_METHOD))) : nullptr)
        combo->SetCurSel(value);
}

// GetMethod returns list positions, so the order of the names decides which method each one stands
// for.
void CMwMatchingPage::AddMethodName(const QString& name)
{
    if (auto* combo = GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_METHOD))) : nullptr)
        combo->AddString(name);
}

double CMwMatchingPage::GetTolerance() const
{
    // The leading number of the text; 0 when there is none.
    const QString text = PageControlText(this, IDC_TOLERANCE, QString()).trimmed();
    // strtod stops at the first character that does not fit, so "2.50 %" reads as 2.5.
    return std::strtod(text.toLatin1().constData(), nullptr);
}

void CMwMatchingPage::SetTolerance(double value)
{
    SetPageControlText(this, IDC_TOLERANCE, QString::asprintf("%4.2f", double(float(value))));
}

// 255 means that neither button is checked.
uint8_t CMwMatchingPage::GetToleranceTarget() const
{
    if (IsButtonChecked(this, IDC_MASTER))
        return 0;
    if (IsButtonChecked(this, IDC_MASTER_LANE))
        return 1;
    return 255;
}

// Values other than 0 and 1 clear both buttons, so the 255 of the getter can be set again
// unchanged.
void CMwMatchingPage::SetToleranceTarget(uint8_t value)
{
    CheckButton(this, IDC_MASTER, value == 0);
    CheckButton(this, IDC_MASTER_LANE, value == 1);
}

// Dice is 0 and Jaccard 1, with 255 again for no choice.
uint8_t CMwMatchingPage::GetCoefficient() const
{
    if (IsButtonChecked(this, IDC_DICE))
        return 0;
    if (IsButtonChecked(this, IDC_JACCARD))
        return 1;
    return 255;
}

void CMwMatchingPage::SetCoefficient(uint8_t value)
{
    CheckButton(this, IDC_DICE, value == 0);
    CheckButton(this, IDC_JACCARD, value == 1);
}

} // namespace lanix
