// A high-pass or low-pass redesigned while a steady signal runs: after the jump the stage gives
// what the new design gives for that signal, however far the corner moved, and an ordinary move
// keeps the states it had, bit for bit.
#include "ChannelEngineTestSupport.h"

#include "dsp/engine/SidechainFilter.h"
#include "product/processor/PassFilterDesign.h"
#include "product/processor/ProductDspState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace pass_filter_jump_tests
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

struct JumpCase
{
    const char* name;
    bool highPass;
    std::int32_t slope;
    bool surgical;
    std::int32_t quality;
    double fs;
    std::int32_t factor;
    double fromHz, toHz;
    bool stereo;
    std::int32_t jumpOffset; // the jump comes this many frames after a second's whole blocks of 64
    bool ordinary;           // a move whose states fit: the output stays what the kept states give
};

// A steady signal at the base rate: three tones over the band and a little hiss, the right lane a
// variant of the left. The core takes it in at its internal rate with zeros between the base-rate
// samples (the stage sees the images above the base band too).
double signalAt (std::int64_t i, double fs, std::int32_t factor, int lane)
{
    if (i % factor != 0)
        return 0.0;
    i /= factor;
    const double t = (double) i / fs;
    const double k = lane == 0 ? 1.0 : 1.13;
    std::uint64_t h = (std::uint64_t) i * 0x9E3779B97F4A7C15ull + (std::uint64_t) lane * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    const double hiss = ((double) (h >> 11) / 9007199254740992.0 - 0.5) * 0.1;
    return 0.5 * std::sin (kTwoPi * 220.0 * k * t) + 0.3 * std::sin (kTwoPi * 1870.0 * k * t + 1.0)
           + 0.2 * std::sin (kTwoPi * 5300.0 * k * t + 2.0) + hiss;
}

template <typename T>
CoreT<T>& coreOf (DspEngine& e);
template <>
CoreT<double>& coreOf<double> (DspEngine& e) { return e.mono.core; }
template <>
CoreT<Lanes2>& coreOf<Lanes2> (DspEngine& e) { return e.stereo.core; }

template <typename T>
void design (CoreT<T>& core, const JumpCase& c, double hz)
{
    static const vantrel::SlopePrototypeTable slopes;
    core.surgical = c.surgical;
    core.qualityCode = c.quality;
    if (c.highPass)
        vantrel::designHighPass (core, slopes, true, c.slope, hz, c.fs, c.factor);
    else
        vantrel::designLowPass (core, slopes, true, c.slope, hz, c.fs, c.factor);
}

template <typename T>
void run (CoreT<T>& core, const JumpCase& c, T* x, std::int32_t n)
{
    if (c.highPass)
        runCoreHighPass (core, x, n);
    else
        runCoreLowPass (core, x, n);
}

// One lane of the stage as it stands after the jump, as plain difference equations.
struct Reference
{
    struct Section
    {
        int order;
        double b[4], a[4], x[4] {}, y[4] {};
    };
    std::vector<Section> sections;

    template <typename T>
    explicit Reference (const CoreT<T>& core, bool highPass)
    {
        auto biquad = [this] (const auto& s) { sections.push_back ({ 2, { s.b0, s.b1, s.b2, 0.0 }, { 0.0, s.a1, s.a2, 0.0 } }); };
        auto first = [this] (const auto& s) { sections.push_back ({ 1, { s.b0, s.b1, 0.0, 0.0 }, { 0.0, s.a1, 0.0, 0.0 } }); };
        auto cascade = [&] (const auto& c) {
            for (std::int32_t i = 0; i < c.count; ++i)
                biquad (c.sections[(std::size_t) i]);
        };
        if (highPass)
        {
            if (core.hpType == highPassFirstOrder)
                first (core.hpFirstOrder);
            else if (core.hpType == highPassMixed)
                first (core.hpMixedFirstOrder), biquad (core.hpMixedSection);
            else
                cascade (core.hpCascade);
        }
        else if (core.lpType == lowPassThirdOrder)
        {
            const auto& t = core.lpThirdOrder;
            sections.push_back ({ 3, { t.b0, t.b1, t.b2, t.b3 }, { 0.0, t.a1, t.a2, t.a3 } });
        }
        else if (core.lpType == lowPassSection)
            biquad (core.lpSection);
        else
            cascade (core.lpCascade);
    }

    double run (double in)
    {
        for (auto& s : sections)
        {
            double y = s.b[0] * in;
            for (int k = 1; k <= s.order; ++k)
                y += s.b[k] * s.x[k] + s.a[k] * s.y[k];
            for (int k = s.order; k > 1; --k)
                s.x[k] = s.x[k - 1], s.y[k] = s.y[k - 1];
            s.x[1] = in, s.y[1] = y;
            in = y;
        }
        return in;
    }
};

struct JumpResult
{
    double peakAfter = 0.0, referencePeak = 0.0; // the largest sample over the lanes after the jump
    std::vector<double> output;                  // every lane's samples after the jump
};

// Runs the stage at fromHz for about a second, jumps to toHz and runs a quarter second more, in
// blocks of up to 64; keepStates: the stage's input ring is taken away, so the redesign keeps the
// states as they are (as before the ring was weighed).
template <typename T>
JumpResult runJump (const JumpCase& c, bool keepStates)
{
    auto engine = vantrel::dsp::test::makeEngine ({ c.quality, c.fs, false });
    auto& core = coreOf<T> (*engine);
    const double rate = c.fs * c.factor * (c.highPass ? 1.0 / core.hpRateRatio : 1.0);
    const auto stuffing = std::max<std::int32_t> (1, (std::int32_t) std::lround (rate / c.fs));
    design (core, c, c.fromHz);
    if (keepStates)
        (c.highPass ? core.hpHistory : core.lpHistory).samples.clear();
    const std::int64_t before = (std::int64_t) rate / 64 * 64 + c.jumpOffset, total = before + (std::int64_t) (rate / 4.0);
    std::vector<T> block (64);
    JumpResult r;
    for (std::int64_t start = 0; start < total;)
    {
        if (start == before)
            design (core, c, c.toHz);
        const auto n = (std::int32_t) std::min<std::int64_t> (64, (start < before ? before : total) - start);
        for (std::int32_t i = 0; i < n; ++i)
            for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
                laneAt (block[(std::size_t) i], lane) = signalAt (start + i, c.fs, stuffing, (int) lane);
        run (core, c, block.data(), n);
        if (start >= before)
            for (std::int32_t i = 0; i < n; ++i)
                for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
                {
                    const double v = laneAt (block[(std::size_t) i], lane);
                    r.output.push_back (v);
                    r.peakAfter = std::max (r.peakAfter, std::fabs (v));
                }
        start += n;
    }
    // The new design from rest over the whole signal.
    for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
    {
        Reference ref (core, c.highPass);
        for (std::int64_t i = 0; i < total; ++i)
        {
            const double y = ref.run (signalAt (i, c.fs, stuffing, (int) lane));
            if (i >= before)
                r.referencePeak = std::max (r.referencePeak, std::fabs (y));
        }
    }
    return r;
}

// The stage's peak after the jump may stand this far above the new design's for the same signal:
// kept states may add up to 2.5 times that design's peak (an ordinary move's ring-out stays within
// it).
constexpr double kRingAllowed = 3.5;

const JumpCase kJumps[] = {
    // A steep Musical high-pass at ×4 jumping from its top corner: the kept states rang out to 3.55
    // (mono) and 3.51 (stereo) times the new design's peak (a 120 dB/oct one at ×2 to 3.48).
    { "hp96_musical_x4_10k_668", true, 96, false, qualityPrecise, 22050.0, 4, 10000.0, 668.0, false, 93, false },
    { "hp96_musical_x4_10k_668_stereo", true, 96, false, qualityPrecise, 22050.0, 4, 10000.0, 668.0, true, 93, false },
    { "hp120_musical_x2_10k_300", true, 120, false, qualityPrecise, 48000.0, 2, 10000.0, 300.0, false, 50, false },
    { "hp48_surgical_x8_10k_150", true, 48, true, qualityPrecise, 44100.0, 8, 10000.0, 150.0, true, 50, false },
    { "hp18_x4_10k_100", true, 18, false, qualityPrecise, 48000.0, 4, 10000.0, 100.0, false, 1, false },
    { "hp6_x1_10k_60", true, 6, false, qualityPrecise, 44100.0, 1, 10000.0, 60.0, false, 1, false },
    { "hp96_eco_10k_668", true, 96, false, qualityEco, 44100.0, 1, 10000.0, 668.0, false, 93, false },
    { "lp96_musical_x4_40_15k", false, 96, false, qualityPrecise, 22050.0, 4, 40.0, 15000.0, false, 93, false },
    { "lp18_x2_30_12k", false, 18, false, qualityPrecise, 48000.0, 2, 30.0, 12000.0, true, 3, false },
    { "lp12_eco_30_15k", false, 12, false, qualityEco, 44100.0, 1, 30.0, 15000.0, false, 3, false },
    // Ordinary moves (the first rings out to 1.91 times the new design's peak).
    { "hp96_musical_x4_711_40", true, 96, false, qualityPrecise, 22050.0, 4, 711.0, 40.0, false, 17, true },
    { "hp96_musical_x4_668_1200", true, 96, false, qualityPrecise, 22050.0, 4, 668.0, 1200.0, true, 17, true },
    { "lp48_surgical_x2_8k_5k", false, 48, true, qualityPrecise, 48000.0, 2, 8000.0, 5000.0, false, 17, true },
};

// The case's name in test listings (rather than the record's bytes).
void PrintTo (const JumpCase& c, std::ostream* os) { *os << c.name; }

class PassFilterJump : public ::testing::TestWithParam<JumpCase>
{
};

TEST_P (PassFilterJump, RingsNoFurtherThanTheNewDesign)
{
    const auto& c = GetParam();
    const auto r = c.stereo ? runJump<Lanes2> (c, false) : runJump<double> (c, false);
    ASSERT_GT (r.referencePeak, 0.0);
    const double ratio = r.peakAfter / r.referencePeak;
    RecordProperty ("ratio", std::to_string (ratio));
    EXPECT_LT (ratio, kRingAllowed) << "peak " << r.peakAfter << " against " << r.referencePeak;
    if (c.ordinary)
    {
        const auto kept = c.stereo ? runJump<Lanes2> (c, true) : runJump<double> (c, true);
        EXPECT_TRUE (kept.output == r.output) << "the states were moved";
    }
}

INSTANTIATE_TEST_SUITE_P (Jumps, PassFilterJump, ::testing::ValuesIn (kJumps),
                          [] (const ::testing::TestParamInfo<JumpCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace pass_filter_jump_tests
