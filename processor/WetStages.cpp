#include "WetStages.h"

#include "wide_clones.h"

RVB_WIDE_CLONES void processWetStages(SmoothedCutFilter& loCut, SmoothedCutFilter& hiCut, FocusDucker& ducker,
                                      const juce::AudioBuffer<float>& key, AirShelf& air,
                                      juce::AudioBuffer<float>& wet) noexcept
{
    const int numSamples = wet.getNumSamples();
    const bool stereo = wet.getNumChannels() == 2 && loCut.getNumChannels() >= 2 && hiCut.getNumChannels() >= 2
        && air.getNumChannels() >= 2 && ducker.getFollowers().size() >= 2 && key.getNumChannels() >= 2
        && key.getNumSamples() >= numSamples;
    if (!stereo || loCut.isGliding() || hiCut.isGliding()) {
        SmoothedCutFilter::processInSeries(loCut, hiCut, wet);
        ducker.process(wet, key);
        air.process(wet);
        return;
    }

    loCut.holdsSteady(2, numSamples);
    hiCut.holdsSteady(2, numSamples);
    air.beginBlock(2, numSamples);
    StereoBiquad lo = loCut.stereoFilter();
    StereoBiquad hi = hiCut.stereoFilter();
    StereoBiquad shelf = air.stereoFilter();
    float* left = wet.getWritePointer(0);
    float* right = wet.getWritePointer(1);
    const float* keyLeft = key.getReadPointer(0);
    const float* keyRight = key.getReadPointer(1);
    {
        FocusDucker::StereoGains gains(ducker);
        for (int i = 0; i < numSamples; ++i) {
            const FloatLanes cut = hi.step(lo.step(FloatLanes::loadPair(left + i, right + i)));
            const FloatLanes ducked = cut * FloatLanes::splat(gains.next(keyLeft[i], keyRight[i]));
            storePair(shelf.step(ducked), left + i, right + i);
        }
    }
    loCut.keepState(lo);
    hiCut.keepState(hi);
    air.keepState(shelf);
}
