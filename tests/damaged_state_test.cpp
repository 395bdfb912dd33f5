// Damaged saved states, from projects hurt on disk or in transfer: text that is not UTF-8 is
// refused whole, and what a damaged but readable state plays is what the next save holds.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<char> damagedFile(const std::string& name)
{
    std::ifstream in(std::string(BRR_TEST_DATA_DIR) + "/damaged-states/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string savedText(BoravelRoomAudioProcessor& p)
{
    const auto blob = saveState(p);
    return std::string(blob.begin() + 8, blob.end() - 1);
}

// A valid document with the given bytes in Space Size's value, where JUCE's parser would take
// whatever it makes of them.
std::vector<char> withValueBytes(const std::string& bytes)
{
    return wrapText(document(child("mix", "33") + child("roomSize", "5" + bytes + "5.0") + child("width", "20")));
}

TEST(DamagedState, TextThatIsNotUtf8IsRefusedWhole)
{
    const std::pair<const char*, std::vector<char>> cases[] = {
        {"utf8tail_c2.bin", damagedFile("utf8tail_c2.bin")},
        {"utf8tail_e2.bin", damagedFile("utf8tail_e2.bin")},
        {"utf8tail_f0.bin", damagedFile("utf8tail_f0.bin")},
        {"mutated_utf8_crash.bin", damagedFile("mutated_utf8_crash.bin")},
        {"roundtrip_invalid_utf8.bin", damagedFile("roundtrip_invalid_utf8.bin")},
        {"stray continuation byte", withValueBytes("\xb1")},
        {"lead byte without its continuation", withValueBytes("\xe2\x82")},
        {"lead byte 0xff", withValueBytes("\xff")},
        {"overlong slash", withValueBytes("\xc0\xaf")},
        {"overlong three bytes", withValueBytes("\xe0\x80\xaf")},
        {"surrogate half", withValueBytes("\xed\xa0\x80")},
        {"beyond U+10FFFF", withValueBytes("\xf4\x90\x80\x80")},
        {"text ends inside a character",
         wrapText("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"mix\" value=\"1\xe2")},
        {"length ends inside a character",
         [] {
             const std::string text = document(child("mix", "33") + "<X note=\"\xe2\x82\xac\"/>");
             return wrapText(text, static_cast<std::int64_t>(text.find('\xe2') + 2));
         }()},
    };

    for (const auto& [what, blob] : cases) {
        SCOPED_TRACE(what);
        BoravelRoomAudioProcessor p;
        setPlain(p, "roomSize", 61.0f);
        setPlain(p, "mix", 12.0f);
        const auto before = saveState(p);
        const Values beforeValues = values(p);

        restoreState(p, blob);

        expectSameValues(values(p), beforeValues);
        EXPECT_EQ(saveState(p), before);
    }
}

// Characters of every length, and the largest one, are text like any other (JUCE writes them
// back as character references).
TEST(DamagedState, WellFormedUtf8IsRead)
{
    BoravelRoomAudioProcessor p;
    restoreState(p,
                 wrapText(document(child("mix", "33")
                                   + "<X note=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf\"/>")));
    expectValue(p, "mix", 33.0f);
    EXPECT_NE(savedText(p).find("<X note=\"caf&#233; &#8364; &#119070; &#1114111;\"/>"), std::string::npos)
        << savedText(p);
}

// Whatever was loaded, the save holds the values that play: saving, reloading into a new
// instance and saving again gives the same values and the same bytes.
TEST(DamagedState, SaveHoldsWhatPlays)
{
    struct Case {
        const char* what;
        std::vector<char> blob;
        std::map<std::string, float> plays;
    };
    const Case cases[] = {
        {"duplicate_value_attribute.bin", damagedFile("duplicate_value_attribute.bin"), {{"dampingHiMult", 0.04f}}},
        {"duplicate_id_attribute.bin", damagedFile("duplicate_id_attribute.bin"), {{"preDelay", 65.0f}}},
        {"damaged_colorair.bin", damagedFile("damaged_colorair.bin"), {{"colorAir", 93.0f}}},
        {"values out of range or not numbers",
         wrapText(document(child("earlyLvl", "794383") + child("decay", "99") + child("width", "12xyz")
                           + child("mix", "inf") + child("inputGain", "-1e30") + child("verbAlgo", "3.4")
                           + "<PARAM id=\"lateLvl\"/>")),
         {{"earlyLvl", 1.0f}, {"decay", 6.0f}, {"width", 12.0f}, {"mix", 100.0f}, {"inputGain", -24.0f}}},
        {"attribute repeated on the root and a child",
         wrapText("<?xml version=\"1.0\"?> <PARAMS a=\"1\" a=\"2\"><PARAM id=\"mix\" value=\"7\" value=\"8\" "
                  "id=\"width\"/></PARAMS>"),
         {{"mix", 7.0f}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoravelRoomAudioProcessor loaded;
        setPlain(loaded, "verbAlgo", 9.0f);
        restoreState(loaded, c.blob);
        for (const auto& [id, value] : c.plays)
            expectValue(loaded, id.c_str(), value);
        const Values played = values(loaded);
        const auto saved = saveState(loaded);

        // Each parameter follows the last element with its id: that element holds what plays.
        const auto xml = juce::parseXML(juce::String::fromUTF8(saved.data() + 8, static_cast<int>(saved.size()) - 9));
        for (std::size_t i = 0; xml != nullptr && i < numParameters; ++i) {
            const juce::XmlElement* last = nullptr;
            for (auto* e : xml->getChildIterator())
                if (e->getStringAttribute("id") == parameterIds[i])
                    last = e;
            const auto stored = last != nullptr ? static_cast<float>(last->getDoubleAttribute("value")) : kNaN;
            EXPECT_TRUE(std::abs(stored - played[i]) <= 1e-6f * std::max(1.0f, std::abs(played[i])))
                << parameterIds[i] << " plays " << played[i] << ", saved "
                << (last != nullptr ? last->getStringAttribute("value") : "nothing");
        }
        EXPECT_NE(xml, nullptr);

        BoravelRoomAudioProcessor reopened;
        restoreState(reopened, saved);
        expectSameValues(values(reopened), played);
        EXPECT_EQ(saveState(reopened), saved);
    }
}

// A state as this plug-in writes it, and one with values written by hand, come back byte for
// byte: only values that do not read as what plays are rewritten.
TEST(DamagedState, UndamagedStatesKeepTheirBytes)
{
    BoravelRoomAudioProcessor source;
    setPlain(source, "verbAlgo", 13.0f);
    setPlain(source, "decay", 3.3f);
    setPlain(source, "eqHiCut", 7123.4f);
    const auto ours = saveState(source);
    const auto byHand = wrapText(document(child("decay", "0.3") + child("eqHiCut", "16000.0009765625")
                                          + child("modRate", "0.18") + "<PARAM id=\"bogus\" value=\"1e9\"/>"));
    const std::string byHandText(byHand.begin() + 8, byHand.end() - 1);

    BoravelRoomAudioProcessor p;
    restoreState(p, ours);
    EXPECT_EQ(saveState(p), ours);
    restoreState(p, byHand);
    EXPECT_EQ(savedText(p).rfind(byHandText.substr(0, byHandText.size() - 9), 0), 0u) << savedText(p);
}

} // namespace
