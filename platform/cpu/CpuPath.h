#pragma once
// The instruction-set paths of the kernels that are built several times and
// chosen at run time, and the choice among them. No Qt: the camera libraries
// use it too.
//
// A kernel file builds its bodies once per path inside
//     #pragma GCC push_options / #pragma GCC target(OZ_TARGET_AVX2) ...
//     pop_options
// (only where OZ_CPU_PATHS is 1) and calls the one that oz::cpu::Active()
// names.

namespace oz::cpu {

enum class Path : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };
constexpr int kPathCount = 3;

// True when this build holds kernels for the path and the processor runs them.
bool CanRun(Path path);

// The path the kernels take: the best one the processor runs, unless the
// environment variable OZ_CPU_PATH (baseline, avx2 or avx512) names one that
// it runs, or a ForcedPath is alive. A name it cannot run is reported once on
// stderr and passed over.
Path Active();

const char* Name(Path path);
// Parses baseline, avx2 or avx512; false for anything else.
bool ParseName(const char* text, Path& path);

// For tests that compare the paths: makes path the active one while the
// object lives, when the processor runs it (ok() tells). Not for concurrent
// use.
class ForcedPath
{
public:
    explicit ForcedPath(Path path);
    ~ForcedPath();
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_previous;
    bool m_ok;
};

}   // namespace oz::cpu

// 1 where kernels are built for each path (GCC on x86-64), 0 where only the
// baseline is built (other compilers, or OZ_NO_CLONES).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(OZ_NO_CLONES)
#define OZ_CPU_PATHS 1
#else
#define OZ_CPU_PATHS 0
#endif

// The instruction sets of the paths (x86-64-v3 and x86-64-v4), listed as
// extensions so that code built for the baseline inlines into them: a kernel
// file puts the bodies of a path between OZ_BEGIN_AVX2 (or OZ_BEGIN_AVX512)
// and OZ_END_PATH.
// clang-format off
#define OZ_BEGIN_AVX2 _Pragma("GCC push_options") \
    _Pragma("GCC target(\"sse3,ssse3,sse4.1,sse4.2,popcnt,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe\")")
#define OZ_BEGIN_AVX512 _Pragma("GCC push_options") \
    _Pragma("GCC target(\"sse3,ssse3,sse4.1,sse4.2,popcnt,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe,avx512f,avx512bw,avx512cd,avx512dq,avx512vl\")")
// clang-format on
#define OZ_END_PATH _Pragma("GCC pop_options")

// The same instruction sets as a function attribute, for a single function
// (OZ_ATTR_AVX2 void F(...)); empty where OZ_CPU_PATHS is 0.
#if OZ_CPU_PATHS
#define OZ_ATTR_AVX2 __attribute__((target("sse3,ssse3,sse4.1,sse4.2,popcnt,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe")))
#else
#define OZ_ATTR_AVX2
#endif

// Calls the body of the active path: a kernel file that built its bodies in
// the namespaces baseline, avx2 and avx512 returns OZ_CPU_DISPATCH(F, args...)
// from its entry point F.
#if OZ_CPU_PATHS
#define OZ_CPU_DISPATCH(name, ...)                                                                                 \
    switch (oz::cpu::Active()) {                                                                                   \
    case oz::cpu::Path::Avx512: return avx512::name(__VA_ARGS__);                                                  \
    case oz::cpu::Path::Avx2: return avx2::name(__VA_ARGS__);                                                      \
    default: return baseline::name(__VA_ARGS__);                                                                   \
    }
#else
#define OZ_CPU_DISPATCH(name, ...) return baseline::name(__VA_ARGS__)
#endif
