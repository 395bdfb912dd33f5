// Saved state: the "PARAMS" tree as JUCE's binary-wrapped XML ("VC2!", a 32-bit little-endian
// text length, the single-line UTF-8 document, a zero byte).
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!" read as a little-endian 32-bit value

// Documents nested deeper than this are not read: the XML parser and the tree conversion
// recurse once per level, so a hostile state could otherwise exhaust the stack. A saved state
// of ours is two levels deep.
constexpr int maxNesting = 64;

bool startsWith(const char* p, const char* token) noexcept
{
    return std::strncmp(p, token, std::strlen(token)) == 0;
}

const char* skipPast(const char* p, const char* token) noexcept
{
    const char* found = std::strstr(p, token);
    return found == nullptr ? p + std::strlen(p) : found + std::strlen(token);
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The characters that JUCE's parser also takes for names (it takes more beyond ASCII).
bool isNameChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == ':' || c == '.';
}

// The deepest element nesting that JUCE's parser can build from this text, or more, never
// less: it reads tags, quoted attribute values, comments, processing instructions and CDATA the
// way the parser does, and where it reads less than the parser it counts more. -1 for a
// document type declaration, whose entities could expand into further elements; no saved
// state of ours has one.
int nestingDepthBound(const char* p) noexcept
{
    int depth = 0;
    int deepest = 0;
    while (*p != 0) {
        if (*p != '<') {
            ++p;
        } else if (startsWith(p, "<!--")) {
            p = skipPast(p + 4, "-->");
        } else if (startsWith(p, "<?")) {
            p = skipPast(p + 2, "?>");
        } else if (startsWith(p, "<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
        } else if (startsWith(p, "<!DOCTYPE")) {
            return -1;
        } else if (p[1] == '/') {
            depth = std::max(0, depth - 1);
            p = skipPast(p + 2, ">");
        } else {
            // An element: one level deeper while its content lasts.
            deepest = std::max(deepest, ++depth);
            ++p;
            while (isSpace(*p))
                ++p;
            while (isNameChar(*p))
                ++p;
            for (;;) {
                while (isSpace(*p))
                    ++p;
                if (p[0] == '/' && p[1] == '>') {
                    --depth;
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                if (!isNameChar(*p)) {
                    --depth; // the parser gives up on this tag, and reads on at this character
                    break;
                }
                while (isNameChar(*p))
                    ++p;
                while (isSpace(*p))
                    ++p;
                if (*p != '=') {
                    --depth;
                    break;
                }
                ++p;
                while (isSpace(*p))
                    ++p;
                if (*p != '"' && *p != '\'') {
                    --depth;
                    break;
                }
                const char quote = *p++;
                while (*p != 0 && *p != quote)
                    ++p;
                if (*p != 0)
                    ++p;
            }
        }
    }
    return deepest;
}

// True when the bytes are well-formed UTF-8 (shortest forms only, no surrogates, nothing past
// U+10FFFF). JUCE's parser trusts a lead byte's promise of continuation bytes, so a text that
// ends inside a character, or holds a stray byte, would have it read past the end of the data.
bool isWellFormedUtf8(const unsigned char* p, std::size_t size) noexcept
{
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned char low = 0x80; // the range of the first continuation byte, which rules out
        unsigned char high = 0xbf; // overlong forms, surrogates and values past U+10FFFF
        if (lead >= 0xc2 && lead <= 0xdf) {
            extra = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        if (size - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xbf)
                return false;
        i += extra + 1;
    }
    return true;
}

// The document inside a state blob, or nothing when the blob is not one: too short, wrong
// magic, a length of 0 or below, text that is not well-formed UTF-8, text that does not parse,
// or text nested too deeply. A length beyond the data reads only what is there; bytes after the
// text are never looked at.
std::unique_ptr<juce::XmlElement> documentFromBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    const auto length = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return {};

    // The text ends at the first zero byte, if one comes before the end.
    const auto available = static_cast<std::size_t>(std::min(sizeInBytes - 8, static_cast<int>(length)));
    const auto* textStart = bytes + 8;
    const auto* zero = static_cast<const char*>(std::memchr(textStart, 0, available));
    const auto textSize = zero != nullptr ? static_cast<std::size_t>(zero - textStart) : available;
    if (!isWellFormedUtf8(reinterpret_cast<const unsigned char*>(textStart), textSize))
        return {};

    const juce::String text = juce::String::fromUTF8(textStart, static_cast<int>(textSize));
    const int depth = nestingDepthBound(text.toRawUTF8());
    if (depth < 0 || depth > maxNesting)
        return {};
    return juce::parseXML(text);
}

// An attribute written twice on one element is read by its first occurrence, but written back
// by its last: the later ones go, so that what plays is what is saved.
void dropRepeatedAttributes(juce::XmlElement& element)
{
    std::vector<std::pair<juce::String, juce::String>> kept;
    for (int i = 0; i < element.getNumAttributes(); ++i) {
        const auto name = element.getAttributeName(i);
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&](const auto& attribute) { return attribute.first == name; });
        if (!seen)
            kept.emplace_back(name, element.getAttributeValue(i));
    }
    if (static_cast<int>(kept.size()) != element.getNumAttributes()) {
        element.removeAllAttributes();
        for (const auto& [name, value] : kept)
            element.setAttribute(name, value);
    }
    for (auto* child : element.getChildIterator())
        dropRepeatedAttributes(*child);
}

// The processor whose restore is running on this thread, if any. A restore that changes the
// algorithm must not let the load overwrite parameters the document sets.
thread_local const BoravelRoomAudioProcessor* restoringOnThisThread = nullptr;

class ScopedRestore {
public:
    explicit ScopedRestore(const BoravelRoomAudioProcessor* processor) noexcept : previous(restoringOnThisThread)
    {
        restoringOnThisThread = processor;
    }
    ~ScopedRestore() { restoringOnThisThread = previous; }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    const BoravelRoomAudioProcessor* previous;
};

const juce::Identifier idProperty {"id"};
const juce::Identifier valueProperty {"value"};

// Each parameter follows the last child with its id. Where that child's stored value does not
// read as the value in use (text out of range or not a number, from a damaged or foreign
// document), the value in use is written instead, so that a reload plays what plays now. A value
// that reads as it is stays as written (the same test JUCE applies when it writes values back).
void writeValuesInUse(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<juce::String> done;
    for (int i = state.getNumChildren(); --i >= 0;) {
        auto child = state.getChild(i);
        const auto id = child[idProperty].toString();
        auto* inUse = parameters.getRawParameterValue(id);
        if (inUse == nullptr || std::find(done.begin(), done.end(), id) != done.end())
            continue;
        done.push_back(id);
        const float value = inUse->load();
        const auto* stored = child.getPropertyPointer(valueProperty);
        if (stored == nullptr || !juce::approximatelyEqual(static_cast<float>(*stored), value))
            child.setProperty(valueProperty, value, nullptr);
    }
}

} // namespace

bool BoravelRoomAudioProcessor::isRestoringStateHere() const noexcept
{
    return restoringOnThisThread == this;
}

void BoravelRoomAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // A load the host may not have heard of yet is settled first, so that the state holds the row
    // and not an old copy the host pushed back since.
    reportLoadedRow();
    // Flushed and copied under the tree's lock; the XML is written from the copy, unlocked.
    juce::ValueTree copy = apvts.copyState();
    writeValuesInUse(copy, apvts);
    if (const auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void BoravelRoomAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = documentFromBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;
    dropRepeatedAttributes(*xml);

    juce::ValueTree restored = juce::ValueTree::fromXml(*xml);
    if (!restored.isValid())
        return;

    // A stored value that reads as NaN would become the parameter's value as it stands; it is
    // treated like a missing value instead, which means the default.
    for (auto child : restored) {
        if (!child.hasProperty(valueProperty) || apvts.getParameter(child[idProperty].toString()) == nullptr)
            continue;
        if (std::isnan(static_cast<float>(child[valueProperty])))
            child.removeProperty(valueProperty, nullptr);
    }

    {
        const ScopedRestore restoring(this);
        apvts.replaceState(restored);
    }
    // The restored values stand, and the host reads them itself: a load waiting to be
    // reported has nothing left to say, nor anything left to claim.
    dropClaim();
    noteHostHoldsCurrentValues();

    // The cut filters follow the restored values, whatever an algorithm change did meanwhile.
    setCutTarget(inHiCutSlot, read(ParameterIndex::inHiCut));
    setCutTarget(inLoCutSlot, read(ParameterIndex::inLoCut));
    setCutTarget(eqHiCutSlot, read(ParameterIndex::eqHiCut));
    setCutTarget(eqLoCutSlot, read(ParameterIndex::eqLoCut));
}
