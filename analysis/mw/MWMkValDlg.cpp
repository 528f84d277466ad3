#include "analysis/mw/MWMkValDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWMkValDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1130, 1117, 1128, 1131, 1133}, {1, 0, 0, 1, 1}, true, true};
const SPageActionButtons kButtons{{{}, {}, {}, {}, {SPageActionButton::Save, 255}}};

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr UINT kLabels[3] = {CMWMkValDlg::IDC_LANE_LABEL, CMWMkValDlg::IDC_AUTOMATIC_LABEL,
                             CMWMkValDlg::IDC_MANUAL_LABEL};
constexpr UINT kPushButtons[2] = {CMWMkValDlg::IDC_LOAD, CMWMkValDlg::IDC_CREATE};
constexpr LPARAM kAssignment = 0x90002, kLoad = 0x100002, kCreate = 0x110002, kEdit = 0x120002, kLane = 0x80001;



} // namespace

CMWMkValDlg::CMWMkValDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWMkValDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (GetDlgItem(int(kPushButtons[i])))
            DDX_Control(pDX, int(kPushButtons[i]), m_buttons[i]);
}

BOOL CMWMkValDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    for (auto& b : m_buttons)
        StyleAsNavigationButton(b);
    return TRUE;
}

void CMWMkValDlg::Notify(LPARAM word)
{
    SendPageAction(*this, word);
}

CComboBox* CMWMkValDlg::Combo() const
{
    return GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_LANE))) : nullptr;
}

BOOL CMWMkValDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_LANE) {
        if (code == CBN_SELCHANGE) {
            if (CComboBox* combo = Combo())
                m_nSelected = std::max(combo->GetCurSel(), 0);
            Notify(kLane);
        }
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFunctionDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_AUTOMATIC_LABEL:
    case IDC_MANUAL_LABEL:
        CheckButton(this, IDC_AUTOMATIC, id == IDC_AUTOMATIC_LABEL);
        CheckButton(this, IDC_MANUAL, id == IDC_MANUAL_LABEL);
        Notify(kAssignment);
        return TRUE;
    case IDC_AUTOMATIC:
    case IDC_MANUAL: Notify(kAssignment); return TRUE;
    case IDC_LOAD: Notify(kLoad); return TRUE;
    case IDC_CREATE: Notify(kCreate); return TRUE;
    case IDC_EDIT_VALUES: {
        // A toggle: closing sends nothing.
        const bool open = m_actionOpen[0] != 0;
        SetActionActive(0, !open);
        if (!open)
            Notify(kEdit);
        return TRUE;
    }
    default: break;
    }
    if (HandleActionButton(*this, id, kControls.actions, kButtons) || HandleStepCommand(*this, id, kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

int32_t CMWMkValDlg::GetMarkerLane() const
{
    const CComboBox* combo = Combo();
    if (!combo || combo->GetCount() == 0)
        return 1;
    return std::max(combo->GetCurSel(), 0) + 1;
}

void CMWMkValDlg::SetMarkerLane(int32_t lane)
{
    m_nSelected = std::max(lane - 1, 0);
    if (CComboBox* combo = Combo())
        combo->SetCurSel(lane - 1);
}

uint8_t CMWMkValDlg::GetAssignmentMode() const
{
    if (IsButtonChecked(this, IDC_AUTOMATIC))
        return 0;
    if (IsButtonChecked(this, IDC_MANUAL))
        return 1;
    return 255;
}

void CMWMkValDlg::SetAssignmentMode(uint8_t value)
{
    CheckButton(this, IDC_AUTOMATIC, value == 0);
    CheckButton(this, IDC_MANUAL, value == 1);
}

QString CMWMkValDlg::LaneName(int n) const
{
    const auto* view = dynamic_cast<const CView*>(GetParent());
    const auto* doc = view ? dynamic_cast<const CImageDoc*>(view->GetDocument()) : nullptr;
    const CAnalyse* a = doc ? doc->GetAnalyse() : nullptr;
    if (a && a->mw && a->mw->Lane(n))
        return a->mw->GetLaneName(n);
    return QString::number(n);
}

void CMWMkValDlg::SetLaneCount(int32_t count)
{
    m_nLaneCount = std::max(count, 0);
    CComboBox* combo = Combo();
    if (!combo)
        return;
    combo->ResetContent();
    for (int n = 1; n <= m_nLaneCount; ++n)
        combo->AddString(LaneName(n));
    combo->SetCurSel(m_nSelected < m_nLaneCount ? m_nSelected : 0);
}

} // namespace lanix
