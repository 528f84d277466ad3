#pragma once
// The GLP and audit window: everything the system knows about the current
// image, in tabs (audit trail in the audit mode, details, protocol, system,
// notes), with export, print, review and approval. The notes are edited on a
// copy of the image's record that reaches the image only when the user
// confirms it on closing.
#include "acquisition/records/GlpAuditTab.h"
#include "acquisition/records/GlpWindowData.h"
#include "acquisition/records/ImageRecord.h"

#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/KDGrid.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <functional>
#include <memory>

class CBaseDib;
class CCFR21_ImageRecord;
class CCFR21_LoginState;

// A tab that shows rows in a grid: label and value.
class CGlpGridTab : public CDialog
{
    DECLARE_DYNAMIC(CGlpGridTab)

public:
    explicit CGlpGridTab(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}
    BOOL OnInitDialog() override;
    void SetRows(const std::vector<SGlpRow>& rows);
    CKDGrid& Grid() { return m_grid; }

protected:
    // The details tab shows a finished edit's text and keeps nothing else.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CKDGrid m_grid;
};

class CDlgGLPCFR21_Notes : public CDialog
{
    DECLARE_DYNAMIC(CDlgGLPCFR21_Notes)

public:
    static constexpr UINT IDD = 421;
    static constexpr int IDC_TITLE = 1007, IDC_COMMENTS = 1390;
    CDlgGLPCFR21_Notes(CImageRecord* record, bool editable, CWnd* pParent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CImageRecord* m_pRecord;
    bool m_bEditable;
};

// What the image view hands the window when it opens it for the current image.
struct SGlpOpening
{
    CImageRecord* image = nullptr;         // the current image's record
    CCFR21_ImageRecord* audit = nullptr;   // the document's audit record
    QString imageName;
    CBaseDib* buffer = nullptr;
    bool auditMode = false;
    const CCFR21_LoginState* login = nullptr;
    QString settingsFolder;
    // The view saves the signed image and answers the name it then goes by.
    std::function<QString()> afterSignature;
};

class CDlgGLPCFR21 : public CBDialog
{
    DECLARE_DYNAMIC(CDlgGLPCFR21)

public:
    static constexpr UINT IDD = 416;
    static constexpr int IDC_HEADER = 1234, IDC_TAB_AUDIT = 1381, IDC_TAB_DETAILS = 1382, IDC_TAB_PROTOCOL = 1383,
                         IDC_TAB_SYSTEM = 1384, IDC_TAB_NOTES = 1385, IDC_HELP = 1241, IDC_EXPORT = 1057,
                         IDC_PRINT_GLP = 1058, IDC_PRINT_IMAGE = 1106, IDC_REVIEW = 1244, IDC_APPROVE = 1395;

    explicit CDlgGLPCFR21(CWnd* pParent = nullptr);
    ~CDlgGLPCFR21() override;

    // Set by the opener before the modal run.
    CCFR21_ImageRecord* m_pAudit = nullptr;
    QString m_strImageName;
    CImageRecord m_edited;
    CImageRecord m_reference;
    const CImageRecord* m_pSource = nullptr;   // the image's own record (its saves rename it)
    CBaseDib* m_pImage = nullptr;
    bool m_bAuditMode = false;
    const CCFR21_LoginState* m_pLogin = nullptr;
    QString m_strSettingsFolder;   // where the export dialog starts
    // Called after a signature was recorded (the view saves the image).
    std::function<QString()> m_afterSignature;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Ctrl, then T, shows the record's temperature under the header.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool ShowsTemperature() const { return m_bShowTemperature; }
    QString HeaderText() const;

    // Opens the window on the image's record; true when the user kept edits,
    // which are then copied into the image's record (the caller marks the image modified).
    static bool OpenForImage(const SGlpOpening& opening, CWnd* pParent = nullptr);

    void ShowTab(int buttonId);
    int VisibleTab() const { return m_nVisibleTab; }
    // The commands, callable by tests as by the buttons.
    void Export();
    void Sign(int32_t action);
    void CloseWindow();
    // The GLP print (with the image or without), or in the audit mode the audit tab's audit-trail print.
    bool Print(bool withImage);
    CKDGrid& PrintGrid() { return m_printGrid; }
    CDlgGLPCFR21_Audit* AuditTab() { return m_pAuditTab.get(); }
    CGlpGridTab* DetailsTab() { return m_pDetailsTab.get(); }
    CGlpGridTab* ProtocolTab() { return m_pProtocolTab.get(); }
    CGlpGridTab* SystemTab() { return m_pSystemTab.get(); }
    CDlgGLPCFR21_Notes* NotesTab() { return m_pNotesTab.get(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

private:
    void FillPrintGrid(bool withImage);
    CWnd* TabOf(int buttonId);

    std::array<CButtonST, 5> m_tabButtons;

    std::unique_ptr<CDlgGLPCFR21_Audit> m_pAuditTab;
    std::unique_ptr<CGlpGridTab> m_pDetailsTab, m_pProtocolTab, m_pSystemTab;
    std::unique_ptr<CDlgGLPCFR21_Notes> m_pNotesTab;
    CKDGrid m_printGrid;
    CRect m_tabArea;
    int m_nVisibleTab = 0;
    bool m_bCtrlSeen = false;
    bool m_bShowTemperature = false;
};
