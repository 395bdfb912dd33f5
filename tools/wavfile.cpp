/*
 * Loads and saves 32-bit float WAV audio by way of one in-memory byte string. Reading takes in the
 * whole file, walks its chunks to note the format fields and where the samples lie, and validates
 * them only after the walk before splitting frames into left and right. Writing does the reverse:
 * it checks the audio, builds a 44-byte header plus interleaved frames, and then opens the output.
 * Multi-byte header fields go through the little-endian helpers, and failures surface as
 * std::runtime_error prefixed with the path.
 */
#include "wavfile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace wav {

namespace {

std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before shifting, because p[3] << 24 on a promoted int would overflow
    // for bytes of 0x80 and up.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xffu));
    out.push_back(static_cast<char>(v >> 8));
}

[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw std::runtime_error(path + ": " + why);
}

} // namespace

Stereo read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, "cannot open file");
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    // The size test must come first: it short-circuits the comparisons, which read up to byte 11.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        fail(path, "not a RIFF/WAVE file");

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    const unsigned char* samples = nullptr;
    std::size_t sampleBytes = 0;
    for (std::size_t pos = 12; pos + 8 <= size;) {
        const std::uint32_t chunkSize = le32(bytes + pos + 4);
        const unsigned char* body = bytes + pos + 8;
        const std::size_t available = size - pos - 8;
        if (std::memcmp(bytes + pos, "fmt ", 4) == 0) {
            // Both the declared size and the bytes really present must cover the 16 read below.
            if (chunkSize < 16 || available < 16)
                fail(path, "truncated format chunk");
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            bits = le16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries the real format code in its sub-format GUID.
            if (format == 0xfffe && chunkSize >= 40 && available >= 40)
                format = le16(body + 24);
            haveFormat = true;
        } else if (std::memcmp(bytes + pos, "data", 4) == 0) {
            samples = body;
            // A data chunk that claims more than the file holds is cut to what is there, so
            // truncated files still load.
            sampleBytes = chunkSize < available ? chunkSize : available;
        }
        // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        const std::size_t advance = 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1u);
        // Keeps pos at or below size, so the subtractions from size cannot wrap.
        if (advance > size - pos)
            break;
        pos += advance;
    }
    if (!haveFormat)
        fail(path, "no format chunk");
    if (samples == nullptr)
        fail(path, "no data chunk");
    if (format != 3 || bits != 32)
        fail(path,
             "only 32-bit float WAV is supported (format " + std::to_string(format) + ", " + std::to_string(bits)
                 + " bits)");
    // Also rules out zero channels, which would make the frame division below divide by zero.
    if (channels != 1 && channels != 2)
        fail(path, "only mono or stereo is supported (" + std::to_string(channels) + " channels)");
    if (rate == 0)
        fail(path, "sample rate is 0");

    Stereo audio;
    audio.sampleRate = rate;
    // An incomplete last frame is dropped: 20 bytes of stereo give 2 frames.
    const std::size_t frames = sampleBytes / (4u * channels);
    audio.left.resize(frames);
    audio.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = samples + i * 4u * channels;
        std::memcpy(&audio.left[i], frame, 4);
        // For mono the offset is 0, so the right side gets the same sample as the left.
        std::memcpy(&audio.right[i], frame + (channels == 2 ? 4 : 0), 4);
    }
    return audio;
}

void write(const std::string& path, const Stereo& audio)
{
    const std::size_t frames = audio.left.size();
    if (audio.right.size() != frames)
        throw std::runtime_error(path + ": channels differ in length");
    // Keeps the 44 header bytes plus 8 per frame within 32 bits, so the size fields below cannot
    // wrap.
    if (frames > (0xffffffffu - 44u) / 8u)
        throw std::runtime_error(path + ": too long for a WAV file");
    const auto dataBytes = static_cast<std::uint32_t>(frames * 8u);
    const auto rate = static_cast<std::uint32_t>(std::lround(audio.sampleRate));

    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8 bytes of tag and size: 100 frames give 800 data bytes,
    // 836 here and an 844-byte file.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 8u);
    put16(out, 8);
    put16(out, 32);
    out += "data";
    put32(out, dataBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        char frame[8];
        std::memcpy(frame, &audio.left[i], 4);
        std::memcpy(frame + 4, &audio.right[i], 4);
        out.append(frame, 8);
    }

    // Opening truncates an existing file, so it comes after the checks; rejected audio leaves the
    // old file untouched.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error(path + ": cannot create file");
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file)
        throw std::runtime_error(path + ": write failed");
}

} // namespace wav
