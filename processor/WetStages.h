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
void processWetStages(SmoothedCutFilter& loCut, SmoothedCutFilter& hiCut, FocusDucker& ducker,
                      const juce::AudioBuffer<float>& key, AirShelf& air, juce::AudioBuffer<float>& wet) noexcept;
