// What Windows itself reads from the module file: the version resource (Explorer's properties,
// installers) through the version API, and the factory's class ids in the COM-compatible layout
// that the VST3 SDK uses on Windows, read through the module's exported entry points alone.
#include "module_host.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The VST3 bundle is a directory, and the binary inside it carries the bundle's own file name, so
// that name is used twice: a bundle X.vst3 gives X.vst3/Contents/x86_64-win/X.vst3.
juce::File moduleFile()
{
    const auto& bundle = modhost::paths().bundle;
    return bundle.getChildFile("Contents/x86_64-win").getChildFile(bundle.getFileName());
}

// Copies the characters into a string of its own, so the path stays valid after the temporary
// juce::String passed in has gone.
std::wstring wide(const juce::String& s)
{
    return s.toWideCharPointer();
}

// SetUp fills `data` with the raw version resource, and the tests then query that buffer.
// VerQueryValueW hands back pointers into it rather than copies, so `data` must not be resized
// while such a pointer is in use.
class VersionResource : public ::testing::Test {
protected:
    // A fatal assertion here also keeps gtest from running the test body, so the tests do not
    // query an empty buffer.
    void SetUp() override
    {
        const auto path = wide(moduleFile().getFullPathName());
        DWORD handle = 0;
        // A size of 0 is how the call reports failure, for a missing file as well as for a file
        // without the resource.
        const auto size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version resource in " << moduleFile().getFullPathName();
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    }

    // Looks up one named string. A missing entry gives "(missing)" instead of a null pointer, so
    // the comparison in the test fails with readable text.
    juce::String value(const wchar_t* name)
    {
        void* text = nullptr;
        UINT length = 0;
        // The block name is the language and the code page as eight hex digits: 0409 and 04E4, the
        // same pair that the Translation entry is tested for. Strings filed under another pair
        // would not be found.
        const auto key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        if (!VerQueryValueW(data.data(), key.c_str(), &text, &length) || text == nullptr)
            return "(missing)";
        return juce::String(static_cast<const wchar_t*>(text));
    }

    std::vector<char> data;
};

TEST_F(VersionResource, FixedVersionsAreOneThreeZeroZero)
{
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // Each 32-bit half packs two 16-bit parts, the higher part first: 0x00010003 is 1 and 3, and
    // the zero in the LS half adds 0 and 0, which makes 1.3.0.0.
    EXPECT_EQ(info->dwFileVersionMS, 0x00010003u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010003u);
    EXPECT_EQ(info->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, NamesTheMakerProductAndFile)
{
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes here, so 4 covers the two 16-bit words read below.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409) << "language";
    EXPECT_EQ(translation[1], 0x04E4) << "code page";

    struct Field {
        const wchar_t* name;
        const char* expected;
    };
    for (const auto& f :
         {Field {L"CompanyName", "Quellin"}, Field {L"FileDescription", modhost::kPluginName},
          Field {L"FileVersion", "1.3.0"}, Field {L"ProductName", modhost::kPluginName},
          Field {L"ProductVersion", "1.3.0"}, Field {L"InternalName", "Boravel Room Reverb Free Demo.dll"},
          Field {L"LegalCopyright", "Copyright (c) Quellin"}})
        EXPECT_EQ(value(f.name), f.expected) << juce::String(f.name);
}

// Writes the 16 bytes in memory order as 32 upper-case digits, which makes the byte layout itself
// visible. The cast through unsigned char matters where char is signed: without it the byte EF
// would be widened to FFFFFFEF.
std::string classIdHex(const Steinberg::TUID cid)
{
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Two digits and the terminating zero.
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(static_cast<unsigned char>(cid[i])));
        s += byte;
    }
    return s;
}

TEST(WindowsFactory, ClassIdsAreInTheComLayout)
{
    // Stops the build if the SDK is set to the other id layout, for which the ids expected below
    // would not hold.
    static_assert(COM_COMPATIBLE == 1, "Windows builds lay class ids out as COM GUIDs");
    const auto path = wide(moduleFile().getFullPathName());
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
    using InitFn = bool(PLUGIN_API*)();
    using FactoryFn = Steinberg::IPluginFactory*(PLUGIN_API*)();
    // The three functions are looked up by their exported names, and all must be present before
    // one is called. InitDll has to succeed before the factory is asked for.
    const auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    const auto exitDll = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    const auto getFactory = reinterpret_cast<FactoryFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(exitDll, nullptr);
    ASSERT_NE(getFactory, nullptr);
    ASSERT_TRUE(init());

    auto* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // Fatal, because the loop below indexes both the factory and the expected table with the same
    // i.
    ASSERT_EQ(factory->countClasses(), 3);
    struct Expected {
        const char* category;
        const char* cid;
    };
    // Word 1 and the halves of word 2 least significant byte first, then "Quel" and "Brvl" in order.
    const Expected expected[] = {
        {"Audio Module Class", "01EFCDAB8291EBFA5175656C4272766C"},
        {"Component Controller Class", "01EFCDAB3412CDAB5175656C4272766C"},
        {"Plugin Compatibility Class", "01EFCDABDEC00DF05175656C4272766C"},
    };
    // The order of registration is tested too: class i must match entry i in category, name and
    // id.
    for (int i = 0; i < 3; ++i) {
        Steinberg::PClassInfo info {};
        ASSERT_EQ(factory->getClassInfo(i, &info), Steinberg::kResultOk);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_STREQ(info.name, modhost::kPluginName);
        EXPECT_EQ(classIdHex(info.cid), expected[i].cid) << info.category;
    }
    // The order matters: the factory's code lives in the module, so it is released before ExitDll,
    // and the library is unloaded last. After that the function pointers are invalid.
    factory->release();
    EXPECT_TRUE(exitDll());
    FreeLibrary(module);
}

} // namespace
