// The built-in test signal: a deterministic stereo mix of a noise bed, drum-like transients,
// sibilant noise bursts and tones (a slow sweep and a held chord), so every part of a dynamic
// equaliser has something to act on without an input file. The same arguments always give the
// same samples, on every machine.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantrel::render
{
juce::AudioBuffer<float> makeDemoSignal (double seconds, double sampleRate, int numChannels = 2);
} // namespace vantrel::render
