/*
 * Combines filters and ducking into single passes over a stereo block, with a stage-by-stage route
 * for blocks that don't qualify. filterInputAndDuck takes one duck gain per sample from the
 * unfiltered input and writes the twice-filtered input to dry. processWetStages applies trim, low
 * cut, high cut, ducking and shelf to the wet signal, in that order. It can take gains worked out
 * beforehand, and then leaves the ducker alone; with a null pointer it derives them from the key.
 * The fused loops work on copies of the filters, whose state has to be handed back at the end.
 */
#include "WetStages.h"

#include "wide_clones.h"

RVB_WIDE_CLONES void processWetStages(SmoothedCutFilter& loCut, SmoothedCutFilter& hiCut, FocusDucker& ducker,
                                      const juce::AudioBuffer<float>& key, AirShelf& air, juce::AudioBuffer<float>& wet,
                                      const float* duckGains, float trim) noexcept
{
    const int numSamples = wet.getNumSamples();
    // With ready gains the key's shape doesn't matter. Otherwise the fused loop reads two key
    // channels for the whole length of wet, so a shorter or mono key takes the stage-by-stage
    // route.
    const bool stereoKey = duckGains != nullptr
        || (ducker.getFollowers().size() >= 2 && key.getNumChannels() >= 2 && key.getNumSamples() >= numSamples);
    // wet needs exactly two channels, since the loop handles a single pair; the filters may have
    // been prepared for more.
    const bool stereo = wet.getNumChannels() == 2 && loCut.getNumChannels() >= 2 && hiCut.getNumChannels() >= 2
        && air.getNumChannels() >= 2 && stereoKey;
    // The steady pass applies the trim as it reads each sample, as AudioBuffer::applyGain would
    // (which leaves a buffer flagged clear alone).
    if (!stereo || loCut.isGliding() || hiCut.isGliding() || wet.hasBeenCleared()) {
        // The trim comes ahead of the ducker and shelf here as well, so both routes keep the same
        // order of stages.
        wet.applyGain(trim);
        SmoothedCutFilter::processInSeries(loCut, hiCut, wet);
        if (duckGains != nullptr) {
            jassert(wet.getNumChannels() == 2); // the gains of a stereo run
            for (int c = 0; c < wet.getNumChannels(); ++c) {
                float* x = wet.getWritePointer(c);
                for (int i = 0; i < numSamples; ++i)
                    x[i] *= duckGains[i];
            }
        } else {
            ducker.process(wet, key);
        }
        air.process(wet);
        return;
    }

    // These calls have to precede stereoFilter, which copies the coefficients: a later update
    // would not reach the copies.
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
    // The two cuts a sample apart in one register (SkewedStereoBiquads): step i cuts sample i and
    // finishes sample i - 1, which it writes after reading sample i.
    const auto run = [&](auto gainOf) __attribute__((always_inline))
    {
        SkewedStereoBiquads cuts(lo, hi);
        const FloatLanes scale = FloatLanes::splat(trim);
        const auto finish = [&](int i, FloatLanes cut) __attribute__((always_inline))
        {
            storePair(shelf.step(cut * FloatLanes::splat(gainOf(i))), left + i, right + i);
        };
        // With three samples, this reads sample 0, the loop reads 1 and finishes 0, then reads 2
        // and finishes 1, and stepSecond finishes 2. gainOf is thus called once per sample in
        // rising order, which a running source such as gains.next relies on.
        cuts.stepFirst(FloatLanes::loadPair(left, right) * scale);
        for (int i = 1; i < numSamples; ++i)
            finish(i - 1, cuts.step(FloatLanes::loadPair(left + i, right + i) * scale));
        finish(numSamples - 1, cuts.stepSecond());
        cuts.split(lo, hi);
    };
    // run reads sample 0 and finishes sample numSamples - 1 unconditionally, so an empty block
    // would reach index -1.
    if (numSamples > 0) {
        if (duckGains != nullptr) {
            run([duckGains](int i) { return duckGains[i]; });
        } else {
            FocusDucker::StereoGains gains(ducker);
            run([&](int i) { return gains.next(keyLeft[i], keyRight[i]); });
        }
    }
    // The loop advanced copies only; without storing them, the next block would start from the
    // memory of the one before this.
    loCut.keepState(lo);
    hiCut.keepState(hi);
    air.keepState(shelf);
}

// input needs at least the channels and samples of dry, and duckGains room for one gain per sample
// of dry.
RVB_WIDE_CLONES void filterInputAndDuck(SmoothedCutFilter& first, SmoothedCutFilter& second,
                                        const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& dry,
                                        FocusDucker& ducker, float* duckGains) noexcept
{
    const int numSamples = dry.getNumSamples();
    const bool steadyStereo = dry.getNumChannels() == 2 && first.getNumChannels() >= 2 && second.getNumChannels() >= 2
        && !first.isGliding() && !second.isGliding();
    if (!steadyStereo) {
        // Channels that already share their memory with the input need no copy, which covers
        // filtering in place.
        for (int c = 0; c < dry.getNumChannels(); ++c)
            if (dry.getReadPointer(c) != input.getReadPointer(c))
                juce::FloatVectorOperations::copy(dry.getWritePointer(c), input.getReadPointer(c), numSamples);
        // Has to run before the filters: when dry is the input itself, they overwrite the key.
        ducker.stereoGains(input, duckGains);
        SmoothedCutFilter::processInSeries(first, second, dry);
        return;
    }
    first.holdsSteady(2, numSamples);
    second.holdsSteady(2, numSamples);
    StereoBiquad one = first.stereoFilter();
    StereoBiquad two = second.stereoFilter();
    float* left = dry.getWritePointer(0);
    float* right = dry.getWritePointer(1);
    const float* inLeft = input.getReadPointer(0);
    const float* inRight = input.getReadPointer(1);
    // Guards the accesses to sample 0 and to numSamples - 1, which lie outside the loop.
    if (numSamples > 0) {
        // The two cuts a sample apart in one register (SkewedStereoBiquads); the input is the key
        // as well. A sample is read before the filtered one before it is written: dry may be the
        // input itself.
        FocusDucker::StereoGains gains(ducker);
        SkewedStereoBiquads cuts(one, two);
        duckGains[0] = gains.next(inLeft[0], inRight[0]);
        cuts.stepFirst(FloatLanes::loadPair(inLeft, inRight));
        for (int i = 1; i < numSamples; ++i) {
            duckGains[i] = gains.next(inLeft[i], inRight[i]);
            storePair(cuts.step(FloatLanes::loadPair(inLeft + i, inRight + i)), left + i - 1, right + i - 1);
        }
        // The loop stops with the last sample only through the first cut; this takes it through
        // the second and writes it.
        storePair(cuts.stepSecond(), left + numSamples - 1, right + numSamples - 1);
        cuts.split(one, two);
    }
    first.keepState(one);
    second.keepState(two);
}
