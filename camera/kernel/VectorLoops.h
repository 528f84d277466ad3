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

// A function built twice, for the baseline processor and for AVX2, the right
// one chosen when the library loads (GCC on x86-64 ELF systems; Clang cannot
// clone the function templates that use it, so it builds the baseline only).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define LUMAKERN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LUMAKERN_VECTOR_CLONES
#endif
