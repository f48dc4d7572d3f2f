// Logarithmic band grids and trapezoidal band integration of bin powers.
#include "dsp/spectrum/LogFrequencyGrid.h"

#include <algorithm>
#include <cmath>

namespace vantrel::analysis
{

// Lays out band centres at equal steps of natural log frequency, then integrates interpolated bin
// powers over each band. The integration works from the stored logarithms and the step, so the
// grid must be initialised first.
void initLogFrequencyGrid (LogFrequencyGrid& grid, int n)
{
    n = std::max (0, n);
    grid.frequencies.resize (static_cast<std::size_t> (n));
    grid.logFrequencies.resize (static_cast<std::size_t> (n));
    grid.logStep = n > 1 ? kGridLogSpan / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double lnF = kGridLowestLogFrequency + i * grid.logStep;
        grid.logFrequencies[static_cast<std::size_t> (i)] = lnF;
        grid.frequencies[static_cast<std::size_t> (i)] = std::exp (lnF);
    }
}

void integrateBandPowerBins (double rate, int nBins, const double* bins,
                             const LogFrequencyGrid& grid, double* bandOut) noexcept
{
    const int bandCount = grid.size();
    if (bandCount == 0)
        return;
    // Written as a negated comparison so that a NaN rate also yields zeros.
    if (nBins <= 0 || bins == nullptr || ! (rate > 0.0))
    {
        std::fill (bandOut, bandOut + bandCount, 0.0);
        return;
    }

    // Bins outside the array read as 0; between bins the power is interpolated linearly.
    auto binAt = [&] (int j) { return j >= 0 && j < nBins ? bins[j] : 0.0; };
    auto powerAt = [&] (double x)
    {
        const double base = std::floor (x);
        const int j = static_cast<int> (base);
        const double t = x - base;
        return binAt (j) + t * (binAt (j + 1) - binAt (j));
    };

    // The bins span 0 to half the rate: 1024 bins at 48000 give about 0.0427 bins per Hz, putting
    // 1000 Hz at position 42.7.
    const double binsPerHz = nBins / (rate * 0.5);
    const double halfStep = grid.logStep * 0.5;
    for (int i = 0; i < bandCount; ++i)
    {
        const double lnF = grid.logFrequencies[static_cast<std::size_t> (i)];
        // Edges lie half a log step either side of the centre, so neighbouring bands meet without
        // gap or overlap.
        const double a = std::max (0.0, std::exp (lnF - halfStep) * binsPerHz);
        const double b = std::min (static_cast<double> (nBins), std::exp (lnF + halfStep) * binsPerHz);
        double value = 0.0;
        if (b > a)
        {
            const double s = std::ceil (a);
            const double e = std::floor (b);
            // Both edges fall between the same two bins: a = 2.2, b = 2.7 gives s = 3, e = 2, and
            // one trapezoid covers the band.
            if (e < s)
            {
                value = (b - a) * (powerAt (a) + powerAt (b)) * 0.5;
            }
            else
            {
                // With a = 2.5, b = 5.25, this adds 2.5 to 3, the loop 3 to 5, and the last step 5
                // to 5.25.
                if (a != s)
                    value += (s - a) * (powerAt (a) + powerAt (s)) * 0.5;
                for (int j = static_cast<int> (s); j < static_cast<int> (e); ++j)
                    value += (binAt (j) + binAt (j + 1)) * 0.5;
                if (b != e)
                    value += (b - e) * (powerAt (e) + powerAt (b)) * 0.5;
            }
        }
        bandOut[i] = value;
    }
}

} // namespace vantrel::analysis
