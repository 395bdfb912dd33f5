// Saved states whose JUCE private-data trailer is damaged, restored through the module as a host
// restores a project. The trailer follows the plug-in's own state; whatever its damage, the restore
// returns, the plug-in's own state is restored and the trailer changes nothing (it only carries the
// bypass, so the bypass the host had set stays as it was).
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kTrailerMagic[] = "JUCEPrivateData";
constexpr std::size_t kMagicSize = sizeof(kTrailerMagic) - 1;

juce::MemoryBlock hostState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

// The parameter values a state document holds, by id.
std::map<juce::String, float> documentValues(const juce::XmlElement& document)
{
    std::map<juce::String, float> values;
    for (const auto* child : document.getChildIterator())
        values[child->getStringAttribute("id")] = float(child->getDoubleAttribute("value"));
    return values;
}

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (const int b : list)
        s.push_back(char(b));
    return s;
}

void appendInt64(std::string& s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(char((v >> (8 * i)) & 0xff));
}

// A trailer as JUCE's VST3 client writes it: zero, the tree, the tree's length, the magic.
std::string trailer(const std::string& tree, std::uint64_t lengthField)
{
    std::string s;
    appendInt64(s, 0);
    s += tree;
    appendInt64(s, lengthField);
    s += kTrailerMagic;
    return s;
}

// The tree's parts in JUCE's stream format: names end with a zero byte, counts and value sizes are
// compressed ints (a byte count, then the little-endian value), values start with a type marker.
const std::string kType = std::string(kTrailerMagic) + '\0';
const std::string kBypass = std::string("Bypass") + '\0';
const std::string kOneEntry = bytes({1, 1});
const std::string kNoEntries = bytes({0});
const std::string kFalseValue = bytes({1, 1, 3});
const std::string kHugeCount = bytes({4, 0xff, 0xff, 0xff, 0x7f});

class HostedDamagedTrailer : public ::testing::Test {
protected:
    void TearDown() override { release(); }

    void release()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    // A new running instance with its default values, bypassed by the host: an intact trailer
    // (which says "not bypassed") shows it was read.
    void freshInstance()
    {
        release();
        plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
        host::deliverParameterChanges(*plugin);
        ASSERT_EQ(bypass(), 1.0f);
    }

    // Restores a component state into a fresh instance as a host does and checks the plug-in's
    // own state came through.
    void restore(const juce::MemoryBlock& component, const std::map<juce::String, float>& expected)
    {
        freshInstance();
        if (plugin == nullptr)
            return;
        const auto state = hoststeps::hostStateFor(component);
        plugin->setStateInformation(state.getData(), int(state.getSize()));
        host::runMessageLoop();

        const auto stored = host::storedValues(hostState(*plugin));
        ASSERT_TRUE(stored.has_value());
        ASSERT_FALSE(expected.empty());
        for (const auto& [id, value] : expected) {
            SCOPED_TRACE(id);
            const auto& info = host::parameterInfo(id);
            const float tolerance = (info.end - info.start) * 1e-5f;
            ASSERT_EQ(stored->count(id), 1u);
            EXPECT_NEAR(stored->at(id), value, tolerance);
            EXPECT_NEAR(host::hostValue(*plugin, id), value, tolerance);
        }
    }

    float bypass() const { return plugin->getBypassParameter()->getValue(); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// States from damaged projects: the trailer's length field far past the end of the stream, and
// property counts of hundreds of millions with a few bytes left (which took seconds to a minute).
TEST_F(HostedDamagedTrailer, DamagedProjectStatesRestoreTheirOwnStateOnly)
{
    for (const char* name : {"trailer_oob.bin", "privdata_numprops_268M.bin", "privdata_numprops_2G.bin"}) {
        SCOPED_TRACE(name);
        const auto file = juce::File(BRR_DAMAGED_STATES_DIR).getChildFile(name);
        juce::MemoryBlock component;
        ASSERT_TRUE(file.loadFileAsData(component));
        const auto document = juce::AudioProcessor::getXmlFromBinary(component.getData(), int(component.getSize()));
        ASSERT_NE(document, nullptr);

        restore(component, documentValues(*document));
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(bypass(), 1.0f);
    }
}

// Trailers after a state this host saved: an intact one is applied, a damaged one in any length or
// count is ignored as a whole, and the state in front of it restores either way.
TEST_F(HostedDamagedTrailer, OnlyAnIntactTrailerIsApplied)
{
    const std::map<juce::String, float> edits = {{"decay", 4.5f}, {"width", 30.0f}, {"mix", 40.0f}};
    std::string state;
    {
        auto saved = host::createInstance();
        ASSERT_NE(saved, nullptr);
        saved->prepareToPlay(host::kSampleRate, host::kBlockSize);
        for (const auto& [id, value] : edits)
            host::setHostValue(*saved, id, value);
        host::deliverParameterChanges(*saved);
        const auto document = host::storedDocument(hostState(*saved));
        ASSERT_NE(document, nullptr);
        juce::MemoryBlock own;
        juce::AudioProcessor::copyXmlToBinary(*document, own);
        state.assign(static_cast<const char*>(own.getData()), own.getSize());
        saved->releaseResources();
    }

    const std::string intactTree = kType + kOneEntry + kBypass + kFalseValue + kNoEntries;
    const auto intact = [&](const std::string& tree) { return trailer(tree, tree.size()); };
    const struct {
        const char* what;
        std::string tail;
        bool applied;
    } cases[] = {
        {"intact trailer", intact(intactTree), true},
        {"length one byte past the end", trailer(intactTree, state.size() + intactTree.size() + 1), false},
        {"length of all ones", trailer(intactTree, ~std::uint64_t(0)), false},
        {"property count beyond the bytes", intact(kType + kHugeCount + kBypass + kFalseValue + kNoEntries), false},
        {"child count beyond the bytes", intact(kType + kOneEntry + kBypass + kFalseValue + kHugeCount), false},
        {"array length beyond the bytes",
         intact(kType + kOneEntry + kBypass + bytes({1, 6, 7}) + kHugeCount + kNoEntries), false},
        {"binary size beyond the bytes", intact(kType + kOneEntry + kBypass + kHugeCount + bytes({8, 1}) + kNoEntries),
         false},
        {"tree cut short", intact(kType + kOneEntry + kBypass + bytes({1})), false},
        {"tree of another type",
         intact(std::string("JUCEPrivateDatb") + '\0' + kOneEntry + kBypass + kFalseValue + kNoEntries), false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = state + c.tail;
        restore(juce::MemoryBlock(whole.data(), whole.size()), edits);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(bypass(), c.applied ? 0.0f : 1.0f);
    }
}

} // namespace
