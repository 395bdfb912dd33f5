/*
 * Keeps the settings of a reverb and derives from them the values that depend on several at once:
 * wet gains, delay line lengths, frequency limits. Changes to the sample rate or room factor go
 * through rebuild(), which feeds the stored pre-delay in milliseconds back through setPreDelay()
 * to get a new length in samples. A signed delay selects which pair of lines is in use, wet or
 * dry. The level and width setters refresh wet1 and wet2, so these two follow their inputs without
 * a separate call.
 */
#include "revbase.h"

#include "numeric.h"

#include <cstdio>

namespace rvb {

revbase_f::revbase_f()
{
    // The constructor reaches the base's own versions, as C++ does anyway.
    revbase_f::setWetLinear(1.0f);
    revbase_f::setDryLinear(1.0f);
    stereoWidth = 1.0f;
    // Needed again here because setWetLinear() computed the gains before stereoWidth received its
    // value.
    revbase_f::updateWetGains();
    primeLengths = true;
    muteOnChange = false;
    roomFactor = 1.0f;
    sampleRate = 48000.0f;
    preDelayMs = 0.0f;
    // Must follow the assignment of sampleRate, which it divides by.
    applyInitialDelay(0);
    algorithmType = 0;
}

revbase_f::~revbase_f()
{
    wetDelayR.free();
    wetDelayL.free();
    dryDelayR.free();
    dryDelayL.free();
}

void revbase_f::setSampleRate(float hz)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates;
    // the old rate then stays in force.
    if (!(hz > 0.0f))
        return;
    sampleRate = hz;
    rebuild();
    // Clearing comes after the rebuild, so it acts on the lines at their new lengths.
    if (muteOnChange)
        clear();
}

float revbase_f::getSampleRate()
{
    return sampleRate;
}

float revbase_f::getProcessingRate()
{
    return getSampleRate();
}

void revbase_f::setRoomFactor(float factor)
{
    if (!(factor > 0.0f))
        return;
    roomFactor = factor;
    rebuild();
    if (muteOnChange)
        clear();
}

float revbase_f::getRoomFactor()
{
    return roomFactor;
}

float revbase_f::getScaledRate()
{
    return getSampleRate() * getRoomFactor();
}

void revbase_f::rebuild()
{
    setPreDelay(getPreDelay());
}

void revbase_f::setType(std::int32_t type)
{
    algorithmType = type;
}

std::int32_t revbase_f::getType()
{
    return algorithmType;
}

void revbase_f::setInitialDelay(std::int32_t samples)
{
    applyInitialDelay(samples);
}

// The sign chooses the path: at 48000 Hz, 480 delays the wet signal by 10 ms, while -480 delays
// the dry signal by 480 samples and is stored as -10 ms.
void revbase_f::applyInitialDelay(std::int32_t samples)
{
    initialDelay = samples;
    // The conversion to float comes first, so a large sample count times 1000 cannot overflow an
    // integer.
    preDelayMs = static_cast<float>(samples) * 1000.0f / sampleRate;
    // Units that fall out of use keep their memory: moving the pre-delay to 0 and back, as
    // automation does on the audio thread, then allocates nothing.
    if (samples > 0) {
        dryDelayL.empty();
        dryDelayR.empty();
        wetDelayL.setsize(samples);
        wetDelayR.setsize(samples);
    } else if (samples == 0) {
        dryDelayL.empty();
        dryDelayR.empty();
        wetDelayL.empty();
        wetDelayR.empty();
    } else {
        // -INT32_MIN does not exist; the longest representable delay stands in for it.
        const std::int32_t length = samples == INT32_MIN ? INT32_MAX : -samples;
        dryDelayL.setsize(length);
        dryDelayR.setsize(length);
        wetDelayL.empty();
        wetDelayR.empty();
    }
}

std::int32_t revbase_f::getInitialDelay()
{
    return initialDelay;
}

void revbase_f::setPreDelay(float ms)
{
    preDelayMs = ms;
    // Truncation drops the fraction of a sample, and applyInitialDelay() then replaces preDelayMs
    // with the rounded time: 10.01 ms at 48000 Hz gives 480 samples, and is kept as 10 ms.
    setInitialDelay(truncToInt32(static_cast<double>(ms * sampleRate) / 1000.0));
}

float revbase_f::getPreDelay()
{
    return preDelayMs;
}

std::int32_t revbase_f::getLatency()
{
    return 0;
}

void revbase_f::clear()
{
    dryDelayL.clear();
    dryDelayR.clear();
    wetDelayL.clear();
    wetDelayR.clear();
}

void revbase_f::setWet(float dB)
{
    wetLevelDB = dB;
    wetLevel = dbToLinear(dB);
    updateWetGains();
}

float revbase_f::getWet()
{
    return wetLevelDB;
}

void revbase_f::setWetLinear(float factor)
{
    wetLevel = factor;
    // A factor of 0 or below has no decibel value; record silence as -100 dB.
    wetLevelDB = factor > 0.0f ? linearToDB(factor) : -100.0f;
    updateWetGains();
}

float revbase_f::getWetLinear()
{
    return wetLevel;
}

void revbase_f::setDry(float dB)
{
    dryLevelDB = dB;
    dryLevel = dbToLinear(dB);
}

float revbase_f::getDry()
{
    return dryLevelDB;
}

void revbase_f::setDryLinear(float factor)
{
    dryLevel = factor;
    dryLevelDB = factor > 0.0f ? linearToDB(factor) : -100.0f;
}

float revbase_f::getDryLinear()
{
    return dryLevel;
}

void revbase_f::setWidth(float width)
{
    stereoWidth = width;
    updateWetGains();
}

float revbase_f::getWidth()
{
    return stereoWidth;
}

// Stores the flag without a rebuild, so it affects only later calls of scalePrimeLength().
void revbase_f::setPrimeLengths(bool on)
{
    primeLengths = on;
}

bool revbase_f::getPrimeLengths()
{
    return primeLengths;
}

void revbase_f::setMuteOnChange(bool on)
{
    muteOnChange = on;
}

bool revbase_f::getMuteOnChange()
{
    return muteOnChange;
}

void revbase_f::printConfig()
{
    std::fprintf(stderr, "*** revbase config ***\n");
    std::fprintf(stderr, "Fs = %f[Hz]\n", static_cast<double>(sampleRate));
    std::fprintf(stderr, "Wet %f Dry %f Width %f\n", static_cast<double>(wetLevel), static_cast<double>(dryLevel),
                 static_cast<double>(stereoWidth));
}

// The two gains add up to wetLevel at any width. With wetLevel 1, width 1 gives 1 and 0, width 0
// gives 0.5 and 0.5, and a width above 1 makes wet2 negative.
void revbase_f::updateWetGains()
{
    wet1 = (stereoWidth * 0.5f + 0.5f) * wetLevel;
    wet2 = (1.0f - stereoWidth) * 0.5f * wetLevel;
}

float revbase_f::limitFrequency(float hz)
{
    // NaN fails the comparison and becomes 0, as negative frequencies do.
    const float positive = hz > 0.0f ? hz : 0.0f;
    const float nyquist = getProcessingRate() * 0.5f;
    return positive < nyquist ? positive : nyquist;
}

std::int32_t revbase_f::scaleLength(float length, float factor)
{
    const float product = length * factor;
    // Anything that does not fit an int32 (NaN included) counts as the shortest line.
    if (!(product > -2147483648.0f && product < 2147483648.0f))
        return 1;
    const std::int32_t n = static_cast<std::int32_t>(product);
    // A line has at least one sample: a product of 0.9 truncates to 0 and is raised to 1, as are
    // negative results.
    return n <= 0 ? 1 : n;
}

std::int32_t revbase_f::scaleLength(std::int32_t length, float factor)
{
    return scaleLength(static_cast<float>(length), factor);
}

std::int32_t revbase_f::scalePrimeLength(float length, float factor)
{
    std::int32_t n = scaleLength(length, factor);
    // The prime search runs on the scaled length, since scaling a prime afterwards would generally
    // not leave a prime.
    if (primeLengths)
        n = nextPrime(n);
    return n;
}

std::int32_t revbase_f::scalePrimeLength(std::int32_t length, float factor)
{
    return scalePrimeLength(static_cast<float>(length), factor);
}

} // namespace rvb
