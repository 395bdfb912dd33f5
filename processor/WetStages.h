// The wet signal's stages from the EQ cuts to the air shelf, run in one pass.
#pragma once

#include "AirShelf.h"
#include "FocusDucker.h"
#include "SmoothedCutFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The trim, loCut, hiCut, the ducker keyed by key and the air shelf, in place on wet: what
//     wet.applyGain (trim);
//     SmoothedCutFilter::processInSeries (loCut, hiCut, wet);
//     ducker.process (wet, key);
//     air.process (wet);
// do, with the same bits. While the buffer is stereo and neither cut glides, a sample passes
// all of them before the next one enters, so the recursions of the four filters and of the
// ducker (each bound by its own latency) are in flight together.
//
// With `duckGains`, the ducker's gains for a stereo wet buffer come from there, worked out ahead
// (see filterInputAndDuck), and the ducker and the key are not touched.
void processWetStages(SmoothedCutFilter& loCut, SmoothedCutFilter& hiCut, FocusDucker& ducker,
                      const juce::AudioBuffer<float>& key, AirShelf& air, juce::AudioBuffer<float>& wet,
                      const float* duckGains = nullptr, float trim = 1.0f) noexcept;

// The stereo input through the input cuts into dry, first then second, as copying it and
// running SmoothedCutFilter::processInSeries on dry does, and the ducker's gains for the input as
// its key into duckGains (FocusDucker::stereoGains), with the same bits. While dry is stereo and
// neither cut glides, all of it runs in one pass: the cuts' recursions are bound by their latency,
// and the copy and the ducker's work fit beside them. dry may be the input itself.
void filterInputAndDuck(SmoothedCutFilter& first, SmoothedCutFilter& second, const juce::AudioBuffer<float>& input,
                        juce::AudioBuffer<float>& dry, FocusDucker& ducker, float* duckGains) noexcept;
