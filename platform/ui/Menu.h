#pragma once
// CMenu: a menu of items (command, text, grayed, checked, separator, pop-up)
// made in code or loaded from a menu template by number, and its pop-up form:
// TrackPopupMenu shows the menu at a screen point and runs until an item is
// chosen (click, or Enter on the highlighted item) or the menu is dismissed
// (Escape, a click outside). The choice is answered (TPM_RETURNCMD) or sent
// to the owner as WM_COMMAND. An item may carry a picture (SetMenuItemBitmaps),
// drawn in the check column: the checked picture while the item is checked,
// else the unchecked one; an item with pictures shows no check mark (a state
// without its picture shows nothing).
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

constexpr UINT MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10,
               MF_SEPARATOR = 0x800, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_ENABLED = 0x0, MF_UNCHECKED = 0x0,
               MFT_RADIOCHECK = 0x200;
constexpr UINT TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0,
               TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2,
               TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;

class CBitmap;

class CMenu
{
public:
    struct Item
    {
        UINT id = 0;
        QString text;
        UINT flags = 0;
        std::unique_ptr<CMenu> popup;
        QImage unchecked, checked;   // the item's pictures (null: none)
    };

    BOOL CreatePopupMenu() { m_items.clear(); return TRUE; }
    BOOL LoadMenu(UINT nIDResource);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const QString& text = QString());
    CMenu* GetSubMenu(int nPos) const;
    int GetMenuItemCount() const { return int(m_items.size()); }
    UINT GetMenuItemID(int nPos) const;
    QString GetMenuString(UINT nIDItem, UINT nFlags) const;
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    // Checks item nIDItem as the radio item of the commands nIDFirst..nIDLast
    // (the others of the range lose their check). FALSE when nIDItem is not there.
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    // The item's pictures for its unchecked and checked states (either may
    // be null: no picture in that state). Transparent pixels stay the menu's.
    BOOL SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked, const CBitmap* pBmpChecked);
    // Shows the menu at (x, y) on the screen; see above. 0 when nothing was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT* lpRect = nullptr);
    const std::vector<Item>& Items() const { return m_items; }
    // The pop-up window while a TrackPopupMenu runs (tests drive it).
    static CWnd* ActivePopup();

private:
    Item* Find(UINT id, UINT flags);
    const Item* Find(UINT id, UINT flags) const;
    std::vector<Item> m_items;
};
