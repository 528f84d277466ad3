#pragma once
// The IPv4 address control: four fields of 0 to 255 with dots between them,
// in a sunken frame. Digits only; a field takes three digits at most and the
// caret moves on to the next field after the third, or on '.' or a blank;
// Backspace in an empty field, Left at a field's start and Right at its end
// cross to the neighbouring field. A field left with a value above 255 says
// so in a box and takes 255. The control's text is the dotted address
// ("192.168.0.1"; a blank field is empty: "10.1.2."); setting a text fills
// the fields from it. The parent gets EN_CHANGE when a field changes.
#include "platform/ui/Controls.h"

#include <array>
#include <memory>

class CIPAddressCtrl : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CIPAddressCtrl)

public:
    CIPAddressCtrl();
    ~CIPAddressCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3);
    // Answers the number of non-blank fields; a blank field reads 0.
    int GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const;
    void ClearAddress();
    BOOL IsBlank() const;
    // The field's edit (0 to 3), for the control's own keys and for tests.
    CEdit* Field(int index) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // A field's step to a neighbour (the fields call it).
    void MoveToField(int index, bool atEnd);
    // A field left: a value above 255 is refused in a box and becomes 255.
    void CheckField(int index);

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnEnable(BOOL bEnable) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class CField;
    void LayOut();
    QString Text() const;
    void SetText(const QString& text, bool notify);

    std::array<std::unique_ptr<CField>, 4> m_fields;
    QString m_pendingText;   // a text given before the fields exist
    bool m_filling = false;  // fields set by the control itself
};
