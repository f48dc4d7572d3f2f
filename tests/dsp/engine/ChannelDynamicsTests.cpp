// The band dynamics through the whole single-signal engine: a signal above (or below) the
// threshold is changed by the gain curve's amount in steady state, and a level step is followed
// with the set attack and release times. The engine runs at 192 kHz in quality "Precise-"
// (no oversampling) and hears a square wave, whose power is constant, so the detected level is
// exactly the amplitude (times the detector's fixed +3 dB and level normalisation) and the gain
// can be read sample by sample as output over input.
#include "ChannelEngineTestSupport.h"

#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/GainCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
constexpr double kFs = 192000.0;
const double kDetectorBoost = std::exp (3.0 * 0.1151292546497023);

double dbOf (double g) { return 20.0 * std::log10 (g); }
double gainOfDb (double db) { return std::pow (10.0, db / 20.0); }

std::vector<double> squareWave (const std::vector<double>& amplitudes)
{
    std::vector<double> x (amplitudes.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = ((i / 48) % 2 == 0 ? 1.0 : -1.0) * amplitudes[i];
    return x;
}

struct WideDynamics
{
    std::int32_t direction;
    double ratio;
    double attackMs = 5.0;
    double releaseMs = 50.0;
};

std::unique_ptr<DspEngine> makeDynamicEngine (const WideDynamics& d, double thresholdDb)
{
    auto engine = makeEngine ({ qualityPreciseMinus, kFs, true });
    EXPECT_EQ (engine->mono.factor, 1);
    setBandDynamics (*engine, kWideBand, false, 0, d.direction, d.ratio, d.attackMs, d.releaseMs);
    engine->mono.core.bank.thresholds[kWideBand] = gainOfDb (thresholdDb);
    engine->mono.core.bank.invThresholds[kWideBand] = 1.0 / gainOfDb (thresholdDb);
    setBandMode (*engine, kWideBand, true, 1, false, false);
    resetDspEngine (*engine);
    return engine;
}

// Gain at output sample i: output over the input it came from.
double gainAt (const std::vector<double>& in, const std::vector<double>& out, std::size_t latency, std::size_t i)
{
    return out[i] / in[i - latency];
}
} // namespace

TEST (ChannelDynamics, SteadyStateGainFollowsTheGainCurve)
{
    struct Case
    {
        const char* name;
        WideDynamics dynamics;
        double levelDb;      // signal relative to the threshold
        double nominalDb;    // the hard-knee gain of the ratio at the detected level (+3 dB), for orientation
        double nominalSlack; // the soft knee and limits keep the curve near, not at, the nominal value
    };
    const Case cases[] = {
        { "compression above", { 0, 2.0 }, 10.0, -6.5, 0.5 },
        { "expansion above", { 0, 0.5 }, 6.0, 9.0, 1.0 },
        { "expansion below", { 1, 2.0 }, -10.0, -7.0, 0.5 },
        { "upward compression below", { 1, 0.5 }, -10.0, 3.5, 1.0 },
    };
    const double thresholdDb = -20.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = makeDynamicEngine (c.dynamics, thresholdDb);
        const double amplitude = gainOfDb (thresholdDb + c.levelDb);
        const auto input = squareWave (std::vector<double> (static_cast<std::size_t> (kFs), amplitude));
        const auto out = render (*engine, input);
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));

        const auto& bank = engine->mono.core.bank;
        const auto& detector = bank.ownDetectors[kWideBand];
        const double level = amplitude * kDetectorBoost * bank.detectorLevelNorms[kWideBand];
        const double inverseThreshold = bank.invThresholds[kWideBand];
        const double expected = c.dynamics.direction == 0 ? evalRatioCurve (detector.ratioCurve, level, inverseThreshold)
                              : detector.powerCurveFloored.lowMode ? evalPowerCurve (detector.powerCurveFloored, level, inverseThreshold)
                                                                   : evalPowerCurve (detector.powerCurve, level, inverseThreshold);

        for (std::size_t i = out.size() - 2000; i < out.size(); i += 97)
            ASSERT_NEAR (dbOf (gainAt (input, out, latency, i)), dbOf (expected), 0.02) << i;
        EXPECT_NEAR (dbOf (expected), c.nominalDb, c.nominalSlack);
        EXPECT_EQ (expected < 1.0, c.nominalDb < 0.0);
    }
}

// A one-pole time t moves the gain by 10 dB of its remaining distance in t (the cutoff
// 1.1513/(2π·t)): the distance to the target falls to 10^(−10/20) of the step at the set time.
TEST (ChannelDynamics, AttackAndReleaseMatchTheSetTimes)
{
    struct Case { double attackMs, releaseMs; };
    for (const Case c : { Case { 5.0, 50.0 }, Case { 20.0, 200.0 } })
    {
        SCOPED_TRACE (std::to_string (c.attackMs) + " / " + std::to_string (c.releaseMs) + " ms");
        const double thresholdDb = -20.0;
        auto engine = makeDynamicEngine ({ 0, 4.0, c.attackMs, c.releaseMs }, thresholdDb);

        const std::size_t quietLength = static_cast<std::size_t> (0.3 * kFs);
        const std::size_t loudLength = static_cast<std::size_t> (1.0 * kFs);
        std::vector<double> amplitudes (quietLength, gainOfDb (thresholdDb - 20.0));
        amplitudes.resize (quietLength + loudLength, gainOfDb (thresholdDb + 20.0));
        amplitudes.resize (2 * quietLength + loudLength + static_cast<std::size_t> (1.5 * kFs), gainOfDb (thresholdDb - 20.0));
        const auto input = squareWave (amplitudes);
        const auto out = render (*engine, input);
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));

        const double remaining = std::pow (10.0, -0.5);
        const std::size_t attackStart = quietLength + latency;
        const std::size_t releaseStart = quietLength + loudLength + latency;

        // Below the threshold the soft knee leaves the gain a hair under 1.
        const double g0 = gainAt (input, out, latency, attackStart - 10);
        const double gLoud = gainAt (input, out, latency, releaseStart - 10);
        EXPECT_NEAR (g0, 1.0, 1.0e-3);
        ASSERT_LT (gLoud, 0.5);

        std::size_t i = attackStart;
        while ((gainAt (input, out, latency, i) - gLoud) / (g0 - gLoud) > remaining)
            ++i;
        const double attackMeasured = 1000.0 * static_cast<double> (i - attackStart) / kFs;
        EXPECT_NEAR (attackMeasured, c.attackMs, 0.05 * c.attackMs);

        const double gQuiet = gainAt (input, out, latency, out.size() - 10);
        EXPECT_NEAR (gQuiet, g0, 1.0e-3);
        i = releaseStart;
        while ((gQuiet - gainAt (input, out, latency, i)) / (gQuiet - gLoud) > remaining)
            ++i;
        const double releaseMeasured = 1000.0 * static_cast<double> (i - releaseStart) / kFs;
        // The level itself falls through the 1 ms follower first.
        EXPECT_NEAR (releaseMeasured, c.releaseMs, 0.05 * c.releaseMs + 1.0);
    }
}
