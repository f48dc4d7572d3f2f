// Translation between the host's stem formats and the processor's channel sets and bus layouts:
// the table of formats offered to the host, the test whether the host takes a format, the full bus
// layout for a main input/output pair, and the maps between processor and host channel order.
#pragma once

#include "host/aax/Interfaces/AAX_Types.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

class AAX_VFeatureInfo;

namespace vantrel::aax
{
// High 16 bits: format index; low 16 bits: channel count.
constexpr AAX_EStemFormat stemFormatNone = static_cast<AAX_EStemFormat> (0xFF9C0000u);
constexpr AAX_EStemFormat stemFormatUnsupported = 0x7FFFFFFF;
constexpr AAX_EStemFormat stemFormatAmbisonicsFirstOrder = 0x000E0004;
constexpr AAX_EStemFormat stemFormatAmbisonicsSecondOrder = 0x00120009;

constexpr int stemFormatIndex (AAX_EStemFormat format) noexcept { return std::int16_t (std::uint32_t (format) >> 16); }
constexpr int stemFormatChannels (AAX_EStemFormat format) noexcept { return int (std::uint32_t (format) & 0xFFFFu); }

// The 18 formats offered to the host, in the order they are offered.
extern const std::array<AAX_EStemFormat, 18> stemFormatTable;
// The ambisonic formats of order 1, 2 and 3.
extern const std::array<AAX_EStemFormat, 3> ambisonicStemFormats;

// The host's channel order of a non-ambisonic format: JUCE channel types, 0 marks an unused slot.
struct HostChannelOrder
{
    AAX_EStemFormat format;
    std::array<std::uint8_t, 10> channelTypes;
};
extern const std::array<HostChannelOrder, 16> hostChannelOrderTable;

juce::AudioChannelSet stemFormatToChannelSet (AAX_EStemFormat format);
AAX_EStemFormat channelSetToStemFormat (const juce::AudioChannelSet& set);
// By channel count alone, for auxiliary output stems.
AAX_EStemFormat stemFormatForChannelCount (int channels);

// Whether the host takes the format: from the stem-format feature when the host decides per format,
// otherwise every format up to index 12 and none.
bool hostAcceptsStemFormat (AAX_EStemFormat format, const AAX_VFeatureInfo* stemFormatFeature);

struct FullLayout
{
    bool found = false;
    juce::AudioProcessor::BusesLayout layout;
};
// The processor's full bus layout (side chain and further buses settled) for a main pair.
FullLayout deriveFullLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& mainInput,
                             const juce::AudioChannelSet& mainOutput);

// Host channel index of each processor channel of every enabled bus, in bus order.
struct ChannelMaps
{
    std::vector<std::int32_t> inputChannelMap;
    std::vector<std::int32_t> outputChannelMap;
};
void rebuildChannelMaps (const juce::AudioProcessor& processor, ChannelMaps& maps);
// The host position of processor channel `channel` of a set.
std::int32_t hostChannelIndex (int channel, const juce::AudioChannelSet& set);
} // namespace vantrel::aax
