#include "analysis/od_colony/ODNoiseSubtract.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/ui/Controls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODNoiseSubtract, CFunctionDialog)

namespace {

using D = CODNoiseSubtract;

// The panel's five step buttons (" Help" is the fourth), Back and Next.
const SStepPageControls kControls{{1118, 1117, 1115, 1213, D::IDC_SAVE}, {0, 0, 0, 1, 1}, true, true};
constexpr uint32_t kLabelColour = 545;
constexpr UINT kRadios[3] = {D::IDC_ROLLING_BALL, D::IDC_VALLEY, D::IDC_LINEAR};
constexpr UINT kLabels[5] = {D::IDC_LABEL_ROLLING_BALL, D::IDC_LABEL_VALLEY, D::IDC_LABEL_LINEAR,
                             D::IDC_LABEL_BALL_SIZE, D::IDC_LABEL_ORIENTATION};

} // namespace

CODNoiseSubtract::CODNoiseSubtract(uint8_t page, CWnd* pParent, bool plateGrid)
    : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent), m_bPlateGrid(plateGrid)
{
}

CODNoiseSubtract::~CODNoiseSubtract()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CODNoiseSubtract::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < m_radios.size(); ++i)
        DDX_Control(pDX, int(kRadios[i]), m_radios[i]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    DDX_Control(pDX, int(IDC_APPLY), m_apply);
    DDX_Control(pDX, int(IDC_RESTORE), m_restore);
}

BOOL CODNoiseSubtract::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(IDC_BALL_SIZE_SPIN)));
    PlaceBeside(int(IDC_BALL_SIZE), int(IDC_BALL_SIZE_SPIN));
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(kLabelColour));
    InitStepControls(*this, kControls);
    SetPageControlText(this, IDC_SAVE, QString());
    HideUncaptionedActions(*this, kControls);
    StyleNavigationLook(m_apply);
    StyleNavigationLook(m_restore);
    // All three methods are offered; the orientation box only follows the grid.
    for (UINT id : {IDC_LABEL_ORIENTATION, IDC_ORIENTATION})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(SW_HIDE);
    if (spin) {
        spin->SetBuddy(GetDlgItem(int(IDC_BALL_SIZE)));
        spin->SetRange32(1, 500);
    }
    if (CWnd* edit = GetDlgItem(int(IDC_BALL_SIZE))) {
        CRect r;
        edit->GetWindowRect(&r);
        ScreenToClient(&r);
        m_nEditRight = r.right;
    }
    CheckRadioButton(IDC_ROLLING_BALL, IDC_LINEAR, IDC_ROLLING_BALL);
    if (m_bPlateGrid) {
        if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_ORIENTATION)))) {
            box->AddString(QStringLiteral("Horizontal lanes"));
            box->AddString(QStringLiteral("Vertical lanes"));
            box->SetCurSel(0);
        }
    }
    m_bInitialising = false;
    return TRUE;
}

void CODNoiseSubtract::Send(uint32_t lParam)
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

void CODNoiseSubtract::SetMethod(uint8_t value)
{
    if (!GetSafeHwnd() || value < 1 || value > 3)
        return;
    CheckRadioButton(IDC_ROLLING_BALL, IDC_LINEAR, kRadios[value - 1]);
}

uint8_t CODNoiseSubtract::GetMethod() const
{
    if (!GetSafeHwnd())
        return 255;
    const int checked = GetCheckedRadioButton(IDC_ROLLING_BALL, IDC_LINEAR);
    for (uint8_t m = 0; m < 3; ++m)
        if (checked == int(kRadios[m]))
            return uint8_t(m + 1);
    return 255;
}

void CODNoiseSubtract::SetBallSize(int32_t value)
{
    if (GetSafeHwnd() && GetDlgItem(int(IDC_BALL_SIZE)))
        SetDlgItemInt(int(IDC_BALL_SIZE), UINT(value), FALSE);
}

int32_t CODNoiseSubtract::GetBallSize() const
{
    if (!GetSafeHwnd() || !GetDlgItem(int(IDC_BALL_SIZE)))
        return 0;
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(int(IDC_BALL_SIZE), &ok, FALSE);
    return ok ? int32_t(v) : 0;
}

void CODNoiseSubtract::SetBallSizeRange(int32_t lower, int32_t upper)
{
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetSafeHwnd() ? GetDlgItem(int(IDC_BALL_SIZE_SPIN)) : nullptr))
        spin->SetRange32(lower, upper);
}

void CODNoiseSubtract::SetOrientation(bool horizontal)
{
    if (auto* box = dynamic_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(int(IDC_ORIENTATION)) : nullptr))
        box->SetCurSel(horizontal ? 0 : 1);
}

// The rolling ball edits its size beside the up-down control; the other
// methods only show it, read-only, over the up-down control's room.
void CODNoiseSubtract::ShowBallSizeControls(bool rollingBall)
{
    auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_BALL_SIZE)));
    CWnd* spin = GetDlgItem(int(IDC_BALL_SIZE_SPIN));
    if (!edit || !spin)
        return;
    edit->SetReadOnly(rollingBall ? FALSE : TRUE);
    spin->ShowWindow(rollingBall ? SW_SHOW : SW_HIDE);
    CRect e, s;
    edit->GetWindowRect(&e);
    ScreenToClient(&e);
    spin->GetWindowRect(&s);
    ScreenToClient(&s);
    const int right = rollingBall ? m_nEditRight + 1 : s.left;
    edit->MoveWindow(e.left, e.top, std::max(1, right - e.left), e.Height());
}

void CODNoiseSubtract::MethodClicked(UINT radio)
{
    ShowBallSizeControls(radio == IDC_ROLLING_BALL);
    if (GetCheckedRadioButton(IDC_ROLLING_BALL, IDC_LINEAR) == int(radio))
        Send(11u << 16 | 2u);
}

void CODNoiseSubtract::StopTimers()
{
    if (m_nBallSizeTimer)
        KillTimer(m_nBallSizeTimer);
    if (m_nApplyTimer)
        KillTimer(m_nApplyTimer);
    m_nBallSizeTimer = m_nApplyTimer = 0;
}

void CODNoiseSubtract::BallSizeChanged()
{
    if (m_bInitialising)
        return;
    StopTimers();
    if (GetBallSize() != 0)
        m_nBallSizeTimer = SetTimer(kBallSizeTimer, 750, nullptr);
    else
        SetBallSize(1);   // changes the box again, which starts the timer
}

void CODNoiseSubtract::TakeTypedBallSize()
{
    if (!m_nBallSizeTimer)
        return;
    KillTimer(m_nBallSizeTimer);
    m_nBallSizeTimer = 0;
    Send(13u << 16 | 1u);
}

void CODNoiseSubtract::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kBallSizeTimer) {
        if (m_nBallSizeTimer)
            KillTimer(m_nBallSizeTimer);
        m_nBallSizeTimer = 0;
        Send(13u << 16 | 1u);
        return;
    }
    if (nIDEvent == kApplyTimer) {
        if (m_nApplyTimer)
            KillTimer(m_nApplyTimer);
        m_nApplyTimer = 0;
        if (m_pOwner && m_pOwner->GetSafeHwnd())
            m_pOwner->PostMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(10u << 16 | 2u));
        return;
    }
    CFunctionDialog::OnTimer(nIDEvent);
}

void CODNoiseSubtract::OnDestroy()
{
    StopTimers();
    CFunctionDialog::OnDestroy();
}

BOOL CODNoiseSubtract::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_BALL_SIZE) {
        if (code == EN_CHANGE)
            BallSizeChanged();
        return TRUE;
    }
    if (m_bInitialising)
        return CFunctionDialog::OnCommand(wParam, lParam);
    if (code == BN_CLICKED) {   // a label's click comes with the same code
        for (size_t i = 0; i < 3; ++i) {
            if (id == kLabels[i]) {
                CheckRadioButton(IDC_ROLLING_BALL, IDC_LINEAR, kRadios[i]);
                MethodClicked(kRadios[i]);
                return TRUE;
            }
            if (id == kRadios[i]) {
                // Each radio stands in a group of its own with its label:
                // the page keeps the three exclusive.
                CheckRadioButton(IDC_ROLLING_BALL, IDC_LINEAR, kRadios[i]);
                MethodClicked(kRadios[i]);
                return TRUE;
            }
        }
        switch (id) {
        case IDC_APPLY:
            // A size typed just before the click is taken first, so that the
            // subtraction uses the size the box shows.
            TakeTypedBallSize();
            if (GetMethod() == 1) {
                Send(10u << 16 | 2u);
            } else {
                // Switch to the rolling ball first; the apply follows.
                CheckRadioButton(IDC_ROLLING_BALL, IDC_LINEAR, IDC_ROLLING_BALL);
                MethodClicked(IDC_ROLLING_BALL);
                m_nApplyTimer = SetTimer(kApplyTimer, 25, nullptr);
            }
            return TRUE;
        case IDC_RESTORE: Send(14u << 16); return TRUE;
        case IDC_SAVE: return TRUE;
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
