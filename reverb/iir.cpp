/*
 * Turns corner frequencies, bandwidths and the sample rate into the coefficients that the step
 * templates run on. Both biquad setters share one shape computation. The setters leave the filter
 * state alone, so retuning keeps the signal history.
 */
#include "iir.h"

#include <cmath>

namespace rvb {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double halfLn2 = 0.34657359027997264;

struct BiquadShape {
    double a0, alpha, c;
};

// Needs fc above 0: at 0 both w and s are 0, and w / s is NaN.
BiquadShape biquadShape(float fc, float bw, float fs) noexcept
{
    const float w = static_cast<float>(static_cast<double>(fc) * (2.0 * pi) / static_cast<double>(fs));
    const float s = std::sin(w);
    const float alpha = static_cast<float>(
        std::sinh(static_cast<double>(bw) * halfLn2 * static_cast<double>(w) / static_cast<double>(s))
        * static_cast<double>(s));
    // Already the reciprocal, so the setters multiply by it.
    const float a0 = static_cast<float>(1.0 / (static_cast<double>(alpha) + 1.0));
    const float c = std::cos(w);
    return {a0, alpha, c};
}
} // namespace

void biquad_f::setLPF(float fc, float bw, float fs) noexcept
{
    const BiquadShape k = biquadShape(fc, bw, fs);
    b0 = static_cast<float>((1.0 - k.c) * k.a0 * 0.5);
    b1 = static_cast<float>((1.0 - k.c) * k.a0);
    b2 = b0;
    a1 = static_cast<float>(-2.0 * k.c * k.a0);
    a2 = static_cast<float>((1.0 - k.alpha) * k.a0);
}

void biquad_f::setAPF(float fc, float bw, float fs) noexcept
{
    const BiquadShape k = biquadShape(fc, bw, fs);
    b0 = static_cast<float>((1.0 - k.alpha) * k.a0);
    b1 = static_cast<float>(-2.0 * k.c * k.a0);
    // Equals 1 up to rounding; the numerator mirrors the denominator, which keeps the gain flat.
    b2 = static_cast<float>(k.a0 * (1.0 + k.alpha));
    a1 = b1;
    a2 = b0;
}

void onepole_f::setLPF(float fc, float fs) noexcept
{
    const float t = std::tan(static_cast<float>(static_cast<double>(fc) * pi / static_cast<double>(fs)));
    b0 = t / (1.0f + t);
    b1 = b0;
    // onePoleStep adds this term, whereas biquadStep subtracts its a1. With fc = fs / 4, t is 1,
    // giving b0 = b1 = 0.5 and a1 = 0.
    a1 = (1.0f - t) / (1.0f + t);
}

void onepole_f::setHPF(float fc, float fs) noexcept
{
    const float t = std::tan(static_cast<float>(static_cast<double>(fc) * pi / static_cast<double>(fs)));
    b0 = 1.0f / (1.0f + t);
    // Opposite weights cancel a constant input.
    b1 = -b0;
    a1 = (1.0f - t) / (1.0f + t);
}

void dcblock_f::setCutOnFreq(float fc, float fs) noexcept
{
    const double w = static_cast<double>((fc + fc) / fs) * pi;
    const double root3 = std::sqrt(3.0);
    // Makes the gain at fc half that at fs / 2: fc = fs / 6 gives 0, a plain difference with gains
    // 1 and 2.
    coefficient = static_cast<float>((root3 - 2.0 * std::sin(w)) / (root3 * std::cos(w) + std::sin(w)));
}

} // namespace rvb
