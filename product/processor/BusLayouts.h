// The product's buses and the channel layouts it accepts: a mono or stereo main signal, the same on
// input and output, and an optional sidechain ("Sidechain", the second input bus) that a stereo
// main bus takes in mono or stereo and a mono main bus in mono only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantrel
{
// The bus declarations ("Input" stereo, "Output" stereo, "Sidechain" mono, all enabled) are
// VantrelTirnelXEAudioProcessor::productBuses, since JUCE keeps their type to processors.
bool isProductBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout);
} // namespace vantrel
