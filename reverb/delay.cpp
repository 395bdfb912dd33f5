/*
 * Provides the storage of three units: a plain delay, a tapped delay line and a multichannel
 * buffer. The two rings run in opposite directions: in the plain delay position marks the oldest
 * sample, in the tapped line the newest, so their resizes keep different things. Both obtain new
 * memory before giving up the old, so a failed resize leaves them as they were, whereas the
 * multichannel buffer is released first.
 */
#include "delay.h"

#include "numeric.h"
#include "ring.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

namespace rvb {

// ---- delay_f ----------------------------------------------------------------------------

void delay_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    // Every sample the unit holds still leaves n steps after it entered: the oldest are
    // dropped when shrinking, zeros lead when growing.
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    // Holding a, b, c (oldest first), a resize to 5 gives 0, 0, a, b, c and a resize to 2 gives b,
    // c, read from index 0.
    if (buffer != nullptr && n <= capacity) {
        detail::refitRing(buffer, m, position, n);
    } else {
        float* line;
        try {
            line = allocLine(n);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "delay::setsize(%ld) bad_alloc\n", static_cast<long>(n));
            throw;
        }
        if (m > 0)
            detail::copyRing(buffer, m, position, line, n);
        freeLine(buffer);
        buffer = line;
        capacity = n;
    }
    position = 0;
    length = n;
}

void delay_f::clear() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    zeroFill(buffer, length);
    position = 0;
}

void delay_f::free() noexcept
{
    // Only the pointer is tested, because after empty() the length is 0 while the memory is still
    // held.
    if (buffer == nullptr)
        return;
    freeLine(buffer);
    buffer = nullptr;
    length = 0;
    position = 0;
    capacity = 0;
}

void delay_f::empty() noexcept
{
    length = 0;
    position = 0;
}

// ---- delayline_f ------------------------------------------------------------------------

delayline_f::~delayline_f()
{
    free();
}

void delayline_f::setSampleRate(float rate)
{
    // This affects later msToSamples calls only; the line keeps its length until setsize is
    // called.
    sampleRate = rate;
}

float delayline_f::getSampleRate()
{
    return sampleRate;
}

void delayline_f::clear()
{
    if (buffer != nullptr && length != 0)
        zeroFill(buffer, length);
}

float delayline_f::process(float x)
{
    return step(x);
}

void delayline_f::setPrimeLengths(bool on)
{
    primeLengths = on;
}

bool delayline_f::getPrimeLengths()
{
    return primeLengths;
}

std::int32_t delayline_f::msToSamples(float ms)
{
    // The fraction is cut off, not rounded: 2.5 ms at 44100 Hz is 110.25, so 110 before any prime
    // adjustment.
    std::int32_t n = truncToInt32(static_cast<double>(ms * sampleRate) * 0.001);
    if (primeLengths)
        n = nextPrime(n);
    return n;
}

void delayline_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    // The newest min(old, n) samples keep their ages, so taps read the same history.
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    const std::int32_t keep = m < n ? m : n;
    if (buffer != nullptr && n <= capacity) {
        // Rotation brings the newest sample to index 0, so the one k steps older lands at index k.
        // With position 2, the ring c, d, a, b becomes a, b, c, d; shrinking to 3 then drops d,
        // the oldest.
        if (m > 0)
            std::rotate(buffer, buffer + position, buffer + m);
        // Places beyond the old length may still hold samples from before an earlier shrink, which
        // the taps would otherwise read as history.
        std::fill(buffer + keep, buffer + n, 0.0f);
    } else {
        float* line;
        try {
            line = allocLine(n);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "delayline::setsize(%ld) bad_alloc\n", static_cast<long>(n));
            throw;
        }
        // tap depends on the old buffer, position and length, so the copy must come before any of
        // them changes.
        for (std::int32_t k = 0; k < keep; ++k)
            line[k] = tap(k);
        freeLine(buffer);
        buffer = line;
        capacity = n;
    }
    position = 0;
    length = n;
}

void delayline_f::free() noexcept
{
    if (buffer != nullptr) {
        freeLine(buffer);
        buffer = nullptr;
    }
    length = 0;
    position = 0;
    capacity = 0;
}

// ---- slot_f -----------------------------------------------------------------------------

slot_f::~slot_f()
{
    free();
}

void slot_f::alloc(std::int32_t sampleCount, std::int32_t channelCount)
{
    // A buffer without channels would leave leftData pointing at nothing; treat it like
    // an empty size request.
    if (sampleCount <= 0 || channelCount <= 0)
        return;
    // Released only after the size check, so a rejected size keeps the current buffer, while a
    // failed allocation leaves the slot empty.
    free();
    float** pointers = nullptr;
    std::int32_t obtained = 0;
    try {
        const std::size_t count = static_cast<std::size_t>(channelCount);
        if (allocationRefused(count * sizeof(float*)))
            throw std::bad_alloc();
        pointers = new float*[count]();
        const std::size_t bytes = static_cast<std::size_t>(sampleCount) * sizeof(float);
        // obtained counts the channels that succeeded, so the handler frees exactly those: if the
        // third of four fails, it is 2 and channels 0 and 1 are freed.
        for (; obtained < channelCount; ++obtained) {
            pointers[obtained] = static_cast<float*>(alignedAlloc(bytes));
            if (pointers[obtained] == nullptr)
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        if (pointers != nullptr) {
            for (std::int32_t c = 0; c < obtained; ++c)
                alignedFree(pointers[c]);
            delete[] pointers;
        }
        std::fprintf(stderr, "slot::alloc(%ld, %ld) bad_alloc\n", static_cast<long>(sampleCount),
                     static_cast<long>(channelCount));
        throw;
    }
    channelData = pointers;
    samples = sampleCount;
    channels = channelCount;
    leftData = channelData[0];
    // With one channel both pointers share the same memory, so a write through one shows in the
    // other.
    rightData = channels == 1 ? channelData[0] : channelData[1];
    clear();
}

void slot_f::free() noexcept
{
    if (samples > 0 && channels > 0 && channelData != nullptr) {
        for (std::int32_t c = 0; c < channels; ++c)
            alignedFree(channelData[c]);
        delete[] channelData;
    }
    channelData = nullptr;
    leftData = nullptr;
    rightData = nullptr;
    samples = 0;
    channels = 0;
}

void slot_f::clear() noexcept
{
    if (channels == 0 || samples == 0 || channelData == nullptr)
        return;
    for (std::int32_t c = 0; c < channels; ++c)
        zeroFill(channelData[c], samples);
}

float* slot_f::getChannel(std::int32_t index) const noexcept
{
    if (channelData == nullptr || channels == 0)
        return nullptr;
    // An index out of range falls back to the first channel, so asking a mono slot for channel 1
    // returns its only channel.
    if (index < 0 || index >= channels)
        return channelData[0];
    return channelData[index];
}

void slot_f::swap(slot_f& other) noexcept
{
    // The left and right shortcuts must move with the channel table, or they would point into the
    // other slot's memory.
    std::swap(leftData, other.leftData);
    std::swap(rightData, other.rightData);
    std::swap(samples, other.samples);
    std::swap(channels, other.channels);
    std::swap(channelData, other.channelData);
}

} // namespace rvb
