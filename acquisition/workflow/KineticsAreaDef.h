#pragma once
// The prompt shown while the user draws the kinetics area on the image. OK
// and Cancel both tell the owner (WM_USER+22, wParam 3); the owner ends the
// area definition and destroys the prompt.
#include "platform/ui/Dialog.h"

class CKineticsAreaDef : public CDialog
{
    DECLARE_DYNAMIC(CKineticsAreaDef)

public:
    static constexpr UINT IDD = 820;
    explicit CKineticsAreaDef(CWnd* pParent = nullptr);

    // Creates the modeless prompt and remembers the owner.
    BOOL Create(CWnd* pOwner);
    CWnd* GetOwnerWindow() const { return m_pOwner; }

protected:
    void OnOK() override;
    void OnCancel() override;
    void NotifyOwner();

    CWnd* m_pOwner = nullptr;
};
