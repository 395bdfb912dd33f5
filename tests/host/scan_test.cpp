// What a host's plug-in scanner learns about the module before it opens an instance.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

namespace {

void expectIdentity(const juce::PluginDescription& d, const juce::File& scanned)
{
    EXPECT_EQ(d.name, host::kPluginName);
    EXPECT_EQ(d.descriptiveName, host::kPluginName);
    EXPECT_EQ(d.manufacturerName, "Quellin");
    EXPECT_EQ(d.version, "1.3.0");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_TRUE(d.category.contains("Fx")) << d.category;
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(juce::File(d.fileOrIdentifier), scanned);
}

TEST(Scan, ShippedBundleDescribesOneEffect)
{
    const auto found = host::scan(host::bundle());
    ASSERT_EQ(found.size(), 1u);
    expectIdentity(found.front(), host::bundle());
}

// Hosts that do not read the bundle's moduleinfo.json ask the factory and an initialised component
// instead; both ways must describe the same plug-in.
TEST(Scan, FactoryScanAgreesWithTheBundleDescription)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("brr-scan", "");
    ASSERT_TRUE(dir.createDirectory());
    const struct Cleanup {
        juce::File d;
        ~Cleanup() { d.deleteRecursively(); }
    } cleanup {dir};

    // The same module in a bundle without the description file.
    const auto bare = dir.getChildFile(host::bundle().getFileName());
    const auto module = host::bundle()
                            .getChildFile("Contents/x86_64-linux")
                            .getChildFile(host::bundle().getFileNameWithoutExtension() + ".so");
    const auto linked = bare.getChildFile("Contents/x86_64-linux").getChildFile(module.getFileName());
    ASSERT_TRUE(module.existsAsFile());
    ASSERT_TRUE(linked.getParentDirectory().createDirectory());
    ASSERT_TRUE(module.createSymbolicLink(linked, false));

    const auto shipped = host::scan(host::bundle());
    const auto fromFactory = host::scan(bare);
    ASSERT_EQ(shipped.size(), 1u);
    ASSERT_EQ(fromFactory.size(), 1u);
    const auto& d = fromFactory.front();

    expectIdentity(d, bare);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
    // Hosts file the plug-in under ids made from its class id; a stale moduleinfo.json would file it elsewhere.
    EXPECT_EQ(d.uniqueId, shipped.front().uniqueId);
    EXPECT_EQ(d.deprecatedUid, shipped.front().deprecatedUid);
}

} // namespace
