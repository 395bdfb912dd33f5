// Fractal (midpoint-displacement) noise: a table that starts and ends at 0 and stays within
// -1..1, handed out one value per request and redrawn when used up or after a clear.
#pragma once

#include "delay.h"

#include <cstdint>

namespace rvb {

class fractalnoise_f {
public:
    float roughness = 0.5f;
    std::int32_t tableLength;
    std::int32_t countdown = 0; // values left; 0 draws a new table at the next request
    slot_f table;

    explicit fractalnoise_f(std::int32_t size);

    float process() noexcept
    {
        if (countdown == 0) {
            draw();
            countdown = tableLength;
        }
        --countdown;
        return table.leftData[tableLength - countdown - 1];
    }

    void clear() noexcept;
    void draw() noexcept;
};

} // namespace rvb
