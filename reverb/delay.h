// Storage of the reverb core: the plain delay unit, the tap delay line and the aligned
// multichannel buffer. They allocate only when sized; their per-sample steps never do.
#pragma once

#include <cstdint>

namespace rvb {

// Ring of floats: each sample leaves exactly `length` steps after it entered.
// Length 0 passes the input through.
struct delay_f {
    float* buffer = nullptr;
    std::int32_t length = 0;
    std::int32_t position = 0; // the oldest sample, the next to leave
    std::int32_t capacity = 0; // floats the buffer holds; a resize within it allocates nothing

    delay_f() = default;
    delay_f(const delay_f&) = delete;
    delay_f& operator=(const delay_f&) = delete;
    ~delay_f() { free(); }

    // Resizes keeping the held samples' remaining delay; n < 1 changes nothing.
    void setsize(std::int32_t n);
    void clear() noexcept;
    void free() noexcept;
    // Length 0 (pass-through) but keeps the memory, so that a later setsize within it
    // allocates nothing; the next setsize starts from silence, as after free.
    void empty() noexcept;

    float process(float x) noexcept
    {
        if (length == 0)
            return x;
        const float out = buffer[position];
        buffer[position] = x;
        if (++position == length)
            position = 0;
        return out;
    }

    // The two halves of process, for owners that read a line before they know what to store.
    float peek() const noexcept { return buffer[position]; }
    void push(float x) noexcept
    {
        buffer[position] = x;
        if (++position == length)
            position = 0;
    }
};

// Ring that keeps the most recent input for taps: the newest sample is at `position`,
// the one k steps older at (position + k) mod length.
class delayline_f {
public:
    float* buffer = nullptr;
    float sampleRate = 48000.0f;
    std::int32_t length = 0;
    std::int32_t position = 0;
    bool primeLengths = true;
    std::int32_t capacity = 0; // floats the buffer holds; a resize within it allocates nothing

    delayline_f() = default;
    delayline_f(const delayline_f&) = delete;
    delayline_f& operator=(const delayline_f&) = delete;
    virtual ~delayline_f();

    virtual void setSampleRate(float rate);
    virtual float getSampleRate();
    virtual void clear();
    virtual float process(float x);
    virtual void setPrimeLengths(bool on);
    virtual bool getPrimeLengths();
    virtual std::int32_t msToSamples(float ms);

    // Keeps the newest min(old, n) samples at their ages; n < 1 changes nothing.
    void setsize(std::int32_t n);
    void free() noexcept;

    // The non-virtual step, for owners on the audio thread.
    float step(float x) noexcept
    {
        if (--position < 0)
            position += length;
        const float out = buffer[position];
        buffer[position] = x;
        return out;
    }

    // The sample that entered k steps before the newest one (0 <= k < length).
    float tap(std::int32_t k) const noexcept
    {
        std::int32_t i = position + k;
        if (i >= length)
            i -= length;
        return buffer[i];
    }
};

// Multichannel float buffer with every channel 32-byte aligned.
class slot_f {
public:
    float* leftData = nullptr;
    float* rightData = nullptr;
    std::int32_t samples = 0;
    std::int32_t channels = 0;
    float** channelData = nullptr;

    slot_f() = default;
    slot_f(const slot_f&) = delete;
    slot_f& operator=(const slot_f&) = delete;
    virtual ~slot_f();

    void alloc(std::int32_t sampleCount, std::int32_t channelCount);
    void free() noexcept;
    void clear() noexcept;
    float* getChannel(std::int32_t index) const noexcept;
    // Exchanges the buffers of two slots without copying or allocating.
    void swap(slot_f& other) noexcept;
};

} // namespace rvb
