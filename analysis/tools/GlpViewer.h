#pragma once
// The analysis program's window on an image's GLP record: the record's report
// text, the experiment title and comments to edit, the lens conditions, and
// the report printed through the printer service. Opened by the enhancement
// panel and by the audit viewer, always through ShowGLPViewer.
#include "acquisition/ui/BaseDialog.h"

#include <QString>
#include <QStringList>

class CImageRecord;

namespace lanix {

class CVisuGlp : public CBDialog
{
    DECLARE_DYNAMIC(CVisuGlp)

public:
    static constexpr UINT IDD = 324;
    static constexpr int IDC_TITLE = 1046, IDC_COMMENTS = 1291, IDC_DISTANCE = 1292, IDC_IRIS = 1293,
                         IDC_FOCAL = 1294, IDC_CONTENTS = 1295, IDC_PRINT = 1169, IDC_HELP = 1296;
    static constexpr int kTitleLimit = 79, kCommentsLimit = 500;

    explicit CVisuGlp(CWnd* pParent = nullptr);

    QString m_strComments;
    QString m_strObjectDistance;
    QString m_strIrisAperture;
    QString m_strFocalLength;
    QString m_strTitle;
    QString m_strContents;
    int m_nLeft = -1, m_nTop = -1;   // the stored screen position
    CImageRecord* m_pRecord = nullptr;

    BOOL OnInitDialog() override;
    // Prints the report with the texts as they stand in the window; the
    // record is left as it was. False when nothing was printed.
    bool Print();
    // The lines that Print sends to the printer.
    QStringList PrintLines() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Opens the viewer on the record (at rect's left and top when rect is not
// empty); on OK the five texts go back into the record, Cancel leaves it.
// Answers the dialog's result.
INT_PTR ShowGLPViewer(CImageRecord& record, const CRect& rect, CWnd* pParent = nullptr);

// Prints text lines through the printer service with the title as the job's
// name: a line wider than the page is broken at blanks (a word wider than the
// page at the page's edge), so every text reaches the paper whole. The job
// starts without the print dialog unless the printer needs it to start (a
// file printer asks for its file). False when no job started.
bool PrintTextLines(const QStringList& lines, const QString& title);

} // namespace lanix
