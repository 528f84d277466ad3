// Writing and reading a large archive: numbers, texts and int arrays through
// the archive's buffer, in memory and on disk.
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kRecords = 20000;

void writeRecords(CArchive& ar, const std::vector<QString>& names, const std::vector<int32_t>& times)
{
    for (int i = 0; i < kRecords; ++i) {
        ar << uint8_t(12) << int32_t(i) << double(i) * 0.5 << names[size_t(i) % names.size()];
        ar.WriteIntArray(times);
    }
}

int64_t readRecords(CArchive& ar)
{
    int64_t sum = 0;
    for (int i = 0; i < kRecords; ++i) {
        uint8_t version;
        int32_t n;
        double d;
        QString name;
        ar >> version >> n >> d >> name;
        sum += n + name.size() + static_cast<int64_t>(ar.ReadIntArray().size());
    }
    return sum;
}

struct Data {
    std::vector<QString> names{"Protocol", QString(300, QChar('x')), QString::fromUtf8("Gel \u20AC")};
    std::vector<int32_t> times = std::vector<int32_t>(16, 1000);
};

void BM_ArchiveStoreMemory(benchmark::State& state)
{
    Data data;
    size_t bytes = 0;
    for (auto _ : state) {
        CMemFile mem;
        CArchive ar(&mem, CArchive::store);
        writeRecords(ar, data.names, data.times);
        ar.Close();
        bytes = size_t(mem.GetLength());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ArchiveStoreMemory);

void BM_ArchiveLoadMemory(benchmark::State& state)
{
    Data data;
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        writeRecords(ar, data.names, data.times);
        ar.Close();
    }
    const QByteArray bytes = mem.Data();
    for (auto _ : state) {
        CMemFile in(bytes);
        CArchive ar(&in, CArchive::load);
        benchmark::DoNotOptimize(readRecords(ar));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ArchiveLoadMemory);

void BM_ArchiveFileRoundTrip(benchmark::State& state)
{
    Data data;
    const QString path = QDir::temp().filePath("bench_archive.bin");
    for (auto _ : state) {
        {
            CFile f(path, CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&f, CArchive::store);
            writeRecords(ar, data.names, data.times);
            ar.Close();
            f.Close();
        }
        CFile f(path, CFile::modeRead);
        CArchive ar(&f, CArchive::load);
        benchmark::DoNotOptimize(readRecords(ar));
    }
    QFile::remove(path);
}
BENCHMARK(BM_ArchiveFileRoundTrip);

} // namespace
