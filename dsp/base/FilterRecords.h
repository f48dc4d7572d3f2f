// The engine's elementary records: filter sections, cascades, delay lines, audio blocks,
// evaluation grids, resampler stages and the gain-curve, weighting and difference-stage records.
// Each is a template on the lane type (double or Lanes2); the single-lane and two-lane names are
// the instantiations. States come first and run per lane; coefficients after them stay single.
// Header-only so that the filter design library can use them without linking the engine.
#pragma once

#include "dsp/base/AlignedBuffer.h"
#include "dsp/base/EngineCodes.h"
#include "dsp/base/Lanes2.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vantrel::dsp
{

//==============================================================================
// Filter sections. Feedback coefficients are stored with the sign that is added:
// y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2 (the negatives of the textbook denominator).

// Identity by default; a0 is always 1 and never read by the filters.
template <typename T>
struct BiquadSectionT
{
    T x1 {}, x2 {}, y1 {}, y2 {};
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};
using BiquadSection = BiquadSectionT<double>;
using BiquadSection2 = BiquadSectionT<Lanes2>;

// y = b0·x + b1·x1 + a1·y1; identity by default. (The two-lane chain's c0, c1, c2 are b0, b1, a1.)
template <typename T>
struct FirstOrderSectionT
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    T x1 {}, y1 {};
};
using FirstOrderSection = FirstOrderSectionT<double>;
using FirstOrderSection2 = FirstOrderSectionT<Lanes2>;

// y = b0·x + b1·x1 + b2·x2 + b3·x3 + a1·y1 + a2·y2 + a3·y3. All zero until designed: the only
// third-order sections (detector smoothing, low-pass slope code 3) are always designed before use.
template <typename T>
struct ThirdOrderSectionT
{
    T x1 {}, x2 {}, x3 {}, y1 {}, y2 {}, y3 {};
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
};
using ThirdOrderSection = ThirdOrderSectionT<double>;
using ThirdOrderSection2 = ThirdOrderSectionT<Lanes2>;

// Largest cascade the HP/LP slopes use (120 dB/oct); construction may reserve this much so
// redesigns on the parameter road do not allocate.
constexpr std::int32_t kMaxCascadeSections = 10;

// `count` sections in use; the vector holds at least that many.
template <typename T>
struct BiquadCascadeT
{
    std::int32_t count = 0;
    std::vector<BiquadSectionT<T>> sections;
};
using BiquadCascade = BiquadCascadeT<double>;
using BiquadCascade2 = BiquadCascadeT<Lanes2>;

// A filter stage's latest inputs in a ring (made once, never grown on the audio thread): what a
// redesign weighs the states it keeps against. `filled` counts the samples since the stage began
// running, up to the ring's length; `next` is where the next one goes.
template <typename T>
struct StageHistoryT
{
    std::vector<T> samples;
    std::int32_t next = 0, filled = 0;
    // What the stage may spend on looks over the ring, in samples it has run: each look costs the
    // ring's length, and a sample run earns one (see kStageLookCredit).
    std::int32_t credit = 0;
    double corner = 0.0;   // the normalised corner of the stage's last design
    bool farMove = true;   // whether that design's corner jumped far from the one before, with a look paid for
};
constexpr std::int32_t kStageHistoryLength = 4096;
constexpr std::int32_t kStageLookCredit = 2 * kStageHistoryLength;

//==============================================================================
// Buffers.

// A block passes the line by swapping each sample with the slot at `index` (read, then overwritten),
// the index advancing and wrapping at `length`; a length of 0 delays nothing.
template <typename T>
struct DelayLineT
{
    AlignedBuffer<T> buffer;
    std::uint32_t length = 0;
    std::uint32_t index = 0;
};
using DelayLine = DelayLineT<double>;
using DelayLine2 = DelayLineT<Lanes2>;

constexpr std::int32_t kMaxBlockSamples = 32;
constexpr std::int32_t kAudioBlockCapacity = kMaxBlockSamples + 1;

// At most 32 samples (frames in the two-lane block); the array has one spare slot.
template <typename T>
struct AudioBlockT
{
    T samples[kAudioBlockCapacity] {};
    std::int32_t count = 0;
};
using AudioBlock = AudioBlockT<double>;
using AudioBlock2 = AudioBlockT<Lanes2>;

// Working values left unset: zeroing a block of lane values (or a term per band and frame) each
// time a stage starts costs more than some stages' arithmetic. The code declaring one writes
// every slot before it reads it.
template <typename T, std::size_t N>
struct UnsetArray
{
    static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                   "the slots are used without construction");
    alignas (16) unsigned char bytes[N * sizeof (T)];
    T* data() noexcept { return reinterpret_cast<T*> (bytes); }
    T& operator[] (std::size_t i) noexcept { return data()[i]; }
    const T& operator[] (std::size_t i) const noexcept { return reinterpret_cast<const T*> (bytes)[i]; }
};

template <typename T>
using BlockScratch = UnsetArray<T, kAudioBlockCapacity>;

// Evaluation grid: per frequency f at a rate, the point e^(−j·2π·min(f/rate, 0.5)) (z⁻¹ on the
// unit circle) and 2π·f.
struct UnitCirclePoints
{
    std::vector<std::complex<double>> points;
    std::vector<double> omegas;
};

// Working storage of the response evaluators. Reserved for a grid when preparing, it lets the
// parameter road (automatic gain on the audio thread) evaluate without allocating.
struct ResponseScratch
{
    std::vector<std::complex<double>> section, denominator, stage, response;
    UnitCirclePoints raisedGrid;
    std::vector<double> magnitudes;

    void reserve (std::size_t points)
    {
        for (auto* v : { &section, &denominator, &stage, &response, &raisedGrid.points })
            v->reserve (points);
        raisedGrid.omegas.reserve (points);
        magnitudes.reserve (points);
    }
};

//==============================================================================
// Resampler records. Interpolating stages have gain 2, decimating ones gain 1.
// (The two-lane chain's names: tapCount = oddCount, historyLength = halfLength,
// historyIndex = workPosition, centreGain = centreTap; a HalfbandDecimator is a Resampler2x's
// `down` with its `centreDelay` and `centreTap`; a HalfbandDecimatorPair is a DownsamplerPair,
// lowRateStage = first, highRateStage = second, carried = Resampler4x::downState.)

constexpr std::int32_t kHalfbandHistorySamples = 32;

template <typename T>
struct HalfbandFirT
{
    AlignedBuffer<double> taps;    // the N designed taps
    AlignedBuffer<double> oddTaps; // the phase without the centre, times the stage gain
    AlignedBuffer<double> wideTaps; // each of oddTaps four times, for the wide sums
    AlignedBuffer<T> history;      // 32 samples
    std::int32_t historyUsed = 0;  // non-zero: the next design replaces `history` with a fresh one
    std::int32_t historyPosition = 0;
    std::int32_t oddCount = 0;     // n: 172, 26, 12 for N = 345, 51, 23
    std::int32_t workCount = 0;
    AlignedBuffer<T> work;         // N + 33 samples, rounded up to a multiple of 8
    std::int32_t halfLength = 0;   // N/2 + 1
    std::int32_t workPosition = 0; // starts at halfLength, counts down
    double centreTap = 0.0;        // centre tap times the stage gain
    // Inputs pushed since the last one that was not exactly zero (held at the window length): at
    // the window length the whole history is zero, and a block of zero inputs gives zeros.
    std::int32_t silentInputs = 0;
};
using HalfbandFir = HalfbandFirT<double>;
using HalfbandFir2 = HalfbandFirT<Lanes2>;

// The fixed offsets into a stage's own buffers (kept as functions, not pointers, so a record
// never points into another record's memory).
template <typename T> inline T* historyEnd (HalfbandFirT<T>& s) noexcept { return s.history.data() + kHalfbandHistorySamples; }
template <typename T> inline T* workBase (HalfbandFirT<T>& s) noexcept { return s.work.data() + kHalfbandHistorySamples; }
template <typename T> inline const T* workBase (const HalfbandFirT<T>& s) noexcept { return s.work.data() + kHalfbandHistorySamples; }

template <typename T>
struct HalfbandFirPairT
{
    HalfbandFirT<T> first;
    HalfbandFirT<T> second;
};
using HalfbandFirPair = HalfbandFirPairT<double>;
using HalfbandFirPair2 = HalfbandFirPairT<Lanes2>;

// 4:1 decimation: `first` is the long stage that ends at the base rate, `second` the short one
// that runs at the higher rate.
template <typename T>
struct DownsamplerPairT
{
    HalfbandFirT<T> first;
    DelayLineT<T> firstDelay;
    double firstCentre = 0.0;
    HalfbandFirT<T> second;
    DelayLineT<T> secondDelay;
    double secondCentre = 0.0;
};
using DownsamplerPair = DownsamplerPairT<double>;
using DownsamplerPair2 = DownsamplerPairT<Lanes2>;

template <typename T>
struct Resampler2xT
{
    HalfbandFirT<T> upMain;      // gain 2
    HalfbandFirT<T> upSidechain; // gain 2
    HalfbandFirT<T> down;        // gain 1
    DelayLineT<T> centreDelay;   // floor((taps + 1) / 2) - 1 long, so the decimator is the designed filter
    double centreTap = 0.0;      // copy of down.centreTap
};
using Resampler2x = Resampler2xT<double>;
using Resampler2x2 = Resampler2xT<Lanes2>;

template <typename T>
struct Resampler4xT
{
    HalfbandFirPairT<T> upMain;      // both stages gain 2
    HalfbandFirPairT<T> upSidechain;
    DownsamplerPairT<T> down;        // gain 1
    T downState {};
};
using Resampler4x = Resampler4xT<double>;
using Resampler4x2 = Resampler4xT<Lanes2>;

//==============================================================================
// Gain-curve records: coefficients only, shared by both lanes. Set by the gain-curve design.

struct RatioCurve
{
    double invRatio = 0.0;
    std::int32_t row = 0;
    double knee = 0.0, kneeA = 0.0, kneeB = 0.0, breakValue = 0.0, breakSlope = 0.0;
    double softStart = 0.0, softEnd = 0.0, limitGain = 0.0, softCoeff = 0.0;
    bool fixed = false;
};

struct PowerCurve
{
    double power = 0.0;
    bool lowMode = false;
    double lowGain = 0.0, edge = 0.0, k3 = 0.0, start = 0.0, k2 = 0.0, k4 = 0.0;
    double topStart = 0.0, topEnd = 0.0, topCoeff = 0.0;
    bool fixed = false;
    bool softFloor = false;
    double floorGain = 0.0, floorLimit = 0.0, floorCoeff = 0.0;
};

// A response-energy measure: 60 frequencies with their weights and the flat response's level.
struct ResponseWeighting
{
    std::vector<double> frequencies; // Hz
    std::int32_t pointCount = 0;
    std::vector<double> weights;
    double reference = 0.0;
};

//==============================================================================
// Difference stages of quality codes 1 and 2.

// 10^(42/20): the input scale of the hysteresis stage.
constexpr double kHysteresisInputScale = 125.89254117941677;

// (The two-lane chain calls this its `nonlinearStage`: scale r = inputScale, trimGain = outputTrim.)
template <typename T>
struct HysteresisStageT
{
    T lastInput {};
    T memory {};
    double inputScale = kHysteresisInputScale;
    FirstOrderSectionT<T> preFilter;
    FirstOrderSectionT<T> postFilter;
    double preGain = 1.0; // set per rate by the preparation
    double outputTrim = 1.0;
};
using HysteresisStage = HysteresisStageT<double>;
using HysteresisStage2 = HysteresisStageT<Lanes2>;

// (The two-lane chain's `dcBlocker`: its c0, c1, c2 are b0, b1, a1 here.)
template <typename T>
struct DcDifferenceStageT
{
    FirstOrderSectionT<T> dcBlocker;
};
using DcDifferenceStage = DcDifferenceStageT<double>;
using DcDifferenceStage2 = DcDifferenceStageT<Lanes2>;

} // namespace vantrel::dsp
