#pragma once
// Times an operation of ours and its peer's in the same iterations, one
// right after the other and in turns of order, so that both meet the same
// state of the machine: on a shared machine the memory's speed drifts over
// seconds, and two benchmarks run apart can differ by more than the two
// operations do. Reported: the median time of each side ("ours_ms",
// "peer_ms"), each side's least ("ours_min", "peer_min") and the median of
// the iterations' own ratios ("ratio") with its first and third quartiles
// ("ratio_q1", "ratio_q3"). The benchmark's own time is both sides' sum.
//
// Register such a benchmark with OZ_PAIRED_BENCHMARK (manual time, in
// milliseconds); scripts/bench-ratios reads its counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace oz::bench {

inline double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const std::size_t i = std::size_t(at);
    const double f = at - double(i);
    return i + 1 < v.size() ? v[i] * (1.0 - f) + v[i + 1] * f : v[i];
}

// prepareOurs / preparePeer put each side's input back before it is timed
// (untimed, right before its side); ours / peer are the operations timed.
// Whatever a side frees at its end belongs inside its operation, as in a
// benchmark of that side alone.
template <class PrepareOurs, class Ours, class PreparePeer, class Peer>
void RunPaired(benchmark::State& state, PrepareOurs prepareOurs, Ours ours, PreparePeer preparePeer, Peer peer)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> oursMs, peerMs, ratios;
    // Room for every iteration before the first, so that no side's timing
    // meets a reallocation of these.
    const auto room = std::size_t(std::max<benchmark::IterationCount>(state.max_iterations, 0));
    oursMs.reserve(room);
    peerMs.reserve(room);
    ratios.reserve(room);
    auto time = [](auto& prepare, auto& op) {
        prepare();
        benchmark::ClobberMemory();
        const auto t0 = Clock::now();
        op();
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0.0, p = 0.0;
        if (oursFirst) {
            o = time(prepareOurs, ours);
            p = time(preparePeer, peer);
        } else {
            p = time(preparePeer, peer);
            o = time(prepareOurs, ours);
        }
        oursFirst = !oursFirst;
        oursMs.push_back(o);
        peerMs.push_back(p);
        ratios.push_back(p > 0.0 ? o / p : 0.0);
        state.SetIterationTime((o + p) / 1000.0);
    }
    state.counters["ours_ms"] = Quantile(oursMs, 0.5);
    state.counters["peer_ms"] = Quantile(peerMs, 0.5);
    state.counters["ratio"] = Quantile(ratios, 0.5);
    state.counters["ratio_q1"] = Quantile(ratios, 0.25);
    state.counters["ratio_q3"] = Quantile(ratios, 0.75);
    state.counters["ours_min"] = Quantile(oursMs, 0.0);
    state.counters["peer_min"] = Quantile(peerMs, 0.0);
}

// The same for two operations whose inputs need no putting back.
template <class Ours, class Peer> void RunPaired(benchmark::State& state, Ours ours, Peer peer)
{
    auto nothing = [] {};
    RunPaired(state, nothing, ours, nothing, peer);
}

} // namespace oz::bench

#define OZ_PAIRED_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()
