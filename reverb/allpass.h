// All-pass sections with delay lines: single, two nested, three nested with a modulated
// innermost read, and single with a modulated all-pass-interpolated read. Owners hold
// them by value and may run the steps inline or write the fields directly.
#pragma once

#include "numeric.h"

#include <cstdint>

namespace rvb {

namespace detail {

inline void advance(std::int32_t& position, std::int32_t length) noexcept
{
    if (++position == length)
        position = 0;
}

// Read indices of a modulated line: i0 holds the sample k places behind the read
// position, i1 the one before it. d is kept within [0, 2 * modLength] so that a
// modulation input outside -1..1 (or NaN) can never index outside the line.
struct ModulatedRead {
    std::int32_t i0;
    std::int32_t i1;
    float fraction;
};

inline ModulatedRead modulatedRead(float depth, float mu, std::int32_t readPosition, std::int32_t length) noexcept
{
    float d = static_cast<float>(static_cast<double>(depth) * (static_cast<double>(mu) + 1.0));
    if (!(d >= 0.0f))
        d = 0.0f;
    else if (d > depth + depth)
        d = depth + depth;
    // d is finite and non-negative here, so truncation is floor (and much cheaper than floorf).
    const std::int32_t k = static_cast<std::int32_t>(d);
    const float whole = static_cast<float>(k);
    std::int32_t i0 = readPosition - k;
    if (i0 < 0)
        i0 += length;
    std::int32_t i1 = i0 - 1;
    if (i1 < 0)
        i1 += length;
    return {i0, i1, d - whole};
}

} // namespace detail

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
        const float b = buffer[position];
        const float v = x + feedback * b;
        const float y = flushNonNormal(b - feedback * v);
        buffer[position] = v;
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
        const float b2 = outerLine[outerPosition];
        const float u = x + outerFeedback * b2;
        const float y = flushNonNormal(outerDecay * b2 - outerFeedback * u);
        const float b1 = innerLine[innerPosition];
        const float v = u + innerFeedback * b1;
        outerLine[outerPosition] = flushNonNormal(innerDecay * b1 - innerFeedback * v);
        innerLine[innerPosition] = v;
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
        const float b3 = line3[position3];
        const float u = x + feedback3 * b3;
        const float y = flushNonNormal(decay3 * b3 - feedback3 * u);
        const float b2 = line2[position2];
        const float v = u + feedback2 * b2;
        line3[position3] = flushNonNormal(decay2 * b2 - feedback2 * v);
        const float z = (1.0f - r.fraction) * line1[r.i0] + r.fraction * line1[r.i1];
        const float w = v + feedback1 * z;
        line2[position2] = flushNonNormal(decay1 * z - feedback1 * w);
        line1[writePosition1] = w;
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
        const float keep = static_cast<float>(1.0 - static_cast<double>(r.fraction));
        const float z = flushNonNormal(keep * (buffer[r.i0] - interpState) + buffer[r.i1]);
        interpState = z;
        detail::advance(readPosition, length);
        buffer[writePosition] = z * feedback + x;
        const float y = decayFactor * interpState - feedback * buffer[writePosition];
        detail::advance(writePosition, length);
        return y;
    }
};

} // namespace rvb
