// The chains' shared constants are exactly exp(k·dB) with the engine's stored k.
#include "dsp/engine/ChainConstants.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel::dsp;

// Pins the shared gain constants with exact equality, so a one-bit change in the stored factor or
// in a constant's formula fails here.
TEST (ChainConstants, EachGainIsExpOfTheStoredConstantTimesItsDecibels)
{
    struct Case { const char* name; double value; double dB; };
    const Case cases[] = {
        { "+38 dB", kNonlinearStageDrive, 38.0 },
        { "+6 dB", kNonlinearStageLevel, 6.0 },
        { "-25 dB", kDcBlockerScale, -25.0 },
        { "+10 dB", kPlus10Db, 10.0 },
        { "-200 dB", kMinus200DbGain, -200.0 },
        { "-60 dB", kLoudnessFloor, -60.0 },
        { "-60 dB (single lane)", kChannelLoudnessFloor, -60.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.value, std::exp (kChainNeperPerDb * c.dB)) << c.name;

    // The product of two rounded +10 dB gains lands just above 10, so a literal 10.0 would not
    // match.
    EXPECT_EQ (kReleaseSpeedUp, kPlus10Db * kPlus10Db);
    EXPECT_EQ (kReleaseSpeedUp, 10.000000000000002);
}

TEST (ChainConstants, StoredConstantIsOneUlpAboveLn10Over20)
{
    // Stepping towards 1.0 yields the next larger double.
    EXPECT_EQ (kChainNeperPerDb, std::nextafter (0.11512925464970229, 1.0));
    EXPECT_EQ (kChainNeperPerDb, 0.1151292546497023);
    // Not the directly written power of ten.
    EXPECT_NE (kNonlinearStageLevel, std::pow (10.0, 6.0 / 20.0));
    EXPECT_EQ (std::pow (10.0, 6.0 / 20.0), 1.9952623149688795);
    // That one step in the factor makes +6 dB end in 688 here, where the power of ten gives
    // 688795.
    EXPECT_EQ (kNonlinearStageLevel, 1.99526231496888);
}
