// Minimal reader and writer for 32-bit float WAV files (the only format rvb-render handles).
#pragma once

#include <string>
#include <vector>

namespace wav {

struct Stereo {
    double sampleRate = 0.0;
    std::vector<float> left;
    std::vector<float> right;
};

// Reads a 32-bit float WAV with one or two channels (mono is copied to both sides).
// Throws std::runtime_error with a message that says what is wrong.
Stereo read(const std::string& path);

// Writes a two-channel 32-bit float WAV. Throws std::runtime_error on failure.
void write(const std::string& path, const Stereo& audio);

} // namespace wav
