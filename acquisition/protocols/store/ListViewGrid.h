#pragma once
// A grid that draws up to twelve images inside its cells (each kept to its
// aspect, centred in its cell) and lights up the row under the mouse. The
// owner writes the images and their cells directly and keeps the images
// alive while the grid shows them.
#include "acquisition/ui/Grid.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <utility>

class CBaseDib;

class CListViewGrid : public CGridCtrl
{
    DECLARE_DYNAMIC(CListViewGrid)

public:
    static constexpr int kImageSlots = 12;

    CListViewGrid(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CListViewGrid() override;

    void SetHotTracking(bool enable, COLORREF normal, COLORREF hot);
    // Redraws one cell and its grid lines, then its image.
    void RedrawCell(int row, int col);
    // Where an image of w x h is drawn in a cell: the cell's width when the
    // image is wider than the cell at full height (centred vertically),
    // otherwise the cell's height (centred horizontally).
    static QRect ImageRect(const CRect& cell, int w, int h);

    // ---- members in the order of the design
    COLORREF m_normalColour = 0;
    COLORREF m_hotColour = 0;
    int32_t m_hotTracking = 0;
    std::array<CBaseDib*, kImageSlots> m_images{};
    std::array<std::pair<int32_t, int32_t>, kImageSlots> m_imageCells;   // (column, row)

protected:
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // The image of the first slot naming (row, col), if any.
    void DrawImage(CDC& dc, int row, int col);
};
