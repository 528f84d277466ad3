#include "analysis/mw/MWDetectParamDlg.h"

#include "analysis/shell/GelmoraApp.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CMWDetectParamDlg, CSingleDialog)

namespace {

constexpr uint32_t kCaption = 157;
constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr UINT kLabelIds[4] = {1076, 1077, 1078, 1083};
constexpr UINT kSpins[4] = {1182, 1183, 1184, CMWDetectParamDlg::IDC_WIDTH_SPIN};
constexpr UINT kEdits[4] = {CMWDetectParamDlg::IDC_SENSITIVITY, CMWDetectParamDlg::IDC_SLOPE,
                            CMWDetectParamDlg::IDC_HEIGHT, CMWDetectParamDlg::IDC_WIDTH};
constexpr UINT kFileIds[3] = {CMWDetectParamDlg::IDC_LOAD, CMWDetectParamDlg::IDC_SAVE, CMWDetectParamDlg::IDC_DEFAULT};
constexpr WPARAM kNoticeWord = (1 << 16) + 1;

} // namespace

CMWDetectParamDlg::CMWDetectParamDlg(CWnd* pOwner, int32_t sensitivity, int32_t slope, int32_t width, int32_t height,
                                     uint8_t filter, uint8_t defaultIs100, CWnd* pParent)
    : CSingleDialog(IDD, pParent), m_pOwner(pOwner), m_nSensitivity(sensitivity), m_nSlope(slope), m_nWidth(width),
      m_nHeight(height), m_nFilter(filter), m_bDefaultIs100(defaultIs100)
{
    SetTitle(LoadText(kCaption));
}

void CMWDetectParamDlg::DoDataExchange(CDataExchange* pDX)
{
    // The base's close place holds the help button; OK and Cancel are its
    // two text buttons.
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[0]);
    DDX_Control(pDX, IDOK, m_buttons[1]);
    DDX_Control(pDX, IDCANCEL, m_buttons[2]);
    for (size_t i = 0; i < 4; ++i)
        DDX_Control(pDX, int(kLabelIds[i]), m_labels[i]);
    DDX_Control(pDX, int(IDC_FILTER_LABEL), m_filterLabel);
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kFileIds[i]), m_fileButtons[i]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CMWDetectParamDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    for (size_t i = 0; i < 4; ++i)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(kSpins[i])))) {
            spin->SetRange32(0, 100);
            if (kSpins[i] == IDC_WIDTH_SPIN)
                spin->SetBuddy(GetDlgItem(int(IDC_WIDTH)));
        }
    SetValues(m_nSensitivity, m_nSlope, m_nWidth, m_nHeight, m_nFilter);
    SetupButtons(7);
    for (auto& b : m_fileButtons)
        StyleButton(b);
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(kLabelColour));
    m_filterLabel.SetTextColor(ResourceColour(kLabelColour));
    return TRUE;
}

void CMWDetectParamDlg::SetValues(int32_t sensitivity, int32_t slope, int32_t width, int32_t height, uint8_t filter)
{
    if (!GetSafeHwnd())
        return;
    const int32_t values[4] = {sensitivity, slope, height, width};
    // Spins (edits in the order of kEdits) start their steps from the value shown.
    constexpr UINT spins[4] = {1182, 1183, 1184, IDC_WIDTH_SPIN};
    for (size_t i = 0; i < 4; ++i) {
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spins[i]))))
            spin->SetPos32(std::clamp(values[i], 0, 100));
        if (CWnd* edit = GetDlgItem(int(kEdits[i])))
            edit->SetWindowText(QString::number(values[i]));
    }
    if (auto* check = dynamic_cast<CButton*>(GetDlgItem(int(IDC_FILTER))))
        check->SetCheck(filter ? BST_CHECKED : BST_UNCHECKED);
}

uint32_t CMWDetectParamDlg::ReadUnsigned(UINT id) const
{
    const CWnd* edit = GetDlgItem(int(id));
    bool ok = false;
    const qulonglong v = edit ? edit->GetWindowText().trimmed().toULongLong(&ok) : 0;
    return ok && v <= 0xFFFFFFFFull ? uint32_t(v) : 0;
}

void CMWDetectParamDlg::GetValues(int32_t& sensitivity, int32_t& slope, int32_t& width, int32_t& height,
                                  uint8_t& filter) const
{
    sensitivity = int32_t(ReadUnsigned(IDC_SENSITIVITY));
    slope = int32_t(ReadUnsigned(IDC_SLOPE));
    width = int32_t(ReadUnsigned(IDC_WIDTH));
    height = int32_t(ReadUnsigned(IDC_HEIGHT));
    const auto* check = dynamic_cast<const CButton*>(GetDlgItem(int(IDC_FILTER)));
    filter = check && check->GetCheck() == BST_CHECKED ? 1 : 0;
}

BOOL CMWDetectParamDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_DEFAULT: SetValues(m_bDefaultIs100 ? 100 : 96, 4, 30, 3, 0); return TRUE;
    case IDC_LOAD:
    case IDC_SAVE:
        if (m_pOwner)
            m_pOwner->SendMessage(WM_USER + 20, kNoticeWord, LPARAM((LOWORD(wParam) == IDC_LOAD ? 25 : 26) << 16));
        return TRUE;
    case IDC_FILTER_LABEL:
        if (auto* check = dynamic_cast<CButton*>(GetDlgItem(int(IDC_FILTER))))
            check->SetCheck(check->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

void CMWDetectParamDlg::OnOK()
{
    GetValues(m_nSensitivity, m_nSlope, m_nWidth, m_nHeight, m_nFilter);
    EndDialog(IDOK);
}

} // namespace lanix
