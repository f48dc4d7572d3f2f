// The four codes that select the engine's behaviour, and the unit constants every engine and
// design file shares. Codes are plain 32-bit integers in the records (stored presets and host
// values may carry any number); the enumerators name the known values.
#pragma once

#include <cstdint>

namespace vantrel::dsp
{

// dB <-> natural log: 20 / ln 10 and its inverse, as the engine has always used them.
constexpr double kDbPerNeper = 8.685889638065035;
constexpr double kNeperPerDb = 0.11512925464970229;
// Level in dB that stands for a zero value.
constexpr double kSilenceDb = -200.0;

// Index of the quality setting "Eco|Precise|Insane|Precise-|Insane-".
enum QualityMode : std::int32_t
{
    qualityEco = 0,
    qualityPrecise = 1,
    qualityInsane = 2,
    qualityPreciseMinus = 3,
    qualityInsaneMinus = 4,
};

// Index of the channel setting "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono|Sum (SC: Diff)|Diff (SC: Sum)".
enum ChannelMode : std::int32_t
{
    channelMono = 0,
    channelStereo = 1,
    channelSum = 2,
    channelDiff = 3,
    channelLeft = 4,
    channelRight = 5,
    channelDualMono = 6,
    channelSumScDiff = 7,
    channelDiffScSum = 8,
};

// Per-band mode kept in the band bank.
enum BandMode : std::int32_t
{
    bandInactive = 0,
    bandStatic = 1,        // "Off": no dynamics
    bandSticky = 2,        // static, and the wide band's dynamics leave it untouched
    bandDynamicOwn = 3,    // split on: the band's own detector
    bandDynamicLinked = 4, // split off: the wide band's timing with the band's own threshold
};

// The analyser tap the processor passes with each block.
enum AnalyzerKind : std::int32_t
{
    analyzerInput = 0,
    analyzerOutput = 1,
    analyzerSidechain = 2,
    analyzerOff = 3,
};

constexpr std::int32_t kBandCount = 6;
constexpr std::int32_t kWideBand = 6;         // index of the wide band in the 7-entry arrays
constexpr std::int32_t kBandsWithWide = 7;

// Codes 1 and 6 run the two-lane engine; every other mode runs one derived channel.
constexpr bool runsStereoEngine (std::int32_t channelMode) noexcept
{
    return channelMode == channelStereo || channelMode == channelDualMono;
}

// Only bands above "Sticky" have a dynamic gain of their own.
constexpr bool hasDynamicGain (std::int32_t bandMode) noexcept { return bandMode > bandSticky; }

// "Eco" high-passes at the base rate; "Precise" and "Insane" (codes 1 and 2, the menu's "Precise+" and
// "Insane+") add the saturation and difference stages.
constexpr bool hasBaseRateHighPass (std::int32_t quality) noexcept { return quality == qualityEco; }
constexpr bool hasSaturationStages (std::int32_t quality) noexcept
{
    return quality == qualityPrecise || quality == qualityInsane;
}

// Oversampling factor for a quality code at the base rate; unknown codes behave like "Insane".
constexpr std::int32_t oversamplingFactorFor (std::int32_t quality, double sampleRate) noexcept
{
    const int rateBand = sampleRate <= 48000.0 ? 0 : (sampleRate <= 96000.0 ? 1 : 2);
    switch (quality)
    {
        case qualityEco:
            return rateBand == 0 ? 2 : 1;
        case qualityPrecise:
        case qualityPreciseMinus:
            return rateBand == 0 ? 4 : (rateBand == 1 ? 2 : 1);
        default:
            return rateBand == 0 ? 8 : (rateBand == 1 ? 4 : 2);
    }
}

} // namespace vantrel::dsp
