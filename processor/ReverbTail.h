// How long the reverb rings once its input stops, for the tail the processor reports to hosts.
#pragma once

// A safe bound, in seconds, on the time the processor's output takes to fall 90 dB below its
// peak once the input goes silent, from the three settings that govern it: the decay time in
// seconds, the room size in percent and the pre-delay in milliseconds.
double reverbTailSeconds(float decaySeconds, float roomSizePercent, float preDelayMs) noexcept;
