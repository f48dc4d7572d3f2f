// The level and gain-change displays the band detection keeps per band and for the wide band, on
// both roads. Each case sets the displays' states and smoother coefficients, runs one block of a
// silent sidechain (so every detected level is the −200 dB floor) and checks the states against
// the displays' rules, worked out here from the states before the block: a band without detection
// lets its level fall toward −200 dB and rests its gain change at 1e-5 dB; a detecting band's level
// rises at once and falls through the smoother; its gain change moves at once or smoothed as its
// own detector's direction says, also when it listens through the wide-linked one; a static band
// shows the wide band's gain change.
#include "ChannelEngineTestSupport.h"

#include "dsp/design/DynamicsTiming.h"
#include "dsp/engine/DynamicsDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
constexpr double kFloorDb = -200.0;
constexpr double kRestDb = 1.0e-5;
constexpr double kC0 = 0.25, kC1 = 0.25, kC2 = 0.5;
constexpr double kLastDb = -3.0;

struct Shown
{
    double lastDb, value, held;
};

Shown atOnce (double input) { return { input, input, input }; }
Shown smoothed (double input, const Shown& before)
{
    const double v = kC0 * input + kC1 * before.lastDb + kC2 * before.value;
    return { input, v, v };
}

Shown levelWithoutDetection (const Shown& before)
{
    return before.held > kFloorDb ? smoothed (kFloorDb, before) : atOnce (kFloorDb);
}

Shown gainChangeWithoutDetection (const Shown& before)
{
    return before.held > kRestDb ? atOnce (kRestDb) : smoothed (kRestDb, before);
}

Shown detectedLevel (double levelDb, const Shown& before)
{
    return levelDb < before.held ? smoothed (levelDb, before) : atOnce (levelDb);
}

// The gain change of a block whose smallest gain is m.
double gainChangeDb (double m)
{
    if (m >= 0.1 && m <= 1.01)
        return -31.282444 + 155.674992 * m - 520.770336 * m * m + 1121.945 * std::pow (m, 3) - 1403.141 * std::pow (m, 4)
               + 927.08179 * std::pow (m, 5) - 249.560792 * std::pow (m, 6);
    return 8.685889638065035 * std::log (std::max (1.0e-5, m));
}

Shown detectedGainChange (double m, bool gainRises, const Shown& before)
{
    const double db = gainChangeDb (m);
    const bool rising = db > before.held;
    return (gainRises ? ! rising : rising) ? smoothed (db, before) : atOnce (db);
}

template <typename T>
bool rises (const BandDetectorT<T>& d)
{
    return d.direction == 0 ? d.ratioCurve.invRatio > 1.0 : ! d.powerCurveFloored.lowMode;
}

void setState (GainMeterState& s, double held)
{
    s.b0 = 1.0, s.b1 = 0.0, s.a1 = 0.0; // the gain-change follower passes the gains as they are
    s.x1 = {}, s.y1 = {};
    s.c0 = kC0, s.c1 = kC1, s.c2 = kC2;
    s.lastDb = kLastDb;
    s.value = s.held = held;
}

Shown shownBy (const GainMeterState& s) { return { s.lastDb, s.value, s.held }; }

void expectShown (const GainMeterState& s, const Shown& expected, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_NEAR (s.lastDb, expected.lastDb, 1.0e-9);
    EXPECT_NEAR (s.value, expected.value, 1.0e-9);
    EXPECT_NEAR (s.held, expected.held, 1.0e-9);
}

constexpr std::int32_t kBand = 2;

struct Case
{
    const char* what;
    std::int32_t mode; // of band 3; the other bands are inactive
    bool wideOn;
    double levelHeld, gainHeld; // both displays of band 3 and of the wide band before the block
    double bandRatio, wideRatio; // ratios of band 3's own detector and of the wide band's (the linked ones carry it)
};

template <typename T>
void runCase (BandBankT<T>& bank, const Case& c)
{
    const auto b = static_cast<std::size_t> (kBand);
    setBankDynamics (bank, kBand, false, 0, 0, c.bandRatio, 1.0, 50.0);
    setBankDynamics (bank, kWideBand, false, 0, 0, c.wideRatio, 1.0, 50.0);
    for (std::int32_t i = 0; i < kBandCount; ++i)
        setBankBandMode (bank, i, i == kBand && c.mode != bandInactive,
                         i != kBand ? 0 : c.mode == bandSticky ? 2 : (c.mode >= bandDynamicOwn ? 1 : 0),
                         c.mode == bandDynamicOwn);
    setBankBandMode (bank, kWideBand, true, c.wideOn ? 1 : 0, false);
    ASSERT_EQ (bank.bandMode[b], c.mode);
    bank.displaysRead = bank.displaysRan = true;
    for (const auto k : { b, static_cast<std::size_t> (kWideBand) })
    {
        setState (bank.detectorMeters[k], c.levelHeld);
        setState (bank.envelopeStates[k], c.gainHeld);
    }
    const Shown levelBefore = shownBy (bank.detectorMeters[b]), gainBefore = shownBy (bank.envelopeStates[b]);
    const bool bandRises = rises (bank.ownDetectors[b]), wideRises = rises (bank.ownDetectors[kWideBand]);
    if (c.mode == bandDynamicLinked)
    {
        ASSERT_NE (rises (bank.wideLinkedDetectors[b]), bandRises) << "the case cannot tell the detectors apart";
    }

    AudioBlockT<T> sidechain;
    sidechain.count = 32;
    for (std::int32_t i = 0; i < sidechain.count; ++i)
        sidechain.samples[i] = T (0.0);
    auto out = std::make_unique<BandGainBlockT<T>>();
    detectBandDynamics (bank, false, sidechain, *out, {});
    auto smallestGain = [&] (std::size_t k)
    {
        double m = std::numeric_limits<double>::infinity();
        for (std::int32_t j = 0; j < sidechain.count; ++j)
            m = std::min (m, laneMean (out->gains[j][k])); // both lanes hear the same sidechain
        return m;
    };

    // The wide band.
    Shown wideGain = gainChangeWithoutDetection (gainBefore);
    if (c.wideOn)
    {
        expectShown (bank.detectorMeters[kWideBand], detectedLevel (kFloorDb, levelBefore), "wide level");
        wideGain = detectedGainChange (smallestGain (kWideBand), wideRises, gainBefore);
    }
    else
    {
        expectShown (bank.detectorMeters[kWideBand], levelWithoutDetection (levelBefore), "wide level");
    }
    expectShown (bank.envelopeStates[kWideBand], wideGain, "wide gain change");

    // Band 3.
    if (c.mode >= bandDynamicOwn)
    {
        expectShown (bank.detectorMeters[b], detectedLevel (kFloorDb, levelBefore), "band level");
        expectShown (bank.envelopeStates[b], detectedGainChange (smallestGain (b), bandRises, gainBefore),
                     "band gain change");
        return;
    }
    expectShown (bank.detectorMeters[b], levelWithoutDetection (levelBefore), "band level");
    Shown gain = gainChangeWithoutDetection (gainBefore);
    if (c.mode == bandStatic && c.wideOn)
        gain.held = wideGain.held;
    expectShown (bank.envelopeStates[b], gain, "band gain change");
}
} // namespace

TEST (DetectionDisplays, FollowTheirRulesPerBandMode)
{
    const Case cases[] = {
        { "inactive: the level falls through the smoother, a boost shown rests at once", bandInactive, false, -20.0,
          3.0, 2.0, 2.0 },
        { "sticky at the floor: the level stays, a cut shown returns through the smoother", bandSticky, false, kFloorDb,
          -6.0, 2.0, 2.0 },
        { "inactive below the floor: the level rises to it at once; the resting value smoothed", bandInactive, true,
          -250.0, kRestDb, 2.0, 2.0 },
        { "own, gain rises with the level: the level falls smoothed, a rising display moves at once", bandDynamicOwn,
          false, -20.0, -1000.0, 0.5, 2.0 },
        { "own, gain rises with the level: the level rises at once, a falling display is smoothed", bandDynamicOwn,
          false, -250.0, 1000.0, 0.5, 2.0 },
        { "own, gain falls with the level: a rising display is smoothed", bandDynamicOwn, true, -20.0, -1000.0, 2.0,
          0.5 },
        { "linked, own detector rising, the linked one falling: a rising display moves at once", bandDynamicLinked,
          false, -20.0, -1000.0, 0.5, 2.0 },
        { "linked, own detector falling, the linked one rising: a rising display is smoothed", bandDynamicLinked, true,
          -20.0, -1000.0, 2.0, 0.5 },
        { "linked, own detector falling, the linked one rising: a falling display moves at once", bandDynamicLinked,
          false, -20.0, 1000.0, 2.0, 0.5 },
        { "static under a dynamic wide band: shows the wide band's gain change", bandStatic, true, -20.0, 3.0, 2.0,
          2.0 },
        { "static under a dynamic wide band, its gain rising with the level", bandStatic, true, -20.0, -1000.0, 2.0,
          0.5 },
        { "static with the wide band off: rests as a band without detection", bandStatic, false, -20.0, -6.0, 2.0,
          0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto engine = makeEngine ({ qualityEco, 48000.0, false });
        {
            SCOPED_TRACE ("one lane");
            runCase (engine->mono.core.bank, c);
        }
        {
            SCOPED_TRACE ("two lanes");
            runCase (engine->stereo.core.bank, c);
        }
    }
}
