// Coefficient filters without lines: second-order biquad, first-order low/high-pass, DC cut.
#pragma once

#include "lanes.h"
#include "numeric.h"

namespace rvb {

// ---- The per-sample arithmetic of the filters, written once: the units below run it on floats,
// the late reverb's and the early reflections' renderers on lanes_f (a left and a right filter in
// two lanes). `F` holds coefficients and state under the units' own member names.

// Direct form I.
template <typename F, typename V> RVB_STEP V biquadStep(F& f, V x) noexcept
{
    const V y = flush((f.b1 * f.x1 + f.b2 * f.x2 + f.b0 * x) - (f.a2 * f.y2 + f.a1 * f.y1));
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

// Transposed direct form II, first order.
template <typename F, typename V> RVB_STEP V onePoleStep(F& f, V x) noexcept
{
    const V y = flush(f.b0 * x + f.s);
    f.s = flush(f.a1 * y + f.b1 * x);
    return y;
}

// Transposed direct form II, first order, unflushed: coefficients b0, b1, a1 and the state s1,
// the form of the processor's damping filters.
template <typename C, typename V> RVB_STEP V firstOrderTdf2Step(const C& c, V& s1, V x) noexcept
{
    const V y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y;
    return y;
}

// The DC cut keeps its output unflushed and returns it flushed.
template <typename F, typename V> RVB_STEP V dcCutStep(F& f, V x) noexcept
{
    const V y = f.coefficient * f.lastOutput + (x - f.lastInput);
    f.lastInput = x;
    f.lastOutput = y;
    return flush(y);
}

// Direct form I; low-pass or all-pass from a centre frequency and a bandwidth in octaves.
struct biquad_f {
    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void setLPF(float fc, float bw, float fs) noexcept;
    void setAPF(float fc, float bw, float fs) noexcept;
    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    float process(float x) noexcept { return biquadStep(*this, x); }
};

// Transposed direct form II, first order. Owners set the coefficients before use.
struct onepole_f {
    float a1 = 0.0f; // feedback
    float b0 = 0.0f; // current input
    float b1 = 0.0f; // previous input
    float s = 0.0f;

    void setLPF(float fc, float fs) noexcept;
    void setHPF(float fc, float fs) noexcept;
    void clear() noexcept { s = 0.0f; }

    float process(float x) noexcept { return onePoleStep(*this, x); }
};

struct dcblock_f {
    float coefficient = 0.9999f;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;

    void setCutOnFreq(float fc, float fs) noexcept;
    void clear() noexcept { lastInput = lastOutput = 0.0f; }

    float process(float x) noexcept { return dcCutStep(*this, x); }
};

} // namespace rvb
