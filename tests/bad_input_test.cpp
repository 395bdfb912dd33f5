// Input no host should send, fed on purpose: non-finite and out-of-range parameter values and
// random or broken state blobs. JUCE's Debug builds assert about such input, so these tests have
// a program of their own that tolerates JUCE's assertions (but not its leak reports).
#include "alloc_counter.h"
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace test_support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;

// ---- Parameter values ----------------------------------------------------------------------

// A host can hand a parameter a normalised NaN; JUCE then holds NaN as the plain value. Every
// such parameter reads as its default, and the audio stays finite.
TEST(Robustness, NonFiniteParameterValuesReadAsDefaults)
{
    auto p = makePrepared();
    for (auto* parameter : p->getParameters())
        parameter->setValueNotifyingHost(kNaN);
    EXPECT_TRUE(std::isnan(plain(*p, "decay"))) << "the state this guards against";

    std::uint32_t state = 5u;
    juce::AudioBuffer<float> buffer(2, 512);
    for (int n = 0; n < 40; ++n) {
        fillNoise(buffer, state, 0.9f);
        process(*p, buffer);
        ASSERT_TRUE(allFinite(buffer)) << "block " << n;
    }
    EXPECT_GT(peak(buffer), 0.0f);

    const ReverbParams& e = Probe::engineParams(*p);
    EXPECT_EQ(e.decay, 1.5f);
    EXPECT_EQ(e.preDelay, 0.0f);
    EXPECT_EQ(e.roomSize, 50.0f * 0.01f);
    EXPECT_EQ(e.width, 100.0f * 0.01f);
    EXPECT_EQ(e.modRate, 0.2f);
    EXPECT_EQ(e.dampingHiFreq, 6000.0f);
    using Slot = Probe::Slot;
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inHiCut).getTargetCutoff(), 20000.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inLoCut).getTargetCutoff(), 20.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), 12000.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getTargetCutoff(), 100.0f);

    // Infinite normalised values are clamped by the parameters themselves.
    for (auto* parameter : p->getParameters())
        parameter->setValueNotifyingHost(std::numeric_limits<float>::infinity());
    for (int n = 0; n < 10; ++n) {
        fillNoise(buffer, state, 0.9f);
        process(*p, buffer);
        ASSERT_TRUE(allFinite(buffer)) << "block " << n;
    }
}

// Automation values for block n: sweeps across and beyond each range.
float sweep(int n, float low, float high)
{
    const float t = static_cast<float>((n * 7) % 11) / 10.0f;
    return low + t * (high - low);
}

// All 27 parameters automated before every block on the audio thread, as the VST3 client
// delivers host automation (algorithm changes included, which load their rows right there),
// values beyond the ranges and NaN among them; then a block longer than announced.
TEST(Realtime, ProcessorAllocatesNothingUnderFullAutomation)
{
    constexpr int blockSizes[] = {1, 7, 64, 512, 1024, 4096, 8192};
    for (const int blockSize : blockSizes) {
        SCOPED_TRACE(blockSize);
        auto processor = std::make_unique<BoravelRoomAudioProcessor>();
        processor->prepareToPlay(kSampleRate, blockSize);
        const auto& parameters = processor->getParameters();
        juce::MidiBuffer midi;

        // JUCE's listener lists grow their iteration bookkeeping on their first notification,
        // once per parameter with a listener; that happens here, outside the counted blocks.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.75f : 0.25f);

        juce::AudioBuffer<float> buffer(kChannels, blockSize);
        juce::AudioBuffer<float> longBuffer(kChannels, 3 * blockSize + 5);
        std::uint32_t noise = 6u;
        const int blocks = blockSize < 64 ? 120 : 24;

        std::size_t allocations = 0;
        for (int n = 0; n <= blocks; ++n) {
            auto& block = n == blocks ? longBuffer : buffer;
            fillNoise(block, noise, 1.0f);
            AllocationCounter counter;
            for (int i = 0; i < parameters.size(); ++i) {
                // The algorithm every fourth block; the rest every block, now and then off range or NaN.
                if (i == 0 && n % 4 != 0)
                    continue;
                float value = sweep(n + i, -0.1f, 1.1f);
                if ((n + i) % 23 == 0)
                    value = std::numeric_limits<float>::quiet_NaN();
                parameters[i]->setValueNotifyingHost(value);
            }
            processor->processBlock(block, midi);
            allocations += counter.count();
        }
#if JUCE_DEBUG
        // JUCE's Debug assertions about the garbage values build their messages on the heap.
        static_cast<void>(allocations);
#else
        EXPECT_EQ(allocations, 0u);
#endif
    }
}

// ---- State blobs ---------------------------------------------------------------------------

// Whether bytes are UTF-8 as the standard defines it: every character decoded and encoded again
// in its one shortest form gives the same bytes, with no surrogate and nothing past U+10FFFF.
bool isUtf8(const std::string& bytes)
{
    std::string again;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size())
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if ((code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        if (code < 0x80) {
            again += static_cast<char>(code);
        } else if (code < 0x800) {
            again += static_cast<char>(0xc0 | (code >> 6));
            again += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            again += static_cast<char>(0xe0 | (code >> 12));
            again += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            again += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            again += static_cast<char>(0xf0 | (code >> 18));
            again += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            again += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            again += static_cast<char>(0x80 | (code & 0x3f));
        }
        i += static_cast<std::size_t>(length);
    }
    return again == bytes;
}

// The values a well-formed document must leave, by the restore rules: the last child naming a
// parameter decides (its value read as a number and clamped, NaN or no value meaning the
// default); parameters no child names take their defaults.
std::map<std::string, float> expectedAfter(BoravelRoomAudioProcessor& p, const juce::XmlElement& xml)
{
    std::map<std::string, float> expected;
    for (const char* id : parameterIds)
        expected[id] = defaultOf(p, id);
    for (auto* c : xml.getChildIterator()) {
        const std::string id = c->getStringAttribute("id").toStdString();
        if (expected.count(id) == 0)
            continue;
        auto& parameter = param(p, id.c_str());
        float v = defaultOf(p, id.c_str());
        if (c->hasAttribute("value")) {
            const auto read = static_cast<float>(static_cast<double>(juce::var(c->getStringAttribute("value"))));
            if (!std::isnan(read))
                v = read;
        }
        expected[id] = parameter.convertFrom0to1(parameter.convertTo0to1(v));
    }
    return expected;
}

// Thousands of random, truncated and bit-flipped blobs plus hand-made documents: nothing
// crashes, what is not a state blob changes nothing, well-formed ones follow the rules, and
// the audio stays finite afterwards.
TEST(StateFuzz, RandomTruncatedAndFlippedBlobs)
{
    std::vector<std::vector<char>> seeds;
    {
        BoravelRoomAudioProcessor a;
        seeds.push_back(saveState(a));
        setPlain(a, "verbAlgo", 17.0f);
        setPlain(a, "mix", 61.0f);
        setPlain(a, "pageNum", 1.0f);
        seeds.push_back(saveState(a));
        restoreState(a, wrapText(document(child("mix", "10") + "<PARAM id=\"x\" value=\"1\"/>", "Other")));
        seeds.push_back(saveState(a));
    }

    std::mt19937 random(20240611u);
    const auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::vector<char>> blobs;
    for (int n = 0; n < 1500; ++n) { // random bytes, some with a proper header
        std::vector<char> b(static_cast<std::size_t>(uniform(0, 400)));
        for (char& c : b)
            c = static_cast<char>(uniform(0, 255));
        if (n % 2 == 0 && b.size() >= 8) {
            std::memcpy(b.data(), "VC2!", 4);
            if (n % 4 == 0) {
                const auto length = static_cast<std::uint32_t>(uniform(0, 600));
                for (int i = 0; i < 4; ++i)
                    b[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xffu);
            }
        }
        blobs.push_back(std::move(b));
    }
    for (int n = 0; n < 1500; ++n) { // truncations
        const auto& seed = seeds[static_cast<std::size_t>(n) % seeds.size()];
        blobs.emplace_back(seed.begin(), seed.begin() + uniform(0, static_cast<int>(seed.size())));
    }
    for (int n = 0; n < 3000; ++n) { // bit flips
        auto b = seeds[static_cast<std::size_t>(n) % seeds.size()];
        const int flips = uniform(1, 8);
        for (int f = 0; f < flips; ++f) {
            const auto at = static_cast<std::size_t>(uniform(0, static_cast<int>(b.size()) - 1));
            b[at] = static_cast<char>(b[at] ^ (1 << uniform(0, 7)));
        }
        blobs.push_back(std::move(b));
    }
    const std::string handMade[] = {
        document(child("mix", "1e999") + child("decay", "-1e999") + child("width", "NaN")),
        document(child("mix", "0x40") + child("decay", " 2.5 ") + child("width", "1,5")),
        document(child("verbAlgo", "-0") + child("pageNum", "0.5") + child("verbAlgo", "20.6")),
        document(child("decay", std::string(100000, '9'))),
        document(child(std::string(5000, 'x'), "1") + "<PARAM/><PARAM value=\"3\"/>"),
        document("<PARAM id=\"mix\" value=\"5\"><PARAM id=\"decay\" value=\"5\"/></PARAM>"),
        document("<!-- a comment --><![CDATA[ text ]]>" + child("mix", "&#52;&#50;")),
        "<PARAMS id=\"mix\" value=\"3\"/>",
        "<a b='</a><PARAMS>'/>",
        document(child("mix", "7") + "<![CDATA[<a><a><a>"),
    };
    for (const auto& text : handMade) {
        blobs.push_back(wrapText(text));
        blobs.push_back(wrapText(text, 0x7fffffff));
    }

    auto p = makePrepared(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    std::uint32_t noise = 1u;
    int applied = 0;
    for (std::size_t n = 0; n < blobs.size(); ++n) {
        const auto& blob = blobs[n];
        SCOPED_TRACE(testing::Message() << "blob " << n << " of " << blob.size() << " bytes");
        const auto before = saveState(*p);
        restoreState(*p, blob);

        // Whether the blob holds a document, by the header rules, UTF-8 and JUCE's parser.
        std::unique_ptr<juce::XmlElement> xml;
        if (blob.size() > 8 && std::memcmp(blob.data(), "VC2!", 4) == 0) {
            const auto length = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(blob.data() + 4));
            if (length > 0) {
                std::string text(blob.data() + 8,
                                 static_cast<std::size_t>(std::min(static_cast<int>(blob.size()) - 8, length)));
                text = text.substr(0, text.find('\0'));
                if (isUtf8(text))
                    xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
            }
        }
        if (xml == nullptr) {
            ASSERT_EQ(saveState(*p), before);
        } else {
            ++applied;
            for (const auto& [id, value] : expectedAfter(*p, *xml))
                expectValue(*p, id.c_str(), value);
        }

        fillNoise(buffer, noise);
        process(*p, buffer);
        ASSERT_TRUE(allFinite(buffer));
    }
    EXPECT_GT(applied, 500) << "the mutations should leave many documents readable";
}

} // namespace
