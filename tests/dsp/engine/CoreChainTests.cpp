// The static band structure of the two-lane core runs each lane exactly as the single-lane core
// does, to the bit: also where it takes the wide lanes (two boost sections, or two cut bands of the
// delay-free loop, side by side), for every number of boosting and cutting bands.
#include "dsp/design/BandDesign.h"
#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/CoreChain.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/StereoCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

using namespace vantrel::dsp;

namespace core_chain_tests
{
namespace
{
template <typename Core>
void designStaticSet (Core& core)
{
    const double frequencies[kBandCount] = { 0.002, 0.006, 0.015, 0.04, 0.09, 0.2 };
    auto& set = core.staticSet;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        setCoefficients (set.sectionsA[b], peakingDifference (frequencies[b], 0.5 + 0.4 * static_cast<double> (b), 3.0));
        set.active[b] = true;
    }
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }
} // namespace

TEST (CoreChain, TwoLaneStaticStructureRunsEachLaneAsTheSingleLaneCore)
{
    // Band gains around a wide gain of 1.1: a letter per band, B boosts, C cuts, L level, O off.
    const char* patterns[] = { "BBBCCC", "CCCCCC", "BBBBBB", "CBLCBO", "COOOOO", "BOOOOB", "CCOCCO", "BCBCBC", "LLCLLB" };
    std::mt19937 random (5);
    std::normal_distribution<double> signal (0.0, 0.3);
    for (const char* pattern : patterns)
    {
        SCOPED_TRACE (pattern);
        auto stereo = std::make_unique<StereoCore>();
        std::unique_ptr<ChannelCore> lanes[2] = { std::make_unique<ChannelCore>(), std::make_unique<ChannelCore>() };
        initStereoCore (*stereo);
        designStaticSet (*stereo);
        for (auto& lane : lanes)
        {
            initChannelCore (*lane);
            designStaticSet (*lane);
        }

        const double wide = 1.1;
        double gains[kBandsWithWide];
        gains[kWideBand] = wide;
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            const char c = pattern[b];
            gains[b] = c == 'B' ? wide * (1.5 + 0.2 * static_cast<double> (b)) : c == 'C' ? wide / (1.4 + 0.3 * static_cast<double> (b)) : wide;
            if (c == 'O')
            {
                stereo->staticSet.active[b] = false;
                lanes[0]->staticSet.active[b] = lanes[1]->staticSet.active[b] = false;
            }
        }

        for (int block = 0; block < 60; ++block)
        {
            const std::int32_t n = 1 + (block * 5) % 32;
            Lanes2 x[kAudioBlockCapacity];
            double single[2][kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
            {
                x[i] = { signal (random), signal (random) };
                single[0][i] = x[i].left;
                single[1][i] = x[i].right;
            }
            runStaticBandStructure (*stereo, x, n, gains);
            for (int l = 0; l < 2; ++l)
                runStaticBandStructure (*lanes[l], single[l], n, gains);
            for (std::int32_t i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBits (x[i].left, single[0][i])) << "block " << block << " sample " << i;
                ASSERT_TRUE (sameBits (x[i].right, single[1][i])) << "block " << block << " sample " << i;
            }
        }
        // The states the next block starts from agree too.
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            const auto& s = stereo->staticSet.sectionsA[b];
            EXPECT_TRUE (sameBits (s.y1.left, lanes[0]->staticSet.sectionsA[b].y1));
            EXPECT_TRUE (sameBits (s.y2.right, lanes[1]->staticSet.sectionsA[b].y2));
        }
    }
}
} // namespace core_chain_tests
