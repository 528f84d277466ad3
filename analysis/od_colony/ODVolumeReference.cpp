#include "analysis/od_colony/ODVolumeReference.h"

#include "analysis/workspace/StepPageControls.h"
#include "platform/ui/Controls.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CODVolumeReference, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, false};

} // namespace

CODVolumeReference::CODVolumeReference(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent) {}

void CODVolumeReference::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CODVolumeReference::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    SetPageControlText(this, 1120, QString());
    HideUncaptionedActions(*this, kControls);
    m_bUpdating = false;
    return TRUE;
}

void CODVolumeReference::Send(int action, int detail)
{
    if (!m_bUpdating && m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage),
                              LPARAM(uint32_t(action) << 16 | uint32_t(detail)));
}

CListBox* CODVolumeReference::List(UINT id) const
{
    return GetSafeHwnd() ? dynamic_cast<CListBox*>(GetDlgItem(int(id))) : nullptr;
}

// A lane chosen: lane n the reference (and mode 1 the first time); " All
// lanes " every lane's own spots.
void CODVolumeReference::OnLaneChosen()
{
    const int entry = GetCurrentLane();
    if (entry >= 1) {
        Send(32, 1);
        if (!m_bSpecificLane) {
            m_bSpecificLane = true;
            Send(39, 0);
        }
    } else if (entry == 0 && m_bSpecificLane) {
        m_bSpecificLane = false;
        Send(39, 0);
    }
}

BOOL CODVolumeReference::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_LANES && code == LBN_SELCHANGE) {
        OnLaneChosen();
        return TRUE;
    }
    if (id == IDC_SPOTS && code == LBN_SELCHANGE) {
        Send(33, 4);
        return TRUE;
    }
    if (id == IDC_QUANTITY && code == EN_CHANGE) {
        Send(34, 1);
        return TRUE;
    }
    if (id == IDC_UNIT && code == EN_CHANGE) {
        Send(35, 1);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        if (id == IDC_RESET) {
            SetSpotSelection(-1, false);
            Send(37, 0);
            return TRUE;
        }
        if (id == IDC_SELECT_ALL) {
            SetSpotSelection(-1, true);
            Send(38, 0);
            return TRUE;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

int32_t CODVolumeReference::GetCurrentLane() const
{
    const CListBox* list = List(IDC_LANES);
    return list ? list->GetCurSel() : 0;
}

void CODVolumeReference::SetCurrentLane(int32_t value)
{
    if (CListBox* list = List(IDC_LANES)) {
        const bool updating = m_bUpdating;
        m_bUpdating = true;
        list->SetCurSel(std::clamp(value, 0, std::max(0, list->GetCount() - 1)));
        m_bUpdating = updating;
    }
}

void CODVolumeReference::FillLanes(const std::vector<QString>& names)
{
    CListBox* list = List(IDC_LANES);
    if (!list)
        return;
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    list->ResetContent();
    list->AddString(QStringLiteral(" All lanes "));
    for (const QString& name : names)
        list->AddString(name);
    m_bUpdating = updating;
}

void CODVolumeReference::FillSpots(int32_t count)
{
    CListBox* list = List(IDC_SPOTS);
    if (!list)
        return;
    list->ResetContent();
    for (int32_t i = 1; i <= count; ++i)
        list->AddString(QStringLiteral("  Band %1 ").arg(i));
}

int32_t CODVolumeReference::GetSelectedSpots(int32_t capacity, int32_t* indexes) const
{
    const CListBox* list = List(IDC_SPOTS);
    int32_t n = 0;
    for (int i = 0; list && i < list->GetCount() && n < capacity; ++i)
        if (list->GetSel(i) > 0)
            indexes[n++] = i;
    return n;
}

int32_t CODVolumeReference::GetSpotCount() const
{
    const CListBox* list = List(IDC_SPOTS);
    return list ? list->GetCount() : 0;
}

void CODVolumeReference::SetSpotSelection(int32_t index, bool selected)
{
    CListBox* list = List(IDC_SPOTS);
    if (!list)
        return;
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    list->SetSel(index, selected ? TRUE : FALSE);
    list->SetTopIndex(0);
    m_bUpdating = updating;
}

uint8_t CODVolumeReference::GetAllLanes() const { return m_bSpecificLane ? 1 : 0; }

void CODVolumeReference::SetAllLanes(uint8_t flag)
{
    m_bSpecificLane = flag != 0;
    if (!m_bSpecificLane)
        SetCurrentLane(0);
}

uint32_t CODVolumeReference::GetQuantity() const
{
    BOOL ok = FALSE;
    const UINT v = GetSafeHwnd() && GetDlgItem(int(IDC_QUANTITY)) ? GetDlgItemInt(int(IDC_QUANTITY), &ok, FALSE) : 0;
    return ok ? uint32_t(v) : 0;
}

void CODVolumeReference::SetQuantity(uint32_t quantity)
{
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    SetPageControlText(this, IDC_QUANTITY, QString::number(quantity));
    m_bUpdating = updating;
}

void CODVolumeReference::SetReferenceText(const QString& unit)
{
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    SetPageControlText(this, IDC_UNIT, unit);
    m_bUpdating = updating;
}

} // namespace lanix
