// The per-sample steps of the chain's filters, each written once for a plain float and for
// lanes of floats. They are JUCE's own steps (dsp::IIR::Filter, transposed direct form II, and
// the all-pass sections of dsp::Oversampling's polyphase half-band filters) for a fixed order:
// JUCE's coefficients, JUCE's operations in JUCE's order, in single precision, so they give
// JUCE's bits, but inline and with coefficients and state in locals.
#pragma once

#include "FloatLanes.h"
#include "iir.h"

#include <juce_core/juce_core.h>

#include <array>

template <typename T> struct FirstOrderCoefficients {
    T b0, b1, a1;
};

template <typename T> struct SecondOrderCoefficients {
    T b0, b1, b2, a1, a2;
};

// JUCE's normalisation of a coefficient array (b..., a0, a...): every value but a0 times 1 / a0,
// 0 when a0 is (about) 0.
inline FirstOrderCoefficients<float> normalised(const std::array<float, 4>& v) noexcept
{
    const float a0Inv = !juce::approximatelyEqual(v[2], 0.0f) ? 1.0f / v[2] : 0.0f;
    return {v[0] * a0Inv, v[1] * a0Inv, v[3] * a0Inv};
}

inline SecondOrderCoefficients<float> normalised(const std::array<float, 6>& v) noexcept
{
    const float a0Inv = !juce::approximatelyEqual(v[3], 0.0f) ? 1.0f / v[3] : 0.0f;
    return {v[0] * a0Inv, v[1] * a0Inv, v[2] * a0Inv, v[4] * a0Inv, v[5] * a0Inv};
}

// JUCE's filter with default coefficients passes the signal through.
constexpr FirstOrderCoefficients<float> passThroughFirstOrder {1.0f, 0.0f, 0.0f};
constexpr SecondOrderCoefficients<float> passThroughSecondOrder {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Two or four filters' coefficients in lanes: the first set in lanes 0 and 1, the second in
// lanes 2 and 3.
inline FirstOrderCoefficients<FloatLanes> inLanes(const FirstOrderCoefficients<float>& low,
                                                  const FirstOrderCoefficients<float>& high) noexcept
{
    return {FloatLanes::of(low.b0, low.b0, high.b0, high.b0), FloatLanes::of(low.b1, low.b1, high.b1, high.b1),
            FloatLanes::of(low.a1, low.a1, high.a1, high.a1)};
}

inline SecondOrderCoefficients<FloatLanes> inLanes(const SecondOrderCoefficients<float>& low,
                                                   const SecondOrderCoefficients<float>& high) noexcept
{
    return {FloatLanes::of(low.b0, low.b0, high.b0, high.b0), FloatLanes::of(low.b1, low.b1, high.b1, high.b1),
            FloatLanes::of(low.b2, low.b2, high.b2, high.b2), FloatLanes::of(low.a1, low.a1, high.a1, high.a1),
            FloatLanes::of(low.a2, low.a2, high.a2, high.a2)};
}

// dsp::IIR::Filter::processSample for a first-order set.
template <typename T> inline T firstOrderStep(const FirstOrderCoefficients<T>& c, T& s1, T x) noexcept
{
    return rvb::firstOrderTdf2Step(c, s1, x);
}

// dsp::IIR::Filter::processSample for a second-order set.
template <typename T> inline T secondOrderStep(const SecondOrderCoefficients<T>& c, T& s1, T& s2, T x) noexcept
{
    const T y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

// A second-order step that starts its recursion afresh (state zero) after a non-finite output,
// which would otherwise stay in it for good; the output itself passes on as it is.
template <typename T>
inline T secondOrderStepRestarting(const SecondOrderCoefficients<T>& c, T& s1, T& s2, T x) noexcept
{
    const T y = secondOrderStep(c, s1, s2, x);
    s1 = zeroUnlessFinite(y, s1);
    s2 = zeroUnlessFinite(y, s2);
    return y;
}

// One first-order all-pass section of JUCE's polyphase half-band filters.
template <typename T> inline T allpassStep(T alpha, T& s, T x) noexcept
{
    const T y = alpha * x + s;
    s = x - alpha * y;
    return y;
}
