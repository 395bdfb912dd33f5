// A float tanh of our own: the classic float algorithm (expm1-based, as in fdlibm), which is the
// one the Linux C library runs, so the saturator keeps the bits it had there, now the same on
// every platform. The block form runs four values at a time with the scalar form's bits.
#pragma once

// tanh(x), rounded as the float algorithm rounds it.
float floatTanh(float x) noexcept;

// data[i] = floatTanh(data[i]) for i in [0, count), in the widest form this processor runs.
void floatTanhInPlace(float* data, int count) noexcept;
// The same in the form every x86-64 processor runs (the one floatTanhInPlace falls back on).
void floatTanhInPlaceBaseline(float* data, int count) noexcept;

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32) && !defined(RVB_BASELINE_ONLY)
// An eight-lane form for processors with AVX2, chosen at run time (same bits). Not on Windows,
// where GCC does not align the stack for spilled AVX registers, nor where the baseline forms
// alone are to run.
#define BRR_TANH_AVX2 1
// floatTanh over the largest multiple of 16 values at the start of data; returns that count.
// Only for processors with AVX2.
int floatTanhGroupsAvx2(float* data, int count) noexcept;
#else
#define BRR_TANH_AVX2 0
#endif
