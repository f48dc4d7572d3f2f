// Surgical Q-compensation weights and the detector level measure.
#include "dsp/design/QCompensation.h"

#include "dsp/design/Weighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::dsp
{

namespace
{
// Limits of the folded gain: about 12.04 dB for shelves, 19.08 dB for bells.
constexpr double kShelfGainLimit = 4.0;
constexpr double kBellGainLimit = 9.0;
// The shelf polynomial was fitted for shelf Q (0.3..1.6); beyond Q 4 its weight leaves 0..1 and the
// blended sections lose stability, so Q is held there. In-range shelves are unaffected.
constexpr double kShelfQLimit = 4.0;

// Shelf weight: Σ Pk(Q)·c^k, each Pk a cubic in Q, rows k = 0..5, columns Q³, Q², Q, 1.
constexpr double kShelfPolynomials[6][4] = {
    { -0.458810799, 2.065401007, -1.331619639, 2.7467064 },
    { 0.78273531, -3.762017869, 1.971546069, -2.567105098 },
    { -0.511600195, 2.661780046, -1.260665915, 1.299677401 },
    { 0.166555945, -0.940504488, 0.430476603, -0.398343137 },
    { -0.027329201, 0.166310241, -0.075963772, 0.06517162 },
    { 0.001807132, -0.011710981, 0.005384571, -0.004359424 },
};

// Bell weight: coefficients of c⁵ .. c⁰.
constexpr double kBellPolynomial[6] = {
    -0.0001776630385, 0.005247255, -0.061323262, 0.363591163, -1.242257667, 1.916435448,
};

double shelfWeight (double c, double q) noexcept
{
    double w = 0.0;
    double power = 1.0;
    for (const auto& row : kShelfPolynomials)
    {
        const double pk = ((row[0] * q + row[1]) * q + row[2]) * q + row[3];
        w += pk * power;
        power *= c;
    }
    return w;
}

double bellWeight (double c) noexcept
{
    double w = 0.0;
    for (double k : kBellPolynomial)
        w = w * c + k;
    return w;
}
} // namespace

double qCompensation (std::int32_t code, double gain, double q) noexcept
{
    if (code != qCompBell && code != qCompShelf)
        return 1.0;

    double a = gain;
    if (a < 1.0)
        a = 1.0 / a;   // 0 folds to infinity and is then limited

    const double w = code == qCompShelf ? shelfWeight (std::min (a, kShelfGainLimit), std::min (q, kShelfQLimit))
                                        : bellWeight (std::min (a, kBellGainLimit));
    return std::isfinite (w) ? w : 1.0;
}

double bandResponseLevel (const std::array<BiquadCoefficients, kBandCount>& detectorSections,
                          const std::array<BiquadCoefficients, kBandCount>& detectorComplements,
                          const std::array<std::int32_t, kBandCount>& bandModes,
                          const ResponseWeighting& weighting, const UnitCirclePoints& points,
                          std::uint32_t band)
{
    const auto n = points.points.size();
    if (n == 0 || n != weighting.frequencies.size() || n != weighting.weights.size()
        || n > static_cast<std::size_t> (kWeightingPointCount))
        return 1.0;

    // Point by point on the stack: band-mode changes call this on the audio thread.
    double magnitudes[kWeightingPointCount];
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto p = points.points[i];
        std::complex<double> h { 1.0, 0.0 };
        if (band < static_cast<std::uint32_t> (kBandCount))
            h = biquadResponseAtPoint (detectorSections[band], p);
        else
            // The wide band's detection leaves out the regions of the bands that have their own.
            for (std::size_t j = 0; j < detectorComplements.size(); ++j)
                if (bandModes[j] >= bandSticky && ! isIdentity (detectorComplements[j]))
                    h *= biquadResponseAtPoint (detectorComplements[j], p);
        magnitudes[i] = std::hypot (h.real(), h.imag());
    }
    return weightedResponseLevel (weighting, magnitudes, n);
}

double detectorLevelNormFor (double level) noexcept
{
    if (! std::isfinite (level) || level <= 0.0)
        return 1.0;
    const double norm = 1.0 / level;
    return std::isfinite (norm) ? norm : 1.0;
}

} // namespace vantrel::dsp
