// What a host learns about the module before and after it opens an instance: the scanned
// description, buses, programs and the parameter list. Each run writes what it saw; with a
// reference run given, the two platforms must present exactly the same.
#include "module_host.h"

#include <gtest/gtest.h>

namespace {

// Writes this run's lines before it looks for a reference, so the result file is there whatever
// the comparison says. The ASSERTs leave only this helper; a test that calls it carries on with
// its next statement.
void expectSameAsReference(const juce::StringArray& lines, const juce::String& name)
{
    const auto file = modhost::resultFile(name);
    ASSERT_TRUE(file.replaceWithText(lines.joinIntoString("\n") + "\n"));
    // Without a reference run there is nothing to compare, and the test passes on its own
    // expectations.
    const auto reference = modhost::referenceFile(name);
    if (!reference)
        return;
    // The file was written with a closing newline, which addLines would turn into an extra empty
    // line. trimEnd removes it so that the counts agree, which also means the last line must not
    // itself end in white space.
    juce::StringArray expected;
    expected.addLines(reference->loadFileAsString().trimEnd());
    // The counts must agree before lines are paired by index: one parameter more or less would
    // shift the rest and report a mismatch for nearly each of them.
    ASSERT_EQ(expected.size(), lines.size())
        << "compare " << file.getFullPathName() << " with " << reference->getFullPathName();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i << " of " << name;
}

// The size is asserted first because front() on an empty result would be undefined.
TEST(Identity, ScanDescribesOneStereoEffect)
{
    const auto found = modhost::scan();
    ASSERT_EQ(found.size(), 1u);
    const auto& d = found.front();
    EXPECT_EQ(d.name, modhost::kPluginName);
    EXPECT_EQ(d.descriptiveName, modhost::kPluginName);
    EXPECT_EQ(d.manufacturerName, "Quellin");
    EXPECT_EQ(d.version, "1.3.0");
    EXPECT_EQ(d.category, "Fx");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);

    juce::StringArray lines;
    lines.add("name " + d.name);
    lines.add("maker " + d.manufacturerName);
    lines.add("version " + d.version);
    lines.add("category " + d.category);
    // (deprecatedUid is left out: it hashes the class id's bytes, whose order differs on Windows.)
    lines.add("uid " + juce::String::toHexString(d.uniqueId));
    expectSameAsReference(lines, "description.txt");
}

// Checks both the layout the instance starts with and the layouts it would accept: mono in with
// stereo out is taken, stereo in with mono out is refused.
TEST(Identity, InstanceHasStereoBusesAndNoMidi)
{
    auto instance = modhost::createInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getName(), modhost::kPluginName);
    ASSERT_EQ(instance->getBusCount(true), 1);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(instance->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(instance->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // One input and one output bus, matching the bus counts asserted above.
    const auto layout = [](juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(
        instance->checkBusesLayoutSupported(layout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE(
        instance->checkBusesLayoutSupported(layout(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));

    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_EQ(instance->getLatencySamples(), 0);
    // The tail follows the room settings; it must be what the module reports on the other platform.
    expectSameAsReference({"tail " + juce::String(instance->getTailLengthSeconds(), 6)}, "tail.txt");
    EXPECT_TRUE(instance->hasEditor());
    // The scanned description leaves the channels to an instance; the instance's own fills them in.
    const auto description = instance->getPluginDescription();
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
}

// Compares pointers, not names: the parameter found by its id must be the very object the host
// lists at that index. With 27 ids at indexes 0 to 26, the bypass has to be number 27.
TEST(Identity, ListsTheProcessorParametersThenTheBypass)
{
    auto instance = modhost::createInstance();
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    const auto& ids = modhost::parameterIds();
    ASSERT_EQ(parameters.size(), static_cast<int>(ids.size()) + 1);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(modhost::findParameter(*instance, ids[i]), parameters[static_cast<int>(i)]) << ids[i];
    ASSERT_NE(instance->getBypassParameter(), nullptr);
    EXPECT_EQ(instance->getBypassParameter(), parameters.getLast());
    EXPECT_EQ(parameters[0]->getText(parameters[0]->getValue(), 64), "Classic Room M");
    expectSameAsReference(modhost::describeParameters(*instance), "parameters.txt");
}

// Choosing an algorithm must also move the other parameters, and the host must see the new values.
TEST(Identity, AlgorithmLoadSetsTheRoomsParameters)
{
    auto instance = modhost::runningInstance();
    ASSERT_NE(instance, nullptr);
    // Sent to the module as 8 / 20 = 0.4, since the range runs from 0 to 20.
    modhost::setPlain(*instance, "verbAlgo", 8.0f); // "Dark Room L"
    // The new values are read back only after this; setPlain alone changes just the one parameter
    // on the host's side.
    modhost::deliverParameterChanges(*instance);

    EXPECT_EQ(instance->getParameters()[0]->getText(instance->getParameters()[0]->getValue(), 64), "Dark Room L");
    struct Expected {
        const char* id;
        float plain;
    };
    // The tolerance is absolute up to 1 and relative above it: 0.001 for lateLvl at 1, but 6.5 for
    // eqHiCut at 6500, because a normalised float loses absolute precision over a wide range.
    for (const auto& e : {Expected {"roomSize", 55.0f}, Expected {"width", 30.0f}, Expected {"decay", 2.0f},
                          Expected {"diffusion", 55.0f}, Expected {"preDelay", 12.0f}, Expected {"lateLvl", 1.0f},
                          Expected {"eqHiCut", 6500.0f}})
        EXPECT_NEAR(modhost::getPlain(*instance, e.id), e.plain, 1e-3f * std::max(1.0f, e.plain)) << e.id;
    // The full listing also covers the parameters that the table above does not name.
    expectSameAsReference(modhost::describeParameters(*instance), "parameters-after-load.txt");
    instance->releaseResources();
}

} // namespace
