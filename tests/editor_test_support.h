// Helpers for the editor's tests: the editor opened in a real window on the (virtual) X
// display, mouse and keyboard input injected through its window as the windowing system would
// deliver it, the message loop turned by hand, and a recorder of what the host receives.
#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Readable rectangles in test failures.
namespace juce {
inline void PrintTo(const Rectangle<int>& r, std::ostream* os)
{
    *os << "(" << r.toString() << ")";
}
} // namespace juce

namespace editor_test {

// A bare X server has none of the atoms that a window manager interns, and JUCE sets window
// properties with some of them unconditionally: intern them before JUCE opens its display.
// Throws when there is no display.
void internWindowManagerAtoms();

// Turns the message loop for the given time, as a host's main thread does between calls.
void pumpMessages(int milliseconds);
// Turns it until done() holds or the time runs out; returns done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 3000);

juce::RangedAudioParameter& parameter(BoravelRoomAudioProcessor& processor, const juce::String& id);
int parameterIndex(BoravelRoomAudioProcessor& processor, const juce::String& id);
float plainValue(BoravelRoomAudioProcessor& processor, const juce::String& id);
void setPlainValue(BoravelRoomAudioProcessor& processor, const juce::String& id, float value);

// What the host hears about one parameter: "begin", "value <normalised>", "end", in order.
class HostRecorder : public juce::AudioProcessorListener {
public:
    HostRecorder(BoravelRoomAudioProcessor& processor, const juce::String& parameterId);
    ~HostRecorder() override;

    std::vector<std::string> events() const;
    void clear();

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

private:
    void add(int index, std::string event);

    BoravelRoomAudioProcessor& processor;
    const int watched;
    mutable std::mutex lock;
    std::vector<std::string> recorded;
};

// The processor's editor in a window of its own, as a host shows it.
class OpenEditor {
public:
    explicit OpenEditor(BoravelRoomAudioProcessor& processor);
    ~OpenEditor();

    juce::AudioProcessorEditor& editor() { return *window; }
    bool isOpen() const { return window != nullptr; }
    // Deletes the editor as a host does when its window closes.
    void close();

    juce::Slider& slider(const juce::String& parameterId);
    // The label is added right after its slider.
    juce::Label& label(const juce::String& parameterId);
    juce::ComboBox& algorithmBox();
    juce::Button& pageButton();
    // The components that belong to a page: sliders, labels and (page 0) the selector.
    std::vector<juce::Component*> pageComponents(int page);

    // Mouse input at editor coordinates, through the window.
    void mouseDown(juce::Point<float> position);
    void mouseDrag(juce::Point<float> position);
    void mouseUp(juce::Point<float> position);
    void click(juce::Point<float> position);
    void wheel(juce::Point<float> position, float deltaY);
    // A key press delivered to whatever has keyboard focus.
    void press(const juce::KeyPress& key);
    void type(const juce::String& text);

    juce::Image snapshot();

private:
    juce::ComponentPeer& peer();
    void sendMouse(juce::Point<float> position, juce::ModifierKeys mods, int millisecondsLater);

    BoravelRoomAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    juce::int64 clock;
};

} // namespace editor_test
