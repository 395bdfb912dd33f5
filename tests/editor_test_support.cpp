/*
 * Puts the editor into a real window and drives it from the test thread, which is also JUCE's
 * message thread. A global gtest environment starts JUCE before the tests and stops it after them.
 * Nothing turns the message loop in the background, so whatever JUCE posts waits until
 * pumpMessages or pumpUntil runs. OpenEditor finds child components by type, name and order, and
 * sends input to the window's peer with times from its own clock. HostRecorder listens to the
 * processor meanwhile and keeps the events of one parameter as text.
 */
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace juce::detail {
// JUCE's Linux plug-in client turns the message loop with this; runDispatchLoopUntil is
// compiled out of plug-in code (no modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editor_test {

namespace {

// JUCE's GUI runtime for the whole program; the test thread is its message thread.
class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Has to come first: the next line starts JUCE's GUI, which expects these atoms on the
        // display. Without a display this throws before JUCE starts.
        internWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// gtest takes ownership and deletes the environment itself. The variable exists only so that the
// registration runs during static initialisation, before main starts the tests.
[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    // The body runs before the clock is read, so even 0 milliseconds gives the queue one turn.
    do {
        // Sleeps only when the queue was empty: a backlog is worked off without pauses, and an
        // idle wait does not spin.
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    // The condition is tested before the first message and again after each turn, ahead of the
    // deadline. A condition that already holds returns true without dispatching anything.
    while (!done()) {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

juce::RangedAudioParameter& parameter(BoravelRoomAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.getValueTreeState().getParameter(id);
    if (p == nullptr)
        throw std::runtime_error("no parameter " + id.toStdString());
    return *p;
}

int parameterIndex(BoravelRoomAudioProcessor& processor, const juce::String& id)
{
    return parameter(processor, id).getParameterIndex();
}

float plainValue(BoravelRoomAudioProcessor& processor, const juce::String& id)
{
    // The value tree keeps this value in the parameter's own units, not the host's 0..1.
    return processor.getValueTreeState().getRawParameterValue(id)->load();
}

void setPlainValue(BoravelRoomAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter(processor, id);
    // The setter takes a 0..1 value, hence the conversion. It notifies listeners but opens no
    // gesture, so a HostRecorder notes a "value" without "begin" or "end".
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

// The index is looked up before the listener is added, so an unknown id throws with nothing
// registered. The processor must outlive the recorder, whose destructor still uses it.
HostRecorder::HostRecorder(BoravelRoomAudioProcessor& p, const juce::String& parameterId) :
    processor(p), watched(parameterIndex(p, parameterId))
{
    processor.addListener(this);
}

HostRecorder::~HostRecorder()
{
    processor.removeListener(this);
}

std::vector<std::string> HostRecorder::events() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return recorded;
}

void HostRecorder::clear()
{
    const std::lock_guard<std::mutex> guard(lock);
    recorded.clear();
}

void HostRecorder::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // Four decimals give tests a fixed text to compare: 0.5 becomes "value 0.5000".
    add(index, "value " + juce::String(newValue, 4).toStdString());
}

void HostRecorder::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    add(index, "begin");
}

void HostRecorder::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    add(index, "end");
}

void HostRecorder::add(int index, std::string event)
{
    // The watched index is const and can be read without the lock, which guards only the list.
    if (index != watched)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    recorded.push_back(std::move(event));
}

OpenEditor::OpenEditor(BoravelRoomAudioProcessor& p) : processor(p), clock(juce::Time::currentTimeMillis())
{
    // The caller owns the editor from here on. JUCE hands back the active editor if there is one,
    // so a processor may have only one OpenEditor at a time.
    window.reset(processor.createEditorIfNeeded());
    if (dynamic_cast<BoravelRoomAudioProcessorEditor*>(window.get()) == nullptr)
        throw std::runtime_error("the processor made no BoravelRoomAudioProcessorEditor");
    window->setTopLeftPosition(0, 0);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    window->toFront(true);
    // Waits up to the default three seconds for the window to show, then turns the loop a little
    // longer so that messages posted meanwhile are handled before the first input.
    pumpUntil([this] { return window->isShowing(); });
    pumpMessages(20);
}

OpenEditor::~OpenEditor()
{
    close();
}

// May be called more than once, and the destructor calls it again: with no window left, both steps
// do nothing.
void OpenEditor::close()
{
    // As the plug-in client does: the processor lets go of its editor first.
    if (window != nullptr)
        processor.editorBeingDeleted(window.get());
    window.reset();
}

juce::Slider& OpenEditor::slider(const juce::String& parameterId)
{
    // Searches direct children only and matches the component's name against the parameter id. The
    // reference is good until close().
    for (auto* child : window->getChildren())
        if (auto* s = dynamic_cast<juce::Slider*>(child); s != nullptr && s->getName() == parameterId)
            return *s;
    throw std::runtime_error("no slider " + parameterId.toStdString());
}

juce::Label& OpenEditor::label(const juce::String& parameterId)
{
    auto& s = slider(parameterId);
    const auto index = window->getIndexOfChildComponent(&s);
    // An index past the last child gives null, which fails the cast and ends in the throw below.
    if (auto* l = dynamic_cast<juce::Label*>(window->getChildComponent(index + 1)))
        return *l;
    throw std::runtime_error("no label after " + parameterId.toStdString());
}

juce::ComboBox& OpenEditor::algorithmBox()
{
    for (auto* child : window->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            return *box;
    throw std::runtime_error("no combo box");
}

juce::Button& OpenEditor::pageButton()
{
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == "pageNav")
            return *button;
    throw std::runtime_error("no page button");
}

std::vector<juce::Component*> OpenEditor::pageComponents(int page)
{
    static const char* const front[] = {"focusStrength", "focusRecovery", "preDelay",  "decay", "diffusion",
                                        "colorAir",      "colorWarmth",   "inputGain", "mix",   "outputGain"};
    static const char* const advanced[] = {"roomSize",      "width",         "dampingHiFreq", "dampingHiMult",
                                           "dampingLoFreq", "dampingLoMult", "modRate",       "modDepth",
                                           "eqHiCut",       "eqLoCut"};
    std::vector<juce::Component*> result;
    // Any page other than 0 means the advanced one. Ten ids give 20 components, slider before
    // label, and the selector makes 21 on page 0.
    for (const char* id : page == 0 ? front : advanced) {
        result.push_back(&slider(id));
        result.push_back(&label(id));
    }
    if (page == 0)
        result.push_back(&algorithmBox());
    return result;
}

juce::ComponentPeer& OpenEditor::peer()
{
    auto* p = window->getPeer();
    if (p == nullptr)
        throw std::runtime_error("editor has no window");
    return *p;
}

void OpenEditor::sendMouse(juce::Point<float> position, juce::ModifierKeys mods, int millisecondsLater)
{
    // Time moves on before the event is sent, so events carry rising times that do not depend on
    // how fast the test runs.
    clock += millisecondsLater;
    peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
}

// The made-up clock keeps presses short (a long one counts as a drag) and puts a second
// between presses, so that no two clicks make a double click.
void OpenEditor::mouseDown(juce::Point<float> position)
{
    // A move without buttons brings the pointer there before the press. In a click the release
    // follows 10 ms after the press.
    sendMouse(position, {}, 1000);
    sendMouse(position, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 10);
}

void OpenEditor::mouseDrag(juce::Point<float> position)
{
    sendMouse(position, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 10);
}

void OpenEditor::mouseUp(juce::Point<float> position)
{
    sendMouse(position, {}, 10);
}

void OpenEditor::click(juce::Point<float> position)
{
    mouseDown(position);
    mouseUp(position);
}

void OpenEditor::wheel(juce::Point<float> position, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    // The move puts the pointer over the target first; the wheel event then carries the same time.
    sendMouse(position, {}, 1000);
    peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, position, clock, details);
}

void OpenEditor::press(const juce::KeyPress& key)
{
    peer().handleKeyPress(key);
}

void OpenEditor::type(const juce::String& text)
{
    // Each character serves as key code and as typed text, without modifiers, so a capital arrives
    // without shift.
    for (auto c : text)
        press(juce::KeyPress(static_cast<int>(c), {}, c));
}

juce::Image OpenEditor::snapshot()
{
    // Paints the component into an image instead of reading the screen.
    return window->createComponentSnapshot(window->getLocalBounds());
}

} // namespace editor_test
