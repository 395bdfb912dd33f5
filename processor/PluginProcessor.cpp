#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "ReverbTail.h"
#include "WetStages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The fixed -9 dB trim of the wet signal.
const float wetTrim = juce::Decibels::decibelsToGain(-9.0f);

// The ids whose changes the processor acts on ("pageNum" only for the editor's sake).
constexpr ParameterIndex listenedParameters[] = {
    ParameterIndex::verbAlgo, ParameterIndex::pageNum, ParameterIndex::inHiCut,
    ParameterIndex::inLoCut,  ParameterIndex::eqHiCut, ParameterIndex::eqLoCut,
};

// The engine's change counter stays within 1..99998 once a push has written it.
constexpr std::uint32_t counterWrap = 99999u;

std::int32_t nextCounter(std::int32_t counter) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

// The largest magnitude a host's sample keeps: about +72 dBFS, far above any real signal, so
// audio keeps its bits; even at the largest input gain (+24 dB) the chain sees no more than about
// +96 dBFS. A larger finite value (from a broken plug-in before ours or a damaged file) would
// drive the reverb's recursions into overflow, where they can ring for good, and hold the
// ducker's envelope up for seconds.
constexpr float inputBound = 4096.0f;

// Non-finite samples pass as they are, to the stages' own handling (the reverb and the ducker take
// them as silence).
void boundInput(float* samples, int count) noexcept
{
    // A choice rather than a branch: the compiler makes a vector blend of it.
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        const float magnitude = std::abs(x);
        const bool beyond = (magnitude > inputBound) & (magnitude <= std::numeric_limits<float>::max());
        samples[i] = beyond ? std::copysign(inputBound, x) : x;
    }
}

} // namespace

class BoravelRoomAudioProcessor::MessageThreadTicker final : public juce::Timer {
public:
    explicit MessageThreadTicker(BoravelRoomAudioProcessor& processor) : owner(&processor) {}

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> lock(ownerLock);
        if (owner != nullptr)
            owner->onMessageThreadTick();
    }

    // Once this returns, no tick runs for the owner and none will. On the message thread no
    // tick can be under way: ticks run there.
    void detach()
    {
        stopTimer();
        if (juce::MessageManager::existsAndIsCurrentThread()) {
            owner = nullptr;
            return;
        }
        const std::lock_guard<std::mutex> lock(ownerLock);
        owner = nullptr;
    }

private:
    std::mutex ownerLock;
    BoravelRoomAudioProcessor* owner;
};

float BoravelRoomAudioProcessor::ParameterReader::sanitise(float v) const noexcept
{
    if (!std::isfinite(v))
        return fallback;
    return juce::jlimit(start, end, v);
}

BoravelRoomAudioProcessor::BoravelRoomAudioProcessor() :
    AudioProcessor(BusesProperties()
                       .withInput("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
    apvts(*this, nullptr, "PARAMS", createParameterLayout())
{
    for (std::size_t i = 0; i < numParameters; ++i) {
        auto* p = apvts.getParameter(parameterIds[i]);
        jassert(p != nullptr);
        parameters[i] = p;
        const auto& range = p->getNormalisableRange();
        readers[i] = {apvts.getRawParameterValue(parameterIds[i]), range.start, range.end,
                      p->convertFrom0to1(p->getDefaultValue())};
    }

    // Unknown until the first application, so the first one always takes place.
    appliedCutTargets.fill(std::numeric_limits<float>::quiet_NaN());
    cutTargets[inHiCutSlot].store(read(ParameterIndex::inHiCut));
    cutTargets[inLoCutSlot].store(read(ParameterIndex::inLoCut));
    cutTargets[eqHiCutSlot].store(read(ParameterIndex::eqHiCut));
    cutTargets[eqLoCutSlot].store(read(ParameterIndex::eqLoCut));

    for (const auto index : listenedParameters)
        apvts.addParameterListener(parameterId(index), this);
    trackRowChanges(true);

    selectedAlgorithm.store(static_cast<int>(read(ParameterIndex::verbAlgo)));
    loadAlgorithm(selectedAlgorithm.load());

    // No audio thread exists yet: the load's hand-overs take effect at once, so a new instance
    // starts with the row in its engine block and its cut filters' targets.
    carryOutPendingLoad();
    applyCutTargets();

    // The host reads the first values and the first tail itself.
    dropClaim();
    noteHostHoldsCurrentValues();
    reportedTail = getTailLengthSeconds();

    ticker = std::make_shared<MessageThreadTicker>(*this);
    ticker->startTimerHz(20);
}

BoravelRoomAudioProcessor::~BoravelRoomAudioProcessor()
{
    ticker->detach();
    trackRowChanges(false);
    // Off the message thread, JUCE may already have picked the ticker for a call that has not
    // reached it yet; it goes on the message thread, after any such call.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync([lastReference = std::move(ticker)] {});
}

void BoravelRoomAudioProcessor::onMessageThreadTick()
{
    // For hosts that run no blocks for a while: the row goes out as edits from here.
    reportLoadedRow();
    reportTailChange();
}

void BoravelRoomAudioProcessor::reportTailChange()
{
    const double tail = getTailLengthSeconds();
    if (tail == reportedTail)
        return;
    reportedTail = tail;
    // JUCE has no change detail for the tail; the latency one is what asks hosts to read the
    // processing figures, latency and tail, again where the plug-in format allows it.
    updateHostDisplay(ChangeDetails().withLatencyChanged(true));
}

const juce::String BoravelRoomAudioProcessor::getName() const
{
    return "Boravel Room Reverb Free Demo";
}

void BoravelRoomAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int n = getTotalNumOutputChannels();
    // A host that announces no block size still gets working stages; longer blocks are split.
    const int maxBlock = std::max(1, maximumExpectedSamplesPerBlock);

    focus.prepare(sampleRate, maxBlock, n);
    air.prepare(sampleRate, maxBlock, n);
    warmth.prepare(sampleRate, maxBlock, n);

    // A load requested since the last block reaches the engine before it builds its filters
    // from the block and clears the reverb.
    carryOutPendingLoad();
    engine.prepare(sampleRate);

    inHiCutFilter.prepare(sampleRate, maxBlock, n);
    inLoCutFilter.prepare(sampleRate, maxBlock, n);
    eqHiCutFilter.prepare(sampleRate, maxBlock, n);
    eqLoCutFilter.prepare(sampleRate, maxBlock, n);

    // The engine always renders two channels, whatever the bus layout.
    const int workChannels = std::max(2, n);
    if (dryCopy.getNumChannels() != workChannels || dryCopy.getNumSamples() != maxBlock)
        dryCopy.setSize(workChannels, maxBlock);
    if (wet.getNumChannels() != workChannels || wet.getNumSamples() != maxBlock)
        wet.setSize(workChannels, maxBlock);
    duckGains.assign(static_cast<std::size_t>(maxBlock), 1.0f);

    // Every preparation glides the filters from 20000 Hz to their parameters. The next block
    // applies the handed-over targets again, so a change that raced with this call still wins.
    inHiCutFilter.setCutoffTarget(read(ParameterIndex::inHiCut));
    inLoCutFilter.setCutoffTarget(read(ParameterIndex::inLoCut));
    eqHiCutFilter.setCutoffTarget(read(ParameterIndex::eqHiCut));
    eqLoCutFilter.setCutoffTarget(read(ParameterIndex::eqLoCut));
    appliedCutTargets.fill(std::numeric_limits<float>::quiet_NaN());

    preparedBlockSize = maxBlock;
    preparedChannels = n;
}

void BoravelRoomAudioProcessor::releaseResources() {}

void BoravelRoomAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // After the host's changes for this block, so a row it overwrote with its old copy is put
    // back before any sample is rendered.
    const std::uint32_t thisBlock = blocksBegun.load(std::memory_order_relaxed) + 1u;
    blocksBegun.store(thisBlock, std::memory_order_release);
    endClaimHeardBy(thisBlock);
    reportLoadedRow();

    // A host that only flushes parameters sends blocks of no samples: there is nothing to render.
    if (buffer.getNumSamples() == 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    carryOutPendingLoad();
    applyCutTargets();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0) {
        // Never prepared: no stage could run, so nothing comes out.
        buffer.clear();
        return;
    }

    // A mono input leaves the second channel to be silenced, not copied: its dry side stays silent
    // on purpose, so mixes made with earlier versions keep their balance.
    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels() && c < numChannels; ++c)
        buffer.clear(c, 0, numSamples);
    // Channels beyond the prepared layout carry nothing: no stage has state for them.
    for (int c = preparedChannels; c < numChannels; ++c)
        buffer.clear(c, 0, numSamples);

    Values values;
    for (std::size_t i = 0; i < numParameters; ++i)
        values[i] = readers[i].read();

    // Blocks longer than announced run in pieces of the prepared size, so neither the work
    // buffers nor the oversampler ever have to grow here. The views allocate nothing.
    const int channels = std::min(numChannels, preparedChannels);
    float* const* data = buffer.getArrayOfWritePointers();
    int start = 0;
    do {
        const int length = std::min(numSamples - start, preparedBlockSize);
        juce::AudioBuffer<float> block(data, channels, start, length);
        processChunk(block, values, start == 0);
        start += length;
    } while (start < numSamples);
}

void BoravelRoomAudioProcessor::processChunk(juce::AudioBuffer<float>& block, const Values& values,
                                             bool firstChunk) noexcept
{
    const auto value = [&values](ParameterIndex index) { return values[static_cast<std::size_t>(index)]; };
    const int channels = block.getNumChannels();
    const int length = block.getNumSamples();

    for (int c = 0; c < channels; ++c)
        boundInput(block.getWritePointer(c), length);

    // Input gain, in steps at block boundaries, as the mix and the output gain below: unsmoothed on
    // purpose, so renders stay the same as with earlier versions.
    block.applyGain(juce::Decibels::decibelsToGain(value(ParameterIndex::inputGain)));

    // The copy that feeds the reverb; only it passes the input cuts. For a stereo block the
    // ducker's gains (keyed by the input after the gain, before any filtering) are worked out in
    // the input cuts' pass, which makes the copy as well.
    juce::AudioBuffer<float> dry(dryCopy.getArrayOfWritePointers(), channels, 0, length);
    focus.setParameters(value(ParameterIndex::focusStrength), value(ParameterIndex::focusRecovery));
    const bool duckAhead = channels == 2 && focus.getFollowers().size() >= 2
        && length <= static_cast<int>(duckGains.size());
    if (duckAhead) {
        filterInputAndDuck(inLoCutFilter, inHiCutFilter, block, dry, focus, duckGains.data());
    } else {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy(dryCopy.getWritePointer(c), block.getReadPointer(c), length);
        for (int c = channels; c < 2; ++c)
            juce::FloatVectorOperations::clear(dryCopy.getWritePointer(c), length);
        SmoothedCutFilter::processInSeries(inLoCutFilter, inHiCutFilter, dry);
    }

    if (firstChunk)
        pushParametersToEngine(values);

    const float* engineInput[] = {dryCopy.getReadPointer(0), dryCopy.getReadPointer(1)};
    float* engineOutput[] = {wet.getWritePointer(0), wet.getWritePointer(1)};
    engine.process(engineInput, engineOutput, length);

    juce::AudioBuffer<float> wetBlock(wet.getArrayOfWritePointers(), channels, 0, length);

    air.setAmount(value(ParameterIndex::colorAir));
    warmth.setAmount(value(ParameterIndex::colorWarmth));
    // The trim, the EQ cuts, the ducker keyed by the input after the gain (before any filtering),
    // the air shelf; then the saturator.
    processWetStages(eqLoCutFilter, eqHiCutFilter, focus, block, air, wetBlock, duckAhead ? duckGains.data() : nullptr,
                     wetTrim);
    warmth.process(wetBlock);

    // Mix and output gain in steps at block boundaries too (see the input gain).
    const float m = value(ParameterIndex::mix) * 0.01f;
    const float dryGain = 1.0f - m;
    const float gOut = juce::Decibels::decibelsToGain(value(ParameterIndex::outputGain));
    for (int c = 0; c < channels; ++c) {
        float* out = block.getWritePointer(c);
        const float* w = wetBlock.getReadPointer(c);
        for (int i = 0; i < length; ++i)
            out[i] = (dryGain * out[i] + m * w[i]) * gOut;
    }
}

void BoravelRoomAudioProcessor::pushParametersToEngine(const Values& values) noexcept
{
    const auto value = [&values](ParameterIndex index) { return values[static_cast<std::size_t>(index)]; };
    ReverbParams& p = engine.params;

    p.preDelay = value(ParameterIndex::preDelay);
    p.decay = value(ParameterIndex::decay);
    p.roomSize = value(ParameterIndex::roomSize) * 0.01f;
    p.width = value(ParameterIndex::width) * 0.01f;
    p.diffusion = value(ParameterIndex::diffusion) * 0.0095f;
    p.modRate = value(ParameterIndex::modRate);
    // The engine does not read the depth (on purpose, see ReverbParams); it is still handed over.
    // The depth is held below what the diffusion leaves at this rate (the rate is at least
    // 0.02 Hz, so the division is safe).
    const float d = value(ParameterIndex::modDepth) * 0.008f;
    p.modDepth = d < 0.0f ? 0.0f : std::min(d, (1.0f - p.diffusion) / p.modRate);
    p.dampingHiFreq = value(ParameterIndex::dampingHiFreq);
    p.dampingLoFreq = value(ParameterIndex::dampingLoFreq);
    p.dampingHiMult = value(ParameterIndex::dampingHiMult);
    p.dampingLoMult = value(ParameterIndex::dampingLoMult);
    p.earlySend = value(ParameterIndex::earlySend);
    p.earlyLvl = value(ParameterIndex::earlyLvl);
    p.lateLvl = value(ParameterIndex::lateLvl);

    if (std::memcmp(&p, &lastSentParams, sizeof(ReverbParams)) == 0)
        return;

    p.changeCounter = nextCounter(p.changeCounter);
    if (static_cast<std::uint32_t>(p.changeCounter) >= counterWrap)
        p.changeCounter = 1;
    std::memcpy(&lastSentParams, &p, sizeof(ReverbParams));
}

void BoravelRoomAudioProcessor::requestLoad(int index) noexcept
{
    if (index >= 0 && index < static_cast<int>(numAlgorithms)) {
        // The latest row wins; each one clears the reverb as well.
        pendingLoad.store(index, std::memory_order_release);
        return;
    }
    // A clear alone adds nothing to a row that is already waiting, which clears too.
    int expected = noPendingLoad;
    pendingLoad.compare_exchange_strong(expected, pendingClearOnly, std::memory_order_acq_rel);
}

void BoravelRoomAudioProcessor::carryOutPendingLoad() noexcept
{
    const int pending = pendingLoad.exchange(noPendingLoad, std::memory_order_acq_rel);
    if (pending == noPendingLoad)
        return;

    engine.reset();
    if (pending < 0 || pending >= static_cast<int>(numAlgorithms))
        return;

    // The row as it stands; the next push replaces all but spare2 with the scaled parameters.
    const AlgorithmPreset& row = algorithmPresets[static_cast<std::size_t>(pending)];
    ReverbParams& p = engine.params;
    p.earlySend = row.earlySend;
    p.earlyLvl = row.earlyLvl;
    p.lateLvl = row.lateLvl;
    p.roomSize = row.roomSize;
    p.width = row.width;
    p.decay = row.decay;
    p.diffusion = row.diffusion;
    p.spare2 = row.spare2;
    p.preDelay = row.preDelay;
    p.modRate = row.modRate;
    p.modDepth = row.modDepth;
    p.dampingHiMult = row.dampingHiMult;
    p.dampingLoMult = row.dampingLoMult;
    p.dampingLoFreq = row.dampingLoFreq;
    p.dampingHiFreq = row.dampingHiFreq;
    // Every load counts as a change, so the engine re-applies everything.
    p.changeCounter = nextCounter(p.changeCounter);
}

void BoravelRoomAudioProcessor::setCutTarget(CutFilterSlot slot, float hz) noexcept
{
    cutTargets[static_cast<std::size_t>(slot)].store(hz, std::memory_order_release);
}

void BoravelRoomAudioProcessor::applyCutTargets() noexcept
{
    for (int slot = 0; slot < numCutFilters; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        const float target = cutTargets[s].load(std::memory_order_acquire);
        // Only a changed target: setting one starts a new glide from where the cutoff is.
        if (target != appliedCutTargets[s]) {
            cutFilter(static_cast<CutFilterSlot>(slot)).setCutoffTarget(target);
            appliedCutTargets[s] = target;
        }
    }
}

SmoothedCutFilter& BoravelRoomAudioProcessor::cutFilter(CutFilterSlot slot) noexcept
{
    switch (slot) {
    case inHiCutSlot: return inHiCutFilter;
    case inLoCutSlot: return inLoCutFilter;
    case eqHiCutSlot: return eqHiCutFilter;
    case eqLoCutSlot:
    case numCutFilters: break;
    }
    return eqLoCutFilter;
}

double BoravelRoomAudioProcessor::getTailLengthSeconds() const
{
    return reverbTailSeconds(read(ParameterIndex::decay), read(ParameterIndex::roomSize),
                             read(ParameterIndex::preDelay));
}
bool BoravelRoomAudioProcessor::acceptsMidi() const
{
    return false;
}
bool BoravelRoomAudioProcessor::producesMidi() const
{
    return false;
}
juce::AudioProcessorEditor* BoravelRoomAudioProcessor::createEditor()
{
    return new BoravelRoomAudioProcessorEditor(*this, apvts);
}
bool BoravelRoomAudioProcessor::hasEditor() const
{
    return true;
}
int BoravelRoomAudioProcessor::getNumPrograms()
{
    return 1;
}
int BoravelRoomAudioProcessor::getCurrentProgram()
{
    return 0;
}
void BoravelRoomAudioProcessor::setCurrentProgram(int) {}
const juce::String BoravelRoomAudioProcessor::getProgramName(int)
{
    return {};
}
void BoravelRoomAudioProcessor::changeProgramName(int, const juce::String&) {}

bool BoravelRoomAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BoravelRoomAudioProcessor();
}
