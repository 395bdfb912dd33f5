// Algorithm loads and the parameter listener. Both run on whichever thread changed the
// parameter (message thread, a restoring thread, or the audio thread when the host delivers
// automation there), so everything the audio thread owns is handed over, never touched here.
#include "PluginProcessor.h"

void BoravelRoomAudioProcessor::loadAlgorithm(int index)
{
    if (index < 0 || index >= static_cast<int>(numAlgorithms)) {
        requestLoad(index); // clears the reverb, nothing else
        return;
    }

    const AlgorithmPreset& row = algorithmPresets[static_cast<std::size_t>(index)];

    // While this processor restores a saved state on this thread, the restored values of the
    // eighteen parameters stand: the restore sets each of them itself, and the cut filters are
    // set from the restored values once it is done. The reverb is still cleared and the engine
    // still gets the row.
    const bool restoring = isRestoringStateHere();

    if (!restoring) {
        // Snapped to the parameter's range, then normalised, with host notification. The four
        // cut parameters re-enter parameterChanged before the next set.
        const auto setParameterFromPreset = [this](ParameterIndex id, float value) {
            if (auto* p = parameter(id))
                p->setValueNotifyingHost(p->convertTo0to1(value));
        };
        using P = ParameterIndex;
        setParameterFromPreset(P::preDelay, row.preDelay);
        setParameterFromPreset(P::decay, row.decay);
        setParameterFromPreset(P::roomSize, row.roomSize * 100.0f);
        setParameterFromPreset(P::width, row.width * 100.0f);
        setParameterFromPreset(P::diffusion, row.diffusion * 100.0f);
        setParameterFromPreset(P::modRate, row.modRate);
        setParameterFromPreset(P::modDepth, row.modDepth * 100.0f);
        setParameterFromPreset(P::dampingHiMult, row.dampingHiMult);
        setParameterFromPreset(P::dampingLoMult, row.dampingLoMult);
        setParameterFromPreset(P::dampingLoFreq, row.dampingLoFreq);
        setParameterFromPreset(P::dampingHiFreq, row.dampingHiFreq);
        setParameterFromPreset(P::earlySend, row.earlySend);
        setParameterFromPreset(P::earlyLvl, row.earlyLvl);
        setParameterFromPreset(P::lateLvl, row.lateLvl);
        setParameterFromPreset(P::inHiCut, row.inHiCut);
        setParameterFromPreset(P::inLoCut, row.inLoCut);
        setParameterFromPreset(P::eqHiCut, row.eqHiCut);
        setParameterFromPreset(P::eqLoCut, row.eqLoCut);
        presetAnnouncementDue.store(true, std::memory_order_release);
    }

    // The clear and the block write happen at the start of the next block, on the audio thread.
    requestLoad(index);

    if (!restoring) {
        setCutTarget(inHiCutSlot, row.inHiCut);
        setCutTarget(inLoCutSlot, row.inLoCut);
        setCutTarget(eqHiCutSlot, row.eqHiCut);
        setCutTarget(eqLoCutSlot, row.eqLoCut);
    }
}

void BoravelRoomAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    using P = ParameterIndex;
    const auto sanitised = [this, newValue](P index) {
        return readers[static_cast<std::size_t>(index)].sanitise(newValue);
    };

    if (parameterID == parameterId(P::verbAlgo)) {
        // Only a change of value loads. JUCE passes on the very first notification of a
        // parameter even when the value stays, which would reload the current algorithm over
        // the user's edits.
        const int index = static_cast<int>(sanitised(P::verbAlgo));
        if (selectedAlgorithm.exchange(index, std::memory_order_acq_rel) != index)
            loadAlgorithm(index);
    } else if (parameterID == parameterId(P::inHiCut))
        setCutTarget(inHiCutSlot, sanitised(P::inHiCut));
    else if (parameterID == parameterId(P::inLoCut))
        setCutTarget(inLoCutSlot, sanitised(P::inLoCut));
    else if (parameterID == parameterId(P::eqHiCut))
        setCutTarget(eqHiCutSlot, sanitised(P::eqHiCut));
    else if (parameterID == parameterId(P::eqLoCut))
        setCutTarget(eqLoCutSlot, sanitised(P::eqLoCut));
}

void BoravelRoomAudioProcessor::PresetAnnouncer::timerCallback()
{
    if (!owner.presetAnnouncementDue.exchange(false, std::memory_order_acq_rel))
        return;
    using P = ParameterIndex;
    static constexpr P presetControlled[] = {
        P::preDelay, P::decay,         P::roomSize,      P::width,         P::diffusion,     P::modRate,
        P::modDepth, P::dampingHiMult, P::dampingLoMult, P::dampingLoFreq, P::dampingHiFreq, P::earlySend,
        P::earlyLvl, P::lateLvl,       P::inHiCut,       P::inLoCut,       P::eqHiCut,       P::eqLoCut,
    };
    for (const P id : presetControlled)
        if (auto* p = owner.parameter(id))
            p->sendValueChangedMessageToListeners(p->getValue());
}
