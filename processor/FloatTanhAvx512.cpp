// floatTanh sixteen values at a time; this file alone is compiled for AVX-512 (F and DQ), and
// only runs where the processor has it. Contraction stays off, so no operation is fused and
// the bits are the scalar form's.
#include "FloatTanh.h"

#if BRR_TANH_WIDE

#include "FloatTanhLanes.h"

#include <immintrin.h>

namespace {

struct Avx512 {
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int width = 16;
    static F load(const float* p) noexcept { return _mm512_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm512_storeu_ps(p, x); }
    static F splat(float x) noexcept { return _mm512_set1_ps(x); }
    static I splatI(std::int32_t x) noexcept { return _mm512_set1_epi32(x); }
    static F asFloat(I x) noexcept { return _mm512_castsi512_ps(x); }
    static I asInt(F x) noexcept { return _mm512_castps_si512(x); }
    static F add(F a, F b) noexcept { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm512_div_ps(a, b); }
    static I andI(I a, I b) noexcept { return _mm512_and_si512(a, b); }
    static I andNotI(I a, I b) noexcept { return _mm512_andnot_si512(a, b); }
    static I orI(I a, I b) noexcept { return _mm512_or_si512(a, b); }
    static I xorI(I a, I b) noexcept { return _mm512_xor_si512(a, b); }
    static I addI(I a, I b) noexcept { return _mm512_add_epi32(a, b); }
    static I subI(I a, I b) noexcept { return _mm512_sub_epi32(a, b); }
    static M greaterI(I a, I b) noexcept { return _mm512_cmpgt_epi32_mask(a, b); }
    static M equalI(I a, I b) noexcept { return _mm512_cmpeq_epi32_mask(a, b); }
    static M orM(M a, M b) noexcept { return static_cast<M>(a | b); }
    static I selectI(M m, I a, I b) noexcept { return _mm512_mask_blend_epi32(m, b, a); }
    static F select(M m, F a, F b) noexcept { return _mm512_mask_blend_ps(m, b, a); }
    static I shiftLeft23(I a) noexcept { return _mm512_slli_epi32(a, 23); }
    static I truncate(F a) noexcept { return _mm512_cvttps_epi32(a); }
    static F toFloat(I a) noexcept { return _mm512_cvtepi32_ps(a); }
    // Not finite: the magnitude beyond the largest float (NaN compares unordered, so "not <=").
    static bool anyNotFinite(F a, F b) noexcept
    {
        const I magnitudeMask = _mm512_set1_epi32(0x7fffffff);
        const F largest = _mm512_set1_ps(3.402823466e+38f);
        const F ma = asFloat(_mm512_and_si512(asInt(a), magnitudeMask));
        const F mb = asFloat(_mm512_and_si512(asInt(b), magnitudeMask));
        return (_mm512_cmp_ps_mask(ma, largest, _CMP_NLE_UQ) | _mm512_cmp_ps_mask(mb, largest, _CMP_NLE_UQ)) != 0;
    }
};

} // namespace

int floatTanhGroupsAvx512(float* data, int count) noexcept
{
    return tanh_lanes::tanhGroups<Avx512>(data, count, floatTanh);
}

#endif
