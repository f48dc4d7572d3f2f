// The render host's learning, references and smart operations.
#include "tools/render/LearnSession.h"

#include "analysis/ReferenceFile.h"
#include "framework/processor/NumberText.h"
#include "product/processor/TirnelProcessor.h"

namespace vantrel::render
{
namespace
{
constexpr double kDefaultLowestHz = 20.0;
constexpr double kDefaultHighestHz = 20000.0;
constexpr int kAnalysisPollMilliseconds = 5;

juce::String column (const juce::String& s, int width)
{
    return s.paddedLeft (' ', width);
}
} // namespace

VantrelTemplateLearnController* findLearnController (juce::AudioProcessor& processor)
{
    auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (&processor);
    return product != nullptr ? &product->getLearnController() : nullptr;
}

juce::String learnedCurvesTable (const LearnCurve& frequencies, const CurveTriple& curves)
{
    juce::String table;
    table << column ("freq_hz", 10) << column ("average_db", 12) << column ("gated_mean_db", 15)
          << column ("upper_level_db", 16) << "\n";
    for (int i = 0; i < kLearnPointCount; ++i)
        table << column (formatFixed (frequencies[(size_t) i], 2), 10) << column (formatFixed (curves.average[(size_t) i], 2), 12)
              << column (formatFixed (curves.gatedMean[(size_t) i], 2), 15)
              << column (formatFixed (curves.upperLevel[(size_t) i], 2), 16) << "\n";
    return table;
}

juce::Result takeReference (VantrelTemplateLearnController& controller, const juce::File& file,
                            const std::function<void (int)>& progress, juce::String& warning)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("reference: cannot find " + file.getFullPathName());
    if (file.hasFileExtension (juce::String (kReferenceFileWildcard).fromLastOccurrenceOf (".", false, false)))
    {
        juce::String error;
        if (! controller.loadReferenceFile (file, error))
            return juce::Result::fail ("reference " + file.getFullPathName() + ": " + error);
        return juce::Result::ok();
    }
    if (! controller.analyzeAudioFile (file))
        return juce::Result::fail ("reference: " + controller.getAnalyzerMessage());
    int shown = -1;
    while (! controller.isAnalyzerFinished())
    {
        const int percent = controller.getAnalyzerProgress();
        if (progress && percent != shown)
            progress (shown = percent);
        juce::Thread::sleep (kAnalysisPollMilliseconds);
    }
    if (progress && shown != 100)
        progress (100);
    controller.finishAnalyzer (true);
    warning = controller.getAnalyzerMessage();
    if (! controller.hasReference())
        return juce::Result::fail ("reference: " + file.getFileName() + " holds no audio to analyse");
    return juce::Result::ok();
}

juce::Result runNamedSmartOperation (VantrelTemplateLearnController& controller, const juce::String& name,
                                     juce::String& resultText)
{
    const int operation = controller.getOperationNames().indexOf (name, true);
    if (operation < 0 || name.isEmpty())
        return juce::Result::fail ("unknown smart operation \"" + name + "\"");
    if (! controller.hasLearnedData())
        return juce::Result::fail ("\"" + name + "\" needs the learned input");
    if (controller.isInputTooLow())
        return juce::Result::fail ("\"" + name + "\": the input was too quiet to learn (its curve stays below -40 dB)");
    if (controller.operationNeedsReference (operation) && ! controller.hasReference())
        return juce::Result::fail ("\"" + name + "\" needs a reference (--reference FILE)");

    SmartOperationOptionMask mask;
    controller.getOptionMask (operation, mask);
    SmartOperationOptions options {};
    options[SmartOption::lowestHz] = kDefaultLowestHz;
    options[SmartOption::highestHz] = kDefaultHighestHz;
    options[SmartOption::amount] = 1.0;
    for (int t = 0; t < kSmartOperationTargetCount; ++t)
        options[(size_t) (SmartOption::firstTarget + t)] = 1.0;
    for (int i = 0; i < kSmartOperationOptionCount; ++i)
        if (! mask[(size_t) i])
            options[(size_t) i] = 0.0;

    controller.runSmartOperation (operation, options);
    resultText = controller.getLastResultText();
    if (resultText.isEmpty())
        return juce::Result::fail ("\"" + name + "\" is not available in this build");
    return juce::Result::ok();
}
} // namespace vantrel::render
