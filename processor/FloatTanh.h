// A float tanh of our own: the classic float algorithm (expm1-based, as in fdlibm), which is the
// one the GNU C library ran up to version 2.40 (Debian 12 has 2.36), so the saturator keeps the
// bits it had there, now the same on every platform and library. The block forms run 4, 8 or 16 values at a time with
// the scalar form's bits.
#pragma once

// tanh(x), rounded as the float algorithm rounds it.
float floatTanh(float x) noexcept;

// The block forms: the one every x86-64 processor runs (four lanes), and wider ones for
// processors with AVX2 (eight) or AVX-512 (sixteen), chosen at run time. The wide ones are built
// for x86-64 ELF systems only (on Windows GCC does not align the stack for spilled wide
// registers), and not where only the baseline forms are to run.
enum class TanhForm { baseline = 0, avx2, avx512 };
// The widest form this processor runs.
TanhForm widestTanhForm() noexcept;

// data[i] = floatTanh(data[i]) for i in [0, count), in the widest form this processor runs.
void floatTanhInPlace(float* data, int count) noexcept;
// The same in a given form (held to the widest this processor runs).
void floatTanhInPlace(float* data, int count, TanhForm form) noexcept;

#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(RVB_BASELINE_ONLY)
#define BRR_TANH_WIDE 1
// floatTanh over the largest multiple of 16 (32) values at the start of data; returns that
// count. Only for processors with AVX2 (AVX-512 F and DQ).
int floatTanhGroupsAvx2(float* data, int count) noexcept;
int floatTanhGroupsAvx512(float* data, int count) noexcept;
#else
#define BRR_TANH_WIDE 0
#endif
