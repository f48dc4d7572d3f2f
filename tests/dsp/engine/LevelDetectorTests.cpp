// Two two-lane band detectors (or two to four single-lane ones) run side by side in the wide lanes
// against the same detectors run one at a time: levels, gains and every state the next block reads
// agree to the bit, for the settings where the branches of the scalar form part ways (knee,
// polynomial, tangent, soft limit, fixed curves, rising and falling gains, dynamic release,
// lookahead, a silent start, non-finite input). And the lookahead window's length.
#include "dsp/design/DynamicsTiming.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/DynamicsDetection.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/LevelDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vantrel::dsp;

namespace level_detector_tests
{
namespace
{
struct Settings
{
    bool fixed;
    std::int32_t releaseType; // 0 static, 1 dynamic
    double ratio;
    double attackMs, releaseMs;
    double threshold;         // linear
    bool lookahead;
};

struct Case
{
    const char* name;
    Settings first, second;
    double peak;              // largest sidechain amplitude
    bool nonFinite;           // a NaN and an infinity in one block
};

// Two detectors (bands 1 and 4) of a core at 96 kHz with the given settings.
std::unique_ptr<StereoCore> makeCore (const Settings& a, const Settings& b)
{
    auto core = std::make_unique<StereoCore>();
    initStereoCore (*core);
    designCoreFilters (*core, 1, 96000.0, 1.0);
    auto& bank = core->bank;
    const std::int32_t bands[] = { 1, 4 };
    const Settings* settings[] = { &a, &b };
    for (int k = 0; k < 2; ++k)
    {
        const Settings& s = *settings[k];
        setBankDynamics (bank, bands[k], s.fixed, s.releaseType, 0, s.ratio, s.attackMs, s.releaseMs);
        auto& d = bank.ownDetectors[static_cast<std::size_t> (bands[k])];
        d.lookahead = s.lookahead;
        resetBandDetector (d);
    }
    return core;
}

bool sameBits (const Lanes2& a, const Lanes2& b) { return std::memcmp (&a, &b, sizeof (Lanes2)) == 0; }

void expectSameState (const BandDetector2& a, const BandDetector2& b)
{
    EXPECT_TRUE (sameBits (a.fastSection.x1, b.fastSection.x1) && sameBits (a.fastSection.y1, b.fastSection.y1));
    EXPECT_TRUE (sameBits (a.fastExtra, b.fastExtra));
    EXPECT_TRUE (sameBits (a.followerA.x1, b.followerA.x1) && sameBits (a.followerA.y1, b.followerA.y1));
    EXPECT_EQ (std::memcmp (&a.followerA.b0, &b.followerA.b0, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&a.followerA.b1, &b.followerA.b1, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&a.followerA.a1, &b.followerA.a1, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&a.followerLevel, &b.followerLevel, sizeof (double)), 0);
    EXPECT_TRUE (sameBits (a.gainState, b.gainState));
    EXPECT_TRUE (sameBits (a.slowSection.y1, b.slowSection.y1));
}

// alone: the first detector runs by itself in both halves of the wide lanes (as the wide band's
// does when no band is left to pair with), the second is not run.
void runCase (const Case& c, bool alone = false)
{
    auto paired = makeCore (c.first, c.second);
    auto single = makeCore (c.first, c.second);
    BandDetector2* pairedDetectors[] = { &paired->bank.ownDetectors[1], &paired->bank.ownDetectors[4] };
    BandDetector2* singleDetectors[] = { &single->bank.ownDetectors[1], &single->bank.ownDetectors[4] };
    const double inverse[2] = { 1.0 / c.first.threshold, alone ? 1.0 / c.first.threshold : 1.0 / c.second.threshold };
    const int detectorCount = alone ? 1 : 2;

    std::mt19937 random (23);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::uniform_real_distribution<double> level (0.0, 1.0);
    double moved = 0.0;
    for (int block = 0; block < 400; ++block)
    {
        const std::int32_t n = 1 + (block * 7) % 32;
        // Silence first, then bursts whose level moves from far below to far above the thresholds.
        const double amplitude = block < 3 ? 0.0 : c.peak * std::pow (level (random), 3.0);
        AudioBlock2 sidechain[2];
        for (auto& s : sidechain)
        {
            s.count = n;
            for (std::int32_t i = 0; i < n; ++i)
                s.samples[i] = { amplitude * noise (random), 0.5 * amplitude * noise (random) };
        }
        if (c.nonFinite && block == 200)
        {
            sidechain[0].samples[0].left = std::numeric_limits<double>::quiet_NaN();
            sidechain[1].samples[n - 1].right = std::numeric_limits<double>::infinity();
        }

        AudioBlock2 pairLevels[2], singleLevels[2];
        Lanes2 pairGains[2][kAudioBlockCapacity], singleGains[2][kAudioBlockCapacity];
        // Now and then no display reads the levels: the gains and states stay the same.
        const bool keepLevels = block % 3 != 1;
        if (alone)
        {
            ASSERT_TRUE (detectLevelPair (*pairedDetectors[0], *pairedDetectors[0], sidechain[0], sidechain[0],
                                          pairLevels[0], pairLevels[0], pairGains[0], pairGains[0], inverse, keepLevels));
        }
        else
        {
            ASSERT_TRUE (detectLevelPair (*pairedDetectors[0], *pairedDetectors[1], sidechain[0], sidechain[1],
                                          pairLevels[0], pairLevels[1], pairGains[0], pairGains[1], inverse, keepLevels));
        }
        for (int k = 0; k < detectorCount; ++k)
            detectLevel (*singleDetectors[k], sidechain[k], singleLevels[k], singleGains[k], false, inverse[k]);

        for (int k = 0; k < detectorCount; ++k)
        {
            if (keepLevels)
            {
                ASSERT_EQ (pairLevels[k].count, n);
            }
            for (std::int32_t i = 0; i < n; ++i)
            {
                if (keepLevels)
                {
                    ASSERT_TRUE (sameBits (pairLevels[k].samples[i], singleLevels[k].samples[i])) << "block " << block << " detector " << k;
                }
                ASSERT_TRUE (sameBits (pairGains[k][i], singleGains[k][i])) << "block " << block << " detector " << k;
                moved = std::max (moved, std::fabs (pairGains[k][i].left - 1.0));
            }
            expectSameState (*pairedDetectors[k], *singleDetectors[k]);
        }
    }
    // The gains moved, so the curves' branches were taken.
    EXPECT_GT (moved, 0.05);
}
} // namespace

TEST (LevelDetector, PairedDetectorsMatchSingleDetectorsToTheBit)
{
    if (! processorHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the pair is never used";
    const Settings compress { false, 1, 4.0, 5.0, 150.0, 0.05, false };
    const Settings gentle { false, 1, 1.5, 1.0, 40.0, 0.2, false };
    const Settings staticRelease { false, 0, 3.0, 0.3, 80.0, 0.01, false };
    const Settings limiter { true, 1, 100.0, 0.1, 50.0, 0.05, false };
    const Settings upward { false, 1, 0.5, 5.0, 150.0, 0.05, false };
    const Settings upwardFast { false, 1, 0.7, 0.2, 20.0, 0.3, false };
    const Settings ahead { false, 1, 6.0, 2.0, 100.0, 0.05, true };
    const Case cases[] = {
        { "compressors", compress, gentle, 3.0, false },
        { "static release", staticRelease, { false, 0, 8.0, 30.0, 1000.0, 0.1, false }, 3.0, false },
        { "fixed and plain curves", limiter, compress, 5.0, false },
        { "both fixed", limiter, { true, 1, 100.0, 3.0, 300.0, 0.3, false }, 5.0, false },
        { "rising gains", upward, upwardFast, 3.0, false },
        { "lookahead beside none", ahead, compress, 3.0, false },
        { "far above the limits", compress, limiter, 1.0e6, false },
        { "non-finite input", compress, gentle, 3.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runCase (c);
    }
    // One detector alone in both halves, with the power filters shared or looking ahead.
    for (const auto& c : { cases[0], cases[1], cases[2], cases[4], cases[5], cases[7] })
    {
        SCOPED_TRACE (std::string ("alone: ") + c.name);
        runCase (c, true);
    }
}

// Detectors one loop cannot serve together are left alone for the caller to run one at a time.
TEST (LevelDetector, PairRefusesDetectorsOfDifferentStyles)
{
    struct Refusal { const char* name; Settings first, second; std::int32_t secondDirection; };
    const Settings compress { false, 1, 4.0, 5.0, 150.0, 0.05, false };
    const Refusal refusals[] = {
        { "rising beside falling", compress, { false, 1, 0.5, 5.0, 150.0, 0.05, false }, 0 },
        { "static beside dynamic release", compress, { false, 0, 4.0, 5.0, 150.0, 0.05, false }, 0 },
        { "below the threshold", compress, compress, 1 },
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.name);
        auto core = makeCore (r.first, r.second);
        auto& a = core->bank.ownDetectors[1];
        auto& b = core->bank.ownDetectors[4];
        b.direction = r.secondDirection;
        AudioBlock2 sidechain;
        sidechain.count = 8;
        for (std::int32_t i = 0; i < 8; ++i)
            sidechain.samples[i] = { 0.3, -0.2 };
        AudioBlock2 levels[2];
        Lanes2 gains[2][kAudioBlockCapacity];
        const double inverse[2] = { 20.0, 20.0 };
        const Lanes2 before = a.fastExtra;
        EXPECT_FALSE (detectLevelPair (a, b, sidechain, sidechain, levels[0], levels[1], gains[0], gains[1], inverse));
        EXPECT_TRUE (sameBits (a.fastExtra, before));
        EXPECT_TRUE (sameBits (a.smoothingLowPass.y1, Lanes2 {}));
    }
}

namespace
{
// Four single-lane detectors (bands 0, 1, 3 and 4) of a core at 96 kHz.
std::unique_ptr<ChannelCore> makeChannelCore (const Settings (&settings)[4])
{
    auto core = std::make_unique<ChannelCore>();
    initChannelCore (*core);
    designCoreFilters (*core, 1, 96000.0, 1.0);
    const std::int32_t bands[] = { 0, 1, 3, 4 };
    for (int k = 0; k < 4; ++k)
    {
        const Settings& s = settings[k];
        setBankDynamics (core->bank, bands[k], s.fixed, s.releaseType, 0, s.ratio, s.attackMs, s.releaseMs);
        auto& d = core->bank.ownDetectors[static_cast<std::size_t> (bands[k])];
        d.lookahead = s.lookahead;
        resetBandDetector (d);
    }
    return core;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

void expectSameState (const BandDetector& a, const BandDetector& b)
{
    for (auto [x, y] : { std::pair { a.fastSection.x1, b.fastSection.x1 }, { a.fastSection.y1, b.fastSection.y1 },
                         { a.fastExtra, b.fastExtra }, { a.followerA.x1, b.followerA.x1 }, { a.followerA.y1, b.followerA.y1 },
                         { a.followerA.b0, b.followerA.b0 }, { a.followerA.b1, b.followerA.b1 }, { a.followerA.a1, b.followerA.a1 },
                         { a.followerLevel, b.followerLevel }, { a.gainState, b.gainState }, { a.slowSection.y1, b.slowSection.y1 },
                         { a.smoothingLowPass.y1, b.smoothingLowPass.y1 } })
        EXPECT_TRUE (sameBits (x, y));
}

// The first `count` detectors run as one group against the same detectors run one at a time.
void runGroupCase (const Settings (&settings)[4], std::size_t count, double peak, bool nonFinite)
{
    auto grouped = makeChannelCore (settings);
    auto single = makeChannelCore (settings);
    const std::size_t bands[] = { 0, 1, 3, 4 };
    BandDetector* groupedDetectors[4];
    BandDetector* singleDetectors[4];
    double inverse[4];
    for (std::size_t k = 0; k < 4; ++k)
    {
        groupedDetectors[k] = &grouped->bank.ownDetectors[bands[k]];
        singleDetectors[k] = &single->bank.ownDetectors[bands[k]];
        inverse[k] = 1.0 / settings[k].threshold;
    }

    std::mt19937 random (29);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::uniform_real_distribution<double> level (0.0, 1.0);
    double moved = 0.0;
    for (int block = 0; block < 400; ++block)
    {
        const std::int32_t n = 1 + (block * 5) % 32;
        const double amplitude = block < 3 ? 0.0 : peak * std::pow (level (random), 3.0);
        AudioBlock sidechain[4];
        for (auto& s : sidechain)
        {
            s.count = n;
            for (std::int32_t i = 0; i < n; ++i)
                s.samples[i] = amplitude * noise (random);
        }
        if (nonFinite && block == 200)
        {
            sidechain[0].samples[0] = std::numeric_limits<double>::quiet_NaN();
            sidechain[count - 1].samples[n - 1] = std::numeric_limits<double>::infinity();
        }

        AudioBlock groupLevels[4], singleLevels[4];
        double groupGains[4][kAudioBlockCapacity], singleGains[4][kAudioBlockCapacity];
        const AudioBlock* inputs[] = { &sidechain[0], &sidechain[1], &sidechain[2], &sidechain[3] };
        AudioBlock* levels[] = { &groupLevels[0], &groupLevels[1], &groupLevels[2], &groupLevels[3] };
        double* gains[] = { groupGains[0], groupGains[1], groupGains[2], groupGains[3] };
        // Now and then no display reads the levels: the gains and states stay the same. The gains
        // also go into the last entries of a gain block's rows (alone every other block), whose
        // other entries stay as they were.
        const bool keepLevels = block % 3 != 1;
        const bool arrays = block % 2 == 0;
        constexpr double untouched = -7.0;
        BandGainBlock rowBlock;
        for (auto& row : rowBlock.gains)
            for (double& g : row)
                g = untouched;
        const std::size_t firstEntry = static_cast<std::size_t> (kBandsWithWide) - count;
        const GainRows rows { rowBlock.gains[0] + firstEntry, static_cast<std::size_t> (kBandsWithWide) };
        ASSERT_TRUE (detectLevelGroup (groupedDetectors, count, inputs, keepLevels ? levels : nullptr,
                                       arrays ? gains : nullptr, inverse, rows));
        for (std::size_t k = 0; k < count; ++k)
            detectLevel (*singleDetectors[k], sidechain[k], singleLevels[k], singleGains[k], false, inverse[k]);

        for (std::size_t k = 0; k < count; ++k)
        {
            if (keepLevels)
            {
                ASSERT_EQ (groupLevels[k].count, n);
            }
            for (std::int32_t i = 0; i < n; ++i)
            {
                if (keepLevels)
                {
                    ASSERT_TRUE (sameBits (groupLevels[k].samples[i], singleLevels[k].samples[i])) << "block " << block << " detector " << k;
                }
                if (arrays)
                {
                    ASSERT_TRUE (sameBits (groupGains[k][i], singleGains[k][i])) << "block " << block << " detector " << k;
                }
                ASSERT_TRUE (sameBits (rowBlock.gains[i][firstEntry + k], singleGains[k][i])) << "block " << block << " detector " << k;
                moved = std::max (moved, std::fabs (singleGains[k][i] - 1.0));
            }
            expectSameState (*groupedDetectors[k], *singleDetectors[k]);
        }
        for (std::int32_t i = 0; i < kAudioBlockCapacity; ++i)
            for (std::size_t e = 0; e < static_cast<std::size_t> (kBandsWithWide); ++e)
                if (i >= n || e < firstEntry)
                {
                    ASSERT_EQ (rowBlock.gains[i][e], untouched) << "block " << block << " row " << i << " entry " << e;
                }
    }
    EXPECT_GT (moved, 0.05);
}
} // namespace

TEST (LevelDetector, GroupedSingleLaneDetectorsMatchSingleDetectorsToTheBit)
{
    if (! processorHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the group is never used";
    const Settings compress { false, 1, 4.0, 5.0, 150.0, 0.05, false };
    const Settings gentle { false, 1, 1.5, 1.0, 40.0, 0.2, false };
    const Settings limiter { true, 1, 100.0, 0.1, 50.0, 0.05, false };
    const Settings staticRelease { false, 0, 3.0, 0.3, 80.0, 0.01, false };
    const Settings upward { false, 1, 0.5, 5.0, 150.0, 0.05, false };
    const Settings ahead { false, 1, 6.0, 2.0, 100.0, 0.05, true };
    struct GroupCase { const char* name; Settings settings[4]; std::size_t count; double peak; bool nonFinite; };
    const GroupCase cases[] = {
        { "four compressors", { compress, gentle, limiter, compress }, 4, 3.0, false },
        { "three", { gentle, limiter, compress, compress }, 3, 5.0, false },
        { "two", { limiter, compress, gentle, gentle }, 2, 5.0, false },
        { "static release", { staticRelease, { false, 0, 8.0, 30.0, 1000.0, 0.1, false }, staticRelease, staticRelease }, 4, 3.0, false },
        { "rising gains", { upward, { false, 1, 0.7, 0.2, 20.0, 0.3, false }, upward, upward }, 3, 3.0, false },
        { "lookahead beside none", { compress, ahead, compress, ahead }, 4, 3.0, false },
        { "far above the limits", { compress, limiter, gentle, compress }, 4, 1.0e6, false },
        { "non-finite input", { compress, gentle, limiter, gentle }, 4, 3.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runGroupCase (c.settings, c.count, c.peak, c.nonFinite);
    }
}
// Looking ahead, the detector smooths the largest squared sample of the last ceil(0.5 ms x rate):
// with the smoothers after that maximum made identities, a single spike of amplitude A reads A for
// exactly that many samples, from the spike on, and 0 before and after.
TEST (LevelDetector, LookaheadHoldsASpikeForHalfAMillisecond)
{
    constexpr double amplitude = 0.5;
    constexpr std::size_t spikeAt = 5;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto window = static_cast<std::size_t> (std::ceil (0.0005 * rate));
        auto core = std::make_unique<ChannelCore>();
        initChannelCore (*core);
        designCoreFilters (*core, 1, rate, 1.0);
        setBankDynamics (core->bank, 1, false, 0, 0, 4.0, 1.0, 50.0);
        auto& d = core->bank.ownDetectors[1];
        d.lookahead = true;
        resetBandDetector (d);
        d.windowSmoother = BiquadSection {};
        d.fastSection = FirstOrderSection {};

        const std::size_t length = spikeAt + 3 * window;
        std::vector<double> levels;
        for (std::size_t pos = 0; pos < length; pos += 32)
        {
            AudioBlock sidechain, level;
            sidechain.count = static_cast<std::int32_t> (std::min<std::size_t> (32, length - pos));
            for (std::int32_t i = 0; i < sidechain.count; ++i)
                sidechain.samples[i] = pos + static_cast<std::size_t> (i) == spikeAt ? amplitude : 0.0;
            double gains[kAudioBlockCapacity];
            detectLevel (d, sidechain, level, gains, false, 1.0);
            levels.insert (levels.end(), level.samples, level.samples + level.count);
        }
        std::size_t held = 0, wrong = 0;
        for (std::size_t i = 0; i < length; ++i)
        {
            held += levels[i] == amplitude ? 1 : 0;
            wrong += levels[i] != (i >= spikeAt && i < spikeAt + window ? amplitude : 0.0) ? 1 : 0;
        }
        EXPECT_EQ (held, window);
        EXPECT_EQ (wrong, 0u);
    }
}
} // namespace level_detector_tests
