#pragma once
// CKDGrid: the program's table: the grid kit with fixed fonts, a rich-text
// (RTF) copy of the selected cells beside the kit's text (every copy, cut and
// drag), and printing with its own page layout, header line and footer
// ("Page %d of %d" and the date and time).
#include "acquisition/ui/Grid.h"

#include <QDateTime>

#include <optional>
#include <vector>

class CKDGrid : public CGridCtrl
{
    DECLARE_DYNAMIC(CKDGrid)

public:
    CKDGrid(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);

    CGridDataSource CopyTextFromGrid() override;
    // Writes the selected cells as RTF tables (blocks of at most nine columns).
    bool ExportRtf(const QString& fileName);
    // All cells but the fixed row and column.
    bool ExportAllToRtf(const QString& fileName);
    // The RTF of the selection (empty when the selection is not valid).
    QByteArray SelectionRtf();

    void SizeToContent(int left, int top, int right, int bottom, bool centre);
    void PrintPageRange(CDC* pDC, CPrintInfo* pInfo, bool& bContinue);
    void ResetPrintZoom();
    void FitPrintToPagesAcross(CDC* pDC, CPrintInfo* pInfo, int pagesAcross);

    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void PrintHeader(CDC* pDC, CPrintInfo* pInfo) override;
    void PrintFooter(CDC* pDC, CPrintInfo* pInfo) override;

    int GetPrintZoomX() const { return m_zoomX; }
    int GetPrintZoomY() const { return m_zoomY; }
    // A print zoom (percent, both directions) kept from an earlier print.
    void SetPrintZoom(int zoom) { m_zoomX = m_zoomY = zoom; }
    int GetPrintFontHeight() const { return m_printFontHeight; }
    void SetPrintFontHeight(int h) { m_printFontHeight = h; }
    // The footer's page text: text 269 ("Page %d of %d") with the page and the page count.
    QString FooterPageText(UINT page) const;
    // The footer's date and time.
    static QString FooterDateTime(const QDateTime& when);

private:
    std::vector<int> m_savedSizes;
    std::vector<std::optional<LOGFONT>> m_savedFonts;   // each cell's own font during a print (row-major)
    LOGFONT m_screenFont;
    CFont m_headerFont;
    int m_printFontHeight = -12;
    int m_zoomX = 100, m_zoomY = 100;
    bool m_fitting = false;
};
