#pragma once
// The IPv4 address control: four fields of 0 to 255, shown as dotted text.
// Here it is an edit control whose text is the address; GetAddress reads the
// fields back from the text (a missing or unreadable field counts as blank
// and reads 0).
#include "platform/ui/Controls.h"

class CIPAddressCtrl : public CEdit
{
    DECLARE_DYNAMIC(CIPAddressCtrl)

public:
    CIPAddressCtrl() = default;
    void SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3);
    // Answers the number of non-blank fields.
    int GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const;
    void ClearAddress();
    BOOL IsBlank() const;
};
