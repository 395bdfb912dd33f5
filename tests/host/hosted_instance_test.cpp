// One instance of the module as a host holds it: its buses, the parameters the host lists, and
// the audio it returns.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using juce::AudioChannelSet;

// Each test in this fixture gets its own new instance, still unprepared, so a test may change the
// buses first and call prepareToPlay itself when it needs audio.
class HostedInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when the assertion in SetUp has failed, so the pointer can
        // still be null here. Releasing is harmless for a test that prepared nothing.
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// One input and one output bus. A disabled set still takes its place in the list as a bus without
// channels, so the bus count stays the same.
juce::AudioProcessor::BusesLayout layout(const AudioChannelSet& in, const AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}

// The allowance grows with the parameter's span because values pass through the host as normalised
// floats: 0.001 for a 0 to 100 range, 0.19 Hz for 1000 to 20000 Hz.
float tolerance(const host::ParameterInfo& s)
{
    return (s.end - s.start) * 1e-5f;
}

TEST_F(HostedInstance, AcceptsMonoOrStereoInputWithStereoOutputOnly)
{
    ASSERT_EQ(plugin->getBusCount(true), 1);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBusesLayout(), layout(AudioChannelSet::stereo(), AudioChannelSet::stereo()));

    const struct {
        const char* what;
        AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        {"mono in, stereo out", AudioChannelSet::mono(), AudioChannelSet::stereo(), true},
        {"stereo in, stereo out", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true},
        {"stereo in, mono out", AudioChannelSet::stereo(), AudioChannelSet::mono(), false},
        {"mono in, mono out", AudioChannelSet::mono(), AudioChannelSet::mono(), false},
        {"5.1 in, stereo out", AudioChannelSet::create5point1(), AudioChannelSet::stereo(), false},
        {"stereo in, 5.1 out", AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false},
        {"quadraphonic in, stereo out", AudioChannelSet::quadraphonic(), AudioChannelSet::stereo(), false},
    };
    const auto standard = layout(AudioChannelSet::stereo(), AudioChannelSet::stereo());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto requested = layout(c.in, c.out);
        // The query and the actual change must agree, and a refused change must leave the previous
        // layout in place. That previous layout is known because each round ends by restoring
        // stereo in and out; the restore is an ASSERT since the next case depends on it.
        EXPECT_EQ(plugin->checkBusesLayoutSupported(requested), c.accepted);
        EXPECT_EQ(plugin->setBusesLayout(requested), c.accepted);
        EXPECT_EQ(plugin->getBusesLayout(), c.accepted ? requested : standard);
        ASSERT_TRUE(plugin->setBusesLayout(standard));
    }
}

// VST3 lets a host switch the input bus off whatever the plug-in accepts: the processor then keeps
// its own layout and must be fed silence, never the host's stale input channels.
TEST_F(HostedInstance, InputSwitchedOffByTheHostGivesSilence)
{
    ASSERT_TRUE(plugin->setBusesLayout(layout(AudioChannelSet::disabled(), AudioChannelSet::stereo())));
    plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);

    juce::Random random(3);
    // The noise sits in the same two channels the output is returned in, so input that leaked
    // through would show. At 48 kHz the 8192 samples last about 170 ms, well past the 25 ms
    // pre-delay of the starting algorithm, so reverberated input would show too.
    juce::AudioBuffer<float> buffer(2, 16 * host::kBlockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    host::process(*plugin, buffer);

    for (int c = 0; c < 2; ++c)
        EXPECT_LT(buffer.getMagnitude(c, 0, buffer.getNumSamples()), 1e-6f);
}

TEST_F(HostedInstance, ListsTheProcessorParametersInOrderThenTheBypass)
{
    const auto& params = plugin->getParameters();
    const auto& declared = host::declaredParameters();
    // Fatal, because the loop below indexes the host's list by the table's positions. The extra
    // entry is the bypass.
    ASSERT_EQ(params.size(), int(declared.size()) + 1);

    for (std::size_t i = 0; i < declared.size(); ++i) {
        const auto& s = declared[i];
        SCOPED_TRACE(s.id);
        auto* p = params[int(i)];
        // The lookup goes by id and must land on the parameter at this index. Names could not
        // prove the order, as "Freq" and "Mult" each occur twice.
        ASSERT_EQ(host::findParameter(*plugin, s.id), p) << "listed at index " << i;
        EXPECT_EQ(p->getName(100), s.name);
        EXPECT_NEAR(p->getDefaultValue(), s.toNormalised(s.defaultValue), 1e-6f);
        EXPECT_TRUE(p->isAutomatable());
        if (s.isChoice) {
            EXPECT_TRUE(p->isDiscrete());
            // A choice range ends at its last index, so the algorithm's 0 to 20 makes 21 steps and
            // the page's 0 to 1 makes two.
            EXPECT_EQ(p->getNumSteps(), int(s.end) + 1);
        } else {
            EXPECT_FALSE(p->isDiscrete());
        }
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr) << "the VST3 client adds its own bypass";
    EXPECT_EQ(bypass, params.getLast());
}

TEST_F(HostedInstance, ChoiceParametersShowTheirNames)
{
    auto* algorithm = host::findParameter(*plugin, "verbAlgo");
    auto* page = host::findParameter(*plugin, "pageNum");
    ASSERT_NE(algorithm, nullptr);
    ASSERT_NE(page, nullptr);

    // Choices are spread evenly over 0 to 1, so index 4 of 0 to 20 is 4/20 = 0.2. The cases cover
    // both ends of each list.
    const struct {
        juce::AudioProcessorParameter* parameter;
        float normalised;
        const char* text;
    } cases[] = {
        {algorithm, 0.0f, "Classic Room S"},
        {algorithm, 4.0f / 20.0f, "Bright Room M"},
        {algorithm, 13.0f / 20.0f, "Dark Chamber M"},
        {algorithm, 1.0f, "Vocal Room L"},
        {page, 0.0f, "Front"},
        {page, 1.0f, "Advanced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parameter->getText(c.normalised, 100), c.text);
}

// A new instance has loaded "Classic Room M": its eighteen values replace the defaults of those
// parameters, while the defaults the host resets to stay those of the parameter table.
TEST_F(HostedInstance, NewInstanceStartsWithTheDefaultAlgorithmLoaded)
{
    const auto& row = host::algorithmRow(1);
    for (const auto& s : host::declaredParameters()) {
        SCOPED_TRACE(s.id);
        const auto it = row.values.find(s.id);
        // Decay, for instance, is in the row and must read 1.2 instead of its default 1.5, while
        // mix is not and must read 100.
        const float expected = it != row.values.end() ? it->second : s.defaultValue;
        EXPECT_NEAR(host::hostValue(*plugin, s.id), expected, tolerance(s));
    }
}

// Sum of squares over the half-open range from..to, so neighbouring windows share no sample. It
// adds up in double because the windows hold tens of thousands of small terms.
double energy(const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += double(b.getSample(channel, i)) * double(b.getSample(channel, i));
    return sum;
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(c, i)))
                return false;
    return true;
}

TEST(HostedAudio, ImpulseLeavesADecayingTailOnBothOutputs)
{
    // The impulse comes after the cut filters' glide from 20000 Hz that follows every preparation.
    const int impulseAt = int(0.1 * host::kSampleRate);
    // At 48 kHz the impulse falls on sample 4800, the tail window starts at 7200, the late window
    // at 52800 and the buffer ends at 100800. The 50 ms gap skips the 25 ms pre-delay and the
    // onset of the reverb.
    const int tailStart = impulseAt + int(0.05 * host::kSampleRate);
    const int lateStart = impulseAt + int(1.0 * host::kSampleRate);
    const int length = impulseAt + int(2.0 * host::kSampleRate);

    for (const auto& input : {AudioChannelSet::stereo(), AudioChannelSet::mono()}) {
        SCOPED_TRACE(input.getDescription());
        auto plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->setBusesLayout(layout(input, AudioChannelSet::stereo())));
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);

        juce::AudioBuffer<float> buffer(2, length);
        buffer.clear();
        // With mono input just channel 0 gets the impulse, yet the buffer keeps two channels for
        // the stereo output, and both must carry a tail.
        for (int c = 0; c < input.size(); ++c)
            buffer.setSample(c, impulseAt, 1.0f);

        host::process(*plugin, buffer);

        // Checked before the energies, since a single NaN or infinity would spoil the sums and
        // hide the real cause.
        ASSERT_TRUE(allFinite(buffer));
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c == 0 ? "left" : "right");
            const double tail = energy(buffer, c, tailStart, lateStart);
            const double late = energy(buffer, c, lateStart, length);
            EXPECT_GT(tail, 1e-4) << "no reverberation after 50 ms";
            // "Classic Room M" decays in 1.2 s: a second later the tail is far more than 30 dB down.
            EXPECT_LT(late, tail * 1e-3) << "the tail does not decay";
        }
        plugin->releaseResources();
    }
}

// Two renders of the same session give the same bits, whatever else in the host process seeds or
// draws from the C runtime's random generator (the VST3 SDK's id generator seeds it, for one).
TEST(HostedAudio, TwoRendersOfTheSameSessionAreIdentical)
{
    juce::Random random(5);
    juce::AudioBuffer<float> input(2, int(1.5 * host::kSampleRate)); // beyond the first noise table
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(c, i, random.nextFloat() - 0.5f);

    std::vector<juce::AudioBuffer<float>> renders;
    // The test and the module share one C runtime generator, so a render that drew from it would
    // follow a different sequence for each seed. The extra draw also moves the generator off its
    // freshly seeded state.
    for (const unsigned seed : {1u, 977u}) {
        std::srand(seed);
        static_cast<void>(std::rand());
        auto plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        // Processing works in place, so each render gets its own copy and the input stays intact
        // for the next one.
        renders.push_back(input);
        host::process(*plugin, renders.back());
        plugin->releaseResources();
    }
    // Comparing bytes is stricter than comparing floats: it also tells 0.0 from -0.0.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(renders[0].getReadPointer(c), renders[1].getReadPointer(c),
                              sizeof(float) * std::size_t(input.getNumSamples())),
                  0)
            << "channel " << c;
}

// With the mix at 0 the output is the input times gain in times gain out, the reverb running unheard.
TEST_F(HostedInstance, MixAtZeroPassesTheInputThroughBothGains)
{
    plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
    const struct {
        float inputGain, outputGain;
    } cases[] = {{0.0f, 0.0f}, {12.0f, -12.0f}, {-24.0f, 24.0f}, {6.0f, 0.0f}};

    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.inputGain) + " dB in, " + juce::String(c.outputGain) + " dB out");
        host::setHostValue(*plugin, "mix", 0.0f);
        host::setHostValue(*plugin, "inputGain", c.inputGain);
        host::setHostValue(*plugin, "outputGain", c.outputGain);
        // The comparison below starts at sample 0, so the new mix and gains must have reached the
        // processor before the measured buffer. The instance is shared by the cases and still
        // holds the previous gains until then.
        host::deliverParameterChanges(*plugin);

        juce::Random random(7);
        juce::AudioBuffer<float> input(2, 8 * host::kBlockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample(ch, i, random.nextFloat() - 0.5f);
        juce::AudioBuffer<float> output(input);
        host::process(*plugin, output);

        // Gains in decibels add up: 12 and -12 give a factor of 1, while 6 and 0 give about 1.995.
        const float gain = std::pow(10.0f, (c.inputGain + c.outputGain) / 20.0f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(output.getSample(ch, i) - gain * input.getSample(ch, i)));
        // The allowed error follows the gain above 1, because rounding grows with the signal, but
        // does not shrink below 1e-5.
        EXPECT_LT(worst, 1e-5f * std::max(1.0f, gain));
    }
}

} // namespace
