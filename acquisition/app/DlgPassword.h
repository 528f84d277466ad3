#pragma once
// The access-code prompt of the lens-calibration page: OK closes it only
// when the code typed is the installation's code (compared exactly, kept
// hashed in the settings); a wrong code is counted, refused with "Incorrect
// password" and the field emptied for the next try.
#include "platform/ui/Dialog.h"

#include <functional>

class CDlgPassword : public CDialog
{
    DECLARE_DYNAMIC(CDlgPassword)

public:
    static constexpr UINT IDD = 438, IDC_CODE = 1226;

    explicit CDlgPassword(CWnd* pParent = nullptr);

    // Answers whether a typed code is the expected one.
    std::function<bool(const QString&)> m_checkCode;
    // Wrong codes typed while the prompt was open.
    int m_nWrongAttempts = 0;

protected:
    void OnOK() override;
};
