#pragma once
// Commands: menu, accelerator and control commands (WM_COMMAND), control
// notifications (WM_NOTIFY) and the update handlers that enable, check and
// label the user-interface items of a command. A CCmdTarget answers the
// commands of its command table; windows, documents and the application
// route a command on through OnCmdMsg (view, document, frame, application).
//
//   const CCommandMap* GetCommandMap() const override
//   {
//       using M = CCommandMapOf<CMyView>;
//       static const CCommandMap map({
//           M::Command(ID_FILE_SAVE, &CMyView::OnFileSave),
//           M::CommandRange(ID_ZOOM_FIRST, ID_ZOOM_LAST, &CMyView::OnZoom),
//           M::UpdateCommandUI(ID_FILE_SAVE, &CMyView::OnUpdateFileSave),
//           M::Control(BN_CLICKED, IDC_APPLY, &CMyView::OnApply),
//           M::Notify(NM_CLICK, IDC_LIST, &CMyView::OnListClick),
//       }, CView::GetCommandMap());
//       return &map;
//   }
#include "platform/ui/Object.h"
#include "platform/ui/WinMessages.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// The nCode of OnCmdMsg for a command and for its update handler; control
// notification codes (BN_CLICKED ...) travel as themselves, WM_NOTIFY codes as
// MAKELONG(code, WM_NOTIFY), reflected ones with WM_REFLECT_BASE added to the message.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// pExtra of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY
{
    LRESULT* pResult = nullptr;
    NMHDR* pNMHDR = nullptr;
};

// Filled by OnCmdMsg when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
};

// One entry of a command table: the code and id range it answers, and the
// call. The call answers false to let the command go on (the _EX forms).
struct CCmdMapEntry
{
    int nCode;
    UINT nID;
    UINT nLastID;
    std::function<bool(CCmdTarget*, UINT nID, void* pExtra)> call;
};

class CCommandMap
{
public:
    CCommandMap(std::initializer_list<CCmdMapEntry> entries, const CCommandMap* base = nullptr)
        : m_entries(entries), m_base(base) {}
    const std::vector<CCmdMapEntry>& Entries() const { return m_entries; }
    const CCommandMap* Base() const { return m_base; }

private:
    std::vector<CCmdMapEntry> m_entries;
    const CCommandMap* m_base;
};

// The entries of a class T's command table.
template <class T>
struct CCommandMapOf
{
    static CCmdMapEntry Command(UINT id, void (T::*fn)())
    {
        return {CN_COMMAND, id, id, [fn](CCmdTarget* t, UINT, void*) { (static_cast<T*>(t)->*fn)(); return true; }};
    }
    // The handler answers FALSE to let the command go on to the next target.
    static CCmdMapEntry CommandEx(UINT id, BOOL (T::*fn)(UINT))
    {
        return {CN_COMMAND, id, id, [fn](CCmdTarget* t, UINT n, void*) { return (static_cast<T*>(t)->*fn)(n) != 0; }};
    }
    static CCmdMapEntry CommandRange(UINT first, UINT last, void (T::*fn)(UINT))
    {
        return {CN_COMMAND, first, last,
                [fn](CCmdTarget* t, UINT n, void*) { (static_cast<T*>(t)->*fn)(n); return true; }};
    }
    static CCmdMapEntry UpdateCommandUI(UINT id, void (T::*fn)(CCmdUI*))
    {
        return UpdateCommandUIRange(id, id, fn);
    }
    static CCmdMapEntry UpdateCommandUIRange(UINT first, UINT last, void (T::*fn)(CCmdUI*))
    {
        return {CN_UPDATE_COMMAND_UI, first, last, [fn](CCmdTarget* t, UINT, void* extra) {
                    (static_cast<T*>(t)->*fn)(static_cast<CCmdUI*>(extra));
                    return true;
                }};
    }
    // A control's WM_COMMAND notification (BN_CLICKED, EN_CHANGE ...).
    static CCmdMapEntry Control(UINT notifyCode, UINT id, void (T::*fn)())
    {
        return {int(notifyCode), id, id, [fn](CCmdTarget* t, UINT, void*) { (static_cast<T*>(t)->*fn)(); return true; }};
    }
    static CCmdMapEntry ControlRange(UINT notifyCode, UINT first, UINT last, void (T::*fn)(UINT))
    {
        return {int(notifyCode), first, last,
                [fn](CCmdTarget* t, UINT n, void*) { (static_cast<T*>(t)->*fn)(n); return true; }};
    }
    static CCmdMapEntry Notify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*))
    {
        return {int(MAKELONG(int(code), int(WM_NOTIFY))), id, id, [fn](CCmdTarget* t, UINT, void* extra) {
                    auto* n = static_cast<AFX_NOTIFY*>(extra);
                    (static_cast<T*>(t)->*fn)(n->pNMHDR, n->pResult);
                    return true;
                }};
    }
    static CCmdMapEntry NotifyRange(UINT code, UINT first, UINT last, void (T::*fn)(UINT, NMHDR*, LRESULT*))
    {
        return {int(MAKELONG(int(code), int(WM_NOTIFY))), first, last, [fn](CCmdTarget* t, UINT id, void* extra) {
                    auto* n = static_cast<AFX_NOTIFY*>(extra);
                    (static_cast<T*>(t)->*fn)(id, n->pNMHDR, n->pResult);
                    return true;
                }};
    }
    // In the control's own table: the notification it sent, reflected back by
    // its parent; the parent then does not see it.
    static CCmdMapEntry NotifyReflect(UINT code, void (T::*fn)(NMHDR*, LRESULT*))
    {
        return {int(MAKELONG(int(code), int(WM_REFLECT_BASE + WM_NOTIFY))), 0, 0,
                [fn](CCmdTarget* t, UINT, void* extra) {
                    auto* n = static_cast<AFX_NOTIFY*>(extra);
                    (static_cast<T*>(t)->*fn)(n->pNMHDR, n->pResult);
                    return true;
                }};
    }
    // As NotifyReflect; the handler answers FALSE to let the parent see it too.
    static CCmdMapEntry NotifyReflectEx(UINT code, BOOL (T::*fn)(NMHDR*, LRESULT*))
    {
        return {int(MAKELONG(int(code), int(WM_REFLECT_BASE + WM_NOTIFY))), 0, 0,
                [fn](CCmdTarget* t, UINT, void* extra) {
                    auto* n = static_cast<AFX_NOTIFY*>(extra);
                    return (static_cast<T*>(t)->*fn)(n->pNMHDR, n->pResult) != 0;
                }};
    }
    static CCmdMapEntry ControlReflect(UINT notifyCode, void (T::*fn)())
    {
        return {int(MAKELONG(int(notifyCode), int(WM_REFLECT_BASE + WM_COMMAND))), 0, 0,
                [fn](CCmdTarget* t, UINT, void*) { (static_cast<T*>(t)->*fn)(); return true; }};
    }
    static CCmdMapEntry ControlReflectEx(UINT notifyCode, BOOL (T::*fn)())
    {
        return {int(MAKELONG(int(notifyCode), int(WM_REFLECT_BASE + WM_COMMAND))), 0, 0,
                [fn](CCmdTarget* t, UINT, void*) { return (static_cast<T*>(t)->*fn)() != 0; }};
    }
};

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget() = default;
    // Looks the command up in the command table chain and calls its handler.
    // nCode CN_UPDATE_COMMAND_UI: pExtra is the CCmdUI; WM_NOTIFY codes: pExtra
    // is an AFX_NOTIFY. With pHandlerInfo, only tells whether a handler exists.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    virtual const CCommandMap* GetCommandMap() const { return nullptr; }
};

// The state of one user-interface item of a command (menu item, tool-bar
// button, control) that update handlers set. The base keeps the state and,
// for a control (m_pOther), enables it, checks it and sets its text.
class CCmdUI
{
public:
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // What the handlers set (for tests and for the kinds of items that read them).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bRadio = FALSE;
    QString m_strText;
    bool m_bTextSet = false;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(const QString& text);
    // A menu item's handler may hang a pop-up under the item (the item then
    // opens it instead of sending its command); the menu owns it from then on.
    std::shared_ptr<CMenu> m_pSubMenu;
    void SetSubMenu(std::unique_ptr<CMenu> popup);
    // The handler lets the update go on to the next target.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks the target's update handler; with bDisableIfNoHndler, an item
    // whose command has no handler at all and no update handler is disabled.
    // Returns whether an update handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};
