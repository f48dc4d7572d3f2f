// Level statistics of the spectrum analyser: average, maxima, histograms, and the gated-mean and
// upper-level curves, on synthetic frame levels and on real signals.
#include "tests/dsp/spectrum/AnalyzerTestSupport.h"
#include "analysis/LearnGrid.h"
#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vantrel::analysis
{
namespace spectrum_statistics_tests
{
namespace
{
constexpr int kBlock = 32;

// One frame in which band `band` has level `levelDb` and every other band -30 dB.
void accumulateLevel (SpectrumAnalyzer& a, int band, double levelDb)
{
    std::vector<double> p (kStatisticsBandCount, 1e-3);
    p[static_cast<std::size_t> (band)] = std::pow (10.0, levelDb / 10.0);
    a.accumulateLevelStatistics (p.data(), kStatisticsBandCount);
}

// Independent oracle over the list of frame levels (all on the 0.1 dB grid, -60..60 dB).
struct Expected { double average, gatedMean, upperLevel; };
Expected expectedCurves (const std::vector<double>& levels)
{
    auto power = [] (double db) { return std::pow (10.0, db / 10.0); };
    double sum = 0.0;
    for (double l : levels) sum += power (l);
    const double meanDb = 10.0 * std::log10 (sum / levels.size());
    auto onGrid = [] (double db) { return std::floor ((db + 60.0) * 10.0 + 0.5) / 10.0 - 60.0; };

    std::vector<double> gated;
    for (double l : levels)
        if (l >= onGrid (meanDb - 10.0) - 1e-9)
            gated.push_back (l);
    double gatedPower = 0.0;
    for (double l : gated) gatedPower += power (l);

    std::vector<double> upper;
    for (double l : levels)
        if (l >= onGrid (meanDb - 20.0) - 1e-9)
            upper.push_back (l);
    std::sort (upper.begin(), upper.end());
    const std::size_t index = upper.size() * 95 / 100;
    return { meanDb, 10.0 * std::log10 (gatedPower / gated.size()), upper[index] };
}

std::vector<double> averageDb (const SpectrumAnalyzer& a)
{
    std::vector<double> v (kStatisticsBandCount);
    a.getAverageSpectrumDb (nullptr, v.data());
    return v;
}

std::vector<double> percentileDb (const SpectrumAnalyzer& a, bool upper)
{
    std::vector<double> v (kStatisticsBandCount);
    a.getPercentileSpectrumDb (v.data(), upper);
    return v;
}
} // namespace

TEST (SpectrumStatistics, CurvesFollowTheirDefinitionsOnKnownLevelDistributions)
{
    struct Case { const char* name; std::vector<double> levels; };
    std::vector<double> uniform, clusters, steady, spread;
    for (int j = 0; j <= 300; ++j) uniform.push_back (-30.0 + 0.1 * j);            // -30 .. 0 dB
    for (int j = 0; j < 80; ++j) clusters.push_back (-6.0);                          // loud passages
    for (int j = 0; j < 20; ++j) clusters.push_back (-40.0);                         // quiet passages, gated out
    for (int j = 0; j < 7; ++j) clusters.push_back (3.0);                            // peaks
    steady.assign (50, 12.5);
    for (int j = 0; j < 200; ++j) spread.push_back (-50.0 + 0.1 * ((j * 37) % 600)); // -50 .. +10 dB, shuffled
    const Case cases[] = { { "uniform", uniform }, { "clusters", clusters }, { "steady", steady }, { "spread", spread } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyzer a;
        prepareAsEngine (a, 48000.0);
        const int band = 20;
        for (double l : c.levels)
            accumulateLevel (a, band, l);
        const auto e = expectedCurves (c.levels);
        EXPECT_NEAR (averageDb (a)[band], e.average, 1e-9);
        EXPECT_NEAR (percentileDb (a, false)[band], e.gatedMean, 1e-9);
        EXPECT_NEAR (percentileDb (a, true)[band], e.upperLevel, 1e-9);
        // The bands held at -30 dB give -30 dB on all three curves.
        EXPECT_NEAR (averageDb (a)[0], -30.0, 1e-9);
        EXPECT_NEAR (percentileDb (a, false)[0], -30.0, 1e-9);
        EXPECT_NEAR (percentileDb (a, true)[0], -30.0, 1e-9);
    }
}

TEST (SpectrumStatistics, FloorsAndThresholds)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 48000.0);
    std::vector<double> p (kStatisticsBandCount, 0.0);

    // A frame at or below 1e-9 everywhere is not counted, but can still raise the maxima.
    p[3] = 1e-9;
    a.accumulateLevelStatistics (p.data(), kStatisticsBandCount);
    EXPECT_EQ (a.frameCount, 0.0);
    EXPECT_EQ (a.powerMax[3], 1e-9);
    // Before any counted frame the average is 0 dB on the coarse grid.
    for (double v : averageDb (a))
        EXPECT_EQ (v, 0.0);

    // A band below -60 dB never enters its histogram: both histogram curves give -200 for it.
    p.assign (kStatisticsBandCount, 1e-7);
    p[5] = 0.5;
    for (int i = 0; i < 10; ++i)
        a.accumulateLevelStatistics (p.data(), kStatisticsBandCount);
    EXPECT_EQ (a.frameCount, 10.0);
    EXPECT_EQ (a.histograms[0].total, 0);
    EXPECT_EQ (percentileDb (a, false)[0], -200.0);
    EXPECT_EQ (percentileDb (a, true)[0], -200.0);
    EXPECT_NEAR (averageDb (a)[0], -70.0, 1e-9);
    EXPECT_NEAR (percentileDb (a, false)[5], -3.0, 1e-9);  // 0.5 -> -3.0103 -> bin -3.0
    // Levels above +60 dB land in the top bin.
    p[5] = 1e9;
    a.accumulateLevelStatistics (p.data(), kStatisticsBandCount);
    EXPECT_EQ (a.histograms[5].counts[kHistogramBinCount - 1], 1);

    // Statistics mode 0: either flag gives the maximum, -100 dB below 1e-10.
    a.statisticsMode = 0;
    EXPECT_NEAR (percentileDb (a, true)[5], 90.0, 1e-9);
    EXPECT_NEAR (percentileDb (a, false)[3], -70.0, 1e-9);
    EXPECT_EQ (percentileDb (a, false)[48], -70.0);
    a.powerMax[48] = 1e-11;
    EXPECT_EQ (percentileDb (a, true)[48], -100.0);
    a.getPercentileSpectrumDb (nullptr, true);  // nothing happens
}

TEST (SpectrumStatistics, SteadySineGivesEqualCurvesAtItsCoarseLevel)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    const int band = 38;  // about 7.7 kHz
    const double frequency = a.coarseGrid.frequencies[band];
    double phase = 0.0;
    feedSine (a, frequency, 1.0, 44100 * 3, phase);
    ASSERT_GT (a.frameCount, 40.0);

    // Fed power of the sine (see the display test) times the input gain squared.
    double s1 = 0.0, s2 = 0.0;
    for (float w : a.window) { s1 += w; s2 += static_cast<double> (w) * w; }
    const double expected = 10.0 * std::log10 (s2 / s1) + 34.962 + 20.0 * std::log10 (kAnalyzerInputGain);

    const auto average = averageDb (a), gated = percentileDb (a, false), upper = percentileDb (a, true);
    const auto peak = std::max_element (average.begin(), average.end()) - average.begin();
    EXPECT_EQ (peak, band);
    EXPECT_NEAR (average[band], expected, 0.2);
    EXPECT_NEAR (gated[band], average[band], 0.06);  // histogram resolution 0.1 dB
    EXPECT_NEAR (upper[band], average[band], 0.06);
    // Neighbouring bands are far below.
    EXPECT_LT (average[band - 3], expected - 40.0);

    std::vector<double> frequencies (kStatisticsBandCount);
    a.getAverageSpectrumDb (frequencies.data(), nullptr);
    for (int i = 0; i < kStatisticsBandCount; ++i)
        EXPECT_DOUBLE_EQ (frequencies[i], learnFrequencyGrid()[i]);
}

TEST (SpectrumStatistics, GateExcludesQuietPassagesOfARealSignal)
{
    // A 5 kHz tone alternating between a loud level and 30 dB below it, 60 % of the time loud.
    SpectrumAnalyzer a;
    prepareAsEngine (a, 48000.0);
    const int band = static_cast<int> (std::lround (
        (std::log (5000.0) - a.coarseGrid.logFrequencies[0]) / a.coarseGrid.logStep));
    const double frequency = a.coarseGrid.frequencies[band];
    double phase = 0.0;
    const int segment = 48000;  // long against the 120 ms frame: few frames straddle a change
    for (int i = 0; i < 5; ++i)
    {
        feedSine (a, frequency, 1.0, 3 * segment, phase);
        feedSine (a, frequency, std::pow (10.0, -30.0 / 20.0), 2 * segment, phase);
    }
    const double loud = percentileDb (a, true)[band];
    const double gated = percentileDb (a, false)[band];
    const double average = averageDb (a)[band];
    // The average is 60 % of the loud power; the gate at 10 dB below that mean drops the quiet
    // passages, so the gated mean stays within a fraction of a dB of the loud level.
    EXPECT_NEAR (average, loud + 10.0 * std::log10 (0.6), 0.3);
    EXPECT_NEAR (gated, loud, 0.3);
    EXPECT_GT (gated, average + 1.5);
}

TEST (SpectrumStatistics, ResetRestartsWithTheCurrentFrame)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    double phase = 0.0;
    feedSine (a, 1000.0, 0.01, 44100, phase);
    feedSine (a, 1000.0, 1.0, 44100, phase);
    const auto current = a.updateBandLayout();

    a.reset();
    EXPECT_EQ (a.frameCount, 1.0);
    EXPECT_FALSE (a.frameSeen);
    for (const auto& h : a.histograms)
        EXPECT_EQ (h.total, 0);
    for (double m : a.powerMax)
        EXPECT_EQ (m, 0.0);
    const auto average = averageDb (a);
    for (int i = 0; i < kStatisticsBandCount; ++i)
    {
        const double p = current[static_cast<std::size_t> (i)];
        EXPECT_NEAR (average[i], p < 1e-10 ? -100.0 : 10.0 * std::log10 (p), 1e-9) << i;
    }
    // Histogram curves have no data until the next frames.
    EXPECT_EQ (percentileDb (a, false)[20], -200.0);
}

TEST (SpectrumStatistics, SampleRateChangeKeepsSumsButRestartsMaxima)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    double phase = 0.0;
    feedSine (a, 1000.0, 0.5, 30000, phase);
    const double frames = a.frameCount;
    const auto sums = a.powerSum;
    ASSERT_TRUE (a.setSampleRate (48000.0));
    EXPECT_EQ (a.frameCount, frames);
    EXPECT_EQ (a.powerSum, sums);
    for (double m : a.powerMax)
        EXPECT_EQ (m, -200.0);
    EXPECT_EQ (a.powerSum.size(), static_cast<std::size_t> (kStatisticsBandCount));
}

TEST (SpectrumStatistics, DisabledStatisticsDoNotChange)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    a.statisticsEnabled = false;
    double phase = 0.0;
    feedSine (a, 1000.0, 0.5, 30000, phase);
    EXPECT_EQ (a.frameCount, 0.0);
    EXPECT_EQ (a.histograms[20].total, 0);
}

TEST (SpectrumStatistics, AcrossFrequencySmoothingKeepsALevelSpectrumLevel)
{
    // A flat spectrum stays flat (unity gain at rest) away from the top edge, where the backward
    // pass starts from zero; a single line spreads but keeps its sum.
    const int n = 5120, bins = n / 2 + 1;
    SpectrumSmoothingState state;
    std::vector<double> flat (bins, 2.0);
    smoothSpectrumAcrossFrequency (flat.data(), bins, n, state, 0.17689693826291084 / 4.0, 44100.0);
    for (int k = 0; k < bins - 400; k += 13)
        EXPECT_NEAR (flat[static_cast<std::size_t> (k)], 2.0, 1e-4) << k;
    EXPECT_EQ (state.bins.size(), static_cast<std::size_t> (bins));

    std::vector<double> line (bins, 0.0);
    line[1000] = 1.0;
    smoothSpectrumAcrossFrequency (line.data(), bins, n, state, 0.17689693826291084 / 4.0, 44100.0);
    EXPECT_LT (line[1000], 0.1);
    EXPECT_NEAR (std::accumulate (line.begin(), line.end(), 0.0), 1.0, 1e-3);
}
} // namespace spectrum_statistics_tests
} // namespace vantrel::analysis
