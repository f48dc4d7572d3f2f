// The wide-lane forms of the block runners.
#include "dsp/engine/BlockFilters.h"

#include "dsp/engine/Lanes4.h"

namespace vantrel::dsp
{

#if defined(VANTREL_HAS_LANES4)
namespace
{
// Two sections side by side: the first in the lower pair of lanes, the second in the upper.
struct BiquadPair4
{
    Lanes4 b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

VANTREL_WIDE_LANES void addBiquadPairWide (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                                           BiquadSection2& secondState, const BiquadSection2& second,
                                           double secondScale, const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
    BiquadPair4 pair { pairOf (first.b0, second.b0),          pairOf (first.b1, second.b1),
                       pairOf (first.b2, second.b2),          pairOf (first.a1, second.a1),
                       pairOf (first.a2, second.a2),          pairOf (firstState.x1, secondState.x1),
                       pairOf (firstState.x2, secondState.x2), pairOf (firstState.y1, secondState.y1),
                       pairOf (firstState.y2, secondState.y2) };
    addBiquadOfScaled (pair, pair, pairOf (firstScale, secondScale), x, out, n);
    storePairs (pair.x1, firstState.x1, secondState.x1);
    storePairs (pair.x2, firstState.x2, secondState.x2);
    storePairs (pair.y1, firstState.y1, secondState.y1);
    storePairs (pair.y2, firstState.y2, secondState.y2);
}
VANTREL_WIDE_LANES void runBiquadPairWide (BiquadSection2& first, BiquadSection2& second, const Lanes2* in,
                                           Lanes2* firstOut, double firstScale, Lanes2* secondOut, double secondScale,
                                           std::int32_t n) noexcept
{
    BiquadPair4 pair { pairOf (first.b0, second.b0), pairOf (first.b1, second.b1), pairOf (first.b2, second.b2),
                       pairOf (first.a1, second.a1), pairOf (first.a2, second.a2), pairOf (first.x1, second.x1),
                       pairOf (first.x2, second.x2), pairOf (first.y1, second.y1), pairOf (first.y2, second.y2) };
    Lanes4 out[kAudioBlockCapacity];
    runBiquadInto (pair, pair, in, out, n);
    const Lanes4 scales = pairOf (firstScale, secondScale);
    for (std::int32_t i = 0; i < n; ++i)
        storePairs (out[i] * scales, firstOut[i], secondOut[i]);
    storePairs (pair.x1, first.x1, second.x1);
    storePairs (pair.x2, first.x2, second.x2);
    storePairs (pair.y1, first.y1, second.y1);
    storePairs (pair.y2, first.y2, second.y2);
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

} // namespace vantrel::dsp
