// Abstract base of the reverb objects: sample rate and room factor (from which every length
// follows), pre-delay with its delay units, wet/dry levels and width, and length scaling.
#pragma once

#include "delay.h"

#include <cstdint>

namespace rvb {

// Keeps the settings and delay units that surround a reverb's own algorithm and leaves process()
// as the one method a derived class must supply. A pre-delay in milliseconds becomes a sample
// count at the current rate and sizes the wet units: 10 ms gives 480 samples at 48 kHz and 960 at
// 96 kHz. The fields are public, and writing one directly skips the resizing that its setter does.
class revbase_f {
public:
    std::int32_t initialDelay = 0; // samples; negative values delay the dry path instead
    delay_f dryDelayL;
    delay_f dryDelayR;
    delay_f wetDelayL;
    delay_f wetDelayR;
    float sampleRate = 48000.0f;
    float roomFactor = 1.0f;
    float preDelayMs = 0.0f;
    float wetLevelDB = 0.0f;
    float wetLevel = 1.0f;
    float wet1 = 1.0f;
    float wet2 = 0.0f;
    float dryLevelDB = 0.0f;
    float dryLevel = 1.0f;
    float stereoWidth = 1.0f;
    bool primeLengths = true;
    bool muteOnChange = false;
    std::int32_t algorithmType = 0;

    revbase_f();
    revbase_f(const revbase_f&) = delete;
    revbase_f& operator=(const revbase_f&) = delete;

    virtual ~revbase_f();
    virtual void setSampleRate(float hz);
    virtual float getSampleRate();
    virtual float getProcessingRate();
    virtual void setRoomFactor(float factor);
    virtual float getRoomFactor();
    virtual float getScaledRate();
    virtual void rebuild();
    virtual void setType(std::int32_t type);
    virtual std::int32_t getType();
    virtual void setInitialDelay(std::int32_t samples);
    virtual std::int32_t getInitialDelay();
    // The new delay is stored before the left and then the right wet unit is resized. If the
    // second resize throws std::bad_alloc on the way from 480 to 960 samples, the getters already
    // report the new delay while the right unit still holds 480.
    virtual void setPreDelay(float ms);
    virtual float getPreDelay();
    virtual std::int32_t getLatency();
    virtual void clear();
    virtual void process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count) = 0;
    virtual void setWet(float dB);
    virtual float getWet();
    virtual void setWetLinear(float factor);
    virtual float getWetLinear();
    virtual void setDry(float dB);
    virtual float getDry();
    virtual void setDryLinear(float factor);
    virtual float getDryLinear();
    virtual void setWidth(float width);
    virtual float getWidth();
    virtual void setPrimeLengths(bool on);
    virtual bool getPrimeLengths();
    virtual void setMuteOnChange(bool on);
    virtual bool getMuteOnChange();
    virtual void printConfig();
    virtual void updateWetGains();
    virtual float limitFrequency(float hz);
    // The type of length picks the overload; a double converts equally well to both, so such a
    // call does not compile.
    virtual std::int32_t scaleLength(float length, float factor);
    virtual std::int32_t scaleLength(std::int32_t length, float factor);
    virtual std::int32_t scalePrimeLength(float length, float factor);
    virtual std::int32_t scalePrimeLength(std::int32_t length, float factor);

private:
    void applyInitialDelay(std::int32_t samples);
};

} // namespace rvb
