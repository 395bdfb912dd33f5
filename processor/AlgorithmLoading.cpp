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

// The processor whose load or report is setting the eighteen on this thread: those changes are
// its own, not the host's.
thread_local const BoravelRoomAudioProcessor* settingRowOnThisThread = nullptr;

class ScopedOwnChanges {
public:
    explicit ScopedOwnChanges(const BoravelRoomAudioProcessor* processor) noexcept : previous(settingRowOnThisThread)
    {
        settingRowOnThisThread = processor;
    }
    ~ScopedOwnChanges() { settingRowOnThisThread = previous; }
    ScopedOwnChanges(const ScopedOwnChanges&) = delete;
    ScopedOwnChanges& operator=(const ScopedOwnChanges&) = delete;

private:
    const BoravelRoomAudioProcessor* previous;
};

} // namespace

std::uint64_t BoravelRoomAudioProcessor::packClaim(const Claim& c) noexcept
{
    return static_cast<std::uint64_t>(static_cast<std::uint8_t>(c.row + 1)) | (c.reported ? 0x100u : 0u)
        | (static_cast<std::uint64_t>(c.endsAtBlock) << 32);
}

BoravelRoomAudioProcessor::Claim BoravelRoomAudioProcessor::unpackClaim(std::uint64_t packed) noexcept
{
    Claim c;
    c.row = static_cast<int>(packed & 0xffu) - 1;
    c.reported = (packed & 0x100u) != 0;
    c.endsAtBlock = static_cast<std::uint32_t>(packed >> 32);
    return c;
}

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

    const auto values = rowValues(row);
    std::array<bool, numRowParameters> hostsOwn {};
    if (!restoring) {
        // Values the host handed over ahead of the choice, for the same block, stand.
        const auto self = juce::Thread::getCurrentThreadId();
        const std::uint32_t nextBlock = blocksBegun.load(std::memory_order_acquire) + 1u;
        const std::uint32_t now = juce::Time::getMillisecondCounter();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& change = latestHostChange[i];
            hostsOwn[i] = change.thread.load(std::memory_order_relaxed) == self
                && change.beforeBlock.load(std::memory_order_relaxed) == nextBlock
                && now - change.atMilliseconds.load(std::memory_order_relaxed) < oneDeliveryMilliseconds
                && !oldCopyArrived[i].load(std::memory_order_acquire);
        }

        // What the host may still hold: what it was last known to hold, or the values as they are
        // now, should it have heard of them. A value of its own that stands is none of them.
        for (std::size_t i = 0; i < values.size(); ++i) {
            auto& old = hostsOldCopy[i];
            const float rowValue = parameter(values[i].id)->convertTo0to1(values[i].value);
            old[0].store(hostsOwn[i] ? rowValue : parameter(values[i].id)->getValue(), std::memory_order_relaxed);
            old[1].store(hostsOwn[i] ? rowValue : hostHolds[i].load(std::memory_order_relaxed),
                         std::memory_order_relaxed);
        }
        for (auto& arrived : oldCopyArrived)
            arrived.store(false, std::memory_order_relaxed);
        claim.store(packClaim({index, false, 0}), std::memory_order_release);

        // Snapped to the parameter's range, then normalised, with host notification. The four
        // cut parameters re-enter parameterChanged before the next set.
        {
            const ScopedOwnChanges own(this);
            for (std::size_t i = 0; i < values.size(); ++i)
                if (auto* p = parameter(values[i].id); p != nullptr && !hostsOwn[i])
                    p->setValueNotifyingHost(p->convertTo0to1(values[i].value));
        }
        for (auto& change : latestHostChange)
            change.thread.store(nullptr, std::memory_order_relaxed);
        rowToReport.store(index, std::memory_order_release);
    }

    // The clear and the block write happen at the start of the next block, on the audio thread.
    requestLoad(index);

    if (!restoring) {
        const auto cutTarget = [&](ParameterIndex id, float rowValue) {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i].id == id && hostsOwn[i])
                    return read(id);
            return rowValue;
        };
        setCutTarget(inHiCutSlot, cutTarget(ParameterIndex::inHiCut, row.inHiCut));
        setCutTarget(inLoCutSlot, cutTarget(ParameterIndex::inLoCut, row.inLoCut));
        setCutTarget(eqHiCutSlot, cutTarget(ParameterIndex::eqHiCut, row.eqHiCut));
        setCutTarget(eqLoCutSlot, cutTarget(ParameterIndex::eqLoCut, row.eqLoCut));
    }
}

bool BoravelRoomAudioProcessor::isHostsOldCopy(std::size_t slot, float value, int row) const noexcept
{
    const auto entry = rowValues(algorithmPresets[static_cast<std::size_t>(row)])[slot];
    const float rowValue = parameter(entry.id)->convertTo0to1(entry.value);
    if (juce::approximatelyEqual(value, rowValue))
        return false;
    const auto& old = hostsOldCopy[slot];
    return juce::approximatelyEqual(value, old[0].load(std::memory_order_relaxed))
        || juce::approximatelyEqual(value, old[1].load(std::memory_order_relaxed));
}

void BoravelRoomAudioProcessor::reportLoadedRow()
{
    const int index = rowToReport.exchange(noRowToReport, std::memory_order_acq_rel);
    if (index < 0 || index >= static_cast<int>(numAlgorithms))
        return;

    auto packed = claim.load(std::memory_order_acquire);
    const Claim claimed = unpackClaim(packed);
    const bool claimedHere = claimed.row == index;

    const auto values = rowValues(algorithmPresets[static_cast<std::size_t>(index)]);
    static_assert(std::tuple_size_v<decltype(values)> == numRowParameters);
    {
        const ScopedOwnChanges own(this);
        for (std::size_t i = 0; i < values.size(); ++i) {
            auto* p = parameter(values[i].id);
            const float current = p->getValue();
            if (!std::isfinite(current))
                continue; // a host's garbage, which block processing reads as the default
            // The host's old copy gives way to the row while the load is claimed; any other value
            // is a newer change and stands. Either way the host hears the value the processor keeps.
            const bool oldCopy = oldCopyArrived[i].exchange(false, std::memory_order_acq_rel) && claimedHere
                && isHostsOldCopy(i, current, index);
            const float reported = oldCopy ? p->convertTo0to1(values[i].value) : current;
            p->setValueNotifyingHost(reported);
            hostHolds[i].store(reported, std::memory_order_relaxed);
        }
    }

    // The host has heard of the row once the block after the next one begins: a report made while
    // a block runs reaches it at the end of that block or of the next one. Later reports of the
    // same claim do not move that point, so a host that keeps sending an old value (automation
    // written before the choice) has it played after a couple of blocks.
    if (claimedHere && !claimed.reported) {
        const Claim reported {index, true, blocksBegun.load(std::memory_order_acquire) + 2u};
        claim.compare_exchange_strong(packed, packClaim(reported), std::memory_order_acq_rel);
    }
}

void BoravelRoomAudioProcessor::endClaimHeardBy(std::uint32_t block) noexcept
{
    auto packed = claim.load(std::memory_order_acquire);
    const Claim c = unpackClaim(packed);
    if (c.row >= 0 && c.reported && static_cast<std::int32_t>(block - c.endsAtBlock) >= 0)
        claim.compare_exchange_strong(packed, packClaim({}), std::memory_order_acq_rel);
}

void BoravelRoomAudioProcessor::noteHostHoldsCurrentValues() noexcept
{
    const auto values = rowValues(algorithmPresets[0]);
    for (std::size_t i = 0; i < values.size(); ++i)
        hostHolds[i].store(parameter(values[i].id)->getValue(), std::memory_order_relaxed);
}

void BoravelRoomAudioProcessor::dropClaim() noexcept
{
    claim.store(packClaim({}), std::memory_order_release);
    rowToReport.store(noRowToReport, std::memory_order_release);
}

void BoravelRoomAudioProcessor::trackRowChanges(bool track)
{
    if (track) {
        rowChanges.owner = this;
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

int BoravelRoomAudioProcessor::RowChangeTracker::slotFor(int parameterIndex) const noexcept
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(numParameters))
        return -1;
    return slotOf[static_cast<std::size_t>(parameterIndex)];
}

void BoravelRoomAudioProcessor::RowChangeTracker::parameterValueChanged(int parameterIndex, float newValue)
{
    const int slot = slotFor(parameterIndex);
    if (slot < 0 || settingRowOnThisThread == owner || owner->isRestoringStateHere())
        return;
    const auto s = static_cast<std::size_t>(slot);
    // The host's old copy arriving while a load is claimed: the row goes back at the next report,
    // whenever the copy comes, even after the row was reported once. The user's edits in the
    // plug-in's window reach the host at once and stand, whatever their value.
    const int row = unpackClaim(owner->claim.load(std::memory_order_acquire)).row;
    const bool oldCopy = row >= 0 && openGestures[s].load(std::memory_order_acquire) == 0
        && owner->isHostsOldCopy(s, newValue, row);
    owner->hostHolds[s].store(newValue, std::memory_order_relaxed);
    owner->oldCopyArrived[s].store(oldCopy, std::memory_order_release);
    // An edit in the plug-in's window comes in the user's own order: a later choice loads over it.
    const bool inWindow = openGestures[s].load(std::memory_order_acquire) != 0;
    auto& change = owner->latestHostChange[s];
    change.thread.store(inWindow ? nullptr : juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    change.beforeBlock.store(owner->blocksBegun.load(std::memory_order_acquire) + 1u, std::memory_order_relaxed);
    change.atMilliseconds.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    if (oldCopy)
        owner->rowToReport.store(row, std::memory_order_release);
}

void BoravelRoomAudioProcessor::RowChangeTracker::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    const int slot = slotFor(parameterIndex);
    if (slot < 0)
        return;
    auto& open = openGestures[static_cast<std::size_t>(slot)];
    if (gestureIsStarting)
        open.fetch_add(1, std::memory_order_acq_rel);
    else if (open.fetch_sub(1, std::memory_order_acq_rel) <= 0)
        open.store(0, std::memory_order_release); // an end without a beginning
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
