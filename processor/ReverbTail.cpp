#include "ReverbTail.h"

#include <algorithm>

double reverbTailSeconds(float decaySeconds, float roomSizePercent, float preDelayMs) noexcept
{
    // The late tank's decay slows down at low levels, so the ring to -90 dB grows faster than
    // the decay setting: measured after sustained noise, with the band and level settings that
    // ring longest, it takes up to 2.8 times the setting at 4 s and 2.5 times at 6 s (22.05 to
    // 96 kHz), longest in the smallest room. Short decays ring longer in large rooms, up to
    // 0.5 s at 0.1 s. The pre-delay postpones the early reflections, which feed the tank.
    const double decay = std::clamp(static_cast<double>(decaySeconds), 0.1, 10.0);
    const double room = std::clamp(static_cast<double>(roomSizePercent), 0.0, 100.0) * 0.01;
    const double preDelay = std::clamp(static_cast<double>(preDelayMs), 0.0, 250.0) * 0.001;
    return 0.25 + 0.3 * room + 3.0 * decay + preDelay;
}
