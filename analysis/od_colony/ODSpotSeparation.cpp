#include "analysis/od_colony/ODSpotSeparation.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/ui/Controls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODSpotSeparation, CFunctionDialog)

namespace {

using D = CODSpotSeparation;

// The panel's five step buttons (" Help" is the fourth), Back and Next.
const SStepPageControls kControls{{D::IDC_DETECTION, 1117, 1115, 1226, D::IDC_SAVE}, {1, 0, 0, 1, 1}, true, true};
constexpr uint32_t IDR_TEXTSTATIC = 545;
constexpr UINT kPicture = 423, kThresholdPicture = 425;
constexpr UINT kRadios[3] = {D::IDC_MODIFY, D::IDC_THRESHOLD_MODE, D::IDC_EXTENDED_MODE};
constexpr UINT kLabels[3] = {D::IDC_LABEL_MODIFY, D::IDC_LABEL_THRESHOLD, D::IDC_LABEL_EXTENDED};

} // namespace

CODSpotSeparation::CODSpotSeparation(uint8_t page, bool rectangleLanes, CWnd* pParent)
    : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent), m_bRectangleLanes(rectangleLanes)
{
}

void CODSpotSeparation::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < 3; ++i) {
        DDX_Control(pDX, int(kRadios[i]), m_radios[i]);
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    }
    DDX_Control(pDX, int(IDC_THRESHOLD_PICTURE), m_thresholdPicture);
}

BOOL CODSpotSeparation::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    InitStepControls(*this, kControls);
    // ":: Detection parameters" opens the detection parameters of the lanes.
    SetPageControlText(this, IDC_SAVE, QString());
    HideUncaptionedActions(*this, kControls);
    // Only "Modify the spot separations" can be chosen: the threshold modes
    // stay hidden.
    for (UINT id : {IDC_THRESHOLD_MODE, IDC_EXTENDED_MODE, IDC_LABEL_THRESHOLD, IDC_LABEL_EXTENDED, IDC_THRESHOLD,
                    IDC_THRESHOLD_PICTURE})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(SW_HIDE);
    m_thresholdPicture.SetPicture(kThresholdPicture);
    CRect picture(6, 6, 62, 46);
    MapDialogRect(&picture);
    if (!m_picture.GetSafeHwnd())
        m_picture.Create(QString(), WS_CHILD | WS_VISIBLE, picture, this, 0xFFFF);
    m_picture.SetPicture(kPicture);
    return TRUE;
}

bool CODSpotSeparation::IsChecked(UINT radio) const
{
    return GetSafeHwnd() && GetCheckedRadioButton(IDC_MODIFY, IDC_EXTENDED_MODE) == int(radio);
}

bool CODSpotSeparation::IsModifyMode() const { return IsChecked(IDC_MODIFY); }
bool CODSpotSeparation::IsThresholdMode() const { return IsChecked(IDC_THRESHOLD_MODE); }
bool CODSpotSeparation::IsExtendedThresholdMode() const { return IsChecked(IDC_EXTENDED_MODE); }

void CODSpotSeparation::ChooseModify()
{
    if (!IsModifyMode())
        return;
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(0x130002));
    if (CWnd* edit = GetDlgItem(int(IDC_THRESHOLD)))
        edit->ShowWindow(SW_HIDE);
}

void CODSpotSeparation::ResetMode()
{
    if (!GetSafeHwnd())
        return;
    CheckRadioButton(IDC_MODIFY, IDC_EXTENDED_MODE, IDC_MODIFY);
    ChooseModify();
}

int32_t CODSpotSeparation::GetThresholdValue() const
{
    if (!GetSafeHwnd() || !GetDlgItem(int(IDC_THRESHOLD)))
        return 0;
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(int(IDC_THRESHOLD), &ok, TRUE);
    return ok ? int32_t(v) : 0;
}

void CODSpotSeparation::SetThresholdValue(int32_t value)
{
    auto* edit = dynamic_cast<CEdit*>(GetSafeHwnd() ? GetDlgItem(int(IDC_THRESHOLD)) : nullptr);
    if (!edit)
        return;
    m_bProgrammatic = 1;
    const QString text = QString::asprintf("%d", value);
    edit->SetWindowText(text);
    edit->SetSel(int(text.size()), int(text.size()));
}

BOOL CODSpotSeparation::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_THRESHOLD && code == EN_CHANGE) {
        m_bProgrammatic = 0;   // the panel's own write ends here
        return TRUE;
    }
    if (code == BN_CLICKED) {   // a label's click comes with the same code
        switch (id) {
        case IDC_LABEL_MODIFY:
            CheckRadioButton(IDC_MODIFY, IDC_EXTENDED_MODE, IDC_MODIFY);
            ChooseModify();
            return TRUE;
        case IDC_MODIFY: ChooseModify(); return TRUE;
        case IDC_DETECTION:
            if (m_pOwner && m_pOwner->GetSafeHwnd())
                m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(0x450000));
            return TRUE;
        case IDC_SAVE: return TRUE;   // nothing on this page
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
