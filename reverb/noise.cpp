#include "noise.h"

#include <cmath>
#include <cstdlib>

namespace rvb {

fractalnoise_f::fractalnoise_f(std::int32_t size) : tableLength(size < 1 ? 1 : size)
{
    if (table.samples != tableLength)
        table.alloc(tableLength, 1);
    table.clear();
    countdown = 0;
}

void fractalnoise_f::clear() noexcept
{
    table.clear();
    countdown = 0;
}

void fractalnoise_f::draw() noexcept
{
    float* p = table.leftData;
    const std::int32_t n = tableLength;
    p[0] = 0.0f;
    if (n <= 1)
        return;
    const float r = roughness;
    float s = static_cast<float>(2.0 * static_cast<double>(r * r) + 0.3);
    const float q = std::pow(2.0f, r);
    for (std::int32_t c = n; c > 1; c /= 2) {
        const std::int32_t segments = n / c;
        for (std::int32_t j = 0; j < segments; ++j) {
            const std::int32_t start = j * c;
            const std::int32_t mid = start + c / 2;
            const float ends = p[start] + p[(start + c) % n];
            // The C runtime's rand, reduced to 0..32767 where it spans more.
            const int k = std::rand() & 0x7fff;
            float v = static_cast<float>(static_cast<double>(ends) * 0.5
                                         + (static_cast<double>(k) - 16383.5) * 2.0 * static_cast<double>(s) / 32767.0);
            if (v < -1.0f)
                v = -1.0f;
            else if (v > 1.0f)
                v = 1.0f;
            p[mid] = v;
        }
        s = s / q;
    }
}

} // namespace rvb
