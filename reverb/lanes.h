// Four float lanes of one SSE2 register (SSE2 is part of every x86-64 processor). The renderers
// put the left and the right channel in lanes 0 and 1 wherever both run the same operations, or
// four consecutive samples of one channel in the four lanes where no sample depends on the ones
// beside it. Each lane does exactly the IEEE operation a scalar float would, so the results are
// the scalar ones bit for bit; there is no fused or reassociated arithmetic here.
#pragma once

#include "numeric.h"

#include <emmintrin.h>

#include <cstdint>
#include <initializer_list>

namespace rvb {

struct lanes_f {
    __m128 v;

    static lanes_f splat(float x) noexcept { return {_mm_set1_ps(x)}; }
    static lanes_f zero() noexcept { return {_mm_setzero_ps()}; }
    // Left and right in lanes 0 and 1 (lanes 2 and 3 are zero).
    static lanes_f pair(float left, float right) noexcept
    {
        return {_mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right))};
    }
    static lanes_f loadPair(const float* left, const float* right) noexcept
    {
        return {_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right))};
    }
    // Two adjacent floats into lanes 0 and 1. (Through the integer form: __m128i may alias any
    // type, a double pointer to floats may not.)
    static lanes_f loadTwo(const float* p) noexcept
    {
        return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    }
    static lanes_f load4(const float* p) noexcept { return {_mm_loadu_ps(p)}; }

    float left() const noexcept { return _mm_cvtss_f32(v); }
    float right() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    void storePair(float* leftOut, float* rightOut) const noexcept
    {
        _mm_store_ss(leftOut, v);
        _mm_store_ss(rightOut, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    void storeTwo(float* p) const noexcept { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
    void store4(float* p) const noexcept { _mm_storeu_ps(p, v); }
};

RVB_STEP lanes_f operator+(lanes_f a, lanes_f b) noexcept
{
    return {_mm_add_ps(a.v, b.v)};
}
RVB_STEP lanes_f operator-(lanes_f a, lanes_f b) noexcept
{
    return {_mm_sub_ps(a.v, b.v)};
}
RVB_STEP lanes_f operator*(lanes_f a, lanes_f b) noexcept
{
    return {_mm_mul_ps(a.v, b.v)};
}

// Lanes 0 and 1 repeated in lanes 2 and 3 (a left and right pair, for two samples at once).
RVB_STEP lanes_f doubled(lanes_f x) noexcept
{
    return {_mm_movelh_ps(x.v, x.v)};
}

// Lanes 0 and 1 exchanged (a left and right pair becomes right and left).
RVB_STEP lanes_f swapped(lanes_f x) noexcept
{
    return {_mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(3, 2, 0, 1))};
}

// All ones in every lane that flushNonNormal leaves as it is: a magnitude within [smallest normal,
// largest finite], or zero. Decided on the bits alone, as the scalar form is, so that it does not
// depend on the denormals-are-zero mode of the thread.
RVB_STEP __m128i normalOrZero(lanes_f x) noexcept
{
    const __m128i bits = _mm_castps_si128(x.v);
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    // magnitude - 0x00800000 < 0x7f000000 (unsigned) is the normal range; adding 0x7f800000
    // instead moves that test into signed range, where SSE2 can compare.
    const __m128i shifted = _mm_add_epi32(magnitude, _mm_set1_epi32(0x7f800000));
    const __m128i normal = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(0xff000000u)), shifted);
    const __m128i zero = _mm_cmpeq_epi32(magnitude, _mm_setzero_si128());
    return _mm_or_si128(normal, zero);
}

// All ones in every lane whose magnitude lies within [smallest normal, largest finite]: a test
// that passes wherever flushNonNormal keeps a value, except at zero, and costs two operations less.
// A failed test is followed by the exact one.
RVB_STEP __m128i normalOnly(lanes_f x) noexcept
{
    const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x.v), _mm_set1_epi32(0x7fffffff));
    const __m128i shifted = _mm_add_epi32(magnitude, _mm_set1_epi32(0x7f800000));
    return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(0xff000000u)), shifted);
}

// flushNonNormal in every lane: a lane whose magnitude lies outside [smallest normal, largest
// finite] and is not zero becomes +0.
RVB_STEP lanes_f flush(lanes_f x) noexcept
{
    const __m128 keep = _mm_castsi128_ps(normalOrZero(x));
    // Nearly always every lane passes. Testing that with a branch keeps the masking out of the
    // chain of dependent operations that runs through a filter's state from sample to sample.
    if (_mm_movemask_ps(keep) == 0xf)
        return x;
    return {_mm_and_ps(x.v, keep)};
}

// flush in lanes 0 and 1 of each of several left and right pairs, tested once for all: the
// pairs share registers two by two for the test, and only when some lane fails is each pair
// masked with its own lanes' mask, which gives what flushing each on its own gives. Lanes 2 and
// 3 go untested.
RVB_STEP __m128i pairsNormalOrZero(lanes_f a, lanes_f b) noexcept
{
    return normalOrZero({_mm_movelh_ps(a.v, b.v)});
}
RVB_STEP void maskNonNormal(lanes_f& x) noexcept
{
    x = {_mm_and_ps(x.v, _mm_castsi128_ps(normalOrZero(x)))};
}
RVB_STEP void flushPairs(lanes_f& a, lanes_f& b) noexcept
{
    if (_mm_movemask_ps(_mm_castsi128_ps(pairsNormalOrZero(a, b))) == 0xf)
        return;
    maskNonNormal(a);
    maskNonNormal(b);
}
RVB_STEP void flushPairs(lanes_f& a, lanes_f& b, lanes_f& c, lanes_f& d, lanes_f& e) noexcept
{
    const __m128i keep = _mm_and_si128(_mm_and_si128(pairsNormalOrZero(a, b), pairsNormalOrZero(c, d)),
                                       pairsNormalOrZero(e, e));
    if (_mm_movemask_ps(_mm_castsi128_ps(keep)) == 0xf)
        return;
    for (lanes_f* x : {&a, &b, &c, &d, &e})
        maskNonNormal(*x);
}

// flush in all four lanes of each of several values, tested once for all: only when some lane
// fails is each value masked with its own lanes' mask, which gives what flushing each gives.
RVB_STEP void flushLanes(lanes_f& a, lanes_f& b, lanes_f& c, lanes_f& d, lanes_f& e) noexcept
{
    const __m128i keep = _mm_and_si128(
        _mm_and_si128(_mm_and_si128(normalOrZero(a), normalOrZero(b)), _mm_and_si128(normalOrZero(c), normalOrZero(d))),
        normalOrZero(e));
    if (_mm_movemask_ps(_mm_castsi128_ps(keep)) == 0xf)
        return;
    for (lanes_f* x : {&a, &b, &c, &d, &e})
        maskNonNormal(*x);
}

// The same for one float, so that the step templates read alike for both.
RVB_STEP float flush(float x) noexcept
{
    return flushNonNormal(x);
}

} // namespace rvb
