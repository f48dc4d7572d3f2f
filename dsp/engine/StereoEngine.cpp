// The stereo entry: channel-mode routing and the two-lane road.
#include "dsp/engine/StereoEngine.h"

#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EngineRoad.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/OutputStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

namespace
{
//==============================================================================
// Single-signal route.

// The signals a channel mode derives from a pair of lanes.
enum class Derived { none, left, right, sum, difference };

inline double derive (Lanes2 v, Derived d) noexcept
{
    switch (d)
    {
        case Derived::left: return v.left;
        case Derived::right: return v.right;
        case Derived::sum: return (v.left + v.right) * 0.5;
        case Derived::difference: return (v.left - v.right) * 0.5;
        default: return 0.0;
    }
}

// How the output lanes are put back together from the processed p and the untouched u.
enum class Output { p, u, pPlusU, pMinusU, uPlusP, uMinusP };

inline double assemble (double p, double u, Output o) noexcept
{
    switch (o)
    {
        case Output::p: return p;
        case Output::u: return u;
        case Output::pPlusU: return p + u;
        case Output::pMinusU: return p - u;
        case Output::uPlusP: return u + p;
        default: return u - p;
    }
}

// Per channel mode: the processed signal p, the untouched signal u, the external sidechain, whether
// the internal sidechain is u (before any delay) rather than p itself, whether delta and solo move
// the processed signal into the sum slot (the difference modes), and the two output lanes.
struct ModeRoute
{
    Derived p, u, externalSidechain;
    bool sidechainIsUntouched;
    bool processedTakesSumSlot;
    Output left, right;
};

// Indexed by channel mode; "Stereo" (1) and "Dual Mono" (6) take the two-lane road instead.
constexpr ModeRoute kModeRoutes[9] = {
    { Derived::left, Derived::none, Derived::left, false, false, Output::p, Output::p },                         // "Mono"
    {},                                                                                                             // "Stereo"
    { Derived::sum, Derived::difference, Derived::sum, false, false, Output::pPlusU, Output::pMinusU },            // "Sum"
    { Derived::difference, Derived::sum, Derived::difference, false, true, Output::uPlusP, Output::uMinusP },      // "Diff"
    { Derived::left, Derived::right, Derived::left, false, false, Output::p, Output::u },                          // "Left"
    { Derived::right, Derived::left, Derived::right, false, false, Output::u, Output::p },                         // "Right"
    {},                                                                                                             // "Dual Mono"
    { Derived::sum, Derived::difference, Derived::difference, true, false, Output::pPlusU, Output::pMinusU },      // "Sum (SC: Diff)"
    { Derived::difference, Derived::sum, Derived::sum, true, true, Output::uPlusP, Output::uMinusP },              // "Diff (SC: Sum)"
};

void processSingleSignalRoute (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechain, bool hostBypassed,
                               std::int32_t analyzerKind, std::int32_t mode) noexcept
{
    const ModeRoute& route = kModeRoutes[mode];
    const std::int32_t n = main.count;
    const bool hasUntouched = route.u != Derived::none;

    AudioBlock p, u, s;
    p.count = u.count = s.count = n;
    for (std::int32_t i = 0; i < n; ++i)
    {
        p.samples[i] = derive (main.samples[i], route.p);
        u.samples[i] = derive (main.samples[i], route.u);
    }

    const bool external = engine.externalSidechain;
    const bool separateSidechain = external || route.sidechainIsUntouched;
    if (external)
        for (std::int32_t i = 0; i < n; ++i)
            s.samples[i] = derive (sidechain.samples[i], route.externalSidechain);
    else if (route.sidechainIsUntouched)
        s = u;

    engine.perChannelPath.store (true, std::memory_order_relaxed);
    processChannel (engine.mono, p, separateSidechain ? s : p, hostBypassed, analyzerKind, separateSidechain);

    passThroughDelayLine (engine.compensation, p.samples, static_cast<std::uint32_t> (n));
    if (hasUntouched)
        passThroughDelayLine (engine.totalLatencyLine, u.samples, static_cast<std::uint32_t> (n));

    // Delta and solo listening hear the processed signal alone.
    if (hasUntouched && (engine.mono.delta || engine.mono.solo))
        for (std::int32_t i = 0; i < n; ++i)
        {
            u.samples[i] = route.processedTakesSumSlot ? p.samples[i] : 0.0;
            if (route.processedTakesSumSlot)
                p.samples[i] = 0.0;
        }

    for (std::int32_t i = 0; i < n; ++i)
    {
        const double pv = p.samples[i], uv = u.samples[i];
        main.samples[i] = { assemble (pv, uv, route.left), assemble (pv, uv, route.right) };
    }
}

//==============================================================================
// Two-lane route.

void processTwoLaneRoute (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechain, bool hostBypassed,
                          std::int32_t analyzerKind) noexcept
{
    auto& e = engine.stereo;
    const bool external = engine.externalSidechain;

    engine.perChannelPath.store (false, std::memory_order_relaxed);
    tapAnalyzer (e, main, sidechain, analyzerKind, external);
    runEngineRoad (e, main, sidechain, hostBypassed, external);
    passLine (engine.compensationPairs, main.samples, main.count);
}
} // namespace

#if defined(VANTREL_HAS_LANES4)
namespace
{
// allMagnitudesWithin (strict) two samples to a 256-bit vector, for the wide-lane processors.
VANTREL_WIDE_LANES bool allMagnitudesBelowWide (const Lanes2* v, std::int32_t n, double bound) noexcept
{
    const double* lanes = &v[0].left;
    const __m256d sign = _mm256_set1_pd (-0.0), limit = _mm256_set1_pd (bound);
    __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
    std::int32_t i = 0;
    for (; i + 2 <= n; i += 2)
        all = _mm256_and_pd (all, _mm256_cmp_pd (_mm256_andnot_pd (sign, _mm256_loadu_pd (lanes + 2 * i)), limit, _CMP_LT_OQ));
    return _mm256_movemask_pd (all) == 0xF && allMagnitudesWithin (v + i, n - i, bound, true);
}
} // namespace
#endif

bool guardStereoBlock (AudioBlock2& block) noexcept
{
    const std::int32_t n = std::clamp (block.count, 0, kMaxBlockSamples);
    // A NaN fails the comparison as well.
#if defined(VANTREL_HAS_LANES4)
    const bool within = kWideLanesAvailable ? allMagnitudesBelowWide (block.samples, n, kInputGuardLimit)
                                            : allMagnitudesWithin (block.samples, n, kInputGuardLimit, true);
#else
    const bool within = allMagnitudesWithin (block.samples, n, kInputGuardLimit, true);
#endif
    if (within)
        return true;
    std::fill (block.samples, block.samples + n, Lanes2 {});
    return false;
}

void processStereoOutputStage (StereoEngine& engine, const AudioBlock2& dry, AudioBlock2& wet, bool hostBypassed) noexcept
{
    processOutputStage (engine, dry, wet, hostBypassed);
}

void processStereoBlock (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechainIn, bool hostBypassed,
                         std::int32_t analyzerKind) noexcept
{
    const std::int32_t mode = engine.channelMode;
    if (mode < channelMono || mode > channelDiffScSum)
        return;

    const juce::ScopedNoDenormals noDenormals;

    main.count = std::clamp (main.count, 0, kMaxBlockSamples);
    if (main.count == 0)
        return;
    // The sidechain may be main itself: copy it before main changes. Frames past its own count
    // are silence.
    AudioBlock2 sidechain = sidechainIn;
    for (std::int32_t i = std::clamp (sidechain.count, 0, kMaxBlockSamples); i < main.count; ++i)
        sidechain.samples[i] = Lanes2 {};
    sidechain.count = main.count;
    guardStereoBlock (main);
    guardStereoBlock (sidechain);

    if (runsStereoEngine (mode))
        processTwoLaneRoute (engine, main, sidechain, hostBypassed, analyzerKind);
    else
        processSingleSignalRoute (engine, main, sidechain, hostBypassed, analyzerKind, mode);
}

} // namespace vantrel::dsp
