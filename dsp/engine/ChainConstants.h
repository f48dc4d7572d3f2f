// Constants shared by the processing chains of both engines. Every gain is exp(k·dB) with the
// engine's own stored k, which sits one unit in the last place above ln 10 / 20; the values are
// kept exactly as that formula gives them, so outputs stay bit-identical with earlier versions
// (10^(dB/20) written directly would differ in the last digit, e.g. for +6 dB).
#pragma once

namespace vantrel::dsp
{

// dB to natural log as the chains store it (ln 10 / 20 is 0.11512925464970229 correctly rounded).
constexpr double kChainNeperPerDb = 0.1151292546497023;

// exp(k·38): drive of the nonlinear stages of quality codes 1 and 2.
constexpr double kNonlinearStageDrive = 79.4328234724282;
// exp(k·6): level handed to the nonlinear stage by the cores and band banks.
constexpr double kNonlinearStageLevel = 1.99526231496888;
// exp(k·(−25)): scale around the DC blocker of the difference tail.
constexpr double kDcBlockerScale = 0.056234132519034884;
// exp(k·10); only its square is used.
constexpr double kPlus10Db = 3.1622776601683795;
// exp(k·10)²: release speed-up of the level detectors (a power ratio of 10).
constexpr double kReleaseSpeedUp = 10.000000000000002;
// exp(k·(−200)): the −200 dB floor of the cores.
constexpr double kMinus200DbGain = 9.99999999999996e-11;
// exp(k·(−60)): loudness floor of the two-lane output stage ...
constexpr double kLoudnessFloor = 0.0009999999999999985;
// ... and the same value for the single-lane output stage.
constexpr double kChannelLoudnessFloor = 0.0009999999999999985;
// Saturation of quality codes 1 and 2: close to tanh 1 and 1 − tanh² 1.
constexpr double kSaturationKnee = 0.7615941559574054;
constexpr double kSaturationSlope = 0.4199743416363573;

} // namespace vantrel::dsp
