// Audit journal: the cost of one append with 10 and with 100,000 records
// already in the journal (it must not grow with the journal), and the
// verification time per record.
#include "acquisition/records/AuditJournal.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

void Put32(QByteArray& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void Put64(QByteArray& b, uint64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); }

// Writes a chain-only journal of n records in one go (the format of the journal).
QString MakeJournal(const QString& path, int64_t n)
{
    QByteArray all("OZAUDJNL", 8);
    Put32(all, 1);
    Put32(all, 0);
    all.append(16, '\x11');
    Sha256 previous = Sha256Of(all);
    const QByteArray payload(120, 'p');
    for (int64_t i = 1; i <= n; ++i) {
        QByteArray frame;
        Put32(frame, 0x314A5A4F);
        Put32(frame, uint32_t(payload.size()));
        Put64(frame, uint64_t(i));
        Put64(frame, uint64_t(1700000000000LL + i));
        frame.append(reinterpret_cast<const char*>(previous.data()), 32);
        frame.append(4, '\0');
        frame.append(payload);
        const Sha256 check = Sha256Of(frame);
        frame.append(reinterpret_cast<const char*>(check.data()), 32);
        Put32(frame, uint32_t(frame.size() + 8));
        Put32(frame, 0x454A5A4F);
        previous = Sha256Of(frame);
        all.append(frame);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(all);
    return path;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
};

Fixture& JournalWith(int64_t n)
{
    static std::map<int64_t, std::unique_ptr<Fixture>> cache;
    auto& f = cache[n];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->path = MakeJournal(f->dir.path() + QStringLiteral("/bench.journal"), n);
    }
    return *f;
}

void BM_Append(benchmark::State& state)
{
    Fixture& f = JournalWith(state.range(0));
    CAuditJournal journal(f.path);
    const QByteArray payload(120, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(journal.Append(payload));
    state.SetLabel("records already in the journal: " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Append)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VerifyPerRecord(benchmark::State& state)
{
    Fixture& f = JournalWith(state.range(0));
    CAuditJournal journal(f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(journal.Verify());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VerifyPerRecord)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
