#pragma once
// Owner-drawn items of combo boxes (CBS_OWNERDRAWFIXED): a combo box given a
// drawer has its items measured and drawn by it, in the edit part of a
// drop-down list (itemState with ODS_COMBOBOXEDIT) and in the drop-down list,
// one DRAWITEMSTRUCT per row (rcItem the row, itemData the item's data). The
// height of the rows is the drawer's MeasureItem answer for item 0. Kept out
// of Controls.h: only owner-drawn lists include it.
#include "platform/ui/DialogDefs.h"

class CComboBox;
class CWnd;

constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct MEASUREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// What draws the items of an owner-drawn list.
class COwnerDrawItems
{
public:
    virtual ~COwnerDrawItems() = default;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) = 0;
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) = 0;
};

namespace oz::ui {

// Gives the combo box its drawer (null: drawn as text again). The combo must
// have CBS_OWNERDRAWFIXED; the drawer must outlive it or be taken back.
void SetOwnerDraw(CComboBox& combo, COwnerDrawItems* drawer);
// The drawer of a control (the combo, or its drop-down list while shown).
COwnerDrawItems* OwnerDrawOf(const CWnd* control);
// The combo box whose drop-down list a control is (null otherwise).
CComboBox* OwnerDrawCombo(const CWnd* control);
// Ties a drop-down list to its combo's drawer while it is shown (null unties).
void ShareOwnerDraw(const CWnd& list, CComboBox* combo);
// The row height the drawer asks for (0: no drawer or no answer).
int OwnerDrawItemHeight(const CWnd* control);

} // namespace oz::ui
