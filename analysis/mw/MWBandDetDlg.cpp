#include "analysis/mw/MWBandDetDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWBandDetDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {1, 1, 0, 1, 1}, true, true};
// ":: Multiple marker lanes", ":: Detection parameter", (none), " Help",
// " Save analysis/Template".
const SPageActionButtons kButtons{{{SPageActionButton::Toggle, 14},
                                   {SPageActionButton::Modal, 15},
                                   {},
                                   {},
                                   {SPageActionButton::Save, 255}}};

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr UINT kLabels[7] = {CMWBandDetDlg::IDC_CURSOR_LABEL, CMWBandDetDlg::IDC_ARROW_LABEL,
                             CMWBandDetDlg::IDC_SQUARE_LABEL, CMWBandDetDlg::IDC_SIZE_LABEL,
                             CMWBandDetDlg::IDC_SIZE1_LABEL,  CMWBandDetDlg::IDC_SIZE2_LABEL,
                             CMWBandDetDlg::IDC_SIZE3_LABEL};
// The radios of a choice, in the order of their values, and their labels.
constexpr UINT kTypeRadios[2] = {CMWBandDetDlg::IDC_ARROW, CMWBandDetDlg::IDC_SQUARE};
constexpr UINT kTypeLabels[2] = {CMWBandDetDlg::IDC_ARROW_LABEL, CMWBandDetDlg::IDC_SQUARE_LABEL};
constexpr UINT kSizeRadios[3] = {CMWBandDetDlg::IDC_SIZE1, CMWBandDetDlg::IDC_SIZE2, CMWBandDetDlg::IDC_SIZE3};
constexpr UINT kSizeLabels[3] = {CMWBandDetDlg::IDC_SIZE1_LABEL, CMWBandDetDlg::IDC_SIZE2_LABEL,
                                 CMWBandDetDlg::IDC_SIZE3_LABEL};

template <size_t N> int CheckedOf(const CWnd* page, const UINT (&radios)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (const auto* b = page->GetSafeHwnd() ? dynamic_cast<const CButton*>(page->GetDlgItem(int(radios[i]))) : nullptr;
            b && b->GetCheck() == BST_CHECKED)
            return int(i);
    return -1;
}

template <size_t N> void CheckOnly(CWnd* page, const UINT (&radios)[N], int on)
{
    for (size_t i = 0; i < N; ++i)
        if (auto* b = page->GetSafeHwnd() ? dynamic_cast<CButton*>(page->GetDlgItem(int(radios[i]))) : nullptr)
            b->SetCheck(int(i) == on ? BST_CHECKED : BST_UNCHECKED);
}

template <size_t N> int IndexOf(const UINT (&ids)[N], UINT id)
{
    for (size_t i = 0; i < N; ++i)
        if (ids[i] == id)
            return int(i);
    return -1;
}

} // namespace

CMWBandDetDlg::CMWBandDetDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWBandDetDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    if (GetDlgItem(int(IDC_REDETECT)))
        DDX_Control(pDX, int(IDC_REDETECT), m_redetect);
    if (GetDlgItem(int(IDC_RESET)))
        DDX_Control(pDX, int(IDC_RESET), m_reset);
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

BOOL CMWBandDetDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    // Drawn like the navigation buttons: the extra-button face is too small for the captions.
    StyleAsNavigationButton(m_redetect);
    StyleAsNavigationButton(m_reset);
    return TRUE;
}

void CMWBandDetDlg::Notify(int action, int senderKind)
{
    SendPageAction(*this, LPARAM((uint32_t(action) << 16) | uint32_t(senderKind)));
}

BOOL CMWBandDetDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return CFunctionDialog::OnCommand(wParam, lParam);
    if (int i = IndexOf(kTypeLabels, id); i >= 0 || IndexOf(kTypeRadios, id) >= 0) {
        if (i >= 0)
            CheckOnly(this, kTypeRadios, i);
        Notify(kCursorType, 2);
        return TRUE;
    }
    if (int i = IndexOf(kSizeLabels, id); i >= 0 || IndexOf(kSizeRadios, id) >= 0) {
        if (i >= 0)
            CheckOnly(this, kSizeRadios, i);
        Notify(kCursorSize, 2);
        return TRUE;
    }
    switch (id) {
    case IDC_REDETECT: Notify(kRedetect, 0); return TRUE;
    case IDC_RESET: Notify(kReset, 0); return TRUE;
    default: break;
    }
    if (HandleActionButton(*this, id, kControls.actions, kButtons) || HandleStepCommand(*this, id, kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWBandDetDlg::GetCursorType() const
{
    const int i = CheckedOf(this, kTypeRadios);
    return i < 0 ? 255 : uint8_t(i);
}

void CMWBandDetDlg::SetCursorType(uint8_t value) { CheckOnly(this, kTypeRadios, value <= 1 ? int(value) : -1); }

uint8_t CMWBandDetDlg::GetCursorSize() const
{
    const int i = CheckedOf(this, kSizeRadios);
    return i < 0 ? 255 : uint8_t(i + 1);
}

void CMWBandDetDlg::SetCursorSize(uint8_t value)
{
    CheckOnly(this, kSizeRadios, value >= 1 && value <= 3 ? int(value) - 1 : -1);
}

void CMWBandDetDlg::SetLaneCount(int32_t) {}

} // namespace lanix
