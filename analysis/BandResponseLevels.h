// The levels a curve shows through each band's detector filter: for the Generate operations, which
// set each band's threshold from how loud the learned input is where that band listens. Works on a
// private copy of a core's band part (any record with the band bank's members), no lock.
#pragma once

#include "analysis/SpectralHelpers.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

namespace vantrel
{
constexpr int kBandLevelCount = 7;               // bands 0..5, then the wide band
constexpr double kBandLevelScale = 0.11259113853056647;

// |H(e^jw)| of a section y = b0 u + b1 x1 + b2 x2 + a1 y1 + a2 y2 at f / rate.
template <typename Section>
double sectionMagnitudeAt (const Section& s, double frequency, double rate) noexcept
{
    const double w = 2.0 * 3.141592653589793 * std::min (frequency / rate, 0.5);
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto numerator = s.b0 + s.b1 * z1 + s.b2 * z2;
    const auto denominator = 1.0 - s.a1 * z1 - s.a2 * z2;
    const double m = std::abs (numerator / denominator);
    return std::isfinite (m) ? m : 0.0;
}

// out[i] = scale * norm[i] * sqrt(sum over the points of (g * |H_i(f)|)^2) for each active band
// (0 for an inactive one); the wide band's H is the product of the complements of the bands whose
// mode is above 1. The points are (frequency, linear gain). Returns the curve's own level,
// scale * sqrt(sum of g^2).
template <typename Bank>
double measureBandResponses (const Bank& bank, const Curve& points, std::array<double, kBandLevelCount>& out)
{
    const double rate = bank.coreRate;
    const std::size_t bands = bank.detectorSections.size();
    for (std::size_t i = 0; i < bands && i + 1 < (std::size_t) kBandLevelCount; ++i)
    {
        out[i] = 0.0;
        if (bank.bandMode[i] == 0)
            continue;
        double sum = 0.0;
        for (const auto& p : points)
        {
            const double v = p.value * sectionMagnitudeAt (bank.detectorSections[i], p.frequency, rate);
            sum += v * v;
        }
        out[i] = kBandLevelScale * bank.detectorLevelNorms[i] * std::sqrt (sum);
    }
    out[kBandLevelCount - 1] = 0.0;
    if (bank.wideDynamics != 0)
    {
        double sum = 0.0;
        for (const auto& p : points)
        {
            double h = 1.0;
            for (std::size_t j = 0; j < bands; ++j)
                if (bank.bandMode[j] > 1)
                    h *= sectionMagnitudeAt (bank.detectorComplements[j], p.frequency, rate);
            const double v = p.value * h;
            sum += v * v;
        }
        out[kBandLevelCount - 1] = kBandLevelScale * bank.detectorLevelNorms[kBandLevelCount - 1] * std::sqrt (sum);
    }
    double own = 0.0;
    for (const auto& p : points)
        own += p.value * p.value;
    return kBandLevelScale * std::sqrt (own);
}
} // namespace vantrel
