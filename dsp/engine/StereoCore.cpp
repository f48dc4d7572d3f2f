// The two-lane core.
#include "dsp/engine/StereoCore.h"

#include "dsp/engine/CoreChain.h"
#include "dsp/engine/LevelDetector.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"

namespace vantrel::dsp
{

// Thin two-lane entry points: each forwards to a chain function shared with the single-signal core
// and keeps no state of its own, so whatever must last between blocks lives in the objects the
// caller passes in.
void processStereoCore (StereoCore& core, AudioBlock2& main, const AudioBlock2& sidechain) noexcept
{
    processCore (core, main, sidechain);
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
    // levels is handed on as a whole block but gains only as its bare sample array, so its frame
    // count must be set here.
    gains.count = sidechain.count;
    detectLevel (detector, sidechain, levels, gains.samples, wideBandCurve, thresholdFactor);
}

void processStereoNonlinearStage (HysteresisStage2& stage, AudioBlock2& block, double level) noexcept
{
    processHysteresisStage (stage, block.samples, block.count, level);
}

} // namespace vantrel::dsp
