// The hot loops are compiled twice, for the x86-64 baseline and for AVX2, and the loader picks
// the copy this processor runs. AVX2 brings wider lanes to the compiler's own vector loops and
// shorter forms of every lane operation; FMA stays off (and contraction with it), so both copies
// compute the same operations and give the same bits. Only where the toolchain and the binary
// format can choose at load time (GCC, ELF); one copy elsewhere, and where RVB_BASELINE_ONLY is
// defined, which the sanitizer builds use so that the baseline copy runs the tests too.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(RVB_BASELINE_ONLY)
#define RVB_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RVB_WIDE_CLONES
#endif
