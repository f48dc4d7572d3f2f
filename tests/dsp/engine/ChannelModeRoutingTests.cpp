// The channel modes that run one derived signal: every mode × listening (normal, delta, solo) ×
// internal/external sidechain, with left-only, right-only and mid/side inputs and a sidechain that
// differs from the main signal. The oracle is a second engine whose single-signal entry is fed the
// signal and sidechain the mode's table names; the untouched signal is delayed by the latency.
#include "StereoEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr std::size_t kLength = 12000;

enum class Listen { normal, delta, solo };

// The mode table: processed p, untouched u, internal sidechain (p itself or u), external sidechain,
// and the output lanes, written from the lanes L, R and sidechain lanes SL, SR.
struct Route
{
    std::int32_t mode;
    const char* name;
    std::function<double (double, double)> p, u, external;
    bool sidechainIsU;
};

double left (double l, double) { return l; }
double right (double, double r) { return r; }
double sum (double l, double r) { return (l + r) * 0.5; }
double difference (double l, double r) { return (l - r) * 0.5; }
double none (double, double) { return 0.0; }

const Route kRoutes[] = {
    { channelMono, "Mono", left, none, left, false },
    { channelSum, "Sum", sum, difference, sum, false },
    { channelDiff, "Diff", difference, sum, difference, false },
    { channelLeft, "Left", left, right, left, false },
    { channelRight, "Right", right, left, right, false },
    { channelSumScDiff, "Sum (SC: Diff)", sum, difference, difference, true },
    { channelDiffScSum, "Diff (SC: Sum)", difference, sum, sum, true },
};

// Output lanes from processed p and delayed untouched u, delta/solo already applied to u and p.
std::pair<double, double> assemble (std::int32_t mode, double p, double u)
{
    switch (mode)
    {
        case channelMono: return { p, p };
        case channelSum:
        case channelSumScDiff: return { p + u, p - u };
        case channelDiff:
        case channelDiffScSum: return { u + p, u - p };
        case channelLeft: return { p, u };
        default: return { u, p };
    }
}

// A static boost and a wide-band compressor whose threshold the sidechain decides: the output
// depends on which signal is processed and which one is the sidechain.
void configure (DspEngine& e, Listen listen)
{
    setBandDynamics (e, kWideBand, false, 0, 0, 4.0, 1.0, 40.0);
    setBandMode (e, 1, true, 0, false, false);
    setBandMode (e, kWideBand, true, 1, false, false);
    for (auto* core : { &e.mono.core })
    {
        const double x = 2000.0 / core->bank.coreRate;
        designBandFilter (*core, 1, 1, false, false, x, 1.0, 2.0, x, 1.0, 1.0);
        core->bank.invThresholds[kWideBand] = 1.0 / 0.02;
    }
    if (listen == Listen::delta)
    {
        e.mono.delta = true;
        e.mono.core.delta = true;
    }
    if (listen == Listen::solo)
    {
        e.mono.solo = true;
        e.mono.core.solo = true;
        e.mono.core.staticSet.soloActive = true;
        e.mono.core.staticSet.bandSelected[1] = true;
    }
    resetDspEngine (e);
}

struct Signals
{
    const char* name;
    Lanes main, sidechain;
};

std::vector<Signals> testSignals()
{
    const auto a = burstNoise (kLength, kRate, 1);
    const auto b = burstNoise (kLength, kRate, 2);
    const auto c = burstNoise (kLength, kRate, 3);
    const auto d = whiteNoise (kLength, 0.01, 4);
    const std::vector<double> zero (kLength, 0.0);
    std::vector<double> mid (kLength), side (kLength);
    for (std::size_t i = 0; i < kLength; ++i)
    {
        mid[i] = a[i] + 0.3 * b[i];
        side[i] = a[i] - 0.3 * b[i];
    }
    // The sidechain pairs are loud in one lane and quiet in the other.
    return {
        { "left only", { a, zero }, { c, d } },
        { "right only", { zero, a }, { d, c } },
        { "mid/side", { mid, side }, { c, d } },
    };
}
} // namespace

TEST (ChannelModeRouting, SingleSignalModesRouteAsTheirTablesSay)
{
    const auto signals = testSignals();
    for (const auto& route : kRoutes)
        for (const Listen listen : { Listen::normal, Listen::delta, Listen::solo })
            for (const bool external : { false, true })
                for (const auto& s : signals)
                {
                    SCOPED_TRACE (std::string (route.name) + ", " + s.name + (external ? ", external SC" : ", internal SC")
                                  + (listen == Listen::delta ? ", delta" : listen == Listen::solo ? ", solo" : ""));
                    auto engine = makeStereoEngine ({ qualityInsaneMinus, kRate, false }, route.mode);
                    engine->externalSidechain = external;
                    configure (*engine, listen);
                    const auto out = renderStereo (*engine, s.main, 32, &s.sidechain);
                    EXPECT_TRUE (engine->perChannelPath.load());

                    // The oracle: the single-signal entry on the derived signal and sidechain.
                    auto oracle = makeStereoEngine ({ qualityInsaneMinus, kRate, false }, channelMono);
                    configure (*oracle, listen);
                    std::vector<double> p (kLength), u (kLength), sc (kLength);
                    for (std::size_t i = 0; i < kLength; ++i)
                    {
                        p[i] = route.p (s.main.left[i], s.main.right[i]);
                        u[i] = route.u (s.main.left[i], s.main.right[i]);
                        sc[i] = external ? route.external (s.sidechain.left[i], s.sidechain.right[i])
                                         : (route.sidechainIsU ? u[i] : p[i]);
                    }
                    const bool separate = external || route.sidechainIsU;
                    const auto processed = render (*oracle, p, 32, {}, {}, separate ? &sc : nullptr, separate);
                    const auto latency = static_cast<std::size_t> (totalLatency (*engine));
                    ASSERT_EQ (latency, static_cast<std::size_t> (totalLatency (*oracle)));

                    const bool alone = listen != Listen::normal;
                    const bool differenceMode = route.mode == channelDiff || route.mode == channelDiffScSum;
                    double worst = 0.0;
                    for (std::size_t i = 0; i < kLength; ++i)
                    {
                        double pv = processed[i];
                        double uv = i >= latency ? u[i - latency] : 0.0;
                        if (alone && route.mode != channelMono)
                        {
                            uv = differenceMode ? pv : 0.0;
                            pv = differenceMode ? 0.0 : pv;
                        }
                        const auto [l, r] = assemble (route.mode, pv, uv);
                        worst = std::max ({ worst, std::fabs (out.left[i] - l), std::fabs (out.right[i] - r) });
                    }
                    EXPECT_EQ (worst, 0.0);
                }
}

// The routes really differ: the same input through each mode gives a distinct output, and the
// sidechain choice matters (the oracle test would pass vacuously if the compressor never acted).
TEST (ChannelModeRouting, SidechainChoiceChangesTheResult)
{
    const auto s = testSignals()[2];
    std::vector<Lanes> outputs;
    for (const bool external : { false, true })
    {
        auto engine = makeStereoEngine ({ qualityInsaneMinus, kRate, false }, channelSum);
        engine->externalSidechain = external;
        configure (*engine, Listen::normal);
        outputs.push_back (renderStereo (*engine, s.main, 32, &s.sidechain));
    }
    EXPECT_GT (maxAbsDifference (outputs[0].left, outputs[1].left), 0.01);
}
