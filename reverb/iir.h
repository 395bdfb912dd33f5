// Coefficient filters without lines: second-order biquad, first-order low/high-pass, DC cut.
#pragma once

#include "numeric.h"

namespace rvb {

// Direct form I; low-pass or all-pass from a centre frequency and a bandwidth in octaves.
struct biquad_f {
    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void setLPF(float fc, float bw, float fs) noexcept;
    void setAPF(float fc, float bw, float fs) noexcept;
    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    float process(float x) noexcept
    {
        const float y = flushNonNormal((b1 * x1 + b2 * x2 + b0 * x) - (a2 * y2 + a1 * y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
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

    float process(float x) noexcept
    {
        const float y = flushNonNormal(b0 * x + s);
        s = flushNonNormal(a1 * y + b1 * x);
        return y;
    }
};

struct dcblock_f {
    float coefficient = 0.9999f;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;

    void setCutOnFreq(float fc, float fs) noexcept;
    void clear() noexcept { lastInput = lastOutput = 0.0f; }

    float process(float x) noexcept
    {
        const float y = coefficient * lastOutput + (x - lastInput);
        lastInput = x;
        lastOutput = y;
        return flushNonNormal(y);
    }
};

} // namespace rvb
