// Result-table exports of the analysis program: a colony result table of
// 5000 rows and 12 columns written as a dBASE table, a spreadsheet and CSV.
#include "analysis/tools/DBase.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const lanix::CGridModel& Table()
{
    // Filled once and then only read, so the three writers export identical cells.
    static const lanix::CGridModel grid = [] {
        lanix::CGridModel g;
        // Row 0 holds the headings, which leaves 5000 rows of data.
        const int rows = 5001;
        const int columns = 12;
        g.SetShape(rows, columns, 1, 1);
        for (int j = 0; j < columns; ++j)
            g.SetText(0, j, QStringLiteral("Col %1").arg(j), lanix::CGridModel::Align::Centre);
        for (int i = 1; i < rows; ++i) {
            g.SetText(i, 0, QStringLiteral("Colony %1").arg(i), lanix::CGridModel::Align::Left);
            // Every number differs from its neighbours and has three decimals: row 2, column 3
            // gives 2 * 37.25 + 3, written as 77.500.
            for (int j = 1; j < columns; ++j)
                g.SetText(i, j, QString::number(i * 37.25 + j, 'f', 3), lanix::CGridModel::Align::Right);
        }
        return g;
    }();
    return grid;
}

void BM_WriteGridAsDbf(benchmark::State& state)
{
    // The directory and the file in it are removed when this object goes out of scope, so it has
    // to outlive the loop. Each iteration writes to the same path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    for (auto _ : state)
        benchmark::DoNotOptimize(lanix::WriteGridAsDbf(Table(), path));
}
BENCHMARK(BM_WriteGridAsDbf)->Unit(benchmark::kMillisecond);

void BM_WriteGridAsBiff(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    for (auto _ : state)
        benchmark::DoNotOptimize(lanix::WriteGridAsBiff(Table(), path));
}
BENCHMARK(BM_WriteGridAsBiff)->Unit(benchmark::kMillisecond);

void BM_WriteGridAsCsv(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    // No cell text contains a semicolon, since the numbers use a point for decimals, so the
    // separator never occurs inside a field.
    for (auto _ : state)
        benchmark::DoNotOptimize(lanix::WriteGridAsCsv(Table(), path, QStringLiteral(";")));
}
BENCHMARK(BM_WriteGridAsCsv)->Unit(benchmark::kMillisecond);

} // namespace
