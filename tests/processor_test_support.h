// Helpers shared by the processor's tests: a look inside the processor, parameter access by id
// and deterministic signals.
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce::detail {
// JUCE's Linux message loop step; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

// Test access to the processor's private state (declared a friend by the processor).
class BoravelRoomAudioProcessorProbe {
public:
    using Processor = BoravelRoomAudioProcessor;
    enum Slot { inHiCut = Processor::inHiCutSlot, inLoCut, eqHiCut, eqLoCut };

    static ReverbParams& engineParams(Processor& p) { return p.engine.params; }
    static ReverbParams& lastSent(Processor& p) { return p.lastSentParams; }
    static const SmoothedCutFilter& cutFilter(Processor& p, Slot slot)
    {
        return p.cutFilter(static_cast<Processor::CutFilterSlot>(slot));
    }
    static float handedOverCutTarget(const Processor& p, Slot slot)
    {
        return p.cutTargets[static_cast<std::size_t>(slot)].load();
    }
    // -1: nothing pending; 0..20: a row; 21: a clear alone.
    static int pendingLoad(const Processor& p) { return p.pendingLoad.load(); }
    static const WarmthSaturator& warmth(Processor& p) { return p.warmth; }
    static const FocusDucker& focus(Processor& p) { return p.focus; }
};

namespace test_support {

using Probe = BoravelRoomAudioProcessorProbe;

inline juce::RangedAudioParameter& param(BoravelRoomAudioProcessor& p, const char* id)
{
    auto* parameter = p.getValueTreeState().getParameter(id);
    if (parameter == nullptr)
        throw std::runtime_error(std::string("no parameter ") + id);
    return *parameter;
}

// Current plain value, as the tree holds it.
inline float plain(BoravelRoomAudioProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue(id)->load();
}

// Sets a plain value the way an editor or a host does: normalised, with notification.
inline void setPlain(BoravelRoomAudioProcessor& p, const char* id, float value)
{
    auto& parameter = param(p, id);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}

// All 27 plain values, in parameter order.
using Values = std::array<float, numParameters>;

inline Values values(BoravelRoomAudioProcessor& p)
{
    Values v {};
    for (std::size_t i = 0; i < numParameters; ++i)
        v[i] = plain(p, parameterIds[i]);
    return v;
}

inline void expectSameValues(const Values& actual, const Values& expected)
{
    for (std::size_t i = 0; i < numParameters; ++i)
        EXPECT_EQ(actual[i], expected[i]) << parameterIds[i];
}

// Sets a plain value the way the plug-in's own window does: as one gesture.
inline void editPlain(BoravelRoomAudioProcessor& p, const char* id, float value)
{
    auto& parameter = param(p, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
    parameter.endChangeGesture();
}

inline std::unique_ptr<BoravelRoomAudioProcessor> makePrepared(double rate = 48000.0, int maxBlock = 512)
{
    auto p = std::make_unique<BoravelRoomAudioProcessor>();
    p->prepareToPlay(rate, maxBlock);
    return p;
}

// Deterministic noise in [-amplitude, amplitude].
inline void fillNoise(juce::AudioBuffer<float>& buffer, std::uint32_t& state, float amplitude = 0.5f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i) {
            state = state * 1664525u + 1013904223u;
            buffer.setSample(c, i, amplitude * (static_cast<float>(state >> 8) / 8388607.5f - 1.0f));
        }
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

inline float peak(const juce::AudioBuffer<float>& buffer)
{
    float m = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        m = std::max(m, buffer.getMagnitude(c, 0, buffer.getNumSamples()));
    return m;
}

inline void process(BoravelRoomAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

// Renders n blocks of silence and returns the peak of the last one.
inline float silentTailPeak(BoravelRoomAudioProcessor& p, int blocks, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int n = 0; n < blocks; ++n) {
        buffer.clear();
        process(p, buffer);
    }
    return peak(buffer);
}

// Feeds noise for a while so the reverb carries a tail.
inline void excite(BoravelRoomAudioProcessor& p, int blocks = 20, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::uint32_t state = 7u;
    for (int n = 0; n < blocks; ++n) {
        fillNoise(buffer, state);
        process(p, buffer);
    }
}

inline std::vector<char> saveState(BoravelRoomAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const char* bytes = static_cast<const char*>(block.getData());
    return std::vector<char>(bytes, bytes + block.getSize());
}

inline void restoreState(BoravelRoomAudioProcessor& p, const std::vector<char>& blob)
{
    p.setStateInformation(blob.data(), static_cast<int>(blob.size()));
}

// A state blob around any text, with the header's length taken from the text unless given.
inline std::vector<char> wrapText(const std::string& text, std::int64_t claimedLength = -1)
{
    const auto length = static_cast<std::uint32_t>(claimedLength < 0 ? static_cast<std::int64_t>(text.size())
                                                                     : claimedLength);
    std::vector<char> blob = {'V', 'C', '2', '!'};
    for (int i = 0; i < 4; ++i)
        blob.push_back(static_cast<char>((length >> (8 * i)) & 0xffu));
    blob.insert(blob.end(), text.begin(), text.end());
    blob.push_back('\0');
    return blob;
}

// Plain default value of a parameter.
inline float defaultOf(BoravelRoomAudioProcessor& p, const char* id)
{
    auto& parameter = param(p, id);
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}

inline void expectValue(BoravelRoomAudioProcessor& p, const char* id, float expected)
{
    const auto& range = param(p, id).getNormalisableRange();
    EXPECT_NEAR(plain(p, id), expected, 1e-5f * (range.end - range.start)) << id;
}

// A state document and one of its parameter children, as text.
inline std::string document(const std::string& body, const std::string& root = "PARAMS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + body + "</" + root + ">";
}

inline std::string child(const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Turns the message loop for a while, as a host's main thread does between calls.
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    do {
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Turns it until done() holds or the time runs out; returns done().
template <typename Done> bool pumpUntil(Done&& done, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!done()) {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

} // namespace test_support
