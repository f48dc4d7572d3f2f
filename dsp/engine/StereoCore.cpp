// The two-lane core.
#include "dsp/engine/StereoCore.h"

#include "dsp/engine/CoreChain.h"
#include "dsp/engine/DynamicsDetection.h"
#include "dsp/engine/LevelDetector.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"
#include "dsp/engine/StereoBandBanks.h"

namespace vantrel::dsp
{

namespace
{
bool dynamicsPresent (const StereoCore& core) noexcept
{
    if (core.bank.wideDynamics != 0)
        return true;
    for (const auto mode : core.bank.bandMode)
        if (hasDynamicGain (mode))
            return true;
    return false;
}

void runDynamicBank (StereoCore& core, AudioBlock2& main, const BandGainBlock2& gains) noexcept
{
    if (core.surgical)
        processStereoBandBankSurgical (core, main, gains);
    else
        processStereoBandBank (core, main, gains);
}
} // namespace

void processStereoCore (StereoCore& core, AudioBlock2& main, const AudioBlock2& sidechain) noexcept
{
    const std::int32_t n = main.count;
    if (n <= 0)
        return;
    Lanes2* x = main.samples;

    if (core.qualityCode != qualityEco)
        runCoreHighPass (core, x, n);
    runCoreLowPass (core, x, n);

    double smoothed[kBandsWithWide];
    readSmoothedGains (core, smoothed);

    Lanes2 dry[kAudioBlockCapacity];
    if (dynamicsPresent (core))
    {
        // "Stereo" gives dynamic bands and the wide band one gain for both lanes; fixed latency
        // alone leaves the wide band's sidechain undelayed in this engine.
        const DetectionOptions options { core.stereoLink, false };
        BandGainBlock2 gains;
        AudioBlock2 sc = sidechain; // after the filters: an internal sidechain hears the filtered signal
        sc.count = n;
        detectBandDynamics (core.bank, core.fixedLatency, sc, gains, options);

        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];

        if (core.delta)
        {
            // What the dynamics add or take away, without the static band gains.
            Lanes2 before[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                before[i] = x[i];
            runDynamicBank (core, main, gains);
            for (std::int32_t i = 0; i < n; ++i)
                x[i] -= before[i];
        }
        else
        {
            for (std::int32_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
                    gains.gains[j][k] *= Lanes2 (smoothed[k]);
            runDynamicBank (core, main, gains);
        }
    }
    else
    {
        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];
        // Musical: the core's static structure; Surgical: the static Surgical bank (the same body).
        if (core.surgical)
            processStereoStaticBandBank (core, main, smoothed);
        else
            runStaticBandStructure (core, x, n, smoothed);
        if (core.delta)
            for (std::int32_t i = 0; i < n; ++i)
                x[i] = Lanes2 {};
    }

    finishCoreBlock (core, x, dry, n);
}

void applyStereoSidechainFilter (std::array<FirstOrderSection2, 3>& filter, AudioBlock2& block) noexcept
{
    applySidechainFilter (filter, block);
}

void applyStereoBaseRateHighPass (StereoCore& core, AudioBlock2& block) noexcept
{
    applyBaseRateHighPass (core, block);
}

void detectStereoLevel (BandDetector2& detector, const AudioBlock2& sidechain, AudioBlock2& levels, AudioBlock2& gains,
                        bool wideBandCurve, double thresholdFactor) noexcept
{
    gains.count = sidechain.count;
    detectLevel (detector, sidechain, levels, gains.samples, wideBandCurve, thresholdFactor);
}

void processStereoNonlinearStage (HysteresisStage2& stage, AudioBlock2& block, double level) noexcept
{
    processHysteresisStage (stage, block.samples, block.count, level);
}

} // namespace vantrel::dsp
