// The parameter set as hosts see it, and the algorithm table it lists.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace test_support;

// Expected properties of one float parameter, with limits and default in plain units rather than
// normalised ones. The rows start at host index 1, so row r describes parameter r + 1.
struct FloatRow {
    const char* id;
    const char* name;
    float start, end, defaultValue;
};

// Host order; index 0 is "verbAlgo" and index 26 "pageNum", both choices.
const FloatRow kFloatParameters[] = {
    {"focusStrength", "Strength", 0.0f, 100.0f, 0.0f},
    {"focusRecovery", "Recovery", 10.0f, 1200.0f, 150.0f},
    {"preDelay", "PreDelay", 0.0f, 250.0f, 0.0f},
    {"decay", "Decay", 0.1f, 6.0f, 1.5f},
    {"diffusion", "Diffuse", 0.0f, 100.0f, 60.0f},
    {"colorAir", "Air", 0.0f, 100.0f, 0.0f},
    {"colorWarmth", "Warmth", 0.0f, 100.0f, 0.0f},
    {"roomSize", "Space Size", 0.0f, 100.0f, 50.0f},
    {"width", "Space Width", 0.0f, 100.0f, 100.0f},
    {"dampingHiFreq", "Freq", 1000.0f, 20000.0f, 6000.0f},
    {"dampingHiMult", "Mult", 0.0f, 1.0f, 0.5f},
    {"dampingLoFreq", "Freq", 20.0f, 1000.0f, 200.0f},
    {"dampingLoMult", "Mult", 0.0f, 1.0f, 0.3f},
    {"modRate", "Rate", 0.02f, 5.0f, 0.2f},
    {"modDepth", "Depth", 0.0f, 100.0f, 40.0f},
    {"eqHiCut", "HiCut", 1000.0f, 20000.0f, 12000.0f},
    {"eqLoCut", "LoCut", 20.0f, 1000.0f, 100.0f},
    {"earlySend", "ER Send", 0.0f, 1.0f, 0.7f},
    {"earlyLvl", "ER Lvl", 0.0f, 1.0f, 0.7f},
    {"lateLvl", "Late Lvl", 0.0f, 1.0f, 0.9f},
    {"inHiCut", "In Hi-Cut", 1000.0f, 20000.0f, 20000.0f},
    {"inLoCut", "In Lo-Cut", 20.0f, 1000.0f, 20.0f},
    {"inputGain", "IN", -24.0f, 24.0f, 0.0f},
    {"mix", "MIX", 0.0f, 100.0f, 100.0f},
    {"outputGain", "OUT", -24.0f, 24.0f, 0.0f},
};

// The order matters: a position here is both the choice index of "verbAlgo" and the row index in
// algorithmPresets, and the tests below compare both against this list.
const char* const kAlgorithmNames[] = {
    "Classic Room S", "Classic Room M", "Classic Room L", "Bright Room S",   "Bright Room M",   "Bright Room L",
    "Dark Room S",    "Dark Room M",    "Dark Room L",    "Clear Chamber S", "Clear Chamber M", "Clear Chamber L",
    "Dark Chamber S", "Dark Chamber M", "Dark Chamber L", "Dense Room S",    "Dense Room M",    "Dense Room L",
    "Vocal Room S",   "Vocal Room M",   "Vocal Room L",
};

// Walks the whole layout by host index, so adding, removing or moving a parameter fails here. The
// two choices are checked by hand and the 25 floats between them against the table.
TEST(ParameterLayout, TwentySevenParametersInHostOrder)
{
    BoravelRoomAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ(all.size(), 27);

    // The choices at both ends.
    auto* algorithm = dynamic_cast<juce::AudioParameterChoice*>(all[0]);
    // Stops the test at once, as a failed cast would leave a null pointer that the next lines
    // dereference.
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->paramID, "verbAlgo");
    EXPECT_EQ(algorithm->getName(100), "Algorithm");
    ASSERT_EQ(algorithm->choices.size(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(algorithm->choices[i], kAlgorithmNames[i]) << i;
    // JUCE declares getText and getDefaultValue private in the choice class but public in its
    // base, hence the base reference. The texts are looked up by normalised value, so 1.0 means
    // the last choice, index 20.
    const juce::AudioProcessorParameter& algorithmBase = *algorithm;
    EXPECT_EQ(algorithmBase.getText(1.0f, 100), "Vocal Room L");
    EXPECT_TRUE(algorithm->isMetaParameter());
    EXPECT_TRUE(algorithm->isAutomatable());
    // Index 1 of 21 choices normalises to 1 / (21 - 1) = 0.05, which is "Classic Room M".
    EXPECT_FLOAT_EQ(algorithmBase.getDefaultValue(), 1.0f / 20.0f);
    EXPECT_EQ(algorithm->getVersionHint(), 1);
    // The plain value is the row index.
    algorithm->setValueNotifyingHost(algorithm->convertTo0to1(7.0f));
    // 7 was sent to the host side as 7 / 20 = 0.35 and has to come back as index 7, both from the
    // parameter and through the plain-value helper.
    EXPECT_EQ(algorithm->getIndex(), 7);
    EXPECT_EQ(plain(processor, "verbAlgo"), 7.0f);

    auto* page = dynamic_cast<juce::AudioParameterChoice*>(all[26]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->paramID, "pageNum");
    EXPECT_EQ(page->getName(100), "Page");
    EXPECT_EQ(page->choices, juce::StringArray({"Front", "Advanced"}));
    EXPECT_EQ(page->getIndex(), 0);
    EXPECT_EQ(static_cast<const juce::AudioProcessorParameter&>(*page).getDefaultValue(), 0.0f);
    EXPECT_FALSE(page->isMetaParameter());
    EXPECT_EQ(page->getVersionHint(), 1);

    for (int i = 1; i <= 25; ++i) {
        // Host index 1 is table row 0, since the table leaves out the leading choice.
        const FloatRow& expected = kFloatParameters[i - 1];
        SCOPED_TRACE(expected.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(all[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->paramID, expected.id);
        EXPECT_EQ(p->getName(100), expected.name);
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_FALSE(p->isMetaParameter());
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isOrientationInverted());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // An interval of 0 means no snapping, and a skew of 1 without symmetry makes the mapping
        // linear. The mapping test below depends on this when it expects 0.5 to land midway
        // between the limits.
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, expected.start);
        EXPECT_EQ(range.end, expected.end);
        EXPECT_EQ(range.interval, 0.0f);
        EXPECT_EQ(range.skew, 1.0f);
        EXPECT_FALSE(range.symmetricSkew);
        // Reported default, whatever the current value.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(static_cast<const juce::AudioProcessorParameter&>(*p).getDefaultValue()),
                        expected.defaultValue);
    }
}

TEST(ParameterLayout, LinearMappingAndLowerLimits)
{
    BoravelRoomAudioProcessor processor;
    struct Case {
        const char* id;
        float normalised;
        float plainValue;
    };
    // Expected values follow start + normalised * (end - start): decay at 0.5 is 0.1 + 0.5 * 5.9 =
    // 3.05, and dampingHiFreq is 1000 + 0.5 * 19000 = 10500.
    const Case cases[] = {
        {"decay", 0.5f, 3.05f},       {"inputGain", 0.5f, 0.0f},      {"dampingHiFreq", 0.5f, 10500.0f},
        {"outputGain", 0.0f, -24.0f}, {"mix", 0.25f, 25.0f},          {"modRate", 0.0f, 0.02f},
        {"decay", 0.0f, 0.1f},        {"focusRecovery", 0.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.normalised);
        param(processor, c.id).setValueNotifyingHost(c.normalised);
        // The tolerance scales with the value, about 0.1 at 10500, but stays at 1e-5 for
        // magnitudes below 1, so an expected 0 still has some room.
        EXPECT_NEAR(plain(processor, c.id), c.plainValue, 1e-5f * std::max(1.0f, std::abs(c.plainValue)));
    }
    // Nothing goes below the range start, even when asked to.
    setPlain(processor, "modRate", 0.0f);
    // Exact equality is right here, because a request below the range must give the start itself,
    // not something near it.
    EXPECT_EQ(plain(processor, "modRate"), 0.02f);
    setPlain(processor, "decay", -3.0f);
    EXPECT_EQ(plain(processor, "decay"), 0.1f);
    setPlain(processor, "focusRecovery", 1.0f);
    EXPECT_EQ(plain(processor, "focusRecovery"), 10.0f);
}

// A new instance holds "Classic Room M" in the eighteen preset parameters, while every
// parameter still reports the layout's default (a host's reset restores those).
TEST(ParameterLayout, NewInstanceStartsWithClassicRoomMButKeepsDefaults)
{
    // Left untouched after construction, since the test is about the values the constructor leaves
    // behind.
    BoravelRoomAudioProcessor processor;
    const struct {
        const char* id;
        float value;
    } started[] = {
        {"roomSize", 45.0f},       {"width", 65.0f},           {"decay", 1.2f},
        {"diffusion", 65.0f},      {"preDelay", 25.0f},        {"modRate", 0.18f},
        {"modDepth", 35.0f},       {"dampingHiMult", 0.6f},    {"dampingLoMult", 0.0f},
        {"dampingLoFreq", 200.0f}, {"dampingHiFreq", 3000.0f}, {"earlySend", 1.0f},
        {"earlyLvl", 1.0f},        {"lateLvl", 1.0f},          {"inHiCut", 17500.0f},
        {"inLoCut", 40.0f},        {"eqHiCut", 16000.0f},      {"eqLoCut", 80.0f},
    };
    // These are plain values, with percentages on the 0 to 100 scale, and the allowed error grows
    // with them: 1.75 at 17500, 1e-4 for anything up to 1.
    for (const auto& s : started)
        EXPECT_NEAR(plain(processor, s.id), s.value, 1e-4f * std::max(1.0f, s.value)) << s.id;

    // Reads the reported default, not the current value. The two differ for many preset
    // parameters: decay now stands at 1.2 but must still report 1.5. The default comes normalised,
    // so it is converted back to plain units first.
    for (const FloatRow& row : kFloatParameters)
        EXPECT_FLOAT_EQ(param(processor, row.id).convertFrom0to1(param(processor, row.id).getDefaultValue()),
                        row.defaultValue)
            << row.id;
    // The nine parameters no row controls are at their defaults.
    EXPECT_EQ(plain(processor, "verbAlgo"), 1.0f);
    EXPECT_EQ(plain(processor, "mix"), 100.0f);
    EXPECT_EQ(plain(processor, "colorAir"), 0.0f);
    EXPECT_EQ(plain(processor, "focusRecovery"), 150.0f);
    EXPECT_EQ(plain(processor, "pageNum"), 0.0f);
}

// Invariants of the table rather than its numbers: names match the choices, the levels are at
// their maximum, spare2 splits at the vocal rooms, and every value fits its parameter.
TEST(AlgorithmTable, RowsFitTheirParameters)
{
    BoravelRoomAudioProcessor processor;
    // Has to be an assertion that stops the test, because the loop indexes kAlgorithmNames by row
    // and that list has 21 entries.
    ASSERT_EQ(algorithmPresets.size(), 21u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < algorithmPresets.size(); ++i) {
        const AlgorithmPreset& row = algorithmPresets[i];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(std::string(row.name), kAlgorithmNames[i]);
        names.insert(std::string(row.name));
        // The three levels are compared exactly with 1, the top of their 0 to 1 ranges, and
        // therefore need no range check below.
        EXPECT_EQ(row.earlySend, 1.0f);
        EXPECT_EQ(row.earlyLvl, 1.0f);
        EXPECT_EQ(row.lateLvl, 1.0f);
        // Rows 18 to 20 are the three vocal rooms; the 18 rows before them share the other value.
        EXPECT_EQ(row.spare2, i < 18 ? 0.05f : 0.03f);

        // Takes the limits from the live parameter instead of kFloatParameters, so a row is held
        // to the range the processor really uses. Both ends are allowed.
        const auto inRange = [&](const char* id, float value) {
            const auto& range = param(processor, id).getNormalisableRange();
            EXPECT_GE(value, range.start) << id;
            EXPECT_LE(value, range.end) << id;
        };
        // Rows store roomSize, width, diffusion and modDepth as fractions while their parameters
        // run from 0 to 100, hence the factor: 0.33 in row 0 becomes 33. The other fields are
        // already in their parameter's unit.
        inRange("roomSize", row.roomSize * 100.0f);
        inRange("width", row.width * 100.0f);
        inRange("decay", row.decay);
        inRange("diffusion", row.diffusion * 100.0f);
        inRange("preDelay", row.preDelay);
        inRange("modDepth", row.modDepth * 100.0f);
        inRange("modRate", row.modRate);
        inRange("dampingHiMult", row.dampingHiMult);
        inRange("dampingLoMult", row.dampingLoMult);
        inRange("dampingLoFreq", row.dampingLoFreq);
        inRange("dampingHiFreq", row.dampingHiFreq);
        inRange("inHiCut", row.inHiCut);
        inRange("inLoCut", row.inLoCut);
        inRange("eqHiCut", row.eqHiCut);
        inRange("eqLoCut", row.eqLoCut);
    }
    // A set drops duplicates, so 21 entries means that no two rows share a name.
    EXPECT_EQ(names.size(), 21u);
    // Spot checks across the table.
    EXPECT_EQ(algorithmPresets[0].roomSize, 0.33f);
    // Row 8 is "Dark Room L". The picked rows are spread over the table, up to the last one, so
    // that shifted or swapped rows are likely to be noticed.
    EXPECT_EQ(algorithmPresets[8].decay, 2.0f);
    EXPECT_EQ(algorithmPresets[14].dampingHiFreq, 1700.0f);
    EXPECT_EQ(algorithmPresets[16].eqHiCut, 9500.0f);
    EXPECT_EQ(algorithmPresets[20].modRate, 0.22f);
}

} // namespace
