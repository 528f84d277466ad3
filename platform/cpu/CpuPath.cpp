/*
 * Decides which build of the kernels runs: baseline, AVX2 or AVX-512. Active first looks at the
 * value a living ForcedPath has set, and otherwise returns a choice made once per process from
 * OZ_CPU_PATH and the processor's features.
 */
#include "platform/cpu/CpuPath.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oz::cpu {

namespace {

// -1 means that nothing is forced; other values are a Path as an int.
std::atomic<int> g_forced{-1};

bool ProcessorRuns(Path path)
{
    switch (path) {
    case Path::Baseline: return true;
#if OZ_CPU_PATHS
    case Path::Avx2: __builtin_cpu_init(); return __builtin_cpu_supports("x86-64-v3");
    case Path::Avx512: __builtin_cpu_init(); return __builtin_cpu_supports("x86-64-v4");
#endif
    default: return false;
    }
}

Path Best()
{
    // Walks down from the highest number, so Path values must rise with preference.
    for (int p = kPathCount - 1; p > 0; --p)
        if (ProcessorRuns(Path(p)))
            return Path(p);
    return Path::Baseline;
}

Path FromEnvironment()
{
    const Path best = Best();
    const char* text = std::getenv("OZ_CPU_PATH");
    if (!text || !*text)
        return best;
    Path wanted;
    if (!ParseName(text, wanted)) {
        std::fprintf(stderr, "OZ_CPU_PATH=%s is not baseline, avx2 or avx512; using %s\n", text, Name(best));
        return best;
    }
    if (!ProcessorRuns(wanted)) {
        std::fprintf(stderr, "OZ_CPU_PATH=%s cannot run here; using %s\n", text, Name(best));
        return best;
    }
    return wanted;
}

}   // namespace

bool CanRun(Path path)
{
    return ProcessorRuns(path);
}

Path Active()
{
    const int forced = g_forced.load(std::memory_order_relaxed);
    if (forced >= 0)
        return Path(forced);
    // Initialised by the first unforced call, so later changes to the environment have no effect
    // and a complaint is printed once.
    static const Path chosen = FromEnvironment();
    return chosen;
}

const char* Name(Path path)
{
    switch (path) {
    case Path::Baseline: return "baseline";
    case Path::Avx2: return "avx2";
    case Path::Avx512: return "avx512";
    }
    return "?";
}

bool ParseName(const char* text, Path& path)
{
    for (int p = 0; p < kPathCount; ++p) {
        if (text && std::strcmp(text, Name(Path(p))) == 0) {
            path = Path(p);
            return true;
        }
    }
    return false;
}

ForcedPath::ForcedPath(Path path) : m_previous(g_forced.load()), m_ok(CanRun(path))
{
    if (m_ok)
        g_forced.store(int(path));
}

ForcedPath::~ForcedPath()
{
    // Restores the earlier value rather than -1, so nested objects unwind correctly in reverse
    // order.
    if (m_ok)
        g_forced.store(m_previous);
}

}   // namespace oz::cpu
