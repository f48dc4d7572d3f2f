// What the render host does with the product's learn controller: find it, print the learned curves
// as a table, take a reference from a reference file or an audio file (analysed on the controller's
// "analyzer" thread), run a smart operation by name on the learned input, and hand the curves to the
// plot. Processors without a learn controller answer "not available".
#pragma once

#include "product/processor/TemplateLearnController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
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
// shorter than announced. Once stop (when given) is non-zero the analysis ends and the result fails.
juce::Result takeReference (VantrelTemplateLearnController& controller, const juce::File& file,
                            const std::function<void (int)>& progress, juce::String& warning,
                            const std::atomic<int>* stop = nullptr);

// The panel's options for a smart operation run from the command line.
struct SmartRunOptions
{
    double lowestHz = 20.0, highestHz = 20000.0;
    double amount = 1.0; // fraction
    bool matchLoudness = false;
    bool targetsGiven = false;        // otherwise the panel's: every band and the wide band, no filter
    std::array<bool, kSmartOperationTargetCount> targets {};
};

// Why the learned input gives the smart operations nothing to work with (empty when it does): too
// short for one analysis frame, with the length it needs, or too quiet.
juce::String learnedInputProblem (VantrelTemplateLearnController& controller, std::int64_t inputSamples, double sampleRate);

// Runs the named operation on the learned input on the calling thread and returns the result text
// it applied. Options the operation does not use are posted as 0, as the panel does.
juce::Result runNamedSmartOperation (VantrelTemplateLearnController& controller, const juce::String& name,
                                     const SmartRunOptions& run, juce::String& resultText);
inline juce::Result runNamedSmartOperation (VantrelTemplateLearnController& controller, const juce::String& name,
                                            juce::String& resultText)
{
    return runNamedSmartOperation (controller, name, SmartRunOptions(), resultText);
}

// A readable account of a result text: one line per band it switches on (shape, frequency, gain, Q
// and the dynamics it sets), the bands it switches off, the wide band, the filters and the output gain.
juce::String smartResultSummary (const juce::String& resultText);

} // namespace vantrel::render
