// The greedy band fit behind "Static Match", the Generate operations and "Dynamic Match": six
// parametric bands and the wide band are fitted to a target curve by a coordinate search on a
// private core at 192000 Hz, where every candidate is designed with the engine's own band design
// and judged by the squared error of the core's response at the target points. Learn thread only.
#pragma once

#include "analysis/SpectralHelpers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace vantrel
{
namespace dsp
{
template <typename T>
struct CoreT;
using ChannelCore = CoreT<double>;
} // namespace dsp

// The rate of every private core of the smart operations.
constexpr double kSmartCoreRate = 192000.0;
// dB to linear gain as exp(k·dB), and back as kDbPerNeper·ln.
constexpr double kNeperPerDb = 0.1151292546497023;
constexpr double kSmartDbPerNeper = 8.685889638065035;
inline double smartDbToGain (double db) noexcept { return std::exp (kNeperPerDb * db); }

// The private cores of the smart operations: released with their buffers when they go.
struct PrivateCoreDeleter
{
    void operator() (dsp::ChannelCore* core) const noexcept;
};
using PrivateCore = std::unique_ptr<dsp::ChannelCore, PrivateCoreDeleter>;
// A core in its initial state (initChannelCore).
PrivateCore makePrivateCore();

struct LoudnessPoint
{
    double frequency = 0.0;
    double inputDb = 0.0;
    double referenceDb = 0.0;
};

struct BandFitRequest
{
    dsp::ChannelCore* callerCore = nullptr; // receives the fitted bands when given
    bool dynamicBands = false;              // shelves only in slots 1 and 6; dynamics times written
    bool zeroGains = false;                 // gains written as 0.00 (callerCore keeps the fitted ones)
    bool keepBandSpacing = false;           // frequency moves keep the bands apart
    double amount = 1.0;
    std::vector<LoudnessPoint> loudnessPoints;
    bool matchLoudness = false;
    std::array<bool, kSmartOperationTargetCount> targetOn {};
    const std::atomic<bool>* stop = nullptr; // a set flag ends the fit early (its result is discarded)
};

// The attribute text "<ZELTirnelXE ... />" of the fitted bands; empty for fewer than two points.
juce::String generateBandAttributes (const Curve& target, const BandFitRequest& request);

// Attack and release of a dynamic band from its frequency and Q (ms): the band's own times, limited
// to 0.1..500 ms and 10..3000 ms, and the wide band's, unlimited, that follow band slot 1.
struct BandDynamicsTimes
{
    double attackMs = 0.0, releaseMs = 0.0, wideAttackMs = 0.0, wideReleaseMs = 0.0;
};
BandDynamicsTimes bandDynamicsTimes (double frequency, double q);

// Input level relative to the threshold at which ratio 2 reduces the gain by 0.1 dB.
double generateThresholdLevel();
} // namespace vantrel
