/*
 * Computes tanh in single precision from exp(x) - 1 and applies it to buffers in place. The scalar
 * floatTanh sets the reference bits: it picks a formula by the size of |x|, takes expm1Float of
 * plus or minus 2|x|, and puts the sign back at the end. The block routine hands the data to the
 * widest group form allowed, then to four-lane groups, then to the scalar, each starting where the
 * one before stopped. Since the forms agree bit for bit, where a block is cut does not change its
 * output. The processor is probed once, at load, and only read afterwards.
 */
#include "FloatTanh.h"

#include "FloatLanes.h"
#include "FloatTanhLanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// memcpy reads the bits without breaking the aliasing rules. With bit 31 cleared, these integers
// order as the magnitudes do, with NaNs above infinity (0x7f800000), so the range tests below need
// no float compares.
std::int32_t bitsOf(float f) noexcept
{
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

float floatOf(std::int32_t i) noexcept
{
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

// y 2^k, through the exponent bits (in unsigned arithmetic: k may be negative).
float scaledByPowerOfTwo(float y, std::int32_t k) noexcept
{
    // Adds k to the exponent field: 1.0f (0x3f800000) with k = 3 gives 0x41000000, which is 8.0f.
    // y must be a normal float and the resulting exponent must stay in range; zero would not stay
    // zero.
    const std::uint32_t bits = static_cast<std::uint32_t>(bitsOf(y)) + (static_cast<std::uint32_t>(k) << 23);
    return floatOf(static_cast<std::int32_t>(bits));
}

using namespace tanh_lanes;
constexpr float huge = 1.0e+30f;

// exp(x) - 1: reduce to r = x - k ln2 with |r| <= ln2 / 2, a rational approximation on r, then
// scale by 2^k through the exponent bits.
float expm1Float(float x) noexcept
{
    const std::int32_t signBit = bitsOf(x) & static_cast<std::int32_t>(0x80000000u);
    const std::int32_t hx = bitsOf(x) & 0x7fffffff;

    // floatTanh passes arguments in (-2, 0) or [2, 44), so k comes out between -3 and 0 or between
    // 3 and 63.
    if (hx >= 0x4195b844) { // |x| >= 27 ln2
        if (hx >= 0x42b17218) { // |x| >= 88.72
            if (hx > 0x7f800000)
                return x + x; // NaN
            if (hx == 0x7f800000)
                return signBit == 0 ? x : -1.0f;
            if (x > 8.8721679688e+01f)
                return huge * huge; // overflow
        }
        // Here exp(x) is below 2^-26, too small to move the result off -1. Large positive x goes
        // on to the reduction.
        if (signBit != 0)
            return tiny - 1.0f;
    }

    std::int32_t k;
    float c = 0.0f;
    if (hx > 0x3eb17218) { // |x| > ln2 / 2
        float hi, lo;
        if (hx < 0x3F851592) { // and |x| < 1.5 ln2
            if (signBit == 0) {
                hi = x - ln2Hi;
                lo = ln2Lo;
                k = 1;
            } else {
                hi = x + ln2Hi;
                lo = -ln2Lo;
                k = -1;
            }
        } else {
            // Adding half with x's sign before the truncating cast rounds to the nearest k: x = 2
            // gives 3.385, so k = 3 and r is about -0.0794.
            k = static_cast<std::int32_t>(invLn2 * x + (signBit == 0 ? 0.5f : -0.5f));
            const float t = static_cast<float>(k);
            hi = x - t * ln2Hi;
            lo = t * ln2Lo;
        }
        x = hi - lo;
        // What rounding lost when hi - lo was stored in x; it is fed back into e below. Regrouping
        // this expression would make it vanish.
        c = (hi - x) - lo;
    } else if (hx < 0x33000000) { // |x| < 2^-25
        // Both sums are equal, so the bracket is zero and x itself comes back; its square is too
        // small to show.
        const float t = huge + x;
        return x - (t - (huge + x));
    } else {
        k = 0;
    }

    const float hfx = 0.5f * x;
    const float hxs = x * hfx;
    // The lane form evaluates this in the same nesting. Another grouping would round differently
    // and part the two forms.
    const float r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    float t = 3.0f - r1 * hfx;
    float e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - hxs);
    // From here exp(r) - 1 is x - e, and each branch below works out 2^k (1 + x - e) - 1 in an
    // order suited to its k.
    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1)
        return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
    // The final 1 can be taken off after scaling: for k <= -2 the scaled value is well below 1,
    // and past 56 the 1 is below its last bit.
    if (k <= -2 || k > 56) {
        float y = 1.0f - (e - x);
        y = k == 128 ? y * 2.0f * 0x1p127f : scaledByPowerOfTwo(y, k);
        return y - 1.0f;
    }
    float y;
    if (k < 23) {
        // Takes the 1 off before scaling, as 2^-k: k = 3 gives 0x3f600000, which is 0.875.
        t = floatOf(0x3f800000 - (0x1000000 >> k)); // 1 - 2^-k
        y = t - (e - x);
    } else {
        t = floatOf((0x7f - k) << 23); // 2^-k
        // 2^-k joins the small terms before the 1 is added, because 1 - 2^-k is no longer exact in
        // a float once k passes 24.
        y = x - (e + t);
        y += 1.0f;
    }
    return scaledByPowerOfTwo(y, k);
}

#if BRR_FLOAT_LANES_SSE2

// The lanes of one SSE2 register.
struct Sse2 {
    using F = __m128;
    using I = __m128i;
    using M = __m128i;
    static constexpr int width = 4;
    static F load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm_storeu_ps(p, x); }
    static F splat(float x) noexcept { return _mm_set1_ps(x); }
    static I splatI(std::int32_t x) noexcept { return _mm_set1_epi32(x); }
    static F asFloat(I x) noexcept { return _mm_castsi128_ps(x); }
    static I asInt(F x) noexcept { return _mm_castps_si128(x); }
    static F add(F a, F b) noexcept { return _mm_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm_div_ps(a, b); }
    static I andI(I a, I b) noexcept { return _mm_and_si128(a, b); }
    // Complements its first operand, so the mask of bits to clear goes first.
    static I andNotI(I a, I b) noexcept { return _mm_andnot_si128(a, b); }
    static I orI(I a, I b) noexcept { return _mm_or_si128(a, b); }
    static I xorI(I a, I b) noexcept { return _mm_xor_si128(a, b); }
    static I addI(I a, I b) noexcept { return _mm_add_epi32(a, b); }
    static I subI(I a, I b) noexcept { return _mm_sub_epi32(a, b); }
    static M greaterI(I a, I b) noexcept { return _mm_cmpgt_epi32(a, b); }
    static M equalI(I a, I b) noexcept { return _mm_cmpeq_epi32(a, b); }
    static M orM(M a, M b) noexcept { return _mm_or_si128(a, b); }
    // Takes a's bits where m is set and b's elsewhere, so each mask lane must be all ones or all
    // zeros.
    static I selectI(M m, I a, I b) noexcept { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static F select(M m, F a, F b) noexcept { return asFloat(selectI(m, asInt(a), asInt(b))); }
    static I shiftLeft23(I a) noexcept { return _mm_slli_epi32(a, 23); }
    static I truncate(F a) noexcept { return _mm_cvttps_epi32(a); }
    static F toFloat(I a) noexcept { return _mm_cvtepi32_ps(a); }
    static bool anyNotFinite(F a, F b) noexcept
    {
        return (notFiniteLanes(FloatLanes {a}) | notFiniteLanes(FloatLanes {b})).any();
    }
};

#endif

#if BRR_TANH_WIDE
// What this processor (and its system) runs, found when the library loads, so that the audio
// thread only reads a value.
TanhForm detectWidestForm() noexcept
{
    // Fills in the data __builtin_cpu_supports reads; this runs during static initialisation, so
    // it does not count on that having happened.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        return TanhForm::avx512;
    if (__builtin_cpu_supports("avx2"))
        return TanhForm::avx2;
    return TanhForm::baseline;
}
// Until the library's initialisation sets it, it reads zero, the baseline form: same bits.
const TanhForm widestForm = detectWidestForm();
#else
constexpr TanhForm widestForm = TanhForm::baseline;
#endif

} // namespace

float floatTanh(float x) noexcept
{
    const std::int32_t jx = bitsOf(x);
    const std::int32_t ix = jx & 0x7fffffff;
    if (ix >= 0x7f800000) // +-1 at the infinities, NaN stays NaN
        return jx >= 0 ? 1.0f / x + 1.0f : 1.0f / x - 1.0f;

    float z;
    if (ix < 0x41b00000) { // |x| < 22
        if (ix == 0)
            return x;
        if (ix < 0x24000000) // |x| < 2^-55
            return x * (1.0f + x);
        // Below 1, -t / (t + 2) avoids subtracting nearly equal numbers for small x: x = 0.5 gives
        // t = -0.6321 and 0.6321 / 1.3679 = 0.4621.
        if (ix >= 0x3f800000) {
            const float t = expm1Float(2.0f * std::fabs(x));
            z = 1.0f - 2.0f / (t + 2.0f);
        } else {
            const float t = expm1Float(-2.0f * std::fabs(x));
            z = -t / (t + 2.0f);
        }
    } else {
        // Rounds to 1; at 22 the true value is only about 1.6e-19 short of it.
        z = 1.0f - tiny;
    }
    return jx >= 0 ? z : -z;
}

TanhForm widestTanhForm() noexcept
{
    return widestForm;
}

void floatTanhInPlace(float* data, int count, TanhForm form) noexcept
{
    // Relies on the enum running from narrowest to widest: asking for avx512 on an AVX2 processor
    // gives avx2, not an illegal instruction.
    form = std::min(form, widestForm);
    int i = 0;
#if BRR_TANH_WIDE
    if (form == TanhForm::avx512)
        i = floatTanhGroupsAvx512(data, count);
    else if (form == TanhForm::avx2)
        i = floatTanhGroupsAvx2(data, count);
#else
    (void)form;
#endif
#if BRR_FLOAT_LANES_SSE2
    // The return value counts from data + i, hence the sum. With 45 values a wide form takes 32,
    // this takes 8 and the loop below takes 5; a count of zero touches nothing.
    i += tanh_lanes::tanhGroups<Sse2>(data + i, count - i, floatTanh);
#endif
    for (; i < count; ++i)
        data[i] = floatTanh(data[i]);
}

void floatTanhInPlace(float* data, int count) noexcept
{
    floatTanhInPlace(data, count, widestForm);
}
