#include "analysis/tools/GridModel.h"

#include <stdexcept>

namespace lanix {

void CGridModel::Clear()
{
    m_rows = m_columns = m_fixedRows = m_fixedColumns = 0;
    m_cells.clear();
    fixedBackground.reset();
    defaultBackground.reset();
    headerGroupSize = 0;
    columnFits.clear();
}

void CGridModel::SetShape(int rows, int columns, int fixedRows, int fixedColumns)
{
    if (rows < 0 || columns < 0)
        throw std::invalid_argument("grid shape");
    m_rows = rows;
    m_columns = columns;
    m_fixedRows = fixedRows;
    m_fixedColumns = fixedColumns;
    m_cells.assign(size_t(rows) * size_t(columns), Cell{});
}

CGridModel::Cell& CGridModel::At(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        throw std::out_of_range("grid cell");
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
}

const CGridModel::Cell& CGridModel::At(int row, int column) const
{
    return const_cast<CGridModel*>(this)->At(row, column);
}

void CGridModel::SetText(int row, int column, const QString& text, Align align)
{
    Cell& c = At(row, column);
    c.text = text;
    c.align = align;
}

} // namespace lanix
