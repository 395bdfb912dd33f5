// floatTanh eight values at a time; this file alone is compiled for AVX2 (without FMA, which
// would change the bits), and only runs where the processor has it.
#include "FloatTanh.h"

#if BRR_TANH_WIDE

#include "FloatTanhLanes.h"

#include <immintrin.h>

namespace {

struct Avx2 {
    using F = __m256;
    using I = __m256i;
    using M = __m256i;
    static constexpr int width = 8;
    static F load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm256_storeu_ps(p, x); }
    static F splat(float x) noexcept { return _mm256_set1_ps(x); }
    static I splatI(std::int32_t x) noexcept { return _mm256_set1_epi32(x); }
    static F asFloat(I x) noexcept { return _mm256_castsi256_ps(x); }
    static I asInt(F x) noexcept { return _mm256_castps_si256(x); }
    static F add(F a, F b) noexcept { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm256_div_ps(a, b); }
    static I andI(I a, I b) noexcept { return _mm256_and_si256(a, b); }
    static I andNotI(I a, I b) noexcept { return _mm256_andnot_si256(a, b); }
    static I orI(I a, I b) noexcept { return _mm256_or_si256(a, b); }
    static I xorI(I a, I b) noexcept { return _mm256_xor_si256(a, b); }
    static I addI(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
    static I subI(I a, I b) noexcept { return _mm256_sub_epi32(a, b); }
    static M greaterI(I a, I b) noexcept { return _mm256_cmpgt_epi32(a, b); }
    static M equalI(I a, I b) noexcept { return _mm256_cmpeq_epi32(a, b); }
    static M orM(M a, M b) noexcept { return _mm256_or_si256(a, b); }
    // The masks are whole lanes of ones or zeros, so the blends pick whole lanes.
    static I selectI(M m, I a, I b) noexcept { return _mm256_blendv_epi8(b, a, m); }
    static F select(M m, F a, F b) noexcept { return _mm256_blendv_ps(b, a, _mm256_castsi256_ps(m)); }
    static I shiftLeft23(I a) noexcept { return _mm256_slli_epi32(a, 23); }
    static I truncate(F a) noexcept { return _mm256_cvttps_epi32(a); }
    static F toFloat(I a) noexcept { return _mm256_cvtepi32_ps(a); }
    // Not finite: the magnitude beyond the largest float (NaN compares unordered, so "not <=").
    static bool anyNotFinite(F a, F b) noexcept
    {
        const F largest = _mm256_set1_ps(3.402823466e+38f);
        const F sign = _mm256_set1_ps(-0.0f);
        const F bad = _mm256_or_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, a), largest, _CMP_NLE_UQ),
                                   _mm256_cmp_ps(_mm256_andnot_ps(sign, b), largest, _CMP_NLE_UQ));
        return _mm256_movemask_ps(bad) != 0;
    }
};

} // namespace

int floatTanhGroupsAvx2(float* data, int count) noexcept
{
    return tanh_lanes::tanhGroups<Avx2>(data, count, floatTanh);
}

#endif
