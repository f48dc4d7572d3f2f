// Two small measures shared by band design and band processing: the Surgical interpolation
// weight between the two reference designs of a band (qCompensation), and the weighted level a
// broadband signal shows through a band's detector filter (bandResponseLevel), whose reciprocal
// normalises the detectors of different widths.
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/base/EngineRecords.h"

#include <array>
#include <cstdint>

namespace vantrel::dsp
{

// Compensation codes stored per band by the band design.
enum QCompensationCode : std::int32_t
{
    qCompNone = 0,    // Musical mode or unity shape
    qCompBell = 1,    // Surgical bell
    qCompShelf = 2,   // Surgical shelf, low or high
};

// Reference gains of the two Surgical designs: section = w·A + (1 − w)·B.
constexpr double kSurgicalReferenceGainA = 1.01;
constexpr double kSurgicalReferenceGainB = 4.0;

// Weight w of design A for the gain g (linear) a band applies now. A cut and the boost of its
// reciprocal share a weight; the weight extrapolates beyond 0..1 and is not clamped. A weight that
// cannot be computed (NaN gain or Q) falls back to 1, the design A. Audio-thread safe.
double qCompensation (std::int32_t code, double gain, double q) noexcept;

// Weighted level (1 for a flat unit response) of a band's detector section (band 0..5) or, for the
// wide band (6 and above), of the product of the detector complements of the bands in BandMode 2
// or more. A bank whose weighting points are not built yet measures 1. Allocates; parameter road.
double bandResponseLevel (const std::array<BiquadCoefficients, kBandCount>& detectorSections,
                          const std::array<BiquadCoefficients, kBandCount>& detectorComplements,
                          const std::array<std::int32_t, kBandCount>& bandModes,
                          const ResponseWeighting& weighting, const UnitCirclePoints& points,
                          std::uint32_t band);

template <typename T>
double bandResponseLevel (const BandBankT<T>& bank, std::uint32_t band)
{
    std::array<BiquadCoefficients, kBandCount> sections {}, complements {};
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        sections[i] = coefficientsOf (bank.detectorSections[i]);
        complements[i] = coefficientsOf (bank.detectorComplements[i]);
    }
    return bandResponseLevel (sections, complements, bank.bandMode, bank.plainWeighting,
                              bank.plainWeightingPoints, band);
}

// The detector level normalisation 1/level; a level of zero or one that is not finite gives 1,
// so a degenerate detector filter never scales the sidechain to infinity.
double detectorLevelNormFor (double level) noexcept;

} // namespace vantrel::dsp
