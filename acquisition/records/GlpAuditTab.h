#pragma once
// The audit-trail tab of the GLP and audit window: the image's audited
// actions in a grid of eight columns, and the printed audit trail and the
// export file built from them, both followed by the image's current
// information. A print or an export shows the window's edited record in
// place of the saved snapshot (labelled as not saved) and leaves the audit
// record as it was.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/KDGrid.h"

#include <QString>

class CBaseDib;
class CCFR21_ImageRecord;
class CImageRecord;

class CDlgGLPCFR21_Audit : public CBDialog
{
    DECLARE_DYNAMIC(CDlgGLPCFR21_Audit)

public:
    static constexpr UINT IDD = 417;
    static constexpr int IDC_GRID = 1215, IDC_PRINT_GRID = 1391;
    // The height of the image's row at the top of the printed trail.
    static constexpr int kImageRowHeight = 700;

    explicit CDlgGLPCFR21_Audit(CWnd* pParent);

    // Set by the window before the tab is created.
    CCFR21_ImageRecord* m_pAudit = nullptr;
    QString m_strOperator;   // a blank and the logged-in user's name
    QString m_strDocument;
    CBaseDib* m_pImage = nullptr;   // may be null: no picture is printed

    BOOL OnInitDialog() override;
    // Sizes both grids and writes the header row; the action rows stay empty.
    void SetUpGrids();
    // One row per action in both grids, then the print grid's heading and the current information.
    void FillGrids();
    // Empties both grids and builds them again (after a signature).
    void Refill();
    // The export file with the edited record as the current information; false (message 138) when it could not be written.
    bool ExportToFile(const QString& path, const CImageRecord& edited);
    // Prints the audit trail with the edited record as the current information.
    bool PrintAuditTrail(const CImageRecord& edited);

    CKDGrid& Grid() { return m_grid; }
    CKDGrid& PrintGrid() { return m_printGrid; }
    const LOGFONT& PrintFont() const { return m_printFont; }
    // "/" added pair by pair around " text " until it is 1100 pixels wide on the grid's screen.
    QString PrintTitle(const QString& text);

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;

private:
    CKDGrid m_grid;
    CKDGrid m_printGrid;
    LOGFONT m_printFont{};
    const CImageRecord* m_pEdited = nullptr;   // during a print: the record it shows
};
