// The wet signal's stages from the EQ cuts to the air shelf, run in one pass.
#pragma once

#include "AirShelf.h"
#include "FocusDucker.h"
#include "SmoothedCutFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// loCut, then hiCut, then the ducker keyed by key, then the air shelf, in place on wet: what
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
                      const float* duckGains = nullptr) noexcept;

// The input cuts on dry, first then second, as SmoothedCutFilter::processInSeries does, and the
// ducker's gains for the stereo key into duckGains (FocusDucker::stereoGains), with the same bits.
// While dry is stereo and neither cut glides, both run in one pass: the cuts' recursions are bound
// by their latency, and the ducker's work fits beside them. The key may be the buffer dry was
// copied from.
void filterInputAndDuck(SmoothedCutFilter& first, SmoothedCutFilter& second, juce::AudioBuffer<float>& dry,
                        FocusDucker& ducker, const juce::AudioBuffer<float>& key, float* duckGains) noexcept;
