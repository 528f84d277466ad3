#include "platform/ui/OwnerDraw.h"

#include "platform/ui/Controls.h"

#include <map>

namespace {

std::map<const CWnd*, COwnerDrawItems*>& Drawers()
{
    static std::map<const CWnd*, COwnerDrawItems*> drawers;
    return drawers;
}

std::map<const CWnd*, CComboBox*>& Lists()
{
    static std::map<const CWnd*, CComboBox*> lists;
    return lists;
}

} // namespace

namespace oz::ui {

void SetOwnerDraw(CComboBox& combo, COwnerDrawItems* drawer)
{
    if (!drawer) {
        Drawers().erase(&combo);   // also from a destructor: nothing is drawn
        return;
    }
    Drawers()[&combo] = drawer;
    if (combo.GetSafeHwnd())
        combo.Invalidate();
}

CComboBox* OwnerDrawCombo(const CWnd* control)
{
    const auto list = Lists().find(control);
    return list != Lists().end() ? list->second : nullptr;
}

COwnerDrawItems* OwnerDrawOf(const CWnd* control)
{
    if (CComboBox* combo = OwnerDrawCombo(control))
        control = combo;
    const auto drawer = Drawers().find(control);
    if (drawer == Drawers().end())
        return nullptr;
    const CWnd* combo = drawer->first;
    return combo->GetSafeHwnd() && (combo->GetStyle() & CBS_OWNERDRAWFIXED) ? drawer->second : nullptr;
}

void ShareOwnerDraw(const CWnd& list, CComboBox* combo)
{
    if (combo)
        Lists()[&list] = combo;
    else
        Lists().erase(&list);
}

int OwnerDrawItemHeight(const CWnd* control)
{
    COwnerDrawItems* drawer = OwnerDrawOf(control);
    if (!drawer)
        return 0;
    const CWnd* combo = OwnerDrawCombo(control);
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = UINT((combo ? combo : control)->GetDlgCtrlID());
    drawer->MeasureItem(&mis);
    return int(mis.itemHeight);
}

} // namespace oz::ui
