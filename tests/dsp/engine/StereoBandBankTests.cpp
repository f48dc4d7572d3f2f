// The two-lane band banks lane by lane: a lane's form (boost or solved cut) is chosen for that lane
// alone, so each lane of a two-lane bank equals the single-signal bank run on that lane. Also the
// Surgical coefficient cache: the static bank's Q-compensated sections and the dynamic bank's plain
// ones never stand in for each other. And every road a cut loop runs (both dynamic banks of either
// core, the static structure) when a cut's loop factor collapses from one frame to the next.
#include "dsp/design/BandDesign.h"
#include "dsp/design/QCompensation.h"
#include "dsp/engine/BandBanks.h"
#include "dsp/engine/CoreChain.h"
#include "dsp/design/StateHandover.h"
#include "dsp/engine/StereoBandBanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace vantrel::dsp;

namespace
{
// Six bands of both designs (A at the design gain, B at the Surgical reference) in a single set and
// a two-lane core; band 5 is off.
struct Banks
{
    BandFilterSet single[2];                      // one per lane
    std::unique_ptr<StereoCore> stereo = std::make_unique<StereoCore>();
    std::unique_ptr<ChannelCore> mono = std::make_unique<ChannelCore>(); // its static structure
};

void designSets (Banks& banks, std::int32_t qualityCode, std::int32_t qCompCode)
{
    const double frequencies[kBandCount] = { 0.004, 0.01, 0.02, 0.05, 0.1, 0.2 };
    auto design = [&] (auto& set)
    {
        set.qualityCode = qualityCode;
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            setCoefficients (set.sectionsA[b], peakingDifference (frequencies[b], 1.2, kSurgicalReferenceGainA));
            setCoefficients (set.sectionsB[b], peakingDifference (frequencies[b], 1.2, kSurgicalReferenceGainB));
            set.qCompCodes[b] = qCompCode;
            set.sectionQs[b] = 1.2;
            set.active[b] = b != 5;
        }
        // The stages of quality codes 1 and 2 at an internal rate of 96 kHz.
        set.hysteresis.preGain = 2000.0;
        set.hysteresis.preFilter.b0 = set.hysteresis.preFilter.b1 = 1.8e-4;
        set.hysteresis.preFilter.a1 = 1.0 - 3.6e-4;
        set.hysteresis.postFilter.b0 = 0.73;
        set.hysteresis.postFilter.b1 = -0.73;
        set.hysteresis.postFilter.a1 = 0.46;
        set.dcStage.dcBlocker.b0 = 0.99993;
        set.dcStage.dcBlocker.b1 = -0.99993;
        set.dcStage.dcBlocker.a1 = 0.99987;
    };
    design (banks.single[0]);
    design (banks.single[1]);
    design (banks.stereo->staticSet);
    design (banks.mono->staticSet);
}

// Gains around W that cross it: per frame, lane and band a gain between 0.4 and 2.5, with W
// moving around 1, so lanes and bands switch between boost and cut independently.
void randomGains (std::mt19937& random, std::int32_t n, BandGainBlock2& stereo, BandGainBlock (&single)[2])
{
    std::uniform_real_distribution<double> gain (0.4, 2.5), wide (0.7, 1.4);
    stereo.count = single[0].count = single[1].count = n;
    // Band 0 boosts in the left lane throughout and cuts in one frame of the right lane.
    const std::int32_t crossing = n / 2;
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t k = 0; k < kBandsWithWide; ++k)
        {
            Lanes2 g { k == kWideBand ? wide (random) : gain (random), k == kWideBand ? wide (random) : gain (random) };
            stereo.gains[j][k] = g;
        }
    for (std::int32_t j = 0; j < n; ++j)
    {
        const Lanes2 w = stereo.gains[j][kWideBand];
        stereo.gains[j][0] = { w.left * 1.3, j == crossing ? w.right * 0.8 : w.right * 1.2 };
    }
    for (int lane = 0; lane < 2; ++lane)
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t k = 0; k < kBandsWithWide; ++k)
                single[lane].gains[j][k] = laneAt (stereo.gains[j][k], static_cast<std::size_t> (lane));
}

// The equivalence harness: 200 blocks of 1 to 32 frames, each with random gains around W (see
// randomGains) and a random two-lane signal, handed to `run` (block index, signal, two-lane gains,
// the single-lane gains per lane), which processes them two ways and compares.
template <typename Run>
void forRandomBlocks (unsigned seed, Run&& run)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> signal (0.0, 0.3);
    for (int block = 0; block < 200; ++block)
    {
        const std::int32_t n = 1 + block % 32;
        BandGainBlock2 gains;
        BandGainBlock single[2];
        randomGains (random, n, gains, single);
        AudioBlock2 x;
        x.count = n;
        for (std::int32_t j = 0; j < n; ++j)
            x.samples[j] = { signal (random), signal (random) };
        run (block, x, gains, single);
    }
}

enum class Bank { musical, surgical };

void runCase (Bank bank, std::int32_t qualityCode, bool solo)
{
    Banks banks;
    // Code 0: the single-signal Surgical bank then applies no Q compensation either.
    designSets (banks, qualityCode, 0);
    if (solo)
    {
        auto select = [] (auto& set)
        {
            set.soloActive = true;
            set.bandSelected[0] = set.bandSelected[3] = true;
        };
        select (banks.single[0]);
        select (banks.single[1]);
        select (banks.stereo->staticSet);
    }

    double worst = 0.0, largest = 0.0;
    forRandomBlocks (17, [&] (int, AudioBlock2& x, const BandGainBlock2& gains, const BandGainBlock (&singleGains)[2]) {
        const std::int32_t n = x.count;
        AudioBlock lane[2];
        lane[0].count = lane[1].count = n;
        for (std::int32_t j = 0; j < n; ++j)
        {
            lane[0].samples[j] = x.samples[j].left;
            lane[1].samples[j] = x.samples[j].right;
        }
        if (bank == Bank::musical)
        {
            processStereoBandBank (*banks.stereo, x, gains);
            for (int l = 0; l < 2; ++l)
                processBandBank (banks.single[l], lane[l], singleGains[l]);
        }
        else
        {
            processStereoBandBankSurgical (*banks.stereo, x, gains);
            for (int l = 0; l < 2; ++l)
                processBandBankInterpolated (banks.single[l], lane[l], singleGains[l]);
        }
        for (std::int32_t j = 0; j < n; ++j)
        {
            worst = std::max ({ worst, std::fabs (x.samples[j].left - lane[0].samples[j]),
                                std::fabs (x.samples[j].right - lane[1].samples[j]) });
            largest = std::max (largest, std::fabs (lane[0].samples[j]));
        }
    });
    EXPECT_GT (largest, 0.1);
    EXPECT_LT (worst, 1.0e-12 * largest);
}
} // namespace

TEST (StereoBandBank, EachLaneIsTheSingleSignalBankOnThatLane)
{
    for (const Bank bank : { Bank::musical, Bank::surgical })
        for (const std::int32_t quality : { 1, 2, 3, 4 })
            for (const bool solo : { false, true })
            {
                SCOPED_TRACE (std::string (bank == Bank::musical ? "Musical" : "Surgical") + ", quality "
                              + std::to_string (quality) + (solo ? ", solo" : ""));
                runCase (bank, quality, solo);
            }
}

// At a band's centre both forms give exactly the band's gain: one lane boosting by g and the other
// cutting by 1/g (the feedback form, solved per frame) show g and 1/g.
TEST (StereoBandBank, CutLaneIsTheInverseOfTheBoostLane)
{
    for (const Bank bank : { Bank::musical, Bank::surgical })
    {
        Banks banks;
        designSets (banks, 3, 0);
        auto& set = banks.stereo->staticSet;
        for (std::size_t b = 1; b < static_cast<std::size_t> (kBandCount); ++b)
            set.active[b] = false;
        const double centre = 0.004; // band 0's frequency in cycles per sample
        const double g = 2.0;
        // A long sine at the centre: the steady amplitude ratio is the band's gain.
        BandGainBlock2 gains;
        Lanes2 peak {};
        const int blocks = 4000;
        for (int block = 0; block < blocks; ++block)
        {
            AudioBlock2 x;
            x.count = 32;
            gains.count = 32;
            for (std::int32_t j = 0; j < 32; ++j)
            {
                const double v = std::sin (2.0 * 3.14159265358979323846 * centre * (block * 32 + j));
                x.samples[j] = { v, v };
                gains.gains[j][kWideBand] = Lanes2 (1.0);
                gains.gains[j][0] = { g, 1.0 / g };
            }
            if (bank == Bank::musical)
                processStereoBandBank (*banks.stereo, x, gains);
            else
                processStereoBandBankSurgical (*banks.stereo, x, gains);
            if (block > blocks / 2)
                for (std::int32_t j = 0; j < 32; ++j)
                    peak = laneMax (peak, Lanes2 { std::fabs (x.samples[j].left), std::fabs (x.samples[j].right) });
        }
        EXPECT_NEAR (peak.left, g, 1.0e-3);
        EXPECT_NEAR (peak.right, 1.0 / g, 1.0e-3);
    }
}

// The static Surgical bank fills the coefficient cache with Q-compensated sections; the dynamic
// one runs the band's own sections and leaves the cache alone. So a switch from one to the other
// and back neither runs the dynamic bank with compensated sections nor the static bank with plain
// ones: the settings alone decide the sound.
TEST (StereoBandBank, SurgicalBanksNeverRunEachOthersCoefficients)
{
    Banks banks;
    designSets (banks, 3, qCompBell);
    auto& core = *banks.stereo;
    core.surgical = true;
    double gains[kBandsWithWide] = { 2.0, 0.5, 1.5, 1.0, 0.8, 1.0, 1.0 };

    AudioBlock2 x;
    x.count = 32;
    for (std::int32_t j = 0; j < 32; ++j)
        x.samples[j] = { 0.1 * j, -0.05 * j };
    AudioBlock2 y = x;
    processStereoStaticBandBank (core, y, gains);

    auto compensated = [&] (std::size_t b)
    {
        const double w = qCompensation (qCompBell, gains[b], 1.2);
        return w * core.staticSet.sectionsA[b].b0 + (1.0 - w) * core.staticSet.sectionsB[b].b0;
    };
    for (std::size_t b = 0; b < 5; ++b)
        EXPECT_DOUBLE_EQ (core.staticSet.sectionsC[b].b0, compensated (b)) << b;

    // The dynamic bank with the same gains: the same output as with an emptied cache.
    BandGainBlock2 frames;
    frames.count = 32;
    for (std::int32_t j = 0; j < 32; ++j)
        for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
            frames.gains[j][k] = Lanes2 (gains[k]);
    auto emptied = std::make_unique<StereoCore> (core);
    for (auto& s : emptied->staticSet.sectionsC)
        s = BiquadSection2 { {}, {}, {}, {}, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
    AudioBlock2 a = x, b = x;
    processStereoBandBankSurgical (core, a, frames);
    processStereoBandBankSurgical (*emptied, b, frames);
    for (std::int32_t j = 0; j < 32; ++j)
        ASSERT_EQ (a.samples[j], b.samples[j]) << j;

    // Back to the static bank: its compensated sections are still in place.
    for (std::size_t b2 = 0; b2 < 5; ++b2)
        EXPECT_DOUBLE_EQ (core.staticSet.sectionsC[b2].b0, compensated (b2)) << b2;
}

// Solo with no band both enabled and selected outputs silence, also through the nonlinear stage.
TEST (StereoBandBank, SoloWithoutSelectedBandsIsSilent)
{
    for (const Bank bank : { Bank::musical, Bank::surgical })
    {
        Banks banks;
        designSets (banks, 1, 0);
        auto& set = banks.stereo->staticSet;
        set.soloActive = true;
        set.bandSelected[5] = true; // selected, but switched off
        BandGainBlock2 gains;
        gains.count = 32;
        AudioBlock2 x;
        x.count = 32;
        for (std::int32_t j = 0; j < 32; ++j)
        {
            x.samples[j] = { 0.5, -0.25 };
            for (auto& g : gains.gains[j])
                g = Lanes2 (2.0);
        }
        if (bank == Bank::musical)
            processStereoBandBank (*banks.stereo, x, gains);
        else
            processStereoBandBankSurgical (*banks.stereo, x, gains);
        for (std::int32_t j = 0; j < 32; ++j)
            EXPECT_EQ (x.samples[j], Lanes2 {}) << j;
    }
}

// The Musical bank's per-frame solve takes two bands at a time in the wide lanes where the
// processor has them: the same output and states to the bit as one band at a time, with an even
// and an odd number of solved bands, at two qualities.
TEST (StereoBandBank, WideSolveMatchesOneBandAtATimeToTheBit)
{
    for (const std::int32_t quality : { 1, 3 })
        for (const bool bandOff : { false, true })
        {
            SCOPED_TRACE ("quality " + std::to_string (quality) + (bandOff ? ", five bands" : ", six bands"));
            Banks wide, portable;
            designSets (wide, quality, 0);
            designSets (portable, quality, 0);
            // designSets leaves band 5 off; turn it on for the even count.
            wide.stereo->staticSet.active[5] = portable.stereo->staticSet.active[5] = ! bandOff;
            forRandomBlocks (29, [&] (int block, AudioBlock2& x, const BandGainBlock2& gains, const BandGainBlock (&)[2]) {
                AudioBlock2 y = x;
                processStereoBandBank (*wide.stereo, x, gains, true);
                processStereoBandBank (*portable.stereo, y, gains, false);
                for (std::int32_t j = 0; j < x.count; ++j)
                    ASSERT_EQ (std::memcmp (&x.samples[j], &y.samples[j], sizeof (Lanes2)), 0) << "block " << block << " frame " << j;
            });
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
                EXPECT_EQ (std::memcmp (&wide.stereo->staticSet.sectionsA[b], &portable.stereo->staticSet.sectionsA[b], sizeof (BiquadSection2)), 0);
        }
}

// The single-lane Musical bank solves its cut bands several at a time (four in the wide lanes where
// the processor has them, else two in a lane pair): the same output and states to the bit as one
// band at a time, with bands that cross w within a block, an even and an odd number of bands.
TEST (StereoBandBank, SingleLaneGroupedSolveMatchesOneBandAtATimeToTheBit)
{
    for (const std::int32_t quality : { 1, 3 })
        for (const bool bandOff : { false, true })
        {
            SCOPED_TRACE ("quality " + std::to_string (quality) + (bandOff ? ", five bands" : ", six bands"));
            Banks grouped, single;
            designSets (grouped, quality, 0);
            designSets (single, quality, 0);
            grouped.single[0].active[5] = single.single[0].active[5] = ! bandOff;
            forRandomBlocks (31, [&] (int block, AudioBlock2& signal, const BandGainBlock2&, const BandGainBlock (&lanes)[2]) {
                const std::int32_t n = signal.count;
                // Mostly cuts, some crossing w: every band cuts somewhere in most blocks.
                BandGainBlock cuts = lanes[1];
                for (std::int32_t j = 0; j < n; ++j)
                    for (std::int32_t k = 0; k < kBandCount; ++k)
                        cuts.gains[j][k] *= 0.6;
                AudioBlock x, y;
                x.count = y.count = n;
                for (std::int32_t j = 0; j < n; ++j)
                    x.samples[j] = y.samples[j] = signal.samples[j].left;
                processBandBank (grouped.single[0], x, cuts, true);
                processBandBank (single.single[0], y, cuts, false);
                for (std::int32_t j = 0; j < n; ++j)
                    ASSERT_EQ (std::memcmp (&x.samples[j], &y.samples[j], sizeof (double)), 0) << "block " << block << " sample " << j;
            });
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                EXPECT_EQ (std::memcmp (&grouped.single[0].sectionsA[b], &single.single[0].sectionsA[b], sizeof (BiquadSection)), 0);
                EXPECT_EQ (std::memcmp (&grouped.single[0].lastCutFactors[b], &single.single[0].lastCutFactors[b], sizeof (double)), 0);
            }
        }
}

namespace
{
enum class BankRoad { singleMusical, singleSurgical, stereoMusical, stereoMusicalOneBandAtATime, stereoSurgical, staticSingle,
                  staticStereo };
constexpr BankRoad kRoads[] { BankRoad::singleMusical, BankRoad::singleSurgical, BankRoad::stereoMusical, BankRoad::stereoMusicalOneBandAtATime,
                          BankRoad::stereoSurgical, BankRoad::staticSingle, BankRoad::staticStereo };
constexpr const char* kRoadNames[] { "single Musical", "single Surgical", "stereo Musical",
                                     "stereo Musical, one band at a time", "stereo Surgical", "static single",
                                     "static stereo" };

// One block of n frames through a road: band k's gain at frame j is gain (j, k) in every lane, the
// input input (j) (its right lane 0.8 times it), and the static structure, which sees gains only
// between blocks, takes `between`. Returns the output's size per frame (the larger lane of a stereo
// road).
template <typename Gain, typename Input>
std::vector<double> runRoadBlock (Banks& banks, BankRoad road, std::int32_t n, Gain&& gain, Input&& input,
                                  double (&between)[kBandsWithWide])
{
    BandGainBlock2 gains;
    BandGainBlock single;
    gains.count = single.count = n;
    AudioBlock2 x;
    AudioBlock lane;
    x.count = lane.count = n;
    for (std::int32_t j = 0; j < n; ++j)
    {
        for (std::int32_t k = 0; k < kBandsWithWide; ++k)
        {
            single.gains[j][k] = gain (j, k);
            gains.gains[j][k] = Lanes2 (single.gains[j][k]);
        }
        lane.samples[j] = input (j);
        x.samples[j] = { lane.samples[j], 0.8 * lane.samples[j] };
    }
    switch (road)
    {
        case BankRoad::singleMusical: processBandBank (banks.single[0], lane, single); break;
        case BankRoad::singleSurgical: processBandBankInterpolated (banks.single[0], lane, single); break;
        case BankRoad::stereoMusical: processStereoBandBank (*banks.stereo, x, gains); break;
        case BankRoad::stereoMusicalOneBandAtATime: processStereoBandBank (*banks.stereo, x, gains, false); break;
        case BankRoad::stereoSurgical: processStereoBandBankSurgical (*banks.stereo, x, gains); break;
        case BankRoad::staticSingle: runStaticBandStructure (*banks.mono, lane.samples, n, between); break;
        case BankRoad::staticStereo: runStaticBandStructure (*banks.stereo, x.samples, n, between); break;
    }
    const bool stereo = road != BankRoad::singleMusical && road != BankRoad::singleSurgical && road != BankRoad::staticSingle;
    std::vector<double> out (static_cast<std::size_t> (n));
    for (std::int32_t j = 0; j < n; ++j)
        out[static_cast<std::size_t> (j)] = stereo ? std::max (std::fabs (x.samples[j].left), std::fabs (x.samples[j].right))
                                                   : std::fabs (lane.samples[j]);
    return out;
}

// Noise with a steady part through band 0, whose section (taken from a soak failure) does nothing at
// 0 Hz, cut 93 dB below w (B = w/g − 1 = 42 670, as a detector holding it down can),
// while band 1 cuts by 6 dB; then band 0's gain comes back to 23 dB below w (B = 14), in one frame
// or with B halving frame by frame, or leaps to 6 dB above w (out of the loop). Returns the output's
// peak after the leap.
enum class Fall { leap, halving, toBoost };

double peakAfterFactorLeap (BankRoad road, Fall fall)
{
    Banks banks;
    designSets (banks, 3, 0);
    const BiquadCoefficients section { 0.91442450069699988, -1.7239319164323201, 0.80950741573532037,
                                       1.6582212832658692, -0.78964254959877167 };
    auto use = [&] (auto& set)
    {
        setCoefficients (set.sectionsA[0], section);
        setCoefficients (set.sectionsB[0], section);
    };
    use (banks.single[0]);
    use (banks.stereo->staticSet);
    use (banks.mono->staticSet);
    std::mt19937 random (5);
    std::normal_distribution<double> noise (0.0, 0.05);
    const double deep = 1.0 / 42671.0, shallow = fall == Fall::toBoost ? 2.0 : 1.0 / 15.0;
    const int blocks = 200, leapBlock = 150;
    double peak = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        const std::int32_t n = 32;
        // The dynamic banks leap within the block, the static structure between blocks.
        auto band0 = [&] (std::int32_t j) {
            const int after = (block - leapBlock) * n + j - 11;
            if (after < 0)
                return deep;
            return fall == Fall::halving ? 1.0 / (1.0 + std::max (14.0, 42670.0 * std::pow (0.5, after + 1))) : shallow;
        };
        // Between blocks the static structure only sees a leap.
        double v[kBandsWithWide] = { block >= leapBlock ? shallow : deep, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0 };
        const auto out = runRoadBlock (
            banks, road, n, [&] (std::int32_t j, std::int32_t k) { return k == 0 ? band0 (j) : (k == 1 ? 0.5 : 1.0); },
            [&] (std::int32_t) { return 0.25 + noise (random); }, v);
        if (block >= leapBlock)
            peak = std::max (peak, *std::max_element (out.begin(), out.end()));
    }
    return peak;
}
} // namespace

// The section of a cut band runs on −B·y: where the cut barely acts, its input is B times the signal.
// When B collapses faster than the loop follows (a detector reset), that history no longer fits the
// loop; left as it was, the loop's output leapt far above the signal. Taken towards the new factor
// with a fade, the output stays at the signal's level on every road, for a leap and a fall over a
// few frames; for a leap out of the loop (a boost of 6 dB) the fade's first frames stand a little
// above it (2.1 and, between blocks, 2.4), within 8 times the input's peak (about 0.45).
TEST (StereoBandBank, CutFactorFallingFasterThanItsLoopFollowsKeepsTheOutputAtTheSignalsLevel)
{
    for (const BankRoad road : kRoads)
    {
        SCOPED_TRACE (kRoadNames[static_cast<int> (road)]);
        EXPECT_LT (peakAfterFactorLeap (road, Fall::leap), 2.0);
        EXPECT_LT (peakAfterFactorLeap (road, Fall::halving), 2.0);
        EXPECT_LT (peakAfterFactorLeap (road, Fall::toBoost), 3.0);
    }
}

namespace
{
// ρ² a sample of a section's free response inside its cut loop (input −B·y, y its own output over
// 1 + B·b0 with nothing else in the loop; B = 0 is the section alone), measured from the ringing:
// its largest magnitude over a stretch of a few periods, early and late.
double measuredFade (const BiquadCoefficients& k, double factor)
{
    double x1 = 0.0, x2 = 0.0, y1 = 1.0, y2 = 0.0;
    auto envelope = [&] (int samples) {
        double peak = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            const double memory = k.b1 * x1 + k.b2 * x2 + k.a1 * y1 + k.a2 * y2;
            const double out = memory / (1.0 + factor * k.b0);
            const double u = -factor * out;
            x2 = x1;
            x1 = u;
            y2 = y1;
            y1 = k.b0 * u + memory;
            peak = std::max (peak, std::fabs (out));
        }
        return peak;
    };
    const int stretch = 500, apart = 3000;
    envelope (2000);
    const double early = envelope (stretch);
    envelope (apart - stretch);
    const double late = envelope (stretch);
    const double perSample = std::pow (late / early, 1.0 / apart);
    return perSample * perSample;
}
} // namespace

// The memory a falling loop factor is held against fades as the section's free response does: ρ²
// a frame of its slower pole, measured here from the ringing itself. A broad bell's poles are real,
// and their product (−a2) fades far faster than the slower one: a loop whose factor fell over
// thousands of samples held its old input's size, its output growing as 1/B.
TEST (StereoBandBank, LoopMemoryFadesAsTheSectionsFreeResponse)
{
    struct Case { double x, q; const char* what; };
    for (const Case c : { Case { 0.002, 0.1, "broad bell, real poles" }, Case { 0.002, 0.4, "real poles" },
                          Case { 0.01, 4.0, "narrow bell, a complex pair" } })
    {
        SCOPED_TRACE (c.what);
        const auto k = peakingDifference (c.x, c.q, 4.0);
        EXPECT_NEAR (handover::memoryFade (k.a1, k.a2), measuredFade (k, 0.0), 2.0e-4);
    }
}

// Inside its cut loop (input −B·y, y its own output over 1 + B·b0 with nothing else in the loop) a
// section's history fades as the loop's slower pole, which feedback draws towards the section's
// zeros: for a shelf whose zero sits at 0 Hz, far slower than the section alone.
TEST (StereoBandBank, LoopMemoryFadesAsTheLoopsFreeResponse)
{
    struct Case { BiquadCoefficients k; double factor; const char* what; };
    for (const Case c : { Case { highShelfDifference (0.002, 0.7, 8.0), 4.0, "high shelf next to 0 Hz" },
                          Case { peakingDifference (0.002, 0.1, 4.0), 20.0, "broad bell" },
                          Case { peakingDifference (0.01, 4.0, 4.0), 100.0, "narrow bell" } })
    {
        SCOPED_TRACE (c.what);
        const auto& k = c.k;
        const double fade = measuredFade (k, c.factor);
        EXPECT_NEAR (handover::closedLoopFade (k.b0, k.b1, k.b2, k.a1, k.a2, c.factor), fade, 2.0e-4);
        if (c.factor == 4.0)
        {
            EXPECT_GT (fade, handover::memoryFade (k.a1, k.a2) + 1.0e-3);
        }
    }
}

namespace
{
// Two broad bells at neighbouring frequencies both cut 60 dB below w under a steady tone between
// them; then w leaps down so that band 0's factor falls tenfold and band 1's fivefold (below the
// fall that counts on its own). Returns the output's peak after the leap and over its last blocks,
// when the loop has long settled.
std::pair<double, double> peakAfterSharedFall (BankRoad road)
{
    Banks banks;
    designSets (banks, 3, 0);
    auto use = [&] (auto& set)
    {
        for (std::size_t b = 0; b < 2; ++b)
        {
            const auto k = peakingDifference (b == 0 ? 0.002 : 0.004, 0.3, 1000.0);
            setCoefficients (set.sectionsA[b], k);
            setCoefficients (set.sectionsB[b], k);
        }
        for (std::size_t b = 2; b < static_cast<std::size_t> (kBandCount); ++b)
            set.active[b] = false;
    };
    use (banks.single[0]);
    use (banks.stereo->staticSet);
    use (banks.mono->staticSet);
    const std::int32_t n = 32;
    const int blocks = 600, leapBlock = 400, settledBlock = 550;
    double peak = 0.0, settled = 0.0, phase = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        // Before: w = 1, both gains 1/1001 (B = 1000). After: w = 0.1 and the gains set so that
        // B0 = 100 and B1 = 200.
        const bool after = block >= leapBlock;
        const double w = after ? 0.1 : 1.0;
        const double g0 = after ? 0.1 / 101.0 : 1.0 / 1001.0, g1 = after ? 0.1 / 201.0 : 1.0 / 1001.0;
        double v[kBandsWithWide] = { g0, g1, w, w, w, w, w };
        const auto out = runRoadBlock (
            banks, road, n, [&] (std::int32_t, std::int32_t k) { return k == 0 ? g0 : (k == 1 ? g1 : w); },
            [&] (std::int32_t) {
                const double sample = 0.5 * std::sin (phase);
                phase += 2.0 * 3.141592653589793 * 0.003;
                return sample;
            },
            v);
        if (! after)
            continue;
        for (const double size : out)
        {
            peak = std::max (peak, size);
            if (block >= settledBlock)
                settled = std::max (settled, size);
        }
    }
    return { peak, settled };
}
} // namespace

// The members of one loop are judged together. Band 1's history, left standing for its old factor,
// rang out at 28 times the settled output (0.64). The states carry the wide gain of 1 from before
// the leap, so the loop's transient is bounded by the input's peak (0.5) times that gain: there the
// loop runs as the formulas give it (7.5 times the settled output, 0.17), and no member is taken
// down.
TEST (StereoBandBank, CutLoopMembersFollowAFallTogether)
{
    for (const BankRoad road : kRoads)
    {
        SCOPED_TRACE (kRoadNames[static_cast<int> (road)]);
        const auto [peak, settled] = peakAfterSharedFall (road);
        EXPECT_GT (settled, 0.001);
        EXPECT_LT (peak, 0.5 * 1.0);
    }
}
