// What the render host does with the product's learn controller: find it, print the learned curves
// as a table, take a reference from a reference file or an audio file (analysed on the controller's
// "analyzer" thread), run a smart operation by name on the learned input, and hand the curves to the
// plot. Processors without a learn controller answer "not available".
#pragma once

#include "analysis/TemplateLearnController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <ostream>

namespace vantrel::render
{
// The learn controller of the product's processor; null for any other processor.
VantrelTemplateLearnController* findLearnController (juce::AudioProcessor& processor);

// 49 lines "frequency average gated-mean upper-level" under a header, numbers with a decimal point.
juce::String learnedCurvesTable (const LearnCurve& frequencies, const CurveTriple& curves);

// Takes the reference from a "*.tirnelxeref" file, or analyses an audio file; progress (0..100)
// is reported while an analysis runs. warning receives how an analysis ended when the file was
// shorter than announced.
juce::Result takeReference (VantrelTemplateLearnController& controller, const juce::File& file,
                            const std::function<void (int)>& progress, juce::String& warning);

// Runs the named operation on the learned input with every target that applies to it switched on,
// on the calling thread, and returns the result text it applied.
juce::Result runNamedSmartOperation (VantrelTemplateLearnController& controller, const juce::String& name,
                                     juce::String& resultText);
} // namespace vantrel::render
