// The plug-in's processor: parameters, the block-processing chain around the reverb engine,
// algorithm loading and saved state.
#pragma once

#include "AirShelf.h"
#include "AlgorithmPresets.h"
#include "FocusDucker.h"
#include "ParameterLayout.h"
#include "ReverbEngine.h"
#include "SmoothedCutFilter.h"
#include "WarmthSaturator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BoravelRoomAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener {
public:
    BoravelRoomAudioProcessor();
    ~BoravelRoomAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Called synchronously on whichever thread changed a listened-to parameter.
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Applies algorithm row index: sets its eighteen parameters at once on the calling thread
    // and hands the reverb clear and the engine block write to the audio thread. An index
    // outside the table only clears the reverb. Safe from any thread.
    void loadAlgorithm(int index);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }

private:
    friend class BoravelRoomAudioProcessorProbe; // tests look inside through this

    // A parameter's raw value as block processing may use it: a value that is not finite (a
    // host can hand JUCE a NaN) reads as the default, anything else is kept within the range.
    struct ParameterReader {
        const std::atomic<float>* raw = nullptr;
        float start = 0.0f;
        float end = 0.0f;
        float fallback = 0.0f;

        float read() const noexcept { return sanitise(raw->load(std::memory_order_relaxed)); }
        float sanitise(float v) const noexcept;
    };

    // The four cut filters in the order in which loads and preparation set their targets.
    enum CutFilterSlot { inHiCutSlot, inLoCutSlot, eqHiCutSlot, eqLoCutSlot, numCutFilters };

    // Pending algorithm load for the audio thread: none, a row, or a clear alone.
    static constexpr int noPendingLoad = -1;
    static constexpr int pendingClearOnly = static_cast<int>(numAlgorithms);

    using Values = std::array<float, numParameters>;

    // The parameters an algorithm row sets.
    static constexpr std::size_t numRowParameters = 18;

    float read(ParameterIndex index) const noexcept { return readers[static_cast<std::size_t>(index)].read(); }
    juce::RangedAudioParameter* parameter(ParameterIndex index) const noexcept
    {
        return parameters[static_cast<std::size_t>(index)];
    }

    void requestLoad(int index) noexcept;
    void trackRowChanges(bool track);
    void reportLoadedRow();
    void reportTailChange();
    void onMessageThreadTick();
    void carryOutPendingLoad() noexcept;
    void setCutTarget(CutFilterSlot slot, float hz) noexcept;
    void applyCutTargets() noexcept;
    SmoothedCutFilter& cutFilter(CutFilterSlot slot) noexcept;
    bool isRestoringStateHere() const noexcept;

    void processChunk(juce::AudioBuffer<float>& block, const Values& values, bool firstChunk) noexcept;
    void pushParametersToEngine(const Values& values) noexcept;

    ReverbParams lastSentParams;
    juce::AudioProcessorValueTreeState apvts;
    FocusDucker focus;
    AirShelf air;
    WarmthSaturator warmth;
    ReverbEngine engine;
    SmoothedCutFilter inHiCutFilter {SmoothedCutFilter::Kind::lowPass};
    SmoothedCutFilter inLoCutFilter {SmoothedCutFilter::Kind::highPass};
    SmoothedCutFilter eqHiCutFilter {SmoothedCutFilter::Kind::lowPass};
    SmoothedCutFilter eqLoCutFilter {SmoothedCutFilter::Kind::highPass};
    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> wet;
    std::vector<float> duckGains; // the ducker's gains for a stereo block, worked out with the input cuts

    // Looked up once at construction: block processing and loads never search by id.
    std::array<ParameterReader, numParameters> readers {};
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};

    // Hand-overs to the audio thread. Any thread writes them; processBlock (or prepareToPlay,
    // which never overlaps it) carries them out at its start. The engine and the cut filters
    // themselves are touched by the audio thread only.
    std::atomic<int> pendingLoad {noPendingLoad};
    // The algorithm that "verbAlgo" last selected; its notifications load only on a change.
    std::atomic<int> selectedAlgorithm {-1};
    std::array<std::atomic<float>, numCutFilters> cutTargets {};
    std::array<float, numCutFilters> appliedCutTargets {}; // audio thread only

    // Set by prepareToPlay; block processing splits longer host blocks into pieces of this size
    // and never runs more channels than the stages were prepared for.
    int preparedBlockSize = 0;
    int preparedChannels = 0;

    // JUCE's VST3 client passes on no parameter change made while a host's own parameter call is
    // under way, and that is where a host's change of "verbAlgo" arrives (the edit controller's
    // setParamNormalized, or the changes delivered with a block). A host that keeps its own copy
    // of the values then never hears of the eighteen, and sends its old copy back whenever it
    // pushes or replays its values: at once, with the next block, or when it saves. So a load
    // claims its row until the host has heard of it. Until then a value of the host's old copy
    // that arrives from the host, on any thread, is put back to the row at the next report; any
    // other value, and any edit made in the plug-in's own window, is a newer choice and stands.
    // The row is reported (every value as it then stands, to the host) by the next block on the
    // audio thread (the client hands changes made there to the host as the block's output
    // parameter changes), by the message thread, or before the state is read, whichever comes
    // first; the host has heard of it once two more blocks have begun.
    static constexpr int noRowToReport = -1;
    std::atomic<int> rowToReport {noRowToReport};

    // The claim: its row, whether it has been reported, and the block from which it is over.
    struct Claim {
        int row = -1;
        bool reported = false;
        std::uint32_t endsAtBlock = 0;
    };
    static std::uint64_t packClaim(const Claim& claim) noexcept;
    static Claim unpackClaim(std::uint64_t packed) noexcept;
    std::atomic<std::uint64_t> claim {0};
    // Per row parameter, in load order (normalised values): the last value the host is known to
    // hold (it sent it, or heard it from a report, the window or a restore); the values it may
    // still hold while a load is claimed (that one, and the value before the load, in case it
    // heard of the changes the load made); and whether the host's latest change brought one of
    // them back.
    std::array<std::atomic<float>, numRowParameters> hostHolds {};
    std::array<std::array<std::atomic<float>, 2>, numRowParameters> hostsOldCopy {};
    std::array<std::atomic<bool>, numRowParameters> oldCopyArrived {};
    void noteHostHoldsCurrentValues() noexcept;
    std::atomic<std::uint32_t> blocksBegun {0}; // written by the audio thread only

    // A host hands the changes for a block over in one go, before the block, in an order of its
    // own: a value the user set after choosing an algorithm can come ahead of the choice. Such a
    // value stands over the row, as it would had it come second: a change from the host (no old
    // copy) on the thread that then makes the choice, since the last block began, and only just
    // before it. Per row parameter, the host's latest change: its thread, the block it came
    // before (blocksBegun + 1), and when.
    struct HostChange {
        std::atomic<juce::Thread::ThreadID> thread {nullptr};
        std::atomic<std::uint32_t> beforeBlock {0};
        std::atomic<std::uint32_t> atMilliseconds {0};
    };
    std::array<HostChange, numRowParameters> latestHostChange {};
    static constexpr std::uint32_t oneDeliveryMilliseconds = 250;

    bool isHostsOldCopy(std::size_t slot, float value, int row) const noexcept;
    void endClaimHeardBy(std::uint32_t block) noexcept;
    void dropClaim() noexcept;

    // Watches the eighteen for changes from outside the processor's own loads and reports, and
    // for the gestures of the plug-in's own window, inside which every change is the user's.
    struct RowChangeTracker final : juce::AudioProcessorParameter::Listener {
        void parameterValueChanged(int parameterIndex, float newValue) override;
        void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
        int slotFor(int parameterIndex) const noexcept;

        BoravelRoomAudioProcessor* owner = nullptr;
        std::array<int, numParameters> slotOf {}; // load-order slot, -1 for parameters no row sets
        std::array<std::atomic<int>, numRowParameters> openGestures {};
    };
    RowChangeTracker rowChanges;

    // The tail last reported to the host; message thread only.
    double reportedTail = 0.0;

    // Calls onMessageThreadTick 20 times a second on the message thread. The destructor stops
    // it, and waits for a tick under way, before anything else goes.
    class MessageThreadTicker;
    std::shared_ptr<MessageThreadTicker> ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoravelRoomAudioProcessor)
};
