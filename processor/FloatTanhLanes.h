// The block form of floatTanh, written once for any width of float lanes: `V` supplies the
// lane type `F`, its integer view `I`, its lane mask `M` and one function per instruction.
// Every lane takes every branch of the scalar algorithm and keeps its own, each with the scalar
// code's operations, so the bits are the scalar ones. Internal to the files that instantiate it
// for their width (each compiles it for its own instruction set, hence the unnamed namespace).
#pragma once

#include <cstdint>

namespace {
namespace tanh_lanes {

constexpr float ln2Hi = 6.9313812256e-01f; // 0x3f317180, so that k * ln2Hi is exact
constexpr float ln2Lo = 9.0580006145e-06f;
constexpr float invLn2 = 1.4426950216e+00f;
constexpr float tiny = 1.0e-30f;
constexpr float q1 = -3.3333335072e-02f;
constexpr float q2 = 1.5873016091e-03f;
constexpr float q3 = -7.9365076090e-05f;
constexpr float q4 = 4.0082177293e-06f;
constexpr float q5 = -2.0109921195e-07f;

// tanh of finite values.
template <typename V> __attribute__((always_inline)) inline typename V::F tanhOfFinite(typename V::F x) noexcept
{
    using F = typename V::F;
    using I = typename V::I;
    using M = typename V::M;
    const I signMask = V::splatI(static_cast<std::int32_t>(0x80000000u));
    const I ix = V::andNotI(signMask, V::asInt(x));
    const M atLeastOne = V::greaterI(ix, V::splatI(0x3f7fffff));

    // t = expm1(2|x|) from 1 on, expm1(-2|x|) below; u is never beyond (-2, 44) where it counts.
    const F u = V::mul(V::select(atLeastOne, V::splat(2.0f), V::splat(-2.0f)), V::asFloat(ix));

    // expm1(u): u = k ln2 + r with |r| <= ln2 / 2 (k = +-1 up to 1.5 ln2), then 2^k (1 + expm1(r)) - 1.
    const I hu = V::andNotI(signMask, V::asInt(u));
    const M negative = V::greaterI(V::splatI(0), V::asInt(u));
    const M reduced = V::greaterI(hu, V::splatI(0x3eb17218));
    const M near = V::greaterI(V::splatI(0x3F851592), hu);
    const F half = V::splat(0.5f);
    const I kFar = V::truncate(V::add(V::mul(V::splat(invLn2), u), V::select(negative, V::splat(-0.5f), half)));
    const I kNear = V::selectI(negative, V::splatI(-1), V::splatI(1));
    const I k = V::selectI(reduced, V::selectI(near, kNear, kFar), V::splatI(0));
    const F tk = V::toFloat(k);
    const F hi = V::sub(u, V::mul(tk, V::splat(ln2Hi)));
    const F lo = V::mul(tk, V::splat(ln2Lo));
    const F r = V::select(reduced, V::sub(hi, lo), u);
    const F c = V::sub(V::sub(hi, r), lo);

    const F one = V::splat(1.0f);
    const F hfx = V::mul(half, r);
    const F hxs = V::mul(r, hfx);
    F poly = V::add(V::splat(q4), V::mul(hxs, V::splat(q5)));
    poly = V::add(V::splat(q3), V::mul(hxs, poly));
    poly = V::add(V::splat(q2), V::mul(hxs, poly));
    poly = V::add(V::splat(q1), V::mul(hxs, poly));
    const F r1 = V::add(one, V::mul(hxs, poly));
    const F t = V::sub(V::splat(3.0f), V::mul(r1, hfx));
    const F e = V::mul(hxs, V::div(V::sub(r1, t), V::sub(V::splat(6.0f), V::mul(r, t))));

    // k = 0, and below 2^-25 the value itself.
    const F kZero = V::select(V::greaterI(V::splatI(0x33000000), hu), u, V::sub(r, V::sub(V::mul(r, e), hxs)));
    const F e2 = V::sub(V::sub(V::mul(r, V::sub(e, c)), c), hxs);
    const F kMinusOne = V::sub(V::mul(half, V::sub(r, e2)), half);
    // (k = 1 needs 0 < u < 1.5 ln2, which tanh never asks for: u is below 0 or at least 2.)
    const F eMinusR = V::sub(e2, r);
    const auto scaled = [](F y, I by) __attribute__((always_inline))
    { // y 2^by, through the exponent bits
        return V::asFloat(V::addI(V::asInt(y), V::shiftLeft23(by)));
    };
    const F kOutside = V::sub(scaled(V::sub(one, eMinusR), k), one);
    const F powerOfTwo = V::asFloat(V::shiftLeft23(V::subI(V::splatI(0x7f), k))); // 2^-k
    const F kBelow23 = scaled(V::sub(V::sub(one, powerOfTwo), eMinusR), k);
    const F kFrom23 = scaled(V::add(V::sub(r, V::add(e2, powerOfTwo)), one), k);

    const M outside = V::orM(V::greaterI(V::splatI(-1), k), V::greaterI(k, V::splatI(56)));
    F em1 = V::select(V::greaterI(V::splatI(23), k), kBelow23, kFrom23);
    em1 = V::select(outside, kOutside, em1);
    em1 = V::select(V::equalI(k, V::splatI(-1)), kMinusOne, em1);
    em1 = V::select(V::equalI(k, V::splatI(0)), kZero, em1);

    // 1 - 2 / (t + 2) from 1 on, -t / (t + 2) below: one division for both.
    const F two = V::splat(2.0f);
    const F quotient = V::div(V::select(atLeastOne, two, V::asFloat(V::xorI(V::asInt(em1), signMask))),
                              V::add(em1, two));
    F z = V::select(atLeastOne, V::sub(one, quotient), quotient);
    z = V::select(V::greaterI(ix, V::splatI(0x41afffff)), V::splat(1.0f - tiny), z); // |x| >= 22
    z = V::asFloat(V::orI(V::asInt(z), V::andI(signMask, V::asInt(x))));
    // Below 2^-55 (zero included): x (1 + x).
    return V::select(V::greaterI(V::splatI(0x24000000), ix), V::mul(x, V::add(one, x)), z);
}

// data[i] = tanh(data[i]) over [0, count - count % (2 * V::width)); returns where it stopped.
// Two groups at a time, two independent chains side by side through each one's long latency;
// a group with a non-finite value goes to `scalar` (rare: the saturator's input is checked).
template <typename V, typename Scalar>
__attribute__((always_inline)) inline int tanhGroups(float* data, int count, Scalar scalar) noexcept
{
    constexpr int width = V::width;
    int i = 0;
    for (; i + 2 * width <= count; i += 2 * width) {
        const typename V::F x0 = V::load(data + i);
        const typename V::F x1 = V::load(data + i + width);
        if (V::anyNotFinite(x0, x1)) {
            for (int j = i; j < i + 2 * width; ++j)
                data[j] = scalar(data[j]);
        } else {
            const typename V::F y0 = tanhOfFinite<V>(x0);
            const typename V::F y1 = tanhOfFinite<V>(x1);
            V::store(data + i, y0);
            V::store(data + i + width, y1);
        }
    }
    return i;
}

} // namespace tanh_lanes
} // namespace
