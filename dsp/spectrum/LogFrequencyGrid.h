// Logarithmic frequency grids of the spectrum analyser and the band integration of FFT bin powers.
// Every grid spans the same range, 9.290681 Hz to about 45254.8 Hz, whatever its point count, so the
// 400-band display grid and the 49-band learn grid share their end points.
#pragma once

#include <vector>

namespace vantrel::analysis
{

// ln of the lowest grid frequency (9.290681 Hz) and the ln span up to the highest (about 45254.8 Hz).
constexpr double kGridLowestLogFrequency = 2.229011854767727;
constexpr double kGridLogSpan = 8.49105303661972;

struct LogFrequencyGrid
{
    std::vector<double> frequencies;     // band centres in Hz
    std::vector<double> logFrequencies;  // their natural logarithms
    double logStep = 0.0;                // distance between neighbouring ln f, also each band's width

    int size() const noexcept { return static_cast<int> (frequencies.size()); }
    bool empty() const noexcept { return frequencies.empty(); }
};

// ln f_i = kGridLowestLogFrequency + i * kGridLogSpan / (n - 1), i = 0..n-1. A single point sits at the
// lowest frequency; n <= 0 gives an empty grid.
void initLogFrequencyGrid (LogFrequencyGrid& grid, int n);

// Integrates bin powers over each band of `grid` (trapezoids over linearly interpolated bins, band
// edges at ln f_i -/+ logStep/2) and writes one value per band into `bandOut` (grid.size() values).
// `bins` holds nBins powers covering 0 .. rate/2.
void integrateBandPowerBins (double rate, int nBins, const double* bins,
                             const LogFrequencyGrid& grid, double* bandOut) noexcept;

} // namespace vantrel::analysis
