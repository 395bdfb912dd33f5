// Saved state: the blob and XML format, the restore rules, rejected data, states saved by
// earlier versions, and a restore that changes the algorithm.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#ifndef BRR_TEST_DATA_DIR
#error "BRR_TEST_DATA_DIR must name the directory of the saved-state files"
#endif

namespace {

using namespace test_support;

// Counts every listener call of the parameter tree, for all 27 ids.
class ListenerCount : public juce::AudioProcessorValueTreeState::Listener {
public:
    // The tree keeps a raw pointer to this listener and the listener keeps a reference to the
    // tree, so the processor must outlive it. The tests meet this by declaring the counter after
    // the processor, which destroys the counter first.
    explicit ListenerCount(BoravelRoomAudioProcessor& p) : tree(p.getValueTreeState())
    {
        for (const char* id : parameterIds)
            tree.addParameterListener(id, this);
    }
    ~ListenerCount() override
    {
        // Without this the tree would call into a destroyed object on the next parameter change.
        for (const char* id : parameterIds)
            tree.removeParameterListener(id, this);
    }
    // A parameter callback runs on whichever thread sets the value, hence the atomic counter. The
    // id and value are ignored, since the tests ask just whether something was notified.
    void parameterChanged(const juce::String&, float) override { ++calls; }
    int count() const { return calls.load(); }

private:
    juce::AudioProcessorValueTreeState& tree;
    std::atomic<int> calls {0};
};

// Cuts the text out of a blob laid out as four magic bytes, a four-byte length, the text and one
// zero byte. The blob must hold at least 9 bytes, or the two iterators would cross and the range
// would be invalid.
std::string textOf(const std::vector<char>& blob)
{
    return std::string(blob.begin() + 8, blob.end() - 1);
}

std::unique_ptr<juce::XmlElement> parse(const std::vector<char>& blob)
{
    // The 9 is the 8 header bytes plus the closing zero. The length comes from the blob's size and
    // not from its length field, so that field has to be checked separately. Malformed text gives
    // a null pointer, which callers test before use.
    return juce::parseXML(juce::String::fromUTF8(blob.data() + 8, static_cast<int>(blob.size()) - 9));
}

// ---- Format ------------------------------------------------------------------------------

TEST(StateFormat, BlobAndDocument)
{
    BoravelRoomAudioProcessor p;
    setPlain(p, "mix", 42.5f);
    const auto blob = saveState(p);

    // An assertion that stops the test, because the lines below index into the header and subtract
    // 9 from an unsigned size, which would wrap on a shorter blob.
    ASSERT_GT(blob.size(), 9u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "VC2!");
    const std::uint32_t length = juce::ByteOrder::littleEndianInt(blob.data() + 4);
    // The length field counts the text alone, without the header or the closing zero.
    EXPECT_EQ(length, blob.size() - 9);
    EXPECT_EQ(blob.back(), '\0');

    const std::string text = textOf(blob);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // With a start position of 0, rfind can match nowhere but at the beginning, so this is a
    // prefix test. It also pins the single space that stands between the declaration and the root
    // where a line break might be expected.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>", 0), 0u) << text;

    const auto xml = parse(blob);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getNumAttributes(), 0);
    // Stops the test on a wrong count, since the loop below indexes the 27-entry table with one
    // step per child.
    ASSERT_EQ(xml->getNumChildElements(), 27);
    const char* const ascending[] = {
        "colorAir",      "colorWarmth",   "dampingHiFreq", "dampingHiMult", "dampingLoFreq", "dampingLoMult",
        "decay",         "diffusion",     "earlyLvl",      "earlySend",     "eqHiCut",       "eqLoCut",
        "focusRecovery", "focusStrength", "inHiCut",       "inLoCut",       "inputGain",     "lateLvl",
        "mix",           "modDepth",      "modRate",       "outputGain",    "pageNum",       "preDelay",
        "roomSize",      "verbAlgo",      "width",
    };
    int i = 0;
    for (auto* c : xml->getChildIterator()) {
        EXPECT_EQ(c->getTagName(), "PARAM");
        ASSERT_EQ(c->getNumAttributes(), 2);
        EXPECT_EQ(c->getAttributeName(0), "id");
        EXPECT_EQ(c->getAttributeName(1), "value");
        EXPECT_EQ(c->getStringAttribute("id"), ascending[i]);
        // Plain values in the parameter's own unit.
        EXPECT_NEAR(c->getDoubleAttribute("value"), plain(p, ascending[i]), 1e-6) << ascending[i];
        ++i;
    }
    // The nearest float to 1.2 is slightly above it, and the stored text shows that float widened
    // to double instead of a rounded "1.2". 42.5 is exact in binary, so it appears unchanged.
    // Comparing as text catches a change in number formatting that a tolerance would hide.
    EXPECT_EQ(xml->getChildByAttribute("id", "decay")->getStringAttribute("value"), "1.200000047683716");
    EXPECT_EQ(xml->getChildByAttribute("id", "verbAlgo")->getStringAttribute("value"), "1.0");
    EXPECT_EQ(xml->getChildByAttribute("id", "mix")->getStringAttribute("value"), "42.5");
}

// ---- Restores ----------------------------------------------------------------------------

TEST(StateRestore, JustSavedBlobChangesNothing)
{
    auto p = makePrepared();
    // The algorithm is set before the other values because its load writes preset values, decay
    // among them, which would replace an edit made earlier.
    setPlain(*p, "verbAlgo", 13.0f);
    setPlain(*p, "decay", 3.3f);
    setPlain(*p, "inHiCut", 9000.0f);
    setPlain(*p, "pageNum", 1.0f);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // Rendering one block lets the audio side take over the load requested above. Otherwise the
    // check for no pending load would see that earlier request and not the effect of the restore.
    process(*p, buffer);

    const auto blob = saveState(*p);
    const Values before = values(*p);
    // Registered after the setup and the save, so the count covers the restore alone.
    ListenerCount listener(*p);
    restoreState(*p, blob);

    EXPECT_EQ(listener.count(), 0);
    EXPECT_EQ(Probe::pendingLoad(*p), -1) << "no algorithm load";
    expectSameValues(values(*p), before);
    // Equal bytes also show that a value survives the trip through text without drifting, so
    // saving and restoring repeatedly does not change the state.
    EXPECT_EQ(saveState(*p), blob);
}

// Restoring into a processor that sits on another algorithm keeps every stored value, the
// seventeen preset-controlled ones included. The algorithm still clears the reverb and reaches
// the engine, and the cut filters follow the restored values rather than the row's.
TEST(StateRestore, AlgorithmChangeKeepsTheStoredValues)
{
    // The saved side: Vocal Room M with edits after the load, made in the plug-in's window. Its
    // room size is the one the restoring side already has, so nothing but the load's clear can
    // silence the reverb.
    BoravelRoomAudioProcessor saved;
    // The load comes first so that the edits below land on top of the preset row. None of them
    // names verbAlgo, so no second load can replace them, in whatever order the map yields them.
    setPlain(saved, "verbAlgo", 19.0f);
    const std::map<std::string, float> edits = {
        {"roomSize", 45.0f},
        {"decay", 2.4f},
        {"diffusion", 33.0f},
        {"preDelay", 70.0f},
        {"width", 20.0f},
        {"modRate", 1.5f},
        {"modDepth", 15.0f},
        {"dampingHiMult", 0.9f},
        {"dampingLoMult", 0.1f},
        {"dampingLoFreq", 500.0f},
        {"dampingHiFreq", 11000.0f},
        {"earlySend", 0.3f},
        {"earlyLvl", 0.5f},
        {"lateLvl", 0.6f},
        {"inHiCut", 7000.0f},
        {"inLoCut", 250.0f},
        {"eqHiCut", 5000.0f},
        {"eqLoCut", 400.0f},
        {"mix", 35.0f},
        {"colorAir", 40.0f},
        {"pageNum", 1.0f},
    };
    for (const auto& [id, value] : edits)
        editPlain(saved, id.c_str(), value);
    const auto blob = saveState(saved);

    // Restores the blob into a fresh processor whose reverb is still sounding and returns that
    // processor with the peak of its tail. With false it starts on the default algorithm 1, so the
    // restore to 19 requests a load; with true it is on 19 already and no load is due.
    const auto restoreAndMeasure = [&blob](bool sameAlgorithm) {
        auto p = makePrepared();
        if (sameAlgorithm)
            setPlain(*p, "verbAlgo", 19.0f);
        // Set after the algorithm, so a load requested above cannot replace the room size that
        // both sides must share.
        editPlain(*p, "roomSize", 45.0f);
        setPlain(*p, "mix", 100.0f);
        excite(*p);
        restoreState(*p, blob);
        // The restore has just brought back the stored mix of 35, so the setting made before it no
        // longer holds.
        setPlain(*p, "mix", 100.0f); // hear the wet signal alone
        // std::move is only a cast here: the pointer is emptied when make_pair builds the pair,
        // after both arguments have been evaluated. Reading *p in the second argument is therefore
        // valid in either order of evaluation.
        return std::make_pair(std::move(p), silentTailPeak(*p, 6));
    };

    auto [p, clearedPeak] = restoreAndMeasure(false);
    // The mix is left out because the lambda overwrote the restored 35 with 100 to measure the
    // tail.
    for (const auto& [id, value] : edits)
        if (id != "mix")
            expectValue(*p, id.c_str(), value);
    expectValue(*p, "verbAlgo", 19.0f);
    // Not named by the saved values, not changed from the defaults there.
    expectValue(*p, "colorWarmth", defaultOf(*p, "colorWarmth"));

    // The decay alone could not show that the row was written, since the push of parameter values
    // overwrites it. The spare2 field keeps the row's value through that push, so the two checks
    // together establish the order: row first, restored values after.
    const ReverbParams& e = Probe::engineParams(*p);
    EXPECT_EQ(e.spare2, 0.03f) << "the row reached the engine block";
    EXPECT_EQ(e.decay, plain(*p, "decay")) << "the push replaced the row with the restored values";
    using Slot = Probe::Slot;
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inHiCut).getTargetCutoff(), plain(*p, "inHiCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inLoCut).getTargetCutoff(), plain(*p, "inLoCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), plain(*p, "eqHiCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getTargetCutoff(), plain(*p, "eqLoCut"));

    // The same restore without an algorithm change leaves the tail ringing.
    const float ringingPeak = restoreAndMeasure(true).second;
    // Makes the comparison below meaningful: if both tails were silent, a ratio would prove
    // nothing. A ringing peak of 0.01, for example, requires the cleared one to stay under 0.001.
    ASSERT_GT(ringingPeak, 1e-3f);
    EXPECT_LT(clearedPeak, ringingPeak * 0.1f); // the core's clear keeps a few filter states

    // Before any block: the row reaches the engine when the audio side takes the load over.
    BoravelRoomAudioProcessor q;
    restoreState(q, blob);
    EXPECT_EQ(Probe::pendingLoad(q), 19);
    q.prepareToPlay(48000.0, 64);
    // No block has run yet, so the engine still holds the row's own diffusion. Once parameters are
    // pushed, the restored 33 would appear there scaled by 0.0095, as 0.3135.
    EXPECT_EQ(Probe::engineParams(q).diffusion, algorithmPresets[19].diffusion);
    EXPECT_EQ(Probe::engineParams(q).spare2, 0.03f);
}

// One document and the values it must lead to. The expected list holds just the exceptions to the
// defaults, so an empty list means that a full reset is required.
struct DocumentCase {
    const char* what;
    std::string text;
    std::vector<std::pair<const char*, float>> expected; // every other parameter ends at its default
};

// Documents of other shapes: each parameter the document names ends at its stored value
// (clamped, later children winning), every other one at its default, whatever came before.
TEST(StateRestore, DocumentRules)
{
    // Text that is no number reads as 0 and is then clamped: "abc" gives a decay of 0.1, the lower
    // limit, while "12xyz" keeps its leading 12. An infinity clamps to the limit on its side, but
    // nan counts as no value, so decay is absent from that case's list and must end at its
    // default. A choice goes to a whole index, 3.4 to 3. With the algorithm alone, the other
    // parameters must end at their defaults and not at the values of row 15.
    const DocumentCase cases[] = {
        {"no children", document(""), {}},
        {"empty root element", "<PARAMS/>", {}},
        {"foreign root",
         document(child("mix", "25") + child("decay", "4"), "SomethingElse"),
         {{"mix", 25.0f}, {"decay", 4.0f}}},
        {"child without a value", document("<PARAM id=\"mix\"/>" + child("width", "10")), {{"width", 10.0f}}},
        {"unknown ids",
         document(child("bogus", "3") + child("MIX", "3") + child("lateLvl", "0.25")),
         {{"lateLvl", 0.25f}}},
        {"duplicate ids", document(child("mix", "10") + child("mix", "20")), {{"mix", 20.0f}}},
        {"out of range",
         document(child("decay", "99") + child("inputGain", "-99") + child("verbAlgo", "57") + child("pageNum", "-4")
                  + child("eqLoCut", "1e30")),
         {{"decay", 6.0f}, {"inputGain", -24.0f}, {"verbAlgo", 20.0f}, {"pageNum", 0.0f}, {"eqLoCut", 1000.0f}}},
        {"fractional choice", document(child("verbAlgo", "3.4")), {{"verbAlgo", 3.0f}}},
        {"not numbers",
         document(child("decay", "abc") + child("mix", "") + child("width", "12xyz")),
         {{"decay", 0.1f}, {"mix", 0.0f}, {"width", 12.0f}}},
        {"nan and infinities",
         document(child("decay", "nan") + child("mix", "inf") + child("inputGain", "-inf")),
         {{"mix", 100.0f}, {"inputGain", -24.0f}}},
        {"algorithm only", document(child("verbAlgo", "15")), {{"verbAlgo", 15.0f}}},
        {"other tags", document("<P id=\"roomSize\" value=\"12\"/>"), {{"roomSize", 12.0f}}},
    };

    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Start away from every default, on another algorithm.
        BoravelRoomAudioProcessor p;
        // The value is normalised, so each parameter moves to 37 percent of its own range. For
        // verbAlgo, with indices 0 to 20, that is 7.4, which lands on 7 and not on the default 1.
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost(0.37f);
        restoreState(p, wrapText(c.text));

        // Keyed by std::string so that ids are matched by their text; a map keyed by const char*
        // would compare addresses.
        std::map<std::string, float> expected;
        for (const auto& [id, value] : c.expected)
            expected[id] = value;
        for (const char* id : parameterIds) {
            const auto found = expected.find(id);
            expectValue(p, id, found != expected.end() ? found->second : defaultOf(p, id));
        }
        for (std::size_t i = 0; i < numParameters; ++i)
            EXPECT_TRUE(std::isfinite(plain(p, parameterIds[i]))) << parameterIds[i];
    }
}

// What a restored document keeps: its root tag, foreign children and attributes, its order,
// and for duplicates the later child as the one that follows the parameter.
TEST(StateRestore, DocumentIsKeptAndWrittenBack)
{
    BoravelRoomAudioProcessor p;
    // The four children get the indices 0 to 3 used below: the earlier mix, the unknown id, width,
    // and the later mix that the parameter follows.
    restoreState(p,
                 wrapText(document(child("mix", "10") + "<PARAM id=\"bogus\" value=\"3\" note=\"x\"/>"
                                       + child("width", "5") + child("mix", "20"),
                                   "Foreign")));
    setPlain(p, "mix", 30.0f);
    const auto xml = parse(saveState(p));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Foreign");
    // The document names two of the 27 parameters, mix and width, so 25 are appended to its four
    // children. The duplicate and the unknown id are children but account for no further
    // parameter.
    ASSERT_EQ(xml->getNumChildElements(), 4 + 25);
    EXPECT_NEAR(xml->getChildElement(0)->getDoubleAttribute("value"), 10.0, 1e-4)
        << "the earlier duplicate stays as it was";
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("id"), "bogus");
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("note"), "x");
    EXPECT_EQ(xml->getChildElement(2)->getStringAttribute("id"), "width");
    EXPECT_NEAR(xml->getChildElement(3)->getDoubleAttribute("value"), 30.0, 1e-4);
    // Parameters the document lacked follow in ascending id order.
    EXPECT_EQ(xml->getChildElement(4)->getStringAttribute("id"), "colorAir");
    // The last of the 29 children. In id order width would come after verbAlgo, but it already has
    // its place at index 2 and is not added again.
    EXPECT_EQ(xml->getChildElement(28)->getStringAttribute("id"), "verbAlgo");
}

// ---- Rejected data -----------------------------------------------------------------------

TEST(StateRestore, RejectedBlobsChangeNothing)
{
    // Both values differ from those of the processors under test, so a blob that was wrongly
    // accepted would show up as a change.
    BoravelRoomAudioProcessor source;
    setPlain(source, "mix", 12.0f);
    setPlain(source, "verbAlgo", 5.0f);
    const auto valid = saveState(source);
    const std::string validText = textOf(valid);

    // Copies the valid blob and overwrites bytes 4 to 7 with the given length, lowest byte first.
    // A length of 300, which is 0x12c, becomes 2c 01 00 00. The text stays intact, so the length
    // is the sole reason for a rejection.
    const auto withLength = [&](std::uint32_t length) {
        auto blob = valid;
        for (int i = 0; i < 4; ++i)
            blob[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xffu);
        return blob;
    };
    // The 65 opening tags are all closed again, so the text is well formed and its depth alone
    // must cause the rejection.
    std::string deep;
    for (int i = 0; i < 65; ++i)
        deep += "<a>";
    for (int i = 0; i < 65; ++i)
        deep += "</a>";
    // If the entity were expanded, the root would gain a child that sets mix to 1, which the
    // comparison of values would reveal.
    const std::string dtd
        = "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY e \"<PARAM id='mix' value='1'/>\">]><PARAMS>&e;</PARAMS>";

    // The cut-off blob still claims its full length. That claim alone is no ground for rejection,
    // since an overlong length is accepted elsewhere in these tests; it fails because half a
    // document does not parse. A leading zero byte ends the text before it starts, so the valid
    // document behind it must not be found.
    const std::pair<const char*, std::vector<char>> cases[] = {
        {"empty", {}},
        {"8 bytes", std::vector<char>(valid.begin(), valid.begin() + 8)},
        {"wrong magic",
         [&] {
             auto b = valid;
             b[3] = '?';
             return b;
         }()},
        {"length 0", withLength(0)},
        {"length with the top bit set", withLength(0x80000000u | static_cast<std::uint32_t>(validText.size()))},
        {"cut-off text", std::vector<char>(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2))},
        {"not XML", wrapText("hello")},
        {"unclosed root", wrapText("<PARAMS><PARAM id=\"mix\" value=\"1\"/>")},
        {"only a declaration", wrapText("<?xml version=\"1.0\"?>")},
        {"zero byte first", wrapText(std::string(1, '\0') + validText)},
        {"nested too deeply", wrapText(deep)},
        {"document type with entities", wrapText(dtd)},
    };

    for (const auto& [what, blob] : cases) {
        SCOPED_TRACE(what);
        auto p = makePrepared();
        setPlain(*p, "decay", 2.2f);
        setPlain(*p, "eqHiCut", 7000.0f);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        process(*p, buffer);
        // Both snapshots are taken before the listener is attached, and the values are compared as
        // well as the bytes, so a change in either the live parameters or the kept document is
        // caught.
        const auto before = saveState(*p);
        const Values beforeValues = values(*p);
        ListenerCount listener(*p);

        restoreState(*p, blob);
        // A null pointer with a non-zero size must be refused too. The empty blob is skipped
        // because its size is 0, which would not exercise that combination.
        if (!blob.empty())
            p->setStateInformation(nullptr, static_cast<int>(blob.size()));

        EXPECT_EQ(listener.count(), 0);
        EXPECT_EQ(Probe::pendingLoad(*p), -1);
        EXPECT_EQ(Probe::handedOverCutTarget(*p, Probe::Slot::eqHiCut), 7000.0f);
        expectSameValues(values(*p), beforeValues);
        EXPECT_EQ(saveState(*p), before);
    }
}

// A length beyond the data reads what is there; bytes after the text (the VST3 client's own
// data when a host hands back everything) are never read; a zero byte ends the text.
TEST(StateRestore, LengthAndTrailingBytes)
{
    BoravelRoomAudioProcessor source;
    setPlain(source, "mix", 12.0f);
    const auto valid = saveState(source);
    const std::string text = textOf(valid);

    // The header claims 1000 bytes more than the text holds, so reading has to stop at the end of
    // the data.
    auto longClaim = wrapText(text, static_cast<std::int64_t>(text.size()) + 1000);
    auto trailing = valid;
    // The header length still covers the original text alone. Were the trailer read as state, its
    // mix of 99 would compete with the expected 12.
    const std::string trailer = std::string(8, '\0')
        + "<JUCEPrivateData><PARAM id=\"mix\" value=\"99\"/></JUCEPrivateData>";
    trailing.insert(trailing.end(), trailer.begin(), trailer.end());
    // The added zero and the five characters of "<junk" make 6 bytes, and the claimed length
    // includes them. Only the zero byte can therefore keep the junk away from the parser.
    auto embeddedZero = wrapText(text + std::string(1, '\0') + "<junk", static_cast<std::int64_t>(text.size()) + 6);

    for (const auto* blob : {&longClaim, &trailing, &embeddedZero}) {
        BoravelRoomAudioProcessor p;
        restoreState(p, *blob);
        expectValue(p, "mix", 12.0f);
    }
}

// ---- States saved by earlier versions ------------------------------------------------------

std::vector<char> readFile(const std::string& name)
{
    // Binary mode matters because the header and the closing zero are raw bytes, which a text-mode
    // read may translate on some platforms.
    std::ifstream in(std::string(BRR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    // A fatal assertion needs a function returning void, so this one merely records the failure. A
    // missing file then yields an empty vector, which the caller's size check stops.
    EXPECT_TRUE(in.good()) << name;
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written by version 1.3.0's getStateInformation: a new instance, and one on "Vocal Room M"
// with edits after the load. Later versions must keep reading them this way, into an instance
// on any algorithm.
TEST(SavedStateFiles, Version130)
{
    struct File {
        const char* name;
        std::map<std::string, float> values;
    };
    // The values are written out in full instead of being taken from the defaults or the preset
    // table, so a later change to either cannot silently shift what these files must yield.
    const File files[] = {
        {"state-v1.3.0-new-instance.bin",
         {{"verbAlgo", 1.0f},        {"focusStrength", 0.0f}, {"focusRecovery", 150.0f},  {"preDelay", 25.0f},
          {"decay", 1.2f},           {"diffusion", 65.0f},    {"colorAir", 0.0f},         {"colorWarmth", 0.0f},
          {"roomSize", 45.0f},       {"width", 65.0f},        {"dampingHiFreq", 3000.0f}, {"dampingHiMult", 0.6f},
          {"dampingLoFreq", 200.0f}, {"dampingLoMult", 0.0f}, {"modRate", 0.18f},         {"modDepth", 35.0f},
          {"eqHiCut", 16000.0f},     {"eqLoCut", 80.0f},      {"earlySend", 1.0f},        {"earlyLvl", 1.0f},
          {"lateLvl", 1.0f},         {"inHiCut", 17500.0f},   {"inLoCut", 40.0f},         {"inputGain", 0.0f},
          {"mix", 100.0f},           {"outputGain", 0.0f},    {"pageNum", 0.0f}}},
        {"state-v1.3.0-vocal-room-edited.bin",
         {{"verbAlgo", 19.0f},
          {"focusStrength", 30.0f},
          {"focusRecovery", 300.0f},
          {"preDelay", 8.0f},
          {"decay", 2.4f},
          {"diffusion", 70.0f},
          {"colorAir", 40.0f},
          {"colorWarmth", 25.0f},
          {"roomSize", 35.0f},
          {"width", 80.0f},
          {"dampingHiFreq", 6500.0f},
          {"dampingHiMult", 0.5f},
          {"dampingLoFreq", 120.0f},
          {"dampingLoMult", 0.2f},
          {"modRate", 0.2f},
          {"modDepth", 40.0f},
          {"eqHiCut", 9000.0f},
          {"eqLoCut", 150.0f},
          {"earlySend", 1.0f},
          {"earlyLvl", 1.0f},
          {"lateLvl", 1.0f},
          {"inHiCut", 14000.0f},
          {"inLoCut", 120.0f},
          {"inputGain", -6.0f},
          {"mix", 35.0f},
          {"outputGain", 3.0f},
          {"pageNum", 1.0f}}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const auto blob = readFile(f.name);
        ASSERT_GT(blob.size(), 9u);
        // A map drops a repeated key without notice and a forgotten id would simply go unchecked;
        // the count catches both.
        ASSERT_EQ(f.values.size(), 27u);
        // Algorithms 1 and 19 are the ones stored in the two files, so each file is restored once
        // without an algorithm change and twice with one. 8 matches neither.
        for (const int startAlgorithm : {1, 19, 8}) {
            SCOPED_TRACE(startAlgorithm);
            BoravelRoomAudioProcessor p;
            setPlain(p, "verbAlgo", static_cast<float>(startAlgorithm));
            restoreState(p, blob);
            for (const auto& [id, value] : f.values)
                expectValue(p, id.c_str(), value);
        }
    }
}

} // namespace
