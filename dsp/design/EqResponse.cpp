// Whole-core response and automatic gain compensation.
#include "dsp/design/EqResponse.h"

#include "dsp/design/BandResponse.h"
#include "dsp/design/Weighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::dsp
{

namespace
{
void multiplyInto (ComplexResponse& out, const ComplexResponse& stage) noexcept
{
    const std::size_t n = std::min (out.size(), stage.size());
    for (std::size_t k = 0; k < n; ++k)
        out[k] *= stage[k];
}
} // namespace

double autoGainFromLevel (double level) noexcept
{
    if (std::isnan (level))
        return 1.0;
    if (! (level > 1.0 / kMaxAutoGainFactor)) // zero or almost no energy
        return kMaxAutoGainFactor;
    const double factor = 1.0 / level;
    return factor < kMinAutoGainFactor ? kMinAutoGainFactor : factor;
}

template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, const BandGains& gains, ComplexResponse& out,
                        ResponseScratch& scratch)
{
    // Bands. Dynamic gain changes do not enter here; the caller's gain vector carries them.
    if (core.surgical)
        computeSurgicalBandsResponse (core.staticSet, grid, gains, out, scratch);
    else
        computeBandsResponse (core.staticSet, grid, gains, out, false, scratch);

    auto& stage = scratch.stage;

    // The high-pass may run at a lower rate than the core ("Eco" runs it at the base rate): it is
    // evaluated at the angles the same frequencies have at its own rate. A NaN ratio counts as different.
    const UnitCirclePoints* hpGrid = &grid;
    if (core.hpType == highPassFirstOrder || core.hpType == highPassCascade || core.hpType == highPassMixed)
    {
        if (! (core.hpRateRatio == 1.0))
        {
            raiseUnitCirclePoints (scratch.raisedGrid, grid, core.hpRateRatio);
            hpGrid = &scratch.raisedGrid;
        }
        switch (core.hpType)
        {
            case highPassFirstOrder: firstOrderResponse (core.hpFirstOrder, *hpGrid, stage); break;
            case highPassCascade: cascadeResponse (core.hpCascade, *hpGrid, stage); break;
            default: firstOrderBiquadResponse (core.hpMixedFirstOrder, core.hpMixedSection, *hpGrid, stage); break;
        }
        multiplyInto (out, stage);
    }

    switch (core.lpType)
    {
        case lowPassSection: biquadSectionResponse (core.lpSection, grid, stage); break;
        case lowPassCascade: cascadeResponse (core.lpCascade, grid, stage); break;
        case lowPassThirdOrder: thirdOrderResponse (core.lpThirdOrder, grid, stage); break;
        default: return;
    }
    multiplyInto (out, stage);
}

template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, const BandGains& gains, ComplexResponse& out)
{
    computeEqResponse (core, grid, gains, out, threadResponseScratch());
}

template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, ComplexResponse& out)
{
    computeEqResponse (core, grid, core.bandGains, out);
}

namespace
{
// True when the core scales by the wide band's gain and does nothing else: no filter, no solo, and
// every band that is on stands at the wide band's gain (the band structure then computes w·x exactly).
template <typename T>
bool scalesOnly (const CoreT<T>& core) noexcept
{
    if (core.hpType != highPassNone || core.lpType != lowPassNone || core.staticSet.soloActive)
        return false;
    const double w = core.bandGains[kWideBand];
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (core.staticSet.active[b] && core.bandGains[b] != w)
            return false;
    return true;
}
} // namespace

template <typename T>
void computeAutoGain (CoreT<T>& core)
{
    if (! core.autoGainOn)
        return;

    const auto& points = core.cWeightingPoints;
    // Before the core is prepared there is nothing to measure; a level of 0 would ask for the full boost.
    if (points.points.size() < 2 || points.points.size() != core.cWeighting.frequencies.size()
        || core.cWeighting.weights.size() != points.points.size())
        return;

    // The weighted level of a flat response is its gain: taken as it stands, a flat setting
    // compensates to exactly unity instead of a few units of rounding away from it.
    if (scalesOnly (core))
    {
        core.autoGainFactor = autoGainFromLevel (std::fabs (core.bandGains[kWideBand]));
        return;
    }

    // The core's own storage: this runs on the parameter road, possibly on the audio thread.
    auto& scratch = core.autoGainScratch;
    computeEqResponse (core, points, core.bandGains, scratch.response, scratch);

    auto& m = scratch.magnitudes;
    m.resize (scratch.response.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = std::hypot (scratch.response[i].real(), scratch.response[i].imag());

    core.autoGainFactor = autoGainFromLevel (weightedResponseLevel (core.cWeighting, m));
}

template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, ComplexResponse&);
template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, ComplexResponse&);
template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&,
                                         ResponseScratch&);
template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&,
                                         ResponseScratch&);
template void computeAutoGain<double> (ChannelCore&);
template void computeAutoGain<Lanes2> (StereoCore&);

} // namespace vantrel::dsp
