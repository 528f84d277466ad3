// Opening an analysis file: a molecular-weight analysis of 40 lanes with
// their bands on a 4096 x 4096 16-bit gel, read back into a document (the
// image, its display copies and the analysis), as File > Open does.
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kSize = 4096;
constexpr int kLanes = 40;

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_analysis_file";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// A 16-bit gel of 40 lanes with bands every 80 to 200 rows.
void MakeGel(CDib& dib)
{
    dib.CreateImage(0, 16, 65535, kSize, kSize);
    CDibOpen px(&dib, false);
    px.Open();
    std::mt19937 rng(7);
    std::vector<std::vector<int>> bands(kLanes);
    for (auto& lane : bands)
        for (int y = 100 + int(rng() % 50); y < kSize - 100; y += 80 + int(rng() % 120))
            lane.push_back(y);
    std::vector<int32_t> row(static_cast<size_t>(kSize));
    const int pitch = kSize / kLanes;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            double v = 3000.0 + 0.5 * y + 0.2 * x;
            const int l = x / pitch, in = x % pitch;
            if (l < kLanes && in > 8 && in < pitch - 8) {
                v += 1500.0;
                for (int at : bands[size_t(l)])
                    if (std::abs(y - at) < 20)
                        v += 20000.0 * std::exp(-(y - at) * (y - at) / 32.0);
            }
            row[size_t(x)] = int32_t(std::clamp(v, 0.0, 65535.0));
        }
        px.PutRow(0, y, kSize, row.data());
    }
    px.Close();
}

// The file, written once: lanes laid, bands detected, a marker on lane 1.
const QString& AnalysisFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        EnsureApp();
        const QString file = dir.path() + "/bench.ANA";
        CDib gel;
        MakeGel(gel);
        lanix::CImageDoc doc;
        doc.SetImage(gel);
        lanix::CAnalyse& analyse = *doc.GetAnalyse();
        analyse.type = lanix::CAnalyse::MolecularWeight;
        lanix::CMwAnalyse& mw = *analyse.mw;
        mw.SetImage(doc.m_pImage.get(), 0, 0);
        mw.SetBackgroundPolarity(0, 0);
        mw.frame.SetBounds(kSize, kSize);
        mw.frame.SetRect({0, 20, kSize - 1, kSize - 20});
        mw.frame.laneCount = kLanes;
        mw.frame.laneGap = 8;
        mw.frame.BuildLanes(mw, true, false);
        mw.detection.DetectMwLanes(*doc.m_pImage, mw, true);
        mw.marker.markerLane = 1;
        mw.marker.SetValues({1000.0, 800.0, 600.0, 400.0, 300.0, 200.0, 100.0});
        mw.marker.CheckAssignments(mw, true);
        if (!doc.SaveAnalysisFile(file))
            return QString();
        return file;
    }();
    return path;
}

void BM_OpenAnalysisFile40Lanes(benchmark::State& state)
{
    const QString& path = AnalysisFile();
    if (path.isEmpty()) {
        state.SkipWithError("the analysis file could not be written");
        return;
    }
    size_t lanes = 0, bands = 0;
    for (auto _ : state) {
        lanix::CImageDoc doc;
        if (!doc.LoadAnalysisFile(path)) {
            state.SkipWithError("the analysis file could not be read");
            return;
        }
        const lanix::CMwAnalyse& mw = *doc.GetAnalyse()->mw;
        lanes = mw.lanes.size();
        bands = 0;
        for (const auto& lane : mw.lanes)
            bands += lane->bandPositions.size();
        benchmark::DoNotOptimize(lanes);
    }
    state.counters["lanes"] = double(lanes);
    state.counters["bands"] = double(bands);
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenAnalysisFile40Lanes)->Unit(benchmark::kMillisecond);

} // namespace
