#include "analysis/tools/AutoODGridDefDlg.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/StepPageControls.h"
#include "platform/ui/Controls.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoODGridDefDlg, CFunctionDialog)

namespace {

using D = CAutoODGridDefDlg;

// The panel's five step buttons (" Help" is the fourth), and Next.
const SStepPageControls kControls{{1139, 1327, 1111, D::IDC_HELP, D::IDC_SAVE}, {1, 0, 0, 1, 1}, false, true};
constexpr uint32_t IDR_TEXTSTATIC = 545;
constexpr UINT kPicture = 433;
constexpr UINT kLabels[10] = {1348, 1350, D::IDC_LABEL_ROW_GAP, 1349, 1351, D::IDC_LABEL_COLUMN_GAP,
                              D::IDC_LABEL_INNER, D::IDC_LABEL_OUTER, D::IDC_LABEL_AUTO_OD, D::IDC_LABEL_PLATE};

struct SEditSpin
{
    UINT edit, spin;
    int lower, upper;
};
constexpr SEditSpin kEdits[8] = {
    {D::IDC_ROWS, D::IDC_ROWS_SPIN, 1, 328},
    {D::IDC_ROW_ROTATION, D::IDC_ROW_ROTATION_SPIN, -45, 45},
    {D::IDC_ROW_GAP, D::IDC_ROW_GAP_SPIN, 0, 50},
    {D::IDC_INNER, D::IDC_INNER_SPIN, 1, 328},
    {D::IDC_COLUMNS, D::IDC_COLUMNS_SPIN, 1, 328},
    {D::IDC_COLUMN_ROTATION, D::IDC_COLUMN_ROTATION_SPIN, -45, 45},
    {D::IDC_COLUMN_GAP, D::IDC_COLUMN_GAP_SPIN, 0, 50},
    {D::IDC_OUTER, D::IDC_OUTER_SPIN, 1, 328},
};

constexpr UINT kGapControls[6] = {D::IDC_LABEL_ROW_GAP, D::IDC_ROW_GAP,      D::IDC_ROW_GAP_SPIN,
                                  D::IDC_LABEL_COLUMN_GAP, D::IDC_COLUMN_GAP, D::IDC_COLUMN_GAP_SPIN};
constexpr UINT kCircleControls[7] = {D::IDC_LABEL_INNER, D::IDC_INNER, D::IDC_INNER_SPIN, D::IDC_LABEL_OUTER,
                                     D::IDC_OUTER,       D::IDC_OUTER_SPIN, D::IDC_SEPARATOR};

// The notice of each edit's accepted change: code << 16 | 1.
constexpr uint32_t Notice(int code) { return uint32_t(code) << 16 | 1u; }

} // namespace

CAutoODGridDefDlg::CAutoODGridDefDlg(uint8_t page, CWnd* pParent)
    : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent)
{
}

void CAutoODGridDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    DDX_Control(pDX, int(IDC_AUTO_OD), m_radios[0]);
    DDX_Control(pDX, int(IDC_PLATE), m_radios[1]);
    DDX_Control(pDX, int(IDC_RESET), m_reset);
    DDX_Control(pDX, int(IDC_RUN_TEMPLATE), m_runTemplate);
}

BOOL CAutoODGridDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (const SEditSpin& e : kEdits)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(e.spin))))
            spin->SetBuddy(GetDlgItem(int(e.edit)));
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(IDR_TEXTSTATIC));
    for (auto& radio : m_radios)
        radio.SetTextColor(RGB(255, 0, 0));
    InitStepControls(*this, kControls);
    // Action button 0 names the lanes; the others have no work here.
    SetPageControlText(this, 1139, QStringLiteral(":: Lane name"));
    HideUncaptionedActions(*this, kControls);
    // "Reset definitions" and "Run  Template" wear the look of "Next  >>".
    StyleNavigationLook(m_reset);
    StyleNavigationLook(m_runTemplate);
    for (const SEditSpin& e : kEdits)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(e.spin))))
            spin->SetRange32(e.lower, e.upper);
    CRect picture(6, 6, 62, 46);
    MapDialogRect(&picture);
    if (!m_picture.GetSafeHwnd())
        m_picture.Create(QString(), WS_CHILD | WS_VISIBLE, picture, this, 0xFFFF);
    m_picture.SetPicture(kPicture);
    m_nGridKind = 1;
    ShowGridKindControls(1);
    Send(0x380000);
    CheckRadioButton(IDC_AUTO_OD, IDC_PLATE, IDC_PLATE);
    m_bOpen = true;
    return TRUE;
}

void CAutoODGridDefDlg::Send(uint32_t lParam)
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

void CAutoODGridDefDlg::SetGridKind(uint8_t kind)
{
    if (GetSafeHwnd())
        CheckRadioButton(IDC_AUTO_OD, IDC_PLATE, kind ? IDC_PLATE : IDC_AUTO_OD);
}

void CAutoODGridDefDlg::ShowGridKindControls()
{
    if (GetSafeHwnd())
        ShowGridKindControls(GetCheckedRadioButton(IDC_AUTO_OD, IDC_PLATE) == int(IDC_PLATE) ? 1 : 0);
}

void CAutoODGridDefDlg::ShowGridKindControls(uint8_t kind)
{
    if (!GetSafeHwnd())
        return;
    for (UINT id : kGapControls)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(kind ? SW_HIDE : SW_SHOW);
    for (UINT id : kCircleControls)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(kind ? SW_SHOW : SW_HIDE);
    // The circle controls take the place of the gap controls.
    CWnd* gapLabel = GetDlgItem(int(IDC_LABEL_ROW_GAP));
    if (!gapLabel)
        return;
    auto rectOf = [this](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    const int x0 = rectOf(gapLabel).left;
    auto moveTo = [&](UINT id, int x) {
        if (CWnd* w = GetDlgItem(int(id))) {
            const CRect r = rectOf(w);
            w->MoveWindow(x, r.top, r.Width(), r.Height());
        }
    };
    moveTo(IDC_SEPARATOR, x0);
    moveTo(IDC_LABEL_INNER, x0 + 25);
    moveTo(IDC_LABEL_OUTER, x0 + 25);
    for (const auto& [edit, spin] : {std::pair{IDC_INNER, IDC_INNER_SPIN}, std::pair{IDC_OUTER, IDC_OUTER_SPIN}}) {
        CWnd* e = GetDlgItem(int(edit));
        if (!e)
            continue;
        const int width = rectOf(e).Width();
        moveTo(edit, x0 + 40);
        moveTo(spin, x0 + 40 + width - 1);
    }
}

void CAutoODGridDefDlg::ShowRunTemplateButton(bool show)
{
    if (CWnd* b = GetSafeHwnd() ? GetDlgItem(int(IDC_RUN_TEMPLATE)) : nullptr)
        b->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAutoODGridDefDlg::ChooseKind(uint8_t kind)
{
    CheckRadioButton(IDC_AUTO_OD, IDC_PLATE, kind ? IDC_PLATE : IDC_AUTO_OD);
    m_nGridKind = kind;
    ShowGridKindControls(kind);
    Send(0x380000);
}

int32_t CAutoODGridDefDlg::ReadEdit(UINT id, bool isSigned) const
{
    if (!GetSafeHwnd() || !GetDlgItem(int(id)))
        return 0;
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(int(id), &ok, isSigned ? TRUE : FALSE);
    return ok ? int32_t(v) : 0;
}

void CAutoODGridDefDlg::WriteEdit(UINT id, int32_t value)
{
    if (GetSafeHwnd() && GetDlgItem(int(id)))
        SetDlgItemInt(int(id), UINT(value), TRUE);
}

// A correction of an edit's value: written only when the edit does not hold
// that text already, so that a correction that changes nothing (both circles
// empty, say) does not call itself again without end.
void CAutoODGridDefDlg::CorrectEdit(UINT id, int32_t value)
{
    CWnd* edit = GetSafeHwnd() ? GetDlgItem(int(id)) : nullptr;
    if (edit && edit->GetWindowText() != QString::number(value))
        SetDlgItemInt(int(id), UINT(value), TRUE);
}

int32_t CAutoODGridDefDlg::GetRows() const { return ReadEdit(IDC_ROWS, false); }
void CAutoODGridDefDlg::SetRows(int32_t value) { WriteEdit(IDC_ROWS, value); }
int32_t CAutoODGridDefDlg::GetColumns() const { return ReadEdit(IDC_COLUMNS, false); }
void CAutoODGridDefDlg::SetColumns(int32_t value) { WriteEdit(IDC_COLUMNS, value); }
int32_t CAutoODGridDefDlg::GetRowRotation() const { return ReadEdit(IDC_ROW_ROTATION, true); }
void CAutoODGridDefDlg::SetRowRotation(int32_t value) { WriteEdit(IDC_ROW_ROTATION, value); }
int32_t CAutoODGridDefDlg::GetColumnRotation() const { return ReadEdit(IDC_COLUMN_ROTATION, true); }
void CAutoODGridDefDlg::SetColumnRotation(int32_t value) { WriteEdit(IDC_COLUMN_ROTATION, value); }
int32_t CAutoODGridDefDlg::GetRowGap() const { return ReadEdit(IDC_ROW_GAP, false); }
void CAutoODGridDefDlg::SetRowGap(int32_t value) { WriteEdit(IDC_ROW_GAP, value); }
int32_t CAutoODGridDefDlg::GetColumnGap() const { return ReadEdit(IDC_COLUMN_GAP, false); }
void CAutoODGridDefDlg::SetColumnGap(int32_t value) { WriteEdit(IDC_COLUMN_GAP, value); }
int32_t CAutoODGridDefDlg::GetInnerCircle() const { return ReadEdit(IDC_INNER, false); }
void CAutoODGridDefDlg::SetInnerCircle(int32_t value) { WriteEdit(IDC_INNER, std::max(0, value)); }
int32_t CAutoODGridDefDlg::GetOuterCircle() const { return ReadEdit(IDC_OUTER, false); }
void CAutoODGridDefDlg::SetOuterCircle(int32_t value) { WriteEdit(IDC_OUTER, std::max(0, value)); }

// Rows and columns: 0 becomes 1; a value outside the up-down's range its
// nearer bound. The replacement changes the edit again, and that change is
// the one reported.
void CAutoODGridDefDlg::KeepCount(UINT edit, UINT spin, uint32_t notice)
{
    const int32_t v = ReadEdit(edit, false);
    if (v == 0) {
        CorrectEdit(edit, 1);
        return;
    }
    int lower = 0, upper = 0;
    // A range that holds no count (not set up yet, or upside down) corrects
    // nothing: following it would swing the edit between 0 and 1 without end.
    if (GetSpinRange(spin, lower, upper) && upper >= std::max(lower, 1)) {
        lower = std::max(lower, 1);
        if (v < lower) {
            CorrectEdit(edit, lower);
            return;
        }
        if (v > upper) {
            CorrectEdit(edit, upper);
            return;
        }
    }
    Send(notice);
}

void CAutoODGridDefDlg::KeepInRange(UINT edit, UINT spin, bool isSigned, uint32_t notice)
{
    const int32_t v = ReadEdit(edit, isSigned);
    int lower = 0, upper = 0;
    if (GetSpinRange(spin, lower, upper) && lower <= upper && (v < lower || v > upper)) {
        CorrectEdit(edit, v < lower ? lower : upper);
        return;
    }
    Send(notice);
}

// The plate's inner radius stays strictly below its outer radius.
void CAutoODGridDefDlg::KeepInner()
{
    const int32_t inner = ReadEdit(IDC_INNER, false), outer = ReadEdit(IDC_OUTER, false);
    int lower = 0, upper = 0;
    const bool range = GetSpinRange(IDC_INNER_SPIN, lower, upper);
    if (inner >= outer) {
        if (range && lower >= outer)
            CorrectEdit(IDC_OUTER, outer + 1);
        else
            CorrectEdit(IDC_INNER, std::max(0, outer - 1));
        return;
    }
    if (range && (inner < lower || inner > upper)) {
        CorrectEdit(IDC_INNER, std::max(0, inner < lower ? lower : upper));
        return;
    }
    Send(Notice(63));
}

void CAutoODGridDefDlg::KeepOuter()
{
    const int32_t inner = ReadEdit(IDC_INNER, false), outer = ReadEdit(IDC_OUTER, false);
    int lower = 0, upper = 0;
    const bool range = GetSpinRange(IDC_OUTER_SPIN, lower, upper);
    if (outer > inner) {
        if (range && (outer < lower || outer > upper)) {
            CorrectEdit(IDC_OUTER, std::max(0, outer < lower ? lower : upper));
            return;
        }
        Send(Notice(64));
        return;
    }
    if (range && inner + 1 >= upper)
        CorrectEdit(IDC_INNER, inner < 2 ? 0 : inner - 1);
    else
        CorrectEdit(IDC_OUTER, inner + 1);
}

void CAutoODGridDefDlg::OnEditChanged(UINT id)
{
    switch (id) {
    case IDC_ROWS: KeepCount(IDC_ROWS, IDC_ROWS_SPIN, Notice(57)); break;
    case IDC_COLUMNS: KeepCount(IDC_COLUMNS, IDC_COLUMNS_SPIN, Notice(58)); break;
    case IDC_ROW_GAP: KeepInRange(IDC_ROW_GAP, IDC_ROW_GAP_SPIN, false, Notice(59)); break;
    case IDC_COLUMN_GAP: KeepInRange(IDC_COLUMN_GAP, IDC_COLUMN_GAP_SPIN, false, Notice(60)); break;
    case IDC_ROW_ROTATION: KeepInRange(IDC_ROW_ROTATION, IDC_ROW_ROTATION_SPIN, true, Notice(61)); break;
    case IDC_COLUMN_ROTATION: KeepInRange(IDC_COLUMN_ROTATION, IDC_COLUMN_ROTATION_SPIN, true, Notice(62)); break;
    case IDC_INNER: KeepInner(); break;
    case IDC_OUTER: KeepOuter(); break;
    default: break;
    }
}

BOOL CAutoODGridDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        // The up-downs write their position into their edits as they are
        // attached: the panel hears of the user's changes only.
        if (m_bOpen)
            OnEditChanged(id);
        return TRUE;
    }
    if (code == BN_CLICKED) {   // a label's click comes with the same code
        switch (id) {
        case IDC_AUTO_OD:
        case IDC_LABEL_AUTO_OD: ChooseKind(0); return TRUE;
        case IDC_PLATE:
        case IDC_LABEL_PLATE: ChooseKind(1); return TRUE;
        case IDC_RESET: Send(0x410000); return TRUE;
        case IDC_RUN_TEMPLATE: Send(0x420000); return TRUE;
        case 1139: Send(0x490000); return TRUE;   // the lane names
        case IDC_SAVE:
            // Marks the template step done (and says so), or unmarks it.
            if (ToggleStepDone(4))
                Send(0xFF0002);
            return TRUE;
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
