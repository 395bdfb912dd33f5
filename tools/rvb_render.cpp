// rvb-render: renders the reverb core's early reflections or late reverb to a WAV file, so the
// core can be listened to and its response plotted without the plug-in.
#include "earlyref.h"
#include "progenitor2.h"
#include "wavfile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed by main after the message of a UsageError. The text is separate from the checks in
// parse, so an option added there has to be added here by hand.
const char* const usage = "usage: rvb-render early|late --rate R --room F [--predelay MS] [--decay S] [--feedback G]\n"
                          "                  [--crossmix X] [--lfo1 HZ] [--modnoise T] [--fbnoise U] [--seed N]\n"
                          "                  [--frames N] [--in FILE.wav] --out FILE.wav\n"
                          "Without --in the input is a single 1.0 on the left channel at frame 0.\n"
                          "--decay, --feedback, --crossmix, --lfo1, --modnoise and --fbnoise apply to 'late' only.\n";

// Marks a mistake on the command line. It lets main tell such errors, which bring the usage text
// and exit status 2, from failures while rendering, which give status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool late = false;
    double rate = 0.0;
    double room = 0.0;
    // The key is the option as typed, dashes included, such as "--decay". A missing key means that
    // the reverb's own setting is left alone.
    std::map<std::string, double> numbers; // optional numeric settings by option name
    // Optional, so that a given seed of 0 differs from no seed.
    std::optional<unsigned> seed;
    std::optional<long long> frames;
    std::string in;
    std::string out;
};

// The whole text must be consumed, so "48000Hz" is refused, and so are "inf" and "nan", which
// strtod itself accepts. Empty text needs its own check because its end pointer already equals the
// end of the string.
double parseNumber(const std::string& option, const std::string& text)
{
    // strtod sets errno on a range error but does not reset it on success, so an old value would
    // look like a new error.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError(option + " needs a finite number, got '" + text + "'");
    return v;
}

// Both limits are inclusive. Base 10 is fixed, so "010" is ten, and "1e6" is refused because
// reading stops at the e.
long long parseWhole(const std::string& option, const std::string& text, long long lo, long long hi)
{
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || v < lo || v > hi)
        throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)
                         + ", got '" + text + "'");
    return v;
}

// Reads the mode, then pairs of option and value in any order; a repeated option takes its last
// value. Required options are checked after the loop, since they may come at any position.
Options parse(int argc, char** argv)
{
    if (argc < 2)
        throw UsageError("missing mode 'early' or 'late'");
    Options o;
    const std::string mode = argv[1];
    if (mode == "late")
        o.late = true;
    else if (mode != "early")
        throw UsageError("unknown mode '" + mode + "' (expected 'early' or 'late')");

    // Listed by name so that a late option given with 'early' gets its own message instead of
    // being called unknown.
    const char* const lateOnly[] = {"--decay", "--feedback", "--crossmix", "--lfo1", "--modnoise", "--fbnoise"};
    bool haveRate = false, haveRoom = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            throw UsageError(option + " needs a value");
        // Steps over the value as well, so whatever follows an option is taken as its value, even
        // if it starts with dashes.
        const std::string value = argv[++i];
        if (option == "--rate") {
            o.rate = parseNumber(option, value);
            if (o.rate < 1000.0 || o.rate > 768000.0)
                throw UsageError("--rate must lie between 1000 and 768000 Hz");
            haveRate = true;
        } else if (option == "--room") {
            o.room = parseNumber(option, value);
            if (o.room <= 0.0 || o.room > 10.0)
                throw UsageError("--room must be above 0 and at most 10");
            haveRoom = true;
        } else if (option == "--predelay") {
            o.numbers[option] = parseNumber(option, value);
            if (o.numbers[option] < 0.0 || o.numbers[option] > 10000.0)
                throw UsageError("--predelay must lie between 0 and 10000 ms");
        } else if (option == "--seed") {
            // The upper limit is the largest 32-bit unsigned value, so the cast loses nothing.
            o.seed = static_cast<unsigned>(parseWhole(option, value, 0, 4294967295LL));
        } else if (option == "--frames") {
            // At most 268435456 frames, about 93 minutes at 48 kHz; the two float output channels
            // alone then take 2 GiB.
            o.frames = parseWhole(option, value, 1, 1LL << 28);
        } else if (option == "--in") {
            o.in = value;
        } else if (option == "--out") {
            o.out = value;
        } else {
            bool known = false;
            for (const char* name : lateOnly)
                known = known || option == name;
            if (!known)
                throw UsageError("unknown option '" + option + "'");
            if (!o.late)
                throw UsageError(option + " applies to the late reverb only");
            o.numbers[option] = parseNumber(option, value);
        }
    }
    if (!haveRate)
        throw UsageError("--rate is required");
    if (!haveRoom)
        throw UsageError("--room is required");
    if (o.out.empty())
        throw UsageError("--out is required");
    return o;
}

// Calls the setter for an option only when the option was given.
template <typename Setter> void applyIfGiven(const Options& o, const char* option, Setter set)
{
    // A lookup with find tells an option that was not given from one given as 0.
    const auto it = o.numbers.find(option);
    if (it != o.numbers.end())
        set(static_cast<float>(it->second));
}

// Builds the chosen reverb, feeds it block by block and writes the file once at the end. Failures
// leave as exceptions for main to report.
int run(const Options& o)
{
    wav::Stereo input;
    if (!o.in.empty()) {
        input = wav::read(o.in);
        // Nothing here resamples, so the rates must agree. They are compared in whole hertz, which
        // lets a rate of 44100.2 match 44100.
        if (std::lround(input.sampleRate) != std::lround(o.rate))
            throw std::runtime_error(o.in + ": sample rate is " + std::to_string(std::lround(input.sampleRate))
                                     + " Hz but --rate is " + std::to_string(std::lround(o.rate)) + " Hz");
    }
    // Without --frames the output runs five seconds past the input. At 48000 Hz that is 240000
    // frames for the impulse, or 336000 for a file of 96000 frames.
    const long long frames = o.frames ? *o.frames
        : o.in.empty()                ? static_cast<long long>(std::lround(o.rate * 5.0))
                                      : static_cast<long long>(input.left.size()) + std::lround(o.rate * 5.0);

    std::unique_ptr<rvb::revbase_f> reverb;
    // Does not own the object. It stays valid when `late` is moved into `reverb`, since the move
    // hands over ownership and leaves the object in place, and it gives access to `noise` once
    // `reverb` holds the base type.
    rvb::progenitor2_f* lateReverb = nullptr;
    if (o.late) {
        auto late = std::make_unique<rvb::progenitor2_f>();
        lateReverb = late.get();
        late->setSampleRate(static_cast<float>(o.rate));
        late->setRoomFactor(static_cast<float>(o.room));
        applyIfGiven(o, "--predelay", [&](float v) { late->setPreDelay(v); });
        applyIfGiven(o, "--decay", [&](float v) { late->setDecayTime(v); });
        // One option drives both allpass feedback settings, so they cannot be set apart from the
        // command line.
        applyIfGiven(o, "--feedback", [&](float v) {
            late->setAllpassmFeedback(v);
            late->setAllpassFeedback(v);
        });
        applyIfGiven(o, "--crossmix", [&](float v) { late->setCrossMix(v); });
        applyIfGiven(o, "--lfo1", [&](float v) { late->setLfo1Frequency(v); });
        applyIfGiven(o, "--modnoise", [&](float v) { late->setModulationNoise(v); });
        applyIfGiven(o, "--fbnoise", [&](float v) { late->setFeedbackNoise(v); });
        reverb = std::move(late);
    } else {
        auto early = std::make_unique<rvb::earlyref_f>();
        early->setSampleRate(static_cast<float>(o.rate));
        early->setRoomFactor(static_cast<float>(o.room));
        applyIfGiven(o, "--predelay", [&](float v) { early->setPreDelay(v); });
        reverb = std::move(early);
    }
    reverb->clear();
    // The late reverb's noise generator starts at state 1 and a clear does not reseed it.
    if (o.seed && lateReverb != nullptr)
        lateReverb->noise.seed(*o.seed);

    wav::Stereo output;
    output.sampleRate = o.rate;
    // Full length up front, because process writes straight into these buffers at an offset.
    output.left.assign(static_cast<std::size_t>(frames), 0.0f);
    output.right.assign(static_cast<std::size_t>(frames), 0.0f);

    constexpr std::int32_t block = 1024;
    std::vector<float> inL(block), inR(block);
    for (long long start = 0; start < frames; start += block) {
        // The last block may be shorter: 240000 frames are 234 full blocks and one of 384. Without
        // the limit, process would write past the end of the output.
        const auto count = static_cast<std::int32_t>(frames - start < block ? frames - start : block);
        for (std::int32_t i = 0; i < count; ++i) {
            // The position in the whole render, not in the block; testing i instead would put an
            // impulse at the start of every block.
            const auto at = static_cast<std::size_t>(start + i);
            if (o.in.empty()) {
                inL[static_cast<std::size_t>(i)] = at == 0 ? 1.0f : 0.0f;
                inR[static_cast<std::size_t>(i)] = 0.0f;
            } else {
                // Past the end of the input the reverb is fed silence, so its tail can ring out.
                // Each channel is checked against its own length.
                inL[static_cast<std::size_t>(i)] = at < input.left.size() ? input.left[at] : 0.0f;
                inR[static_cast<std::size_t>(i)] = at < input.right.size() ? input.right[at] : 0.0f;
            }
        }
        reverb->process(inL.data(), inR.data(), output.left.data() + start, output.right.data() + start, count);
    }
    wav::write(o.out, output);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared outside the first try block because the second one uses it. Parsing and rendering
    // are caught apart, so a file error does not print the usage text.
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "rvb-render: %s\n%s", e.what(), usage);
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rvb-render: %s\n", e.what());
        return 1;
    }
}
