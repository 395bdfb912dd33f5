// All-pass sections with delay lines: single, two nested, three nested with a modulated
// innermost read, and single with a modulated all-pass-interpolated read. Owners hold
// them by value and may run the steps inline or write the fields directly.
#pragma once

#include "lanes.h"
#include "numeric.h"

#include <cstdint>

namespace rvb {

namespace detail {

inline void advance(std::int32_t& position, std::int32_t length) noexcept
{
    if (++position == length)
        position = 0;
}

// Where a modulated line reads: d = depth x (mu + 1), computed in double and rounded to float,
// kept within [0, 2 x depth] so that a modulation input outside -1..1 (or NaN) can never index
// outside the line; `whole` is floor(d), `fraction` the rest.
struct ModulationOffset {
    std::int32_t whole;
    float fraction;
};

inline ModulationOffset modulationOffset(float depth, float mu) noexcept
{
    float d = static_cast<float>(static_cast<double>(depth) * (static_cast<double>(mu) + 1.0));
    d = d >= 0.0f ? d : 0.0f; // NaN as well
    d = d > depth + depth ? depth + depth : d;
    // d is finite and non-negative here, so truncation is floor (and much cheaper than floorf).
    const std::int32_t k = static_cast<std::int32_t>(d);
    return {k, d - static_cast<float>(k)};
}

// The all-pass interpolation's weight of the newer sample: 1 - fraction, taken in double.
inline float interpolationKeep(float fraction) noexcept
{
    return static_cast<float>(1.0 - static_cast<double>(fraction));
}

// Read indices of a modulated line: i0 holds the sample `whole` places behind the read
// position, i1 the one before it.
struct ModulatedRead {
    std::int32_t i0;
    std::int32_t i1;
    float fraction;
};

inline ModulatedRead modulatedRead(float depth, float mu, std::int32_t readPosition, std::int32_t length) noexcept
{
    const ModulationOffset o = modulationOffset(depth, mu);
    std::int32_t i0 = readPosition - o.whole;
    if (i0 < 0)
        i0 += length;
    std::int32_t i1 = i0 - 1;
    if (i1 < 0)
        i1 += length;
    return {i0, i1, o.fraction};
}

} // namespace detail

// ---- The per-sample arithmetic of the units, written once. The units run it on floats; the late
// reverb's renderers run the same templates on lanes_f, a left and a right unit in two lanes, or
// several samples at once where they do not depend on each other. The caller reads the lines and
// stores what the step hands back; `C` holds the unit's coefficients (the unit itself, or their
// lanes).

// allpass_f: b is the sample at the line's position; `stored` the line's new sample there.
template <typename V> RVB_STEP V allpassStep(V x, V b, V feedback, V& stored) noexcept
{
    stored = x + feedback * b;
    return flush(b - feedback * stored);
}

// The flushed values of the nested and the triple step feed nothing else within the step, so a
// caller may take them unflushed (`flushed` false) and flush them together with others.
template <bool flushed, typename V> RVB_STEP V flushIf(V x) noexcept
{
    if constexpr (flushed)
        return flush(x);
    else
        return x;
}

// allpass2_f: b1 and b2 are the samples at the inner and the outer line's positions.
template <bool flushed = true, typename C, typename V>
RVB_STEP V nestedStep(const C& c, V x, V b1, V b2, V& outerStored, V& innerStored) noexcept
{
    const V u = x + c.outerFeedback * b2;
    const V y = flushIf<flushed>(c.outerDecay * b2 - c.outerFeedback * u);
    const V v = u + c.innerFeedback * b1;
    outerStored = flushIf<flushed>(c.innerDecay * b1 - c.innerFeedback * v);
    innerStored = v;
    return y;
}

// allpass3_f: b2 and b3 are the samples at the second and third line's positions, r0 and r1 the
// first line's samples at its two read indices, weighted (1 - fraction) and fraction.
template <bool flushed = true, typename C, typename V>
RVB_STEP V tripleStep(const C& c, V x, V b2, V b3, V r0, V r1, V oneMinusFraction, V fraction, V& stored3, V& stored2,
                      V& stored1) noexcept
{
    const V u = x + c.feedback3 * b3;
    const V y = flushIf<flushed>(c.decay3 * b3 - c.feedback3 * u);
    const V v = u + c.feedback2 * b2;
    stored3 = flushIf<flushed>(c.decay2 * b2 - c.feedback2 * v);
    const V z = oneMinusFraction * r0 + fraction * r1;
    const V w = v + c.feedback1 * z;
    stored2 = flushIf<flushed>(c.decay1 * z - c.feedback1 * w);
    stored1 = w;
    return y;
}

// allpassm_f, in two halves. The interpolation (a0 and a1 are the line's samples at the two read
// indices, keep the interpolation weight) is the step's only recursion from sample to sample;
// the all-pass around it depends on the interpolated value and the input alone, so a renderer
// may run it for several samples at once. `stored` is the line's new sample. A caller that knows
// the decay factor to be exactly 1 may leave its product out: the flushed state is finite, and
// 1 x z is z to the bit.
template <typename V> RVB_STEP V interpolationSum(V a0, V a1, V keep, V interp) noexcept
{
    return keep * (a0 - interp) + a1;
}
template <typename V> RVB_STEP V interpolationStep(V a0, V a1, V keep, V interp) noexcept
{
    return flush(interpolationSum(a0, a1, keep, interp));
}

template <bool unitDecay = false, typename V>
RVB_STEP V modulatedAllpass(V x, V interp, V feedback, V decay, V& stored) noexcept
{
    stored = interp * feedback + x;
    return (unitDecay ? interp : decay * interp) - feedback * stored;
}

// The whole step; `interp` is the unit's interpolation state.
template <bool unitDecay = false, typename V>
RVB_STEP V modulatedStep(V x, V a0, V a1, V keep, V feedback, V decay, V& interp, V& stored) noexcept
{
    interp = interpolationStep(a0, a1, keep, interp);
    return modulatedAllpass<unitDecay>(x, interp, feedback, decay, stored);
}

struct allpass_f {
    float feedback = 0.0f;
    float* buffer = nullptr;
    std::int32_t length = 0;
    std::int32_t position = 0;
    std::int32_t capacity = 0; // floats the line holds; a resize within it allocates nothing

    allpass_f() = default;
    allpass_f(const allpass_f&) = delete;
    allpass_f& operator=(const allpass_f&) = delete;
    ~allpass_f() { free(); }

    void setsize(std::int32_t n);
    void setfeedback(float g) noexcept { feedback = g; }
    void clear() noexcept;
    void free() noexcept;

    float process(float x) noexcept
    {
        const float y = allpassStep(x, buffer[position], feedback, buffer[position]);
        detail::advance(position, length);
        return y;
    }
};

// Outer section around an inner one; the inner line feeds the outer line.
struct allpass2_f {
    float innerFeedback = 0.0f;
    float outerFeedback = 0.0f;
    float innerDecay = 1.0f;
    float outerDecay = 1.0f;
    float* innerLine = nullptr;
    float* outerLine = nullptr;
    std::int32_t innerLength = 0;
    std::int32_t innerPosition = 0;
    std::int32_t outerLength = 0;
    std::int32_t outerPosition = 0;
    std::int32_t innerCapacity = 0; // floats each line holds; a resize within them allocates nothing
    std::int32_t outerCapacity = 0;

    allpass2_f() = default;
    allpass2_f(const allpass2_f&) = delete;
    allpass2_f& operator=(const allpass2_f&) = delete;
    ~allpass2_f() { free(); }

    void setsize(std::int32_t inner, std::int32_t outer);
    void setfeedback1(float g) noexcept { innerFeedback = g; }
    void setfeedback2(float g) noexcept { outerFeedback = g; }
    void setdecay1(float k) noexcept { innerDecay = k; }
    void setdecay2(float k) noexcept { outerDecay = k; }
    void clear() noexcept;
    void free() noexcept;

    float process(float x) noexcept
    {
        const float y = nestedStep(*this, x, innerLine[innerPosition], outerLine[outerPosition],
                                   outerLine[outerPosition], innerLine[innerPosition]);
        detail::advance(innerPosition, innerLength);
        detail::advance(outerPosition, outerLength);
        return y;
    }
};

// Three nested sections; line 1 (innermost) has a modulated, linearly interpolated read.
struct allpass3_f {
    float feedback1 = 0.0f;
    float feedback2 = 0.0f;
    float feedback3 = 0.0f;
    float* line1 = nullptr;
    float* line2 = nullptr;
    float* line3 = nullptr;
    float decay1 = 1.0f;
    float decay2 = 1.0f;
    float decay3 = 1.0f;
    float modulationDepth = 0.0f;
    std::int32_t length1 = 0;
    std::int32_t readPosition1 = 0;
    std::int32_t writePosition1 = 0;
    std::int32_t length2 = 0;
    std::int32_t position2 = 0;
    std::int32_t length3 = 0;
    std::int32_t position3 = 0;
    std::int32_t modLength = 0;
    std::int32_t capacity1 = 0; // floats each line holds; a resize within them allocates nothing
    std::int32_t capacity2 = 0;
    std::int32_t capacity3 = 0;

    allpass3_f() = default;
    allpass3_f(const allpass3_f&) = delete;
    allpass3_f& operator=(const allpass3_f&) = delete;
    ~allpass3_f() { free(); }

    void setsize(std::int32_t s1, std::int32_t modulationLength, std::int32_t s2, std::int32_t s3);
    void setfeedback1(float g) noexcept { feedback1 = g; }
    void setfeedback2(float g) noexcept { feedback2 = g; }
    void setfeedback3(float g) noexcept { feedback3 = g; }
    void setdecay1(float k) noexcept { decay1 = k; }
    void setdecay2(float k) noexcept { decay2 = k; }
    void setdecay3(float k) noexcept { decay3 = k; }
    void clear() noexcept;
    void free() noexcept;

    float process(float x, float mu) noexcept
    {
        const detail::ModulatedRead r = detail::modulatedRead(modulationDepth, mu, readPosition1, length1);
        const float y = tripleStep(*this, x, line2[position2], line3[position3], line1[r.i0], line1[r.i1],
                                   1.0f - r.fraction, r.fraction, line3[position3], line2[position2],
                                   line1[writePosition1]);
        detail::advance(writePosition1, length1);
        detail::advance(readPosition1, length1);
        detail::advance(position2, length2);
        detail::advance(position3, length3);
        return y;
    }
};

// One section with a modulated read and all-pass interpolation. `feedback` is the value the
// step uses; owners may change it per sample, `clear` restores it to `baseFeedback`.
struct allpassm_f {
    float baseFeedback = 0.0f;
    float feedback = 0.0f;
    float* buffer = nullptr;
    float interpState = 0.0f;
    float decayFactor = 1.0f;
    float modulationDepth = 0.0f;
    std::int32_t length = 0;
    std::int32_t readPosition = 0;
    std::int32_t writePosition = 0;
    std::int32_t modLength = 0;
    std::int32_t capacity = 0; // floats the line holds; a resize within it allocates nothing

    allpassm_f() = default;
    allpassm_f(const allpassm_f&) = delete;
    allpassm_f& operator=(const allpassm_f&) = delete;
    ~allpassm_f() { free(); }

    void setsize(std::int32_t n, std::int32_t modulationLength);
    void setfeedback(float g) noexcept
    {
        baseFeedback = g;
        feedback = g;
    }
    void setdecay(float k) noexcept { decayFactor = k; }
    void clear() noexcept;
    void free() noexcept;

    float process(float x, float mu) noexcept
    {
        const detail::ModulatedRead r = detail::modulatedRead(modulationDepth, mu, readPosition, length);
        const float y = modulatedStep(x, buffer[r.i0], buffer[r.i1], detail::interpolationKeep(r.fraction), feedback,
                                      decayFactor, interpState, buffer[writePosition]);
        detail::advance(readPosition, length);
        detail::advance(writePosition, length);
        return y;
    }
};

} // namespace rvb
