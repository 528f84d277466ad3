#pragma once
// Dialogs made from templates (resources/dialogs/<program>/<number>.dlg).
//
// The dialog's font comes from the template (FONT; without DS_SETFONT the
// 8-point "MS Shell Dlg"); its base units are the average width of the 52
// letters a-z A-Z ((extent / 26 + 1) / 2) and the character height, and a
// template position or size v becomes v * base / 4 horizontally and
// v * base / 8 vertically, rounded. Controls are made in template order, so
// sibling and tab order follow the template.
//
// A modal dialog (DoModal) runs a nested event loop: posted messages, timers
// and painting keep flowing, and its owner is disabled meanwhile. The owner
// is the parent's top-level window (without a parent the main window), or
// the modal window up over it (oz::ModalOwner); the dialog is modal to it in
// the toolkit, a dialog window of it on the screen, and stays above it. A modeless
// dialog (Create) is a pop-up, or a child of its parent when the template
// has WS_CHILD. Keys: Escape sends IDCANCEL, Enter the default button's
// command (the focused push button's, else DM_GETDEFID's, else IDOK), Tab and
// Shift+Tab move the focus over the WS_TABSTOP controls; the close box sends
// IDCANCEL. OnOK validates (UpdateData) and ends with IDOK, OnCancel ends
// with IDCANCEL.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/services/Services.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

namespace oz::res { struct DialogTemplate; struct DialogControl; }

using INT_PTR = intptr_t;

// Rounds a * b / c as the platform's MulDiv does (halves away from zero);
// -1 when c is 0.
int MulDiv(int a, int b, int c);

namespace oz::ui {
// The dialog base units of a font: x = (extent of "a..zA..Z" / 26 + 1) / 2,
// y = the character height (tmHeight).
CSize DialogBaseUnits(const LOGFONT& font);
// The LOGFONT a template asks for (its FONT line, else 8-point "MS Shell Dlg").
LOGFONT TemplateFont(const oz::res::DialogTemplate& dlg);
// A template rectangle (x, y, cx, cy in dialog units) in pixels.
CRect DialogUnitsToPixels(int x, int y, int cx, int cy, CSize baseUnits);
}

// The exception DDX and DDV routines throw when a value is refused; UpdateData catches it.
class CUserException : public std::runtime_error
{
public:
    CUserException() : std::runtime_error("user exception") {}
};

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;   // TRUE: controls to members
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    // The control of an id (remembered for Fail); throws CUserException when missing.
    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
    // Refuses the exchange: the focus goes to the last control, UpdateData answers FALSE.
    [[noreturn]] void Fail();
};

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // ------------------------------------------------------------ running
    // Modal: makes the dialog, runs it and answers the EndDialog result (-1
    // when the template is missing or the window could not be made).
    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const oz::res::DialogTemplate& dlg, CWnd* pParentWnd = nullptr);
    // A modal dialog on a template in memory (DoModal then uses it).
    BOOL InitModalIndirect(const oz::res::DialogTemplate& dlg, CWnd* pParentWnd = nullptr);
    // Ends a modal dialog with the result, or hides a modeless one.
    void EndDialog(int nResult);

    // ------------------------------------------------------------ overridables
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // ------------------------------------------------------------ controls
    DWORD GetDefID() const;   // MAKELONG(id, DC_HASDEFID), 0 when none
    void SetDefID(UINT nID);
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    // The next (or previous) control with WS_TABSTOP, visible and enabled, after pCtrl (wrapping).
    CWnd* GetNextDlgTabItem(CWnd* pCtrl, BOOL bPrevious = FALSE) const;
    void MapDialogRect(RECT* rect) const;
    CSize GetBaseUnits() const { return m_baseUnits; }
    void SetDlgItemText(int nID, const QString& text);
    QString GetDlgItemText(int nID) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    // Joins a member window to the control the template made for nID: the
    // member takes the control's place (sibling slot, rectangle, id, text,
    // style and font) and the template's control is destroyed.
    BOOL SubclassDlgItem(UINT nID, CWnd* pMember);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // The template the dialog was made from (null before).
    const oz::res::DialogTemplate* GetTemplate() const { return m_template.get(); }
    // The font made from the template.
    CFont* GetDialogFont() { return &m_font; }
    BOOL IsModal() const { return m_bModal; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnClose() override;
    void OnNcDestroy() override;
    // The window of a template control (a placeholder DDX_Control may swap);
    // the standard classes get the controls of this layer.
    virtual CWnd* MakeControl(const oz::res::DialogControl& item);
    // Makes the window, its font and controls, sends WM_INITDIALOG.
    BOOL CreateFromTemplate(CWnd* pParentWnd);
    // The keys a dialog takes for itself (the platform's IsDialogMessage).
    BOOL IsDialogMessage(MSG* pMsg);
    CWnd* m_pParentWnd = nullptr;
    UINT m_nIDTemplate = 0;

private:
    std::unique_ptr<oz::res::DialogTemplate> m_template;
    std::vector<std::unique_ptr<CWnd>> m_ownedControls;
    CFont m_font;
    CSize m_baseUnits{0, 0};
    UINT m_defId = 0;
    QPointer<QWidget> m_modalOwner;   // while DoModal runs: the window it is modal to
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nResult = -1;
};

// ---------------------------------------------------------------- data exchange
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// nIDC: the first radio button of a group (WS_GROUP); value: the index of the checked one, -1 none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, QString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, const QString& value, int nChars);
