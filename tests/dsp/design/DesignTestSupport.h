// Helpers shared by the band design and response tests: a core prepared the way the engine
// prepares it (weighting grids at the core rate), a section runner with the engine's step, a sine
// amplitude measurement and a pole test.
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/design/Weighting.h"
#include "dsp/base/EngineRecords.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace vantrel::test
{
using namespace vantrel::dsp;

constexpr double kPi = 3.141592653589793;

inline UnitCirclePoints gridAt (const std::vector<double>& frequencies, double rate)
{
    UnitCirclePoints grid;
    computeUnitCirclePoints (grid, frequencies.data(), static_cast<std::int32_t> (frequencies.size()), rate);
    return grid;
}

// Frequencies in Hz, logarithmically spaced from lo to hi, both included.
inline std::vector<double> logFrequencies (double lo, double hi, int count)
{
    std::vector<double> f (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        f[static_cast<std::size_t> (i)] = lo * std::pow (hi / lo, i / double (count - 1));
    return f;
}

// A core with its weighting grids built for the core rate, as the engine's preparation leaves it.
template <typename T>
void prepareWeightings (CoreT<T>& core, double rate)
{
    initResponseWeighting (core.cWeighting, true, kCWeightingLowHz, kCWeightingHighHz);
    computeUnitCirclePoints (core.cWeightingPoints, core.cWeighting.frequencies.data(),
                             static_cast<std::int32_t> (core.cWeighting.frequencies.size()), rate);
    initResponseWeighting (core.bank.plainWeighting, false, kPlainWeightingLowHz, kPlainWeightingHighHz);
    computeUnitCirclePoints (core.bank.plainWeightingPoints, core.bank.plainWeighting.frequencies.data(),
                             static_cast<std::int32_t> (core.bank.plainWeighting.frequencies.size()), rate);
    core.bank.coreRate = rate;
}

// Cores are large records: keep them on the heap.
template <typename T>
std::unique_ptr<CoreT<T>> makePreparedCore (double rate)
{
    auto core = std::make_unique<CoreT<T>>();
    prepareWeightings (*core, rate);
    return core;
}

// The engine's step of a second-order section (feedback added).
struct SectionRunner
{
    BiquadCoefficients c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double operator() (double x)
    {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// Amplitude of a unit sine at normalised frequency x after passing `process`, measured by
// correlation over a window of whole periods once the filter has settled.
template <typename Process>
double measuredSineAmplitude (double x, Process&& process)
{
    constexpr int kSettle = 40000;
    constexpr int kWindow = 16384;
    // Whole periods in the window, so the correlation has no leakage.
    const double cycles = std::max (1.0, std::round (x * kWindow));
    const double xw = cycles / kWindow;
    std::complex<double> acc (0.0, 0.0);
    for (int n = 0; n < kSettle + kWindow; ++n)
    {
        const double phase = 2.0 * kPi * xw * n;
        const double y = process (std::sin (phase));
        if (n >= kSettle)
            acc += y * std::complex<double> (std::cos (phase), -std::sin (phase));
    }
    return 2.0 * std::abs (acc) / kWindow;
}

// The normalised frequency the measurement actually uses for x.
inline double measuredFrequency (double x)
{
    return std::max (1.0, std::round (x * 16384)) / 16384;
}

// Poles of 1 − a1·z⁻¹ − a2·z⁻² strictly inside the unit circle (the stability triangle).
inline bool polesInside (const BiquadCoefficients& c)
{
    const double p = -c.a1, q = -c.a2; // z² + p·z + q
    return std::fabs (q) < 1.0 && std::fabs (p) < 1.0 + q;
}

inline bool finiteCoefficients (const BiquadCoefficients& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2);
}

inline bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

inline bool isIdentitySection (const BiquadCoefficients& c)
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

} // namespace vantrel::test
