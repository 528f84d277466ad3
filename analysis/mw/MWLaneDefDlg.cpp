#include "analysis/mw/MWLaneDefDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWLaneDefDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1106, 1108, 1456, 1109, 1113}, {1, 1, 1, 1, 1}, false, true};
// ":: Smiling correction", ":: Lane frame edition", ":: Lane name", " Help",
// " Save analysis/Template".
const SPageActionButtons kButtons{{{SPageActionButton::Toggle, 10},
                                   {SPageActionButton::Toggle, 11},
                                   {SPageActionButton::Modal, 31},
                                   {},
                                   {SPageActionButton::Save, 255}}};

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr int kSenderButton = 0, kSenderEdit = 1, kSenderRadio = 2;

// The three value edits: edit, up-down control, action code and the first
// range of the up-down control.
struct SValueEdit
{
    UINT edit, spin;
    int action;
    int32_t lower, upper;
};
constexpr SValueEdit kEdits[3] = {
    {CMWLaneDefDlg::IDC_LANES, CMWLaneDefDlg::IDC_LANES_SPIN, CMWLaneDefDlg::kLaneCount, 1, 328},
    {CMWLaneDefDlg::IDC_GAP, CMWLaneDefDlg::IDC_GAP_SPIN, CMWLaneDefDlg::kGap, 0, 50},
    {CMWLaneDefDlg::IDC_ROTATION, CMWLaneDefDlg::IDC_ROTATION_SPIN, CMWLaneDefDlg::kRotation, -45, 45},
};
constexpr UINT kLabels[5] = {CMWLaneDefDlg::IDC_VERTICAL_LABEL, CMWLaneDefDlg::IDC_HORIZONTAL_LABEL,
                             CMWLaneDefDlg::IDC_LANES_LABEL, CMWLaneDefDlg::IDC_GAP_LABEL,
                             CMWLaneDefDlg::IDC_ROTATION_LABEL};

int EditIndex(UINT id)
{
    for (int i = 0; i < 3; ++i)
        if (kEdits[i].edit == id)
            return i;
    return -1;
}



void Show(CWnd* page, UINT id, bool show)
{
    if (CWnd* w = page->GetSafeHwnd() ? page->GetDlgItem(int(id)) : nullptr)
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

long long ReadNumber(const CWnd* page, UINT id, long long fallback)
{
    bool ok = false;
    const long long v = PageControlText(page, id, QString()).trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

} // namespace

CMWLaneDefDlg::CMWLaneDefDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWLaneDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    if (GetDlgItem(int(IDC_RESET)))
        DDX_Control(pDX, int(IDC_RESET), m_reset);
    if (GetDlgItem(int(IDC_RUN_TEMPLATE)))
        DDX_Control(pDX, int(IDC_RUN_TEMPLATE), m_runTemplate);
    if (GetDlgItem(int(IDC_SEARCH)))
        DDX_Control(pDX, int(IDC_SEARCH), m_search);
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
}

BOOL CMWLaneDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    // Each up-down control against the right edge of its edit, with its first range.
    for (const SValueEdit& e : kEdits)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(e.spin)))) {
            spin->SetBuddy(GetDlgItem(int(e.edit)));
            SetRange(e.spin, e.lower, e.upper);
        }
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    for (UINT id : {UINT(IDC_RUN_TEMPLATE), UINT(IDC_ROTATION_LABEL), UINT(IDC_ROTATION), UINT(IDC_ROTATION_SPIN)})
        Show(this, id, false);
    // "Reset" and "Run  Template" drawn like the navigation buttons: the
    // extra-button face is too small for the caption "Reset".
    StyleAsNavigationButton(m_reset);
    StyleAsNavigationButton(m_runTemplate);
    StyleAsNavigationButton(m_search);
    return TRUE;
}

void CMWLaneDefDlg::Notify(int action, int senderKind)
{
    SendPageAction(*this, LPARAM((uint32_t(action) << 16) | uint32_t(senderKind)));
}

BOOL CMWLaneDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE && EditIndex(id) >= 0) {
        OnValueEdit(id);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFunctionDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_VERTICAL_LABEL:
    case IDC_HORIZONTAL_LABEL:
        CheckButton(this, IDC_VERTICAL, id == IDC_VERTICAL_LABEL);
        CheckButton(this, IDC_HORIZONTAL, id == IDC_HORIZONTAL_LABEL);
        Notify(kOrientation, kSenderRadio);
        return TRUE;
    case IDC_VERTICAL:
    case IDC_HORIZONTAL: Notify(kOrientation, kSenderRadio); return TRUE;
    case IDC_RESET: Notify(kReset, kSenderButton); return TRUE;
    case IDC_RUN_TEMPLATE: Notify(kRunTemplate, kSenderButton); return TRUE;
    case IDC_SEARCH: Notify(kSearch, kSenderButton); return TRUE;
    default: break;
    }
    if (HandleActionButton(*this, id, kControls.actions, kButtons) || HandleStepCommand(*this, id, kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CMWLaneDefDlg::OnValueEdit(UINT edit)
{
    if (m_bRewriting)
        return;
    const int i = EditIndex(edit);
    const SValueEdit& e = kEdits[i];
    if (edit == IDC_LANES && !IsWindowVisible()) {
        // The owner's own writes while the page is hidden: remembered, not sent.
        bool ok = false;
        const int value = PageControlText(this, edit, QString()).trimmed().toInt(&ok);
        if (ok)
            m_lastGood[size_t(i)] = value;
        return;
    }
    int lower = 0, upper = 0;
    const bool hasRange = GetSpinRange(e.spin, lower, upper);
    const SEditCheck check =
        CheckWholeNumber(PageControlText(this, edit, QString()), hasRange, lower, upper, edit == IDC_LANES);
    switch (check.kind) {
    case SEditCheck::Incomplete: return;
    case SEditCheck::NotANumber:
        // Put back quietly: the value the owner knows has not changed.
        m_bRewriting = true;
        SetPageControlText(this, edit, QString::number(m_lastGood[size_t(i)]));
        m_bRewriting = false;
        return;
    case SEditCheck::Replaced:
        // The rewrite comes back as a change of its own, which sends the action.
        SetPageControlText(this, edit, QString::number(check.value));
        return;
    case SEditCheck::Accepted: break;
    }
    m_lastGood[size_t(i)] = check.value;
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(e.spin))); spin && spin->GetPos32() != check.value) {
        m_bRewriting = true;
        spin->SetPos32(check.value);
        m_bRewriting = false;
    }
    Notify(e.action, kSenderEdit);
}

void CMWLaneDefDlg::SetRange(UINT spin, int32_t lower, int32_t upper)
{
    if (auto* s = GetSafeHwnd() ? dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin))) : nullptr)
        s->SetRange32(lower, upper);
}

uint8_t CMWLaneDefDlg::GetGelOrientation() const
{
    if (IsButtonChecked(this, IDC_HORIZONTAL))
        return 0;
    if (IsButtonChecked(this, IDC_VERTICAL))
        return 1;
    return 255;
}

void CMWLaneDefDlg::SetGelOrientation(uint8_t value)
{
    CheckButton(this, IDC_HORIZONTAL, value == 0);
    CheckButton(this, IDC_VERTICAL, value == 1);
}

void CMWLaneDefDlg::SetLaneCount(int32_t value) { SetPageControlText(this, IDC_LANES, QString::number(value)); }

uint32_t CMWLaneDefDlg::GetLaneGap() const
{
    const long long v = ReadNumber(this, IDC_GAP, 0);
    return v > 0 && v <= INT32_MAX ? uint32_t(v) : 0;
}

void CMWLaneDefDlg::SetLaneGap(uint32_t value) { SetPageControlText(this, IDC_GAP, QString::number(value)); }

int32_t CMWLaneDefDlg::GetLaneRotation() const
{
    const long long v = ReadNumber(this, IDC_ROTATION, 0);
    return v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : 0;
}

void CMWLaneDefDlg::SetLaneRotation(int32_t value)
{
    SetPageControlText(this, IDC_ROTATION, QString::number(value));
}

void CMWLaneDefDlg::SetLaneCountRange(int32_t lower, int32_t upper) { SetRange(IDC_LANES_SPIN, lower, upper); }
void CMWLaneDefDlg::SetLaneGapRange(int32_t lower, int32_t upper) { SetRange(IDC_GAP_SPIN, lower, upper); }
void CMWLaneDefDlg::SetLaneRotationRange(int32_t lower, int32_t upper)
{
    SetRange(IDC_ROTATION_SPIN, lower, upper);
}

void CMWLaneDefDlg::ShowRunTemplate(bool show) { Show(this, IDC_RUN_TEMPLATE, show); }

} // namespace lanix
