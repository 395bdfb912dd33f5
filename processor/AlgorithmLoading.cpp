// Algorithm loads and the parameter listener. Both run on whichever thread changed the
// parameter (message thread, a restoring thread, or the audio thread when the host delivers
// automation there), so everything the audio thread owns is handed over, never touched here.
#include "PluginProcessor.h"

#include <cmath>

namespace {

struct RowValue {
    ParameterIndex id;
    float value; // plain, in the parameter's own unit
};

// What a row sets, in the order a load sets it. The products are taken in single precision.
std::array<RowValue, 18> rowValues(const AlgorithmPreset& row) noexcept
{
    using P = ParameterIndex;
    return {{
        {P::preDelay, row.preDelay},
        {P::decay, row.decay},
        {P::roomSize, row.roomSize * 100.0f},
        {P::width, row.width * 100.0f},
        {P::diffusion, row.diffusion * 100.0f},
        {P::modRate, row.modRate},
        {P::modDepth, row.modDepth * 100.0f},
        {P::dampingHiMult, row.dampingHiMult},
        {P::dampingLoMult, row.dampingLoMult},
        {P::dampingLoFreq, row.dampingLoFreq},
        {P::dampingHiFreq, row.dampingHiFreq},
        {P::earlySend, row.earlySend},
        {P::earlyLvl, row.earlyLvl},
        {P::lateLvl, row.lateLvl},
        {P::inHiCut, row.inHiCut},
        {P::inLoCut, row.inLoCut},
        {P::eqHiCut, row.eqHiCut},
        {P::eqLoCut, row.eqLoCut},
    }};
}

} // namespace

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
        const auto values = rowValues(row);
        for (std::size_t i = 0; i < values.size(); ++i)
            valuesBeforeLoad[i].store(parameter(values[i].id)->getValue(), std::memory_order_relaxed);
        loadedBy.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
        // Snapped to the parameter's range, then normalised, with host notification. The four
        // cut parameters re-enter parameterChanged before the next set.
        for (const auto& v : values)
            if (auto* p = parameter(v.id))
                p->setValueNotifyingHost(p->convertTo0to1(v.value));
        rowToReport.store(index, std::memory_order_release);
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

void BoravelRoomAudioProcessor::reportLoadedRow()
{
    const int index = rowToReport.exchange(noRowToReport, std::memory_order_acq_rel);
    if (index < 0 || index >= static_cast<int>(numAlgorithms))
        return;

    const auto values = rowValues(algorithmPresets[static_cast<std::size_t>(index)]);
    static_assert(std::tuple_size_v<decltype(values)> == numRowParameters);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto* p = parameter(values[i].id);
        const float rowValue = p->convertTo0to1(values[i].value);
        const float current = p->getValue();
        if (!std::isfinite(current))
            continue; // a host's garbage, which block processing reads as the default
        // Set back exactly to its value from before the load, by another thread than the
        // load's: the host has sent its old copy, not knowing of the load, and the row is put
        // back. Any other value is a newer change and stands. Either way the host hears the
        // value the processor keeps.
        const bool oldCopy = juce::approximatelyEqual(current, valuesBeforeLoad[i].load(std::memory_order_relaxed))
            && !juce::approximatelyEqual(current, rowValue)
            && rowChanges.changedBy[i].load(std::memory_order_relaxed) != loadedBy.load(std::memory_order_relaxed);
        p->setValueNotifyingHost(oldCopy ? rowValue : current);
    }
}

void BoravelRoomAudioProcessor::trackRowChanges(bool track)
{
    if (track) {
        rowChanges.slotOf.fill(-1);
        const auto values = rowValues(algorithmPresets[0]);
        for (std::size_t i = 0; i < values.size(); ++i)
            rowChanges.slotOf[static_cast<std::size_t>(values[i].id)] = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < numParameters; ++i)
        if (rowChanges.slotOf[i] >= 0) {
            if (track)
                parameters[i]->addListener(&rowChanges);
            else
                parameters[i]->removeListener(&rowChanges);
        }
}

void BoravelRoomAudioProcessor::RowChangeTracker::parameterValueChanged(int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(numParameters))
        return;
    const int slot = slotOf[static_cast<std::size_t>(parameterIndex)];
    if (slot >= 0)
        changedBy[static_cast<std::size_t>(slot)].store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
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
