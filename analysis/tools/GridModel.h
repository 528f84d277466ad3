#pragma once
// A result table without a window: rows x columns of cells, each with a text,
// an optional value, an alignment and optional colours, and a number of
// fixed (header) rows and columns. The grid kit shows it.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace lanix {

class CGridModel
{
public:
    enum class Align : uint8_t { Left, Centre, Right };
    struct Cell
    {
        QString text;
        std::optional<double> value;
        Align align = Align::Left;
        std::optional<uint32_t> background; // colour-table entry number
        std::optional<uint32_t> textColour; // RGB (red in the low byte)
    };

    void Clear();
    void SetShape(int rows, int columns, int fixedRows, int fixedColumns);
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int FixedRows() const { return m_fixedRows; }
    int FixedColumns() const { return m_fixedColumns; }
    // Background colour entry of the fixed cells.
    std::optional<uint32_t> fixedBackground;
    // Background colour entry of the other cells when they have none.
    std::optional<uint32_t> defaultBackground;
    // Columns per header group (0: none): the first header row is ruled
    // only between groups of this many columns after the fixed ones.
    int headerGroupSize = 0;
    // Columns sized when the grid is shown: as wide as the text plus the
    // margin in pixels, the text being the given one or, when empty, the
    // widest of the column's cells in their fonts.
    struct ColumnFit
    {
        int column = 0;
        int margin = 0;
        QString text;
    };
    std::vector<ColumnFit> columnFits;

    Cell& At(int row, int column);
    const Cell& At(int row, int column) const;
    void SetText(int row, int column, const QString& text, Align align);

private:
    int m_rows = 0;
    int m_columns = 0;
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    std::vector<Cell> m_cells;
};

} // namespace lanix
