// The band banks of the two-lane core's dynamic path, and the Surgical static bank by its two-lane
// name. Each band is a section fed forward around the wide gain W (a boost, G ≥ W) or sitting in a
// feedback loop that is solved per frame without delay (a cut), exactly as in the single-signal
// banks; what is two-lane here is that the two forms are chosen per lane. A lane mask m (1 feed
// forward, 0 feedback) selects them arithmetically, so both lanes stay in one register pair and
// one lane of a band may boost while the other cuts.
//
// The dynamic Surgical bank runs each band's own section (no Q compensation); it keeps away from
// the coefficient cache the static Surgical bank fills with Q-compensated sections, so switching
// between the two banks never leaves one running with the other's coefficients.
#pragma once

#include "dsp/engine/DynamicsDetection.h"
#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// One row of per-frame gains: bands 0..5, then the wide band W.
using GainFrame = Lanes2[kBandsWithWide];

// Musical, dynamic: a lane of a band is fed forward for the whole block when W ≤ G on every frame,
// else solved per frame. gains has one row per frame of the block. The solve takes two bands at a
// time in the wide lanes where the processor has them (allowWide false: never), to the same bits.
void processStereoBandBank (StereoCore& core, AudioBlock2& block, const BandGainBlock2& gains, bool allowWide = true) noexcept;

// Surgical, dynamic: the form is chosen per frame and lane; every section steps every frame
// (disabled bands on zero input, so their states decay).
void processStereoBandBankSurgical (StereoCore& core, AudioBlock2& block, const BandGainBlock2& gains) noexcept;

// Surgical, static: constant gains G0..G5 and W (index 6) for both lanes, Q-compensated sections
// refreshed once per call when a band's gain changed. The same body as the single-signal core's
// static band structure.
void processStereoStaticBandBank (StereoCore& core, AudioBlock2& block, const double (&gains)[kBandsWithWide]) noexcept;

} // namespace vantrel::dsp
