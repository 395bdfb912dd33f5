// Four floats side by side, for running the same filter step on left and right (or on two
// filters) at once. Every operation is one IEEE operation per lane, exactly the operation the
// scalar code performs, so each lane gives the bits the scalar code gives: nothing is fused,
// reordered or approximated. On x86-64 the lanes are one SSE register (SSE2 is part of the
// baseline); elsewhere they are a plain array with the same results.
#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define BRR_FLOAT_LANES_SSE2 1
#include <emmintrin.h>
#else
#define BRR_FLOAT_LANES_SSE2 0
#endif

// The portable lanes; also the reference the SSE lanes are tested against.
struct PlainLanes {
    float v[4];

    static PlainLanes of(float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
    static PlainLanes splat(float x) noexcept { return {{x, x, x, x}}; }
    static PlainLanes load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    // Lanes 0 and 1 from two places, 2 and 3 zero.
    static PlainLanes loadPair(const float* a, const float* b) noexcept { return {{*a, *b, 0.0f, 0.0f}}; }
    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    float lane(int i) const noexcept { return v[i]; }

    friend PlainLanes operator+(PlainLanes a, PlainLanes b) noexcept
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend PlainLanes operator-(PlainLanes a, PlainLanes b) noexcept
    {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend PlainLanes operator*(PlainLanes a, PlainLanes b) noexcept
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
};

// A choice per lane, as the comparisons make it.
struct PlainMask {
    bool m[4];
    static PlainMask of(bool a, bool b, bool c, bool d) noexcept { return {{a, b, c, d}}; }
    bool any() const noexcept { return m[0] || m[1] || m[2] || m[3]; }
    friend PlainMask operator|(PlainMask a, PlainMask b) noexcept
    {
        return {{a.m[0] || b.m[0], a.m[1] || b.m[1], a.m[2] || b.m[2], a.m[3] || b.m[3]}};
    }
    friend PlainMask operator&(PlainMask a, PlainMask b) noexcept
    {
        return {{a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3]}};
    }
};

inline PlainMask operator<(PlainLanes a, PlainLanes b) noexcept
{
    return {{a.v[0] < b.v[0], a.v[1] < b.v[1], a.v[2] < b.v[2], a.v[3] < b.v[3]}};
}
inline PlainMask operator>(PlainLanes a, PlainLanes b) noexcept
{
    return {{a.v[0] > b.v[0], a.v[1] > b.v[1], a.v[2] > b.v[2], a.v[3] > b.v[3]}};
}

inline PlainMask finiteLanes(PlainLanes x) noexcept
{
    return {{std::isfinite(x.v[0]), std::isfinite(x.v[1]), std::isfinite(x.v[2]), std::isfinite(x.v[3])}};
}
inline PlainMask notFiniteLanes(PlainLanes x) noexcept
{
    const PlainMask f = finiteLanes(x);
    return {{!f.m[0], !f.m[1], !f.m[2], !f.m[3]}};
}
inline PlainLanes select(PlainMask mask, PlainLanes a, PlainLanes b) noexcept
{
    PlainLanes r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = mask.m[i] ? a.v[i] : b.v[i];
    return r;
}
// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline PlainLanes lowHalves(PlainLanes a, PlainLanes b) noexcept
{
    return {{a.v[0], a.v[1], b.v[0], b.v[1]}};
}
// Lanes 2 and 3 moved down to 0 and 1 (and kept in 2 and 3).
inline PlainLanes highHalf(PlainLanes a) noexcept
{
    return {{a.v[2], a.v[3], a.v[2], a.v[3]}};
}
inline void storePair(PlainLanes x, float* a, float* b) noexcept
{
    *a = x.v[0];
    *b = x.v[1];
}
inline PlainLanes zeroUnlessFinite(PlainLanes y, PlainLanes x) noexcept
{
    return select(finiteLanes(y), x, PlainLanes::splat(0.0f));
}

#if BRR_FLOAT_LANES_SSE2

struct SseLanes {
    __m128 v;

    static SseLanes of(float a, float b, float c, float d) noexcept { return {_mm_setr_ps(a, b, c, d)}; }
    static SseLanes splat(float x) noexcept { return {_mm_set1_ps(x)}; }
    static SseLanes load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
    static SseLanes loadPair(const float* a, const float* b) noexcept
    {
        return {_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b))};
    }
    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    float lane(int i) const noexcept
    {
        float f[4];
        _mm_storeu_ps(f, v);
        return f[i];
    }

    friend SseLanes operator+(SseLanes a, SseLanes b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
    friend SseLanes operator-(SseLanes a, SseLanes b) noexcept { return {_mm_sub_ps(a.v, b.v)}; }
    friend SseLanes operator*(SseLanes a, SseLanes b) noexcept { return {_mm_mul_ps(a.v, b.v)}; }
};

struct SseMask {
    __m128 m;
    static SseMask of(bool a, bool b, bool c, bool d) noexcept
    {
        const auto bits = [](bool on) { return on ? -1 : 0; };
        return {_mm_castsi128_ps(_mm_setr_epi32(bits(a), bits(b), bits(c), bits(d)))};
    }
    bool any() const noexcept { return _mm_movemask_ps(m) != 0; }
    friend SseMask operator|(SseMask a, SseMask b) noexcept { return {_mm_or_ps(a.m, b.m)}; }
    friend SseMask operator&(SseMask a, SseMask b) noexcept { return {_mm_and_ps(a.m, b.m)}; }
};

// Ordered comparisons: false where either lane is NaN, as the scalar comparisons are.
inline SseMask operator<(SseLanes a, SseLanes b) noexcept
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline SseMask operator>(SseLanes a, SseLanes b) noexcept
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}

// Finite exactly when the magnitude is at most the largest float: false for infinities and NaN.
inline SseMask finiteLanes(SseLanes x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v);
    return {_mm_cmple_ps(magnitude, _mm_set1_ps(3.402823466e+38f))};
}
inline SseMask notFiniteLanes(SseLanes x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v);
    return {_mm_cmpnle_ps(magnitude, _mm_set1_ps(3.402823466e+38f))};
}
inline SseLanes select(SseMask mask, SseLanes a, SseLanes b) noexcept
{
    return {_mm_or_ps(_mm_and_ps(mask.m, a.v), _mm_andnot_ps(mask.m, b.v))};
}
inline SseLanes lowHalves(SseLanes a, SseLanes b) noexcept
{
    return {_mm_movelh_ps(a.v, b.v)};
}
inline SseLanes highHalf(SseLanes a) noexcept
{
    return {_mm_movehl_ps(a.v, a.v)};
}
inline void storePair(SseLanes x, float* a, float* b) noexcept
{
    _mm_store_ss(a, x.v);
    _mm_store_ss(b, _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(1, 1, 1, 1)));
}
inline SseLanes zeroUnlessFinite(SseLanes y, SseLanes x) noexcept
{
    return {_mm_and_ps(finiteLanes(y).m, x.v)};
}

using FloatLanes = SseLanes;
using LaneMask = SseMask;

#else

using FloatLanes = PlainLanes;
using LaneMask = PlainMask;

#endif

// The scalar forms of the lane operations the filter steps use.
inline float zeroUnlessFinite(float y, float x) noexcept
{
    return std::isfinite(y) ? x : 0.0f;
}
