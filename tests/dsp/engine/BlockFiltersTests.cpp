// The blend weights of the detectors: the form that divides only near the blend gives the
// weight of the quotient to the bit, at the edges of the blend, inside it, at silence and beyond.
// The paired runners (two sections side by side: single-lane ones in a lane pair, two-lane ones in
// the wide lanes) give each section's output and states to the bit as one section at a time.
// The sidechain filter (side by side in the wide lanes where the processor has them) gives its
// three sections run alone, added in order, to the bit.
#include "dsp/design/BandDesign.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/SidechainFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>

using namespace vantrel::dsp;

namespace
{
void expectSameWeight (double x, double reference, double offset, double span)
{
    SCOPED_TRACE (testing::Message() << "x " << x << " reference " << reference << " offset " << offset);
    const double quotient = excessWeight (x / reference - offset, span);
    EXPECT_EQ (quotientExcessWeight (x, reference, offset, span), quotient);
    if (offset == 1.0)
    {
        EXPECT_EQ (quotientExcessWeight (x, reference, span), quotient);
    }
}
} // namespace

TEST (QuotientExcessWeight, EqualsTheWeightOfTheQuotientToTheBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan ("");
    const double denormal = std::numeric_limits<double>::denorm_min();
    for (const double offset : { 1.0, 10.0, kReleaseSpeedUp })
    {
        const double span = offset == 1.0 ? 0.025 : 10.0;
        // The edges of the blend and their neighbours, silence, signs, infinities, not a number.
        for (const double reference : { 1.0, 0.37, 3.0e-12, 2.5e7, 1.0e-290, 2.0e-308, denormal, 0.0, -1.0, inf, nan })
            for (const double q : { 0.0, 0.5, offset, offset + span, 1.5 * (offset + span), -2.0, inf, nan })
                for (const double nudge : { -1.0, 0.0, 1.0 })
                {
                    const double x = q * reference;
                    const double step = nudge == 0.0 || ! std::isfinite (x) ? x : std::nextafter (x, nudge * inf);
                    expectSameWeight (step, reference, offset, span);
                }

        // Inside and around the blend at random.
        std::mt19937 random (3);
        std::uniform_real_distribution<double> ratio (0.9 * offset, 1.1 * (offset + span));
        std::uniform_real_distribution<double> exponent (-30.0, 5.0);
        for (int i = 0; i < 20000; ++i)
        {
            const double reference = std::pow (10.0, exponent (random));
            expectSameWeight (ratio (random) * reference, reference, offset, span);
        }
    }
}

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }
bool sameBits (Lanes2 a, Lanes2 b) { return std::memcmp (&a, &b, sizeof (Lanes2)) == 0; }

template <typename T>
bool sameStates (const BiquadSectionT<T>& a, const BiquadSectionT<T>& b)
{
    return sameBits (a.x1, b.x1) && sameBits (a.x2, b.x2) && sameBits (a.y1, b.y1) && sameBits (a.y2, b.y2);
}

double sample (std::normal_distribution<double>& signal, std::mt19937& random, double, bool) { return signal (random); }
Lanes2 sample (std::normal_distribution<double>& signal, std::mt19937& random, Lanes2, bool infinite)
{
    const double left = signal (random);
    return { left, infinite ? std::numeric_limits<double>::infinity() : signal (random) };
}

// Two sections of a block of lane type T run side by side (single-lane sections in a lane pair,
// two-lane sections in the wide lanes) against the same sections run one at a time.
template <typename T>
void checkPairsAgainstSingles()
{
    BiquadSectionT<T> sections[2];
    setCoefficients (sections[0], peakingDifference (0.01, 0.7, 3.0));
    setCoefficients (sections[1], peakingDifference (0.2, 4.0, 0.4));
    BiquadSectionT<T> paired[2] = { sections[0], sections[1] }, single[2] = { sections[0], sections[1] };
    const double scales[2] = { 1.7, -0.3 };
    // Boosts may run one section's states with another's coefficients (the Surgical cache).
    BiquadSectionT<T> other[2];
    setCoefficients (other[0], peakingDifference (0.03, 1.0, 2.0));
    setCoefficients (other[1], peakingDifference (0.1, 2.0, 0.7));

    std::mt19937 random (3);
    std::normal_distribution<double> signal (0.0, 0.5);
    for (int block = 0; block < 40; ++block)
    {
        const std::int32_t n = 1 + (block * 3) % 32;
        T x[kAudioBlockCapacity];
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = sample (signal, random, T {}, block == 39 && i == 0);
        if constexpr (std::is_same_v<T, double>)
            if (block == 39)
                x[n - 1] = std::numeric_limits<double>::infinity();

        // Both sections filter x into their own blocks, then scale them.
        T pairOut[2][kAudioBlockCapacity], singleOut[2][kAudioBlockCapacity];
        ASSERT_TRUE (runBiquadPairInto (paired[0], paired[1], x, pairOut[0], scales[0], pairOut[1], scales[1], n));
        for (int k = 0; k < 2; ++k)
        {
            runBiquadInto (single[k], single[k], x, singleOut[k], n);
            for (std::int32_t i = 0; i < n; ++i)
                singleOut[k][i] = singleOut[k][i] * scales[k];
        }
        for (int k = 0; k < 2; ++k)
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (pairOut[k][i], singleOut[k][i])) << "block " << block << " section " << k;

        // Both sections add their output for a scaled x, the first section's first.
        T pairSum[kAudioBlockCapacity], singleSum[kAudioBlockCapacity];
        for (std::int32_t i = 0; i < n; ++i)
            pairSum[i] = singleSum[i] = 0.9 * x[i];
        ASSERT_TRUE (addBiquadPairOfScaled (paired[0], other[0], scales[0], paired[1], other[1], scales[1], x, pairSum, n));
        for (int k = 0; k < 2; ++k)
            addBiquadOfScaled (single[k], other[k], scales[k], x, singleSum, n);
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (pairSum[i], singleSum[i])) << "block " << block;
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE (sameStates (paired[k], single[k]));
    }
}
} // namespace

TEST (WideRunners, PairsOfSectionsMatchOneSectionAtATimeToTheBit)
{
    if (! processorHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the pairs are never used";
    checkPairsAgainstSingles<Lanes2>();
}

// The single-lane pairs run on every processor.
TEST (PairedRunners, SingleLanePairsMatchOneSectionAtATimeToTheBit)
{
    checkPairsAgainstSingles<double>();
}

// Two to four single-lane sections in the wide lanes against the same sections one at a time.
// A chain of two to eight sections run as a wavefront gives each section's states and the chain's
// output to the bit as each section over the block in turn, also for blocks shorter than the chain
// and after a non-finite input; single-lane and two-lane sections alike.
template <typename T>
void expectChainMatchesSectionsInTurn()
{
    for (std::size_t count = 2; count <= 8; ++count)
    {
        SCOPED_TRACE (testing::Message() << count << " sections of " << laneCount<T> << " lanes");
        BiquadSectionT<T> chained[8], single[8];
        BiquadSectionT<T>* chain[8];
        for (std::size_t k = 0; k < 8; ++k)
        {
            const auto c = complementDifference (peakingDifference (0.002 * static_cast<double> (k * k + 1),
                                                                    0.5 + 0.7 * static_cast<double> (k), 1.5 + static_cast<double> (k)));
            chained[k].b0 = c.b0, chained[k].b1 = c.b1, chained[k].b2 = c.b2, chained[k].a1 = c.a1, chained[k].a2 = c.a2;
            single[k] = chained[k];
            chain[k] = &chained[k];
        }
        std::mt19937 random (11);
        std::normal_distribution<double> signal (0.0, 0.5);
        for (int block = 0; block < 60; ++block)
        {
            const std::int32_t n = 1 + (block * 7) % 32;
            T x[kAudioBlockCapacity], y[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
                    laneAt (x[i], lane) = block == 50 && i == n / 2 ? std::numeric_limits<double>::infinity() : signal (random);
            std::memcpy (static_cast<void*> (y), x, sizeof (T) * static_cast<std::size_t> (n));
            ASSERT_TRUE (runBiquadChain (chain, count, x, n));
            for (std::size_t k = 0; k < count; ++k)
                runBiquad (single[k], y, n);
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (x[i], y[i])) << "block " << block << " sample " << i;
            for (std::size_t k = 0; k < 8; ++k)
                ASSERT_TRUE (sameStates (chained[k], single[k])) << "block " << block << " section " << k;
            if (block == 55)
                for (std::size_t k = 0; k < 8; ++k)
                {
                    chained[k].x1 = chained[k].x2 = chained[k].y1 = chained[k].y2 = T {};
                    single[k] = chained[k];
                }
        }
    }
}

TEST (WideRunners, ChainsOfSectionsMatchOneSectionAfterAnotherToTheBit)
{
    if (! processorHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the chain is never used";
    expectChainMatchesSectionsInTurn<double>();
    expectChainMatchesSectionsInTurn<Lanes2>();
}

// The core's cascades of two sections (24 dB/oct at Eco) run as a wavefront where the processor has
// the wide lanes: every block length, the block's edges and an infinite input give the bits and the
// states of the sections run in turn, for the high-pass and the low-pass of both lane types.
template <typename T>
void expectCoreCascadesMatchSectionsInTurn()
{
    auto core = std::make_unique<CoreT<T>>();
    initBiquadCascade (core->hpCascade, 2);
    initBiquadCascade (core->lpCascade, 2);
    core->hpType = highPassCascade;
    core->lpType = lowPassCascade;
    BiquadSectionT<T> hp[2], lp[2];
    for (std::size_t k = 0; k < 2; ++k)
    {
        for (auto* c : { &core->hpCascade.sections[k], &core->lpCascade.sections[k] })
        {
            const double spread = c == &core->lpCascade.sections[k] ? 3.0 : 1.0;
            const auto d = complementDifference (peakingDifference (0.01 * spread * static_cast<double> (k + 1),
                                                                    0.7 + static_cast<double> (k), 2.0 + static_cast<double> (k)));
            c->b0 = d.b0, c->b1 = d.b1, c->b2 = d.b2, c->a1 = d.a1, c->a2 = d.a2;
        }
        hp[k] = core->hpCascade.sections[k];
        lp[k] = core->lpCascade.sections[k];
    }
    std::mt19937 random (23);
    std::normal_distribution<double> signal (0.0, 0.5);
    for (int block = 0; block < 40; ++block)
    {
        const std::int32_t n = 1 + (block * 5) % 32;
        T x[kAudioBlockCapacity], y[kAudioBlockCapacity];
        for (std::int32_t i = 0; i < n; ++i)
        {
            x[i] = sample (signal, random, T {}, false);
            if (block == 30 && i == n / 2)
                laneAt (x[i], laneCount<T> - 1) = std::numeric_limits<double>::infinity();
        }
        std::memcpy (static_cast<void*> (y), x, sizeof (T) * static_cast<std::size_t> (n));
        runCoreHighPass (*core, x, n);
        runBiquad (hp[0], y, n);
        runBiquad (hp[1], y, n);
        runCoreLowPass (*core, x, n);
        runBiquad (lp[0], y, n);
        runBiquad (lp[1], y, n);
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (x[i], y[i])) << "block " << block << " sample " << i;
        for (std::size_t k = 0; k < 2; ++k)
        {
            ASSERT_TRUE (sameStates (core->hpCascade.sections[k], hp[k])) << "block " << block;
            ASSERT_TRUE (sameStates (core->lpCascade.sections[k], lp[k])) << "block " << block;
        }
        if (block == 35)
            for (std::size_t k = 0; k < 2; ++k)
            {
                clearStates (core->hpCascade.sections[k]), clearStates (core->lpCascade.sections[k]);
                clearStates (hp[k]), clearStates (lp[k]);
            }
    }
}

TEST (CoreFilters, TwoSectionCascadesMatchTheSectionsInTurnToTheBit)
{
    expectCoreCascadesMatchSectionsInTurn<double>();
    expectCoreCascadesMatchSectionsInTurn<Lanes2>();
}

TEST (WideRunners, GroupsOfSingleLaneSectionsMatchOneSectionAtATimeToTheBit)
{
    if (! processorHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the groups are never used";
    const double designs[4][3] = { { 0.01, 0.7, 3.0 }, { 0.2, 4.0, 0.4 }, { 0.05, 1.5, 6.0 }, { 0.4, 0.5, 0.2 } };
    const double scales[4] = { 1.7, -0.3, 0.6, 2.5 };
    for (std::size_t count = 2; count <= 4; ++count)
    {
        SCOPED_TRACE (testing::Message() << count << " sections");
        BiquadSection grouped[4], single[4], other[4];
        for (std::size_t k = 0; k < 4; ++k)
        {
            setCoefficients (grouped[k], peakingDifference (designs[k][0], designs[k][1], designs[k][2]));
            single[k] = grouped[k];
            setCoefficients (other[k], peakingDifference (designs[3 - k][0], 1.0, designs[k][2]));
        }
        BiquadSection* groupedSections[] = { &grouped[0], &grouped[1], &grouped[2], &grouped[3] };
        const BiquadSection* otherSections[] = { &other[0], &other[1], &other[2], &other[3] };

        std::mt19937 random (5);
        std::normal_distribution<double> signal (0.0, 0.5);
        for (int block = 0; block < 40; ++block)
        {
            const std::int32_t n = 1 + (block * 3) % 32;
            double x[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                x[i] = block == 39 && i == 0 ? std::numeric_limits<double>::infinity() : signal (random);

            double groupOut[4][kAudioBlockCapacity], singleOut[4][kAudioBlockCapacity];
            double* outs[] = { groupOut[0], groupOut[1], groupOut[2], groupOut[3] };
            ASSERT_TRUE (runBiquadGroupInto (groupedSections, count, x, outs, scales, n));
            for (std::size_t k = 0; k < count; ++k)
            {
                runBiquadInto (single[k], single[k], x, singleOut[k], n);
                for (std::int32_t i = 0; i < n; ++i)
                {
                    singleOut[k][i] = singleOut[k][i] * scales[k];
                    ASSERT_TRUE (sameBits (groupOut[k][i], singleOut[k][i])) << "block " << block << " section " << k;
                }
            }

            double groupSum[kAudioBlockCapacity], singleSum[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                groupSum[i] = singleSum[i] = -0.9 * x[i];
            ASSERT_TRUE (addBiquadGroupOfScaled (groupedSections, otherSections, count, scales, x, groupSum, n));
            for (std::size_t k = 0; k < count; ++k)
                addBiquadOfScaled (single[k], other[k], scales[k], x, singleSum, n);
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (groupSum[i], singleSum[i])) << "block " << block;
            for (std::size_t k = 0; k < 4; ++k)
                ASSERT_TRUE (sameStates (grouped[k], single[k])) << "section " << k;
        }
    }
}

namespace
{
// The sidechain filter against its definition: each section run alone over the block (each from
// its own state), the outputs added in section order; to the bit, states included.
template <typename T>
void expectSidechainFilterAsThreeSections (T (*sample) (std::mt19937&))
{
    std::mt19937 random (7);
    std::array<FirstOrderSectionT<T>, 3> sections;
    const double coefficients[3][3] = { { 0.98, -0.98, 0.96 }, { 0.7, -0.69, 0.995 }, { 0.999, -0.999, 0.9999 } };
    for (std::size_t k = 0; k < 3; ++k)
    {
        sections[k].b0 = coefficients[k][0], sections[k].b1 = coefficients[k][1], sections[k].a1 = coefficients[k][2];
        sections[k].x1 = sample (random), sections[k].y1 = sample (random);
    }
    auto expected = sections;
    for (const std::int32_t n : { 32, 1, 0, 17 })
    {
        SCOPED_TRACE (testing::Message() << "block of " << n);
        AudioBlockT<T> block;
        block.count = n;
        for (std::int32_t i = 0; i < n; ++i)
            block.samples[i] = sample (random);
        T alone[3][kAudioBlockCapacity];
        for (std::size_t k = 0; k < 3; ++k)
        {
            std::copy (block.samples, block.samples + n, alone[k]);
            runFirstOrder (expected[k], alone[k], n);
        }
        applySidechainFilter (sections, block);
        for (std::int32_t i = 0; i < n; ++i)
        {
            const T sum = (alone[0][i] + alone[1][i]) + alone[2][i];
            EXPECT_EQ (std::memcmp (&block.samples[i], &sum, sizeof (T)), 0) << "sample " << i;
        }
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ (std::memcmp (&sections[k].x1, &expected[k].x1, sizeof (T)), 0) << "section " << k;
            EXPECT_EQ (std::memcmp (&sections[k].y1, &expected[k].y1, sizeof (T)), 0) << "section " << k;
        }
    }
}
} // namespace

TEST (SidechainFilter, OnePassGivesEachSectionAloneAddedInOrder)
{
    expectSidechainFilterAsThreeSections<double> ([] (std::mt19937& r) { return std::uniform_real_distribution<double> (-1.0, 1.0) (r); });
    expectSidechainFilterAsThreeSections<Lanes2> (
        [] (std::mt19937& r)
        {
            std::uniform_real_distribution<double> u (-1.0, 1.0);
            const double left = u (r);
            return Lanes2 (left, u (r));
        });
}
