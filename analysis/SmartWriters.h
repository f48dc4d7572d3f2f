// The result writers of the smart operations beyond "Auto HP/LP": each turns the executor's copied
// points and the options into the attribute text of a partial preset ("<ZELTirnelXE ... />").
// Learn thread only; they work on their arguments and private cores.
#pragma once

#include "analysis/BandFit.h"

#include <vector>

namespace vantrel
{
namespace dsp
{
struct RatioCurve;
}

// "Static Match": the reference's shape minus the input's, fitted by the bands, with the HP/LP text.
juce::String writeStaticMatchAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                         bool referenceIsFlat);
// "Generate Starting Point" (dynamics written off) and "Generate Multiband" (on).
juce::String writeGenerateAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                      bool multiband);
// "Dynamic Match": the static fit with per-band ratio and threshold from the level statistics.
juce::String writeDynamicMatchAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                          bool referenceIsFlat);
// "Static Deresonate" and "Dynamic Deresonate": bell cuts on the most prominent narrow peaks of the
// input's upper-level curve. Empty for fewer than two points.
juce::String writeDeresonateAttributes (const std::vector<MatchPoint>& points, bool dynamic,
                                        const SmartOperationSettings& settings);

// Dynamic Match for one band from its levels (linear) through the detector: l1 of the input's gated
// mean, l2 of the moved curve, l3 of the input's average. Gives the ratio and the linear threshold;
// false when the levels give no finite answer (0/0), so the band's dynamics are left as they are.
bool dynamicMatchBand (double l1, double l2, double l3, double& ratio, double& threshold);
// The level ratio above the threshold at which the band's static curve applies gain g; for g = 1 on
// a curve whose knee dips below unity gain, the knee's own unity-gain point (Newton steps).
double dynamicMatchLevelForGain (const dsp::RatioCurve& curve, double g);
// A deresonating band's attack: one period of its frequency, 0.1 to 500 ms.
double deresonateAttackMs (double frequency);

// Above the last point at or below `highCorner`, the input levels continue from that point's
// average level falling 6 dB per octave (a flat default reference would otherwise ask the bands
// to lift an input's natural roll-off).
void continueInputAboveCorner (std::vector<MatchPoint>& points, double highCorner);
} // namespace vantrel
