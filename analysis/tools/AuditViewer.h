#pragma once
// The analysis program's window on the current image's audit trail: every
// audit action of the image (the acquisition program's and the analyses'),
// whether each audit file verifies, the image's GLP data as first recorded
// and as it stands, the printed trail and the exported one (a text file, or
// the actions as a spreadsheet).
#include "acquisition/ui/KDGrid.h"
#include "platform/ui/Dialog.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CCFR21_ImageRecord;

namespace lanix {

class CCFR21_ViewData : public CDialog
{
    DECLARE_DYNAMIC(CCFR21_ViewData)

public:
    static constexpr UINT IDD = 583;
    static constexpr int IDC_ACTIONS = 1031, IDC_FILES = 1575, IDC_EXPORT = 1573, IDC_PRINT = 1169,
                         IDC_ORIGINAL_GLP = 1572, IDC_CURRENT_GLP = 1574, IDC_FILTER = 1576, IDC_FROM = 1577,
                         IDC_TO = 1578;

    // kind: the analysis program passes 0.
    explicit CCFR21_ViewData(int kind, CWnd* pParent = nullptr);
    ~CCFR21_ViewData() override;

    // The record to show (not owned) and the document's path.
    void SetData(CCFR21_ImageRecord* record, const QString& documentPath);
    // The window's caption: the user name, or "%s (%s %s)" with the user's
    // two further names when either is set.
    static QString CaptionFor(const QString& user, const QString& first, const QString& second);

    QString m_strCaption;
    QString m_strSecond;
    CCFR21_ImageRecord* m_pRecord = nullptr;
    int m_nKind = 0;
    QString m_strDocument;
    QString m_strAuditFolder;   // whose journals are verified
    QString m_strSoftware;      // the print's title and the message boxes' caption

    // One row per audit file: its path and what its check found. The
    // journals of the audit folder first, then the document's audit archive
    // when the document is one.
    static std::vector<QStringList> FileRows(const QString& auditFolder, const QString& documentPath);

    BOOL OnInitDialog() override;
    // The commands, callable by tests as by the buttons.
    void OnExport();
    // Writes the export: a spreadsheet of the actions when the path ends in
    // ".xls", else the text file. False (and a warning) when it could not be written.
    bool ExportTo(const QString& path, int64_t now);
    QByteArray ExportText(int64_t now) const;
    bool Print();
    void ShowGlp(bool original);

    // The date filter: with it on, the grid, the print and the export hold
    // only the actions from the first to the last day given (local dates,
    // "dd/mm/yyyy" or "yyyy-mm-dd"; a day that cannot be read leaves that
    // end open). The window's check box and two date fields set it.
    struct SDateFilter
    {
        bool on = false;
        QDate from, to;
        bool Accepts(int64_t time) const;
    };
    static QDate ParseDay(const QString& text);
    void SetDateFilter(const SDateFilter& filter);
    const SDateFilter& GetDateFilter() const { return m_filter; }
    // The rows of the actions the filter lets through, in list order.
    std::vector<QStringList> ActionRows() const;

    CKDGrid& ActionGrid() { return m_actions; }
    CKDGrid& FileGrid() { return m_files; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceGrid(CKDGrid& grid, int id);
    void FillGrids();
    void FillActionGrid();
    void ReadDateFilter();

    CKDGrid m_actions;
    CKDGrid m_files;
    SDateFilter m_filter;
};

} // namespace lanix
