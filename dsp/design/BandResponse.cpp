// Band-section responses in the two filter modes, and the solo form.
//
// The Surgical form always interpolates a band's section from its two reference designs rather
// than reading the cached interpolated section: the audio thread rewrites that cache while
// processing, and the display evaluates beside it without a lock, so the cache and its key cannot
// be read together consistently. The interpolation is what the cache holds, so the result is the same.
#include "dsp/design/BandResponse.h"

#include "dsp/base/CutLoop.h"
#include "dsp/design/QCompensation.h"

namespace vantrel::dsp
{

namespace
{
// Shared body of both forms. sectionOf(b) gives band b's section.
template <typename T, typename SectionOf>
void combineBands (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                   ComplexResponse& out, bool soloForm, ResponseScratch& scratch, SectionOf sectionOf)
{
    const std::size_t n = grid.points.size();
    auto& R = scratch.section;

    if (soloForm)
    {
        out.assign (n, std::complex<double> (0.0, 0.0));
        for (std::int32_t b = 0; b < kBandCount; ++b)
        {
            const auto i = static_cast<std::size_t> (b);
            if (! (set.active[i] && set.bandSelected[i]))
                continue;
            biquadSectionResponse (sectionOf (b), grid, R);
            for (std::size_t k = 0; k < n; ++k)
                out[k] += gains[i] * R[k];
        }
        return;
    }

    const double gw = gains[kWideBand];
    out.assign (n, std::complex<double> (gw, 0.0));
    auto& V = scratch.denominator;
    V.assign (n, std::complex<double> (1.0, 0.0));

    // The cut bands share one loop where it is stable and run as a cascade of their single
    // inverses where it is not, as the engine does.
    BiquadCoefficients cutSections[kBandCount];
    double cutFactors[kBandCount];
    std::size_t cuts = 0;
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        const double g = gains[i];
        if (set.active[i] && g > 0.0 && g < gw)
        {
            cutSections[cuts] = sectionOf (b);
            cutFactors[cuts++] = gw / g - 1.0;
        }
    }
    const bool cascade = cuts > 1 && ! cutLoopStable (cutSections, cutFactors, cuts);

    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        const double g = gains[i];
        // A band at the wide gain, or with a NaN or non-positive gain, adds nothing.
        if (! set.active[i] || ! (g > 0.0) || ! (g > gw || g < gw))
            continue;
        biquadSectionResponse (sectionOf (b), grid, R);
        if (g > gw)
        {
            const double weight = g - gw;
            for (std::size_t k = 0; k < n; ++k)
                out[k] += weight * R[k];
        }
        else if (cascade)
        {
            const double weight = gw / g - 1.0;
            for (std::size_t k = 0; k < n; ++k)
                V[k] *= 1.0 + weight * R[k];
        }
        else
        {
            const double weight = gw / g - 1.0;
            for (std::size_t k = 0; k < n; ++k)
                V[k] += weight * R[k];
        }
    }

    for (std::size_t k = 0; k < n; ++k)
        out[k] /= V[k];
}
} // namespace

template <typename T>
BiquadCoefficients surgicalBandSection (const BandFilterSetT<T>& set, std::int32_t band, double g) noexcept
{
    const auto i = static_cast<std::size_t> (band);
    const double w = qCompensation (set.qCompCodes[i], g, set.sectionQs[i]);
    return blendReferenceSections (coefficientsOf (set.sectionsA[i]), coefficientsOf (set.sectionsB[i]), w);
}

ResponseScratch& threadResponseScratch()
{
    // Grown once per thread to the largest grid seen (the display's road).
    thread_local ResponseScratch scratch;
    return scratch;
}

template <typename T>
void computeBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                           ComplexResponse& out, bool force, ResponseScratch& scratch)
{
    combineBands (set, grid, gains, out, set.soloActive || force, scratch,
                  [&set] (std::int32_t b) { return coefficientsOf (set.sectionsA[static_cast<std::size_t> (b)]); });
}

template <typename T>
void computeBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                           ComplexResponse& out, bool force)
{
    computeBandsResponse (set, grid, gains, out, force, threadResponseScratch());
}

template <typename T>
void computeSurgicalBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                                   ComplexResponse& out, ResponseScratch& scratch)
{
    combineBands (set, grid, gains, out, set.soloActive, scratch,
                  [&set, &gains] (std::int32_t b) { return surgicalBandSection (set, b, gains[static_cast<std::size_t> (b)]); });
}

template <typename T>
void computeSurgicalBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                                   ComplexResponse& out)
{
    computeSurgicalBandsResponse (set, grid, gains, out, threadResponseScratch());
}

template void computeBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool);
template void computeBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool, ResponseScratch&);
template void computeBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool, ResponseScratch&);
template void computeSurgicalBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, ResponseScratch&);
template void computeSurgicalBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, ResponseScratch&);
template void computeBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool);
template void computeSurgicalBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
template void computeSurgicalBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
template BiquadCoefficients surgicalBandSection<double> (const BandFilterSet&, std::int32_t, double) noexcept;
template BiquadCoefficients surgicalBandSection<Lanes2> (const BandFilterSet2&, std::int32_t, double) noexcept;

} // namespace vantrel::dsp
