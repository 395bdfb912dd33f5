// Comb line with a one-pole damping filter in its feedback path.
#pragma once

#include "numeric.h"

#include <cstdint>

namespace rvb {

struct comb_f {
    float* buffer = nullptr;
    float feedback = 0.0f; // written by the owner directly
    float filterState = 0.0f;
    float damp1 = 0.0f;
    float damp2 = 1.0f;
    std::int32_t length = 0;
    std::int32_t position = 0;
    std::int32_t capacity = 0; // floats the line holds; a resize within it allocates nothing

    comb_f() = default;
    comb_f(const comb_f&) = delete;
    comb_f& operator=(const comb_f&) = delete;
    ~comb_f() { free(); }

    void setsize(std::int32_t n);
    void setdamp(float d) noexcept
    {
        damp1 = d;
        damp2 = 1.0f - d;
    }
    void clear() noexcept;
    void free() noexcept;

    float process(float x) noexcept
    {
        if (length == 0)
            return x;
        const float b = flushNonNormal(buffer[position]);
        filterState = damp1 * filterState + damp2 * b;
        buffer[position] = filterState * feedback + x;
        if (++position == length)
            position = 0;
        return b;
    }
};

} // namespace rvb
