// A float tanh of our own: the classic float algorithm (expm1-based, as in fdlibm), which is the
// one the Linux C library runs, so the saturator keeps the bits it had there, now the same on
// every platform. The block forms run 4, 8 or 16 values at a time with the scalar form's bits.
#pragma once

// tanh(x), rounded as the float algorithm rounds it.
float floatTanh(float x) noexcept;

// The block forms: the one every x86-64 processor runs (four lanes), and wider ones for
// processors with AVX2 (eight) or AVX-512 (sixteen), chosen at run time. The wide ones are built
// with GCC on x86-64 outside Windows (where GCC does not align the stack for spilled wide
// registers), unless only the baseline forms are to run.
enum class TanhForm { baseline, avx2, avx512 };
// The widest form this processor runs.
TanhForm widestTanhForm() noexcept;

// data[i] = floatTanh(data[i]) for i in [0, count), in the widest form this processor runs.
void floatTanhInPlace(float* data, int count) noexcept;
// The same in a given form, at most the widest this processor runs.
void floatTanhInPlace(float* data, int count, TanhForm form) noexcept;

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32) && !defined(RVB_BASELINE_ONLY)
#define BRR_TANH_WIDE 1
// floatTanh over the largest multiple of 16 (32) values at the start of data; returns that
// count. Only for processors with AVX2 (AVX-512 F and DQ).
int floatTanhGroupsAvx2(float* data, int count) noexcept;
int floatTanhGroupsAvx512(float* data, int count) noexcept;
#else
#define BRR_TANH_WIDE 0
#endif
