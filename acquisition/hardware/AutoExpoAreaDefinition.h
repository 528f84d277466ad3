#pragma once
// The prompt shown while the user marks the area that the automatic
// exposure measures. Its button and Escape both post WM_USER+52 code 8 to
// its parent; the image view then destroys the prompt.
#include "platform/ui/Dialog.h"

class CAutoExpoAreaDefinition : public CDialog
{
    DECLARE_DYNAMIC(CAutoExpoAreaDefinition)

public:
    static constexpr UINT IDD = 719;

    explicit CAutoExpoAreaDefinition(CWnd* pParent = nullptr);
    BOOL Create(CWnd* pParent);

protected:
    void OnOK() override;
    void OnCancel() override;
    void NotifyParent();

    CWnd* m_pNotify = nullptr;
};
