// The wide-lane forms of the block runners.
#include "dsp/engine/BlockFilters.h"

#include "dsp/engine/Lanes4.h"

namespace vantrel::dsp
{

#if defined(VANTREL_HAS_LANES4)
namespace
{
VANTREL_WIDE_LANES void addBiquadPairWide (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                                           BiquadSection2& secondState, const BiquadSection2& second,
                                           double secondScale, const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
    // The coefficients of first and second, the states of firstState and secondState.
    const BiquadPair4 coefficients = sectionPair (first, second);
    BiquadPair4 state = sectionPair (firstState, secondState);
    addBiquadOfScaled (state, coefficients, pairOf (firstScale, secondScale), x, out, n);
    storeSectionPair (state, firstState, secondState);
}

VANTREL_WIDE_LANES void runBiquadPairWide (BiquadSection2& first, BiquadSection2& second, const Lanes2* in,
                                           Lanes2* firstOut, double firstScale, Lanes2* secondOut, double secondScale,
                                           std::int32_t n) noexcept
{
    BiquadPair4 pair = sectionPair (first, second);
    Lanes4 out[kAudioBlockCapacity];
    runBiquadInto (pair, pair, in, out, n);
    const Lanes4 scales = pairOf (firstScale, secondScale);
    for (std::int32_t i = 0; i < n; ++i)
        storePairs (out[i] * scales, firstOut[i], secondOut[i]);
    storeSectionPair (pair, first, second);
}
} // namespace
#endif

bool runBiquadPairInto (BiquadSection2& first, BiquadSection2& second, const Lanes2* in, Lanes2* firstOut,
                        double firstScale, Lanes2* secondOut, double secondScale, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable)
        return false;
    runBiquadPairWide (first, second, in, firstOut, firstScale, secondOut, secondScale, n);
    return true;
#else
    (void) first, (void) second, (void) in, (void) firstOut, (void) firstScale, (void) secondOut, (void) secondScale, (void) n;
    return false;
#endif
}

bool addBiquadPairOfScaled (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                            BiquadSection2& secondState, const BiquadSection2& second, double secondScale,
                            const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable)
        return false;
    addBiquadPairWide (firstState, first, firstScale, secondState, second, secondScale, x, out, n);
    return true;
#else
    (void) firstState, (void) first, (void) firstScale, (void) secondState, (void) second, (void) secondScale;
    (void) x, (void) out, (void) n;
    return false;
#endif
}

bool runBiquadPairInto (BiquadSection& first, BiquadSection& second, const double* in, double* firstOut,
                        double firstScale, double* secondOut, double secondScale, std::int32_t n) noexcept
{
    BiquadPair2 pair = sectionPair (first, second);
    Lanes2 out[kAudioBlockCapacity];
    runBiquadInto (pair, pair, in, out, n);
    const Lanes2 scales (firstScale, secondScale);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const Lanes2 y = out[i] * scales;
        firstOut[i] = y.left;
        secondOut[i] = y.right;
    }
    storeSectionPair (pair, first, second);
    return true;
}

bool addBiquadPairOfScaled (BiquadSection& firstState, const BiquadSection& first, double firstScale,
                            BiquadSection& secondState, const BiquadSection& second, double secondScale,
                            const double* x, double* out, std::int32_t n) noexcept
{
    // The coefficients of first and second, the states of firstState and secondState.
    const BiquadPair2 coefficients = sectionPair (first, second);
    BiquadPair2 state = sectionPair (firstState, secondState);
    addBiquadOfScaled (state, coefficients, Lanes2 (firstScale, secondScale), x, out, n);
    storeSectionPair (state, firstState, secondState);
    return true;
}

} // namespace vantrel::dsp
