// Timing of the band dynamics: attack and release times in ms become the one-pole sections of the
// band detectors, and setBandDynamics pushes a band's (or the wide band's) ratio, timing, release
// type and direction into the detectors of both cores. Runs on the parameter road, never while the
// same engine processes a block; detector states are left alone, only coefficients and curves change.
#pragma once

#include "dsp/design/GainCurves.h"
#include "dsp/base/EngineRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// ln 10 / 2: a time constant of t / this makes an exponential decay fall by 10 dB in t.
constexpr double kDecayTenDbPerTimeConstant = 1.151292546497023;

// One-pole low-pass for a time: the normalised cutoff ν and the bilinear section (no prewarping),
// y = b0·x + b1·x1 + a1·y1. At ν ≥ 0.5 the section passes its input through.
struct TimeSectionCoefficients
{
    double rate = 0.5;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
};

// Cutoff in Hz of the one-pole for a time in ms.
double timeCutoffHz (double ms) noexcept;

// A time that is not positive and finite, or a rate that is not, gives the pass-through section.
TimeSectionCoefficients timeSectionCoefficients (double ms, double coreRate) noexcept;

// Writes the coefficients into a section (either lane type) and returns ν.
template <typename T>
double setTimeSection (FirstOrderSectionT<T>& section, double ms, double coreRate) noexcept
{
    const TimeSectionCoefficients c = timeSectionCoefficients (ms, coreRate);
    section.b0 = c.b0;
    section.b1 = c.b1;
    section.a1 = c.a1;
    return c.rate;
}

// Attack of ownDetectors[band] at the bank's core rate; band 6 (the wide band) also sets the six
// wide-linked detectors. Bands outside 0..6 are ignored.
template <typename T>
void setAttackTime (BandBankT<T>& bank, std::int32_t band, double ms) noexcept
{
    if (band < 0 || band > kWideBand)
        return;
    auto apply = [&] (BandDetectorT<T>& d) { d.attackRate = setTimeSection (d.attack, ms, bank.coreRate); };
    apply (bank.ownDetectors[static_cast<std::size_t> (band)]);
    if (band == kWideBand)
        for (auto& d : bank.wideLinkedDetectors)
            apply (d);
}

// Release section and release type, likewise.
template <typename T>
void setReleaseTime (BandBankT<T>& bank, std::int32_t band, std::int32_t releaseType, double ms) noexcept
{
    if (band < 0 || band > kWideBand)
        return;
    auto apply = [&] (BandDetectorT<T>& d)
    {
        d.releaseRate = setTimeSection (d.release, ms, bank.coreRate);
        d.releaseType = releaseType;
    };
    apply (bank.ownDetectors[static_cast<std::size_t> (band)]);
    if (band == kWideBand)
        for (auto& d : bank.wideLinkedDetectors)
            apply (d);
}

// Ratio curves, range factor and direction of a band's detectors (and the wide-linked ones for band 6).
template <typename T>
void setBandCurves (BandBankT<T>& bank, std::int32_t band, bool fixed, double ratio, std::int32_t direction) noexcept
{
    if (band < 0 || band > kWideBand)
        return;
    auto apply = [&] (BandDetectorT<T>& d)
    {
        setGainCurves (d, fixed, ratio);
        d.direction = direction;
    };
    apply (bank.ownDetectors[static_cast<std::size_t> (band)]);
    if (band == kWideBand)
        for (auto& d : bank.wideLinkedDetectors)
            apply (d);
}

// The whole dynamics of one band (0..5) or the wide band (6) in one bank.
template <typename T>
void setBankDynamics (BandBankT<T>& bank, std::int32_t band, bool fixed, std::int32_t releaseType,
                      std::int32_t direction, double ratio, double attackMs, double releaseMs) noexcept
{
    setAttackTime (bank, band, attackMs);
    setReleaseTime (bank, band, releaseType, releaseMs);
    setBandCurves (bank, band, fixed, ratio, direction);
}

// Both cores of the engine, the two-lane one first, each at its own internal rate. fixed is set
// when the ratio parameter stands at the top of its range.
void setBandDynamics (DspEngine& engine, std::int32_t band, bool fixed, std::int32_t releaseType,
                      std::int32_t direction, double ratio, double attackMs, double releaseMs) noexcept;

} // namespace vantrel::dsp
