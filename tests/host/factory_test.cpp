// The module's VST3 factory as a minimal Linux host reads it: dlopen the module, ModuleEntry,
// GetPluginFactory, then only the SDK's interfaces. No host library stands between the test and
// what the module answers.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/iplugincompatibility.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;

// Off Windows the SDK lays a class id out as four words, each most significant byte first; the
// expected ids below are built that way.
static_assert(COM_COMPATIBLE == 0, "class ids are expected in the non-COM byte order");

// The strings every class entry must report, compared with both the narrow and the UTF-16 class
// info, so a change of name or version in the module needs the same change here.
constexpr const char* kName = "Boravel Room Reverb Free Demo";
constexpr const char* kVendor = "Quellin";
constexpr const char* kVersion = "1.3.0";
constexpr const char* kSdkVersion = "VST 3.7.12";

// Taking a reference to an array of five accepts only literals of four characters plus the
// terminator. Each character goes through uint8_t first so that one above 0x7F cannot sign-extend
// into the higher bytes. "Brvl" gives 0x4272766C.
constexpr std::uint32_t fourCharCode(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16)
        | (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// Two upper-case digits per byte, in memory order, so a 16-byte class id becomes 32 characters
// that can be compared and printed. The third char of the buffer holds snprintf's terminator.
std::string hex(const void* data, std::size_t size)
{
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<const std::uint8_t*>(data)[i]);
        s += byte;
    }
    return s;
}

// Shifts pick the bytes out, so the result does not depend on the byte order of the machine
// running the test. For 0xABCDEF01, b = 0 shifts by 24 and stores AB, b = 1 shifts by 16 and
// stores CD, and so on to 01.
std::string classIdHex(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4)
{
    std::array<std::uint8_t, 16> bytes {};
    const std::uint32_t words[] = {w1, w2, w3, w4};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            bytes[w * 4 + b] = std::uint8_t(words[w] >> (24 - 8 * b));
    return hex(bytes.data(), bytes.size());
}

// Needs a zero-terminated string. A unit outside ASCII turns into '?', which none of the expected
// constants contains, so it makes the comparison fail instead of being lost.
std::string fromUtf16(const char16* s)
{
    std::string out;
    for (; *s != 0; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

// Gives one reference back where unique_ptr would otherwise delete; the object decides by its own
// count when to go.
struct Releaser {
    void operator()(FUnknown* p) const
    {
        if (p != nullptr)
            p->release();
    }
};
// Owns exactly one reference, so it must be given a pointer that already carries one, as
// queryInterface and createInstance return; wrapping a borrowed pointer would release it once too
// often.
template <typename Interface> using ComPtr = std::unique_ptr<Interface, Releaser>;

// A successful queryInterface has already added the reference that the ComPtr takes over. Null
// means no object or no such interface. The cast goes through void*, so the compiler cannot check
// that iid belongs to Interface; the caller must pass a matching pair.
template <typename Interface> ComPtr<Interface> query(FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(iid, &result) != kResultOk)
        return nullptr;
    return ComPtr<Interface>(static_cast<Interface*>(result));
}

// A stream the module writes into; it lives on the caller's stack, so reference counting is moot.
// The SDK's interfaces have no virtual destructors by design: objects are released, never deleted
// through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CollectingStream final : public IBStream {
public:
    std::string text;

    tresult PLUGIN_API queryInterface(const TUID requested, void** obj) override
    {
        // As a parameter, requested is only a pointer, so the length has to come from the TUID
        // type. With a single base, one address serves both interfaces.
        if (std::memcmp(requested, IBStream_iid, sizeof(TUID)) == 0
            || std::memcmp(requested, FUnknown_iid, sizeof(TUID)) == 0) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // The stream only collects: a read delivers nothing and says so in both the count and the
    // result.
    tresult PLUGIN_API read(void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // A negative count would become a huge size_t in the append below.
        if (numBytes < 0)
            return kInvalidArgument;
        text.append(static_cast<const char*>(buffer), std::size_t(numBytes));
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    // Writes append, so the position is always the end of the text. Only the seek that keeps it
    // there is accepted, which lets a caller ask for the size: after 10 bytes, seek(0, kIBSeekEnd)
    // reports 10. Any other seek is refused, since later writes would not land where the caller
    // expects.
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        if (mode != kIBSeekEnd || pos != 0)
            return kNotImplemented;
        if (result != nullptr)
            *result = int64(text.size());
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = int64(text.size());
        return kResultOk;
    }
};
#pragma GCC diagnostic pop

// Loads the module the way Linux VST3 hosts do and undoes it in reverse order.
class FactoryTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves at once and skips the test body, but TearDown still runs, so each
    // step records what it has done in the fields.
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
        // keeps the module's symbols from serving libraries loaded afterwards.
        handle = dlopen(BRR_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();

        using EntryFn = bool (*)(void*);
        using FactoryFn = IPluginFactory* (*)();
        const auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ExitFn>(dlsym(handle, "ModuleExit"));
        const auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(moduleExit, nullptr);
        ASSERT_NE(getFactory, nullptr);

        ASSERT_TRUE(entry(handle));
        // Set only once ModuleEntry has succeeded, so that ModuleExit is called only as its
        // counterpart.
        entered = true;
        factory.reset(getFactory());
        ASSERT_NE(factory, nullptr);
    }

    void TearDown() override
    {
        // The factory's release() is code inside the module, so it must run before ModuleExit and
        // dlclose. The reset also leaves nothing for the member's destructor to release after
        // unloading.
        factory.reset();
        if (entered) {
            EXPECT_TRUE(moduleExit());
        }
        if (handle != nullptr)
            dlclose(handle);
    }

    using ExitFn = bool (*)();
    void* handle = nullptr;
    ExitFn moduleExit = nullptr;
    bool entered = false;
    ComPtr<IPluginFactory> factory;
};

TEST_F(FactoryTest, DescribesTheMaker)
{
    PFactoryInfo info {};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, kVendor);
    EXPECT_STREQ(info.url, "https://www.quellin.example");
    EXPECT_STREQ(info.email, "support@quellin.example");
    EXPECT_EQ(info.flags, 16) << "only the Unicode flag";
}

TEST_F(FactoryTest, OffersComponentControllerAndCompatibilityClassesInOrder)
{
    const std::uint32_t quel = fourCharCode("Quel");
    const std::uint32_t brvl = fourCharCode("Brvl");
    struct Expected {
        const char* category;
        std::string cid;
        const char* subCategories;
    };
    // The array index is the class index asked of the factory, so the order matters. The three ids
    // differ only in their second word.
    const Expected expected[] = {
        {"Audio Module Class", classIdHex(0xABCDEF01, 0x9182FAEB, quel, brvl), "Fx"},
        {"Component Controller Class", classIdHex(0xABCDEF01, 0x1234ABCD, quel, brvl), "Fx"},
        {"Plugin Compatibility Class", classIdHex(0xABCDEF01, 0xC0DEF00D, quel, brvl), ""},
    };
    // The component's id spelled out, so a slip in building the ids above cannot hide one in the module.
    ASSERT_EQ(expected[0].cid, "ABCDEF019182FAEB5175656C4272766C");

    // Fatal, because the loop below asks for indices 0 to 2.
    ASSERT_EQ(factory->countClasses(), 3);
    const auto factory2 = query<IPluginFactory2>(factory.get(), IPluginFactory2_iid);
    ASSERT_NE(factory2, nullptr) << "hosts read vendor, version and sub-categories through IPluginFactory2";
    // Optional, unlike IPluginFactory2: without it the Unicode checks are skipped.
    const auto factory3 = query<IPluginFactory3>(factory.get(), IPluginFactory3_iid);

    for (int32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].category);

        // Zeroed anew for each class, so a field the module leaves unset cannot pass with the
        // previous class's value.
        PClassInfo info {};
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_EQ(hex(info.cid, sizeof info.cid), expected[i].cid);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info.name, kName);

        PClassInfo2 info2 {};
        ASSERT_EQ(factory2->getClassInfo2(i, &info2), kResultOk);
        EXPECT_STREQ(info2.category, expected[i].category);
        EXPECT_EQ(hex(info2.cid, sizeof info2.cid), expected[i].cid);
        EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info2.name, kName);
        EXPECT_EQ(info2.classFlags, 0u);
        EXPECT_STREQ(info2.subCategories, expected[i].subCategories);
        EXPECT_STREQ(info2.vendor, kVendor);
        EXPECT_STREQ(info2.version, kVersion);
        EXPECT_STREQ(info2.sdkVersion, kSdkVersion);

        if (factory3 != nullptr) {
            PClassInfoW infoW {};
            ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
            EXPECT_STREQ(infoW.category, expected[i].category);
            EXPECT_EQ(hex(infoW.cid, sizeof infoW.cid), expected[i].cid);
            EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
            // Only name, vendor, version and SDK version are UTF-16 in this struct; category and
            // sub-categories stay narrow and are compared directly.
            EXPECT_EQ(fromUtf16(infoW.name), kName);
            EXPECT_EQ(infoW.classFlags, 0u);
            EXPECT_STREQ(infoW.subCategories, expected[i].subCategories);
            EXPECT_EQ(fromUtf16(infoW.vendor), kVendor);
            EXPECT_EQ(fromUtf16(infoW.version), kVersion);
            EXPECT_EQ(fromUtf16(infoW.sdkVersion), kSdkVersion);
        }
    }
}

// Answering the compatibility query builds a processor inside the module and deletes it again. The
// answer may name the component as the class that replaces others, but it must list none it replaces.
TEST_F(FactoryTest, CompatibilityAnswerListsNoReplacedClasses)
{
    // Index 2 is the compatibility class in the order checked above; the category is confirmed
    // before anything is created from its id.
    PClassInfo info {};
    ASSERT_EQ(factory->getClassInfo(2, &info), kResultOk);
    ASSERT_STREQ(info.category, kPluginCompatibilityClass);

    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, IPluginCompatibility_iid, &object), kResultOk);
    // Takes over the reference createInstance returned and gives it back when the test body ends,
    // before TearDown releases the factory and unloads the module.
    const ComPtr<IPluginCompatibility> compatibility(static_cast<IPluginCompatibility*>(object));
    ASSERT_NE(compatibility, nullptr);

    CollectingStream stream;
    ASSERT_EQ(compatibility->getCompatibilityJSON(&stream), kResultTrue);

    // Dropping white space and upper-casing makes the comparison independent of JSON layout and of
    // the case of hex digits: "New": "abcd" becomes "NEW":"ABCD". This is why the keys below are
    // in capitals. The unsigned char casts are needed because the cctype functions are undefined
    // for negative values.
    std::string compact;
    for (const char c : stream.text)
        if (std::isspace(static_cast<unsigned char>(c)) == 0)
            compact += char(std::toupper(static_cast<unsigned char>(c)));
    const std::string namingTheComponent = "[{\"NEW\":\"ABCDEF019182FAEB5175656C4272766C\",\"OLD\":[]}]";
    // Either an empty list or one entry with an empty OLD passes; a failure prints the text as the
    // module wrote it.
    EXPECT_TRUE(compact == "[]" || compact == namingTheComponent) << stream.text;
}

} // namespace
