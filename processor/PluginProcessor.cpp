#include "PluginProcessor.h"

BoravelRoomAudioProcessor::BoravelRoomAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

BoravelRoomAudioProcessor::~BoravelRoomAudioProcessor() = default;

const juce::String BoravelRoomAudioProcessor::getName() const
{
    return "Boravel Room Reverb Free Demo";
}

void BoravelRoomAudioProcessor::prepareToPlay(double, int) {}
void BoravelRoomAudioProcessor::releaseResources() {}
void BoravelRoomAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
double BoravelRoomAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BoravelRoomAudioProcessor::acceptsMidi() const { return false; }
bool BoravelRoomAudioProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* BoravelRoomAudioProcessor::createEditor() { return new juce::GenericAudioProcessorEditor(*this); }
bool BoravelRoomAudioProcessor::hasEditor() const { return true; }
int BoravelRoomAudioProcessor::getNumPrograms() { return 1; }
int BoravelRoomAudioProcessor::getCurrentProgram() { return 0; }
void BoravelRoomAudioProcessor::setCurrentProgram(int) {}
const juce::String BoravelRoomAudioProcessor::getProgramName(int) { return {}; }
void BoravelRoomAudioProcessor::changeProgramName(int, const juce::String&) {}
void BoravelRoomAudioProcessor::getStateInformation(juce::MemoryBlock&) {}
void BoravelRoomAudioProcessor::setStateInformation(const void*, int) {}

bool BoravelRoomAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BoravelRoomAudioProcessor();
}
