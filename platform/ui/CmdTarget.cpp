/*
 * Finds the handler of a command in an object's chain of command maps, and carries the state that
 * update handlers set to the user-interface item. DoUpdate sends itself through OnCmdMsg as
 * pExtra, and the handler calls back Enable, SetCheck or SetText. These keep the value and pass it
 * to the control in m_pOther, if there is one.
 */
#include "platform/ui/CmdTarget.h"

#include "platform/ui/Menu.h"
#include "platform/ui/Wnd.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The own map comes before its bases, so a derived class's entry wins.
    for (const CCommandMap* map = GetCommandMap(); map; map = map->Base()) {
        for (const CCmdMapEntry& e : map->Entries()) {
            if (e.nCode != nCode || nID < e.nID || nID > e.nLastID)
                continue;
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                ui->m_bContinueRouting = FALSE;
                e.call(this, nID, pExtra);
                return ui->m_bContinueRouting ? FALSE : TRUE;
            }
            if (e.call(this, nID, pExtra))
                return TRUE;
            // An _EX handler let it go on: look further.
        }
    }
    return FALSE;
}

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
    if (m_pOther)
        m_pOther->EnableWindow(bOn);
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    if (m_pOther)
        m_pOther->SendMessage(0x00F1 /* BM_SETCHECK */, WPARAM(nCheck), 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    m_bRadio = bOn;
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(const QString& text)
{
    m_strText = text;
    m_bTextSet = true;
    if (m_pOther)
        m_pOther->SetWindowText(text);
}

void CCmdUI::SetSubMenu(std::unique_ptr<CMenu> popup)
{
    m_pSubMenu = std::move(popup);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!pTarget)
        return FALSE;
    m_bEnableChanged = FALSE;
    const BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // An update handler that only set a check leaves m_bEnableChanged FALSE, so the item is then
    // enabled if a CN_COMMAND handler exists. Passing info makes OnCmdMsg look without calling it.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
