// Compiler hints of the kernel library's pixel loops. Every hint falls back to
// nothing on compilers that lack it; the loops stay plain C++.
#pragma once

#if defined(__GNUC__)
#define LUMAKERN_ALWAYS_INLINE inline __attribute__((always_inline))
#define LUMAKERN_RESTRICT __restrict
#else
#define LUMAKERN_ALWAYS_INLINE inline
#define LUMAKERN_RESTRICT
#endif

// A function built twice, for the baseline processor and for AVX2: its loop
// is an always-inline body, built once plainly and once as LUMAKERN_AVX2, and
// LUMAKERN_ON_PATH(base, avx2) picks the copy for the path oz::cpu::Active()
// names (the processor's best, or the one OZ_CPU_PATH or a test forces). Where
// only the baseline is built (other compilers), both copies are the baseline.
#include "platform/cpu/CpuPath.h"

#define LUMAKERN_AVX2 OZ_ATTR_AVX2
#define LUMAKERN_ON_PATH(base, avx2) (oz::cpu::Active() >= oz::cpu::Path::Avx2 ? (avx2) : (base))
