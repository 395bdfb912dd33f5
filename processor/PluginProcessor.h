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

    float read(ParameterIndex index) const noexcept { return readers[static_cast<std::size_t>(index)].read(); }
    juce::RangedAudioParameter* parameter(ParameterIndex index) const noexcept
    {
        return parameters[static_cast<std::size_t>(index)];
    }

    void requestLoad(int index) noexcept;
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

    // JUCE's VST3 client does not pass on parameter changes made inside its own parameter
    // callback, which is where a host's change of "verbAlgo" arrives. So after a load the
    // eighteen values are announced to the host once more, from the message thread; the load
    // only raises a flag, which any thread may do without locking.
    struct PresetAnnouncer : juce::Timer {
        explicit PresetAnnouncer(BoravelRoomAudioProcessor& p) : owner(p) {}
        void timerCallback() override;
        BoravelRoomAudioProcessor& owner;
    };
    std::atomic<bool> presetAnnouncementDue {false};
    PresetAnnouncer presetAnnouncer {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoravelRoomAudioProcessor)
};
