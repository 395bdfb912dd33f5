// Opening and closing the window many times while parameters change on another thread: no
// message may reach a destroyed control, and nothing may be left behind.
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace editor_test;

namespace {

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Host automation: sweeps a few parameters, the page and the algorithm (which moves eighteen
// parameters at once) until stopped.
class Automation {
public:
    explicit Automation(BoravelRoomAudioProcessor& processor) :
        thread([this, &processor] {
            const char* const ids[] = {"decay", "outputGain", "roomSize", "pageNum", "verbAlgo", "mix"};
            for (int step = 0; !stop.load(); ++step) {
                // As hosts play automation: values only, no gestures, about once per audio block.
                parameter(processor, ids[step % 6]).setValueNotifyingHost(static_cast<float>(step % 17) / 16.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~Automation()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop {false};
    std::thread thread;
};

void openAndCloseWhileAutomated(BoravelRoomAudioProcessor& processor, int times)
{
    {
        Automation automation(processor);
        for (int i = 0; i < times; ++i) {
            OpenEditor open(processor);
            pumpMessages(2);
            open.click(open.pageButton().getBounds().getCentre().toFloat());
        }
    }
    // Whatever the closed windows left queued runs now, against nothing.
    pumpMessages(100);
}

} // namespace

TEST(EditorLifetime, OpenCloseManyTimesWhileAutomated)
{
    // Decoded skins stay cached for the whole test, so they do not count as growth.
    juce::ImageCache::setCacheTimeout(60 * 60 * 1000);
    BoravelRoomAudioProcessor processor;
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();

    openAndCloseWhileAutomated(processor, 10); // warm-up: caches, fonts, image decoding
    const auto first = heapInUse();
    openAndCloseWhileAutomated(processor, 60);
    const auto second = heapInUse();

    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    // The heap moves by some 100 KB either way from run to run (messages in flight, allocator
    // caches). One window's typeface alone is about 70 KB, so a leaked typeface, let alone a
    // leaked window, shows far beyond the bound.
    const auto growth = second > first ? second - first : 0;
    EXPECT_LT(growth, 1024u * 1024u) << "heap grew by " << growth << " bytes over 60 windows";
}
