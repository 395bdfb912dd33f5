// Debug test builds compile this into every binary that carries our code (test programs, test
// hosts, the VST3 module): a JUCE assertion stops the process with its place and a backtrace, so
// a run cannot pass while JUCE complains. JUCE_LOG_ASSERTIONS hands each assertion to the current
// logger; this one is installed before main (or when the module is loaded) and never removed, so
// it also sees the leak detector's reports at exit.
//
// With BRR_TOLERATE_JUCE_ASSERTIONS (the tests that feed garbage on purpose) assertions are only
// printed, but leaks still stop the process.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

#if !JUCE_LOG_ASSERTIONS
#error "JUCE_LOG_ASSERTIONS=1 is needed to see JUCE's assertions"
#endif

namespace {

class AssertionsFail final : public juce::Logger {
    void logMessage(const juce::String& message) override
    {
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        std::fflush(stderr);
        if (!message.startsWith("JUCE Assertion failure"))
            return;
#if BRR_TOLERATE_JUCE_ASSERTIONS
        if (!message.contains("juce_LeakedObjectDetector"))
            return;
#endif
        std::fprintf(stderr, "%s(addr2line -Cfpe PROGRAM OFFSET names a frame)\n",
                     juce::SystemStats::getStackBacktrace().toRawUTF8());
        std::fflush(stderr);
        std::abort();
    }
};

// Intentionally never deleted: it must outlive every static object that can still assert.
[[maybe_unused]] const bool installed = [] {
    juce::Logger::setCurrentLogger(new AssertionsFail);
    return true;
}();

} // namespace
