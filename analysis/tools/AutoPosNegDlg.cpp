/*
 * Runs the modal choice between automatic, white and black bands, with a tolerance that can be
 * edited only in automatic mode. The caller sets the anchor and values before opening;
 * OnInitDialog then places the window and UpdateControls writes the state into the controls. From
 * then on clicks, typing and spin steps change m_nMode and m_fTolerance at once. m_bUpdating marks
 * the dialog's own writes to the edit, so that the EN_CHANGE they cause is not taken as typing.
 */
#include "analysis/tools/AutoPosNegDlg.h"

#include "platform/gdi/SystemTables.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoPosNegDlg, CSingleDialog)

namespace {

constexpr uint32_t kCaption = 397;
constexpr uint32_t kGradientStart = 555;   // DEF_BK_DLG_DEP
constexpr uint32_t kGradientEnd = 556;     // DEF_BK_DLG_FIN
constexpr uint32_t kLabelColour = 451;     // DEF_SOFT_SN_COLOR

// The index is the mode byte: 0 automatic, 1 white, 2 black. kLabels must keep the same order,
// since OnCommand takes the mode from a match in either table.
constexpr UINT kRadios[3] = {CAutoPosNegDlg::IDC_AUTOMATIC, CAutoPosNegDlg::IDC_WHITE, CAutoPosNegDlg::IDC_BLACK};
constexpr UINT kLabels[3] = {CAutoPosNegDlg::IDC_AUTOMATIC_LABEL, CAutoPosNegDlg::IDC_WHITE_LABEL,
                             CAutoPosNegDlg::IDC_BLACK_LABEL};

// Width 5 pads short values with a space: 0.1 becomes " 0.10", 10 becomes "10.00".
QString Formatted(float tolerance) { return QString::asprintf("%5.2f", double(tolerance)); }

} // namespace

CAutoPosNegDlg::CAutoPosNegDlg(CWnd* pParent) : CSingleDialog(IDD, pParent) { SetTitle(LoadText(kCaption)); }

void CAutoPosNegDlg::SetAnchor(int32_t x, int32_t y)
{
    m_nAnchorX = x;
    m_nAnchorY = y;
}

// Only stores the values; the controls receive them when the dialog opens. A mode above 2 would
// leave all three radio buttons unchecked.
void CAutoPosNegDlg::SetValues(uint8_t mode, float tolerance)
{
    m_nMode = mode;
    m_fTolerance = tolerance;
}

float CAutoPosNegDlg::ToleranceFor(double typed, int step)
{
    // Whole hundredths, truncated toward zero; one step is a tenth.
    return float(HundredthsFor(typed, step, 10, 1000));
}

void CAutoPosNegDlg::DoDataExchange(CDataExchange* pDX)
{
    CSingleDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < 3; ++i) {
        if (GetDlgItem(int(kRadios[i])))
            DDX_Control(pDX, int(kRadios[i]), m_radios[i]);
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    }
}

BOOL CAutoPosNegDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    DisableSkin();
    SetBackgroundColors(ResourceColour(kGradientStart), ResourceColour(kGradientEnd), true);
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(ResourceColour(kLabelColour));
    if (m_nAnchorX == -1 && m_nAnchorY == -1) {
        // Centred on the screen.
        CRect r;
        GetWindowRect(&r);
        MoveWindow((GetSystemMetrics(SM_CXSCREEN) - r.Width()) / 2, (GetSystemMetrics(SM_CYSCREEN) - r.Height()) / 2,
                   r.Width(), r.Height());
    }
    // Only the captions change places; the second radio button still gives mode 1 and the third
    // mode 2.
    if (m_bSwapTexts && m_labels[1].GetSafeHwnd() && m_labels[2].GetSafeHwnd()) {
        const QString white = m_labels[1].GetWindowText();
        m_labels[1].SetWindowText(m_labels[2].GetWindowText());
        m_labels[2].SetWindowText(white);
    }
    UpdateControls();
    // With the lower limit below the upper one, the up arrow sends a positive iDelta. The
    // tolerance itself is worked out from the edit, not from the spin position.
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(IDC_TOLERANCE_SPIN))))
        spin->SetRange32(0, 1000);
    // Needs both coordinates at 0 or more: anchor (500, 400) with a 200 x 150 window puts its top
    // left at (300, 250).
    if (m_nAnchorX >= 0 && m_nAnchorY >= 0) {
        CRect r;
        GetWindowRect(&r);
        MoveWindow(m_nAnchorX - r.Width(), m_nAnchorY - r.Height(), r.Width(), r.Height());
    }
    return TRUE;
}

void CAutoPosNegDlg::UpdateControls()
{
    for (int i = 0; i < 3; ++i)
        if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(int(kRadios[i]))))
            radio->SetCheck(m_nMode == i ? BST_CHECKED : BST_UNCHECKED);
    CWnd* edit = GetDlgItem(int(IDC_TOLERANCE));
    if (edit) {
        m_bUpdating = 1;
        edit->SetWindowText(Formatted(m_fTolerance));
        m_bUpdating = 0;
        edit->EnableWindow(m_nMode == 0);
    }
    if (CWnd* spin = GetDlgItem(int(IDC_TOLERANCE_SPIN)))
        spin->EnableWindow(m_nMode == 0);
}

void CAutoPosNegDlg::TakeValue(int step)
{
    auto* edit = dynamic_cast<CEdit*>(GetDlgItem(int(IDC_TOLERANCE)));
    if (!edit)
        return;
    // The rewrite is the dialog's own: it is not handled as a user change.
    const uint8_t was = m_bUpdating;
    m_bUpdating = 1;
    m_fTolerance = float(NormaliseDecimalEdit(*edit, step, 10, 1000, "%5.2f"));
    // Restored rather than cleared, because OnNotify calls this with the flag already set.
    m_bUpdating = was;
}

BOOL CAutoPosNegDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_TOLERANCE && code == EN_CHANGE) {
        if (!m_bUpdating)
            TakeValue(0);
        return TRUE;
    }
    // BN_CLICKED and STN_CLICKED are both 0, so this test also covers a click reported by a label.
    if (code == BN_CLICKED)
        for (uint8_t mode = 0; mode < 3; ++mode)
            if (id == kRadios[mode] || id == kLabels[mode]) {
                m_nMode = mode;
                UpdateControls();
                return TRUE;
            }
    return CSingleDialog::OnCommand(wParam, lParam);
}

BOOL CAutoPosNegDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_TOLERANCE_SPIN && hdr->code == UDN_DELTAPOS) {
        const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
        m_bUpdating = 1;
        TakeValue(nm->iDelta);
        m_bUpdating = 0;
        if (pResult)
            *pResult = 0;   // the step is accepted
        return TRUE;
    }
    return CSingleDialog::OnNotify(wParam, lParam, pResult);
}

} // namespace lanix
