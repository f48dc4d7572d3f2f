// The render host's learning, references and smart operations.
#include "tools/render/LearnSession.h"

#include "analysis/ReferenceFile.h"
#include "dsp/spectrum/SpectrumAnalyzer.h"
#include "framework/processor/GuardedXml.h"
#include "framework/processor/NumberText.h"
#include "product/processor/TirnelProcessor.h"

namespace vantrel::render
{
namespace
{
constexpr double kDefaultLowestHz = 20.0;
constexpr double kDefaultHighestHz = 20000.0;
constexpr int kAnalysisPollMilliseconds = 5;

// Right-aligns a cell by padding on the left; text already longer than the width is returned
// whole, so an oversized value widens its row instead of losing digits.
juce::String column (const juce::String& s, int width)
{
    return s.paddedLeft (' ', width);
}
} // namespace

// The cast tests the concrete type, so a processor of another class gives null and callers must
// check for it. The controller is handed out by the processor and not owned by the caller.
VantrelTemplateLearnController* findLearnController (juce::AudioProcessor& processor)
{
    auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (&processor);
    return product != nullptr ? &product->getLearnController() : nullptr;
}

// One header line, then kLearnPointCount rows in which index i picks the same point from the
// frequency list and all three curves. The widths 10, 12, 15 and 16 appear in both header and rows
// and must be changed together; they make a row of 53 characters.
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

// Blocks the calling thread until a reference is held or refused. A file with the reference
// extension is loaded directly; anything else goes to the controller's analyzer, which is started
// here and polled. Only that second road uses progress and stop or writes warning.
juce::Result takeReference (VantrelTemplateLearnController& controller, const juce::File& file,
                            const std::function<void (int)>& progress, juce::String& warning,
                            const std::atomic<int>* stop)
{
    if (file.isDirectory())
        return juce::Result::fail ("reference: " + file.getFullPathName() + " is a folder, not a reference or audio file");
    if (! file.existsAsFile())
        return juce::Result::fail ("reference: cannot find " + file.getFullPathName());
    // The extension is what follows the last dot of the wildcard, so a pattern like "*.abc" would
    // compare against "abc". The comparison ignores case.
    if (file.hasFileExtension (juce::String (kReferenceFileWildcard).fromLastOccurrenceOf (".", false, false)))
    {
        juce::String error;
        if (! controller.loadReferenceFile (file, error))
            return juce::Result::fail ("reference " + file.getFullPathName() + ": " + error);
        return juce::Result::ok();
    }
    if (! controller.analyzeAudioFile (file))
        return juce::Result::fail ("reference: " + controller.getAnalyzerMessage());
    // No percentage equals -1, so the first poll reports even 0; after that progress is called
    // only when the number changes.
    int shown = -1;
    bool stopped = false;
    // A stop does not leave the loop: stopAnalyzer is called once, guarded by stopped, and polling
    // goes on until the analyzer itself reports that it has finished.
    while (! controller.isAnalyzerFinished())
    {
        // A stop ends the analysis at its next block; the reference it leaves is not used.
        if (! stopped && stop != nullptr && stop->load() != 0)
        {
            controller.stopAnalyzer();
            stopped = true;
        }
        const int percent = controller.getAnalyzerProgress();
        if (progress && percent != shown)
            progress (shown = percent);
        juce::Thread::sleep (kAnalysisPollMilliseconds);
    }
    // The analyzer can finish between two polls, leaving the last number shown at, say, 97. This
    // closes the display at 100, after a stop as well.
    if (progress && shown != 100)
        progress (100);
    // Runs before the stop check so that a stopped analysis is finished off too. The message and
    // hasReference are read only after it.
    controller.finishAnalyzer (true);
    if (stopped)
        return juce::Result::fail ("reference: the analysis was stopped");
    // Filled on success as well, so a caller should look at it even when the result is ok. Without
    // a reference the same text becomes the reason for the failure.
    warning = controller.getAnalyzerMessage();
    // A file without a measured frame is refused: no reference is taken from it.
    if (! controller.hasReference())
        return juce::Result::fail ("reference: " + file.getFileName() + ": "
                                   + (warning.isNotEmpty() ? warning : juce::String ("it holds no audio to analyse")));
    return juce::Result::ok();
}

// Empty text means nothing to report, which includes a controller without learned data; it does
// not prove that something was learned.
juce::String learnedInputProblem (VantrelTemplateLearnController& controller, std::int64_t inputSamples, double sampleRate)
{
    if (! controller.hasLearnedData())
        return {};
    // Both conditions are needed: an input long enough for a frame that still measured none is not
    // called too short, but goes on to the level check below.
    if (! controller.getLearnedCurves().holdsMeasuredFrame()
        && inputSamples < analysis::samplesBeforeFirstStatisticsFrame (sampleRate))
        return "the input is too short to learn: it lasts " + VantrelTemplateLearnController::describeLength (inputSamples, sampleRate)
               + " and needs at least " + VantrelTemplateLearnController::describeFirstFrameLength (sampleRate)
               + " for one analysis frame";
    if (controller.isInputTooLow())
        return VantrelTemplateLearnController::kInputTooQuietText;
    return {};
}

juce::Result runNamedSmartOperation (VantrelTemplateLearnController& controller, const juce::String& name,
                                     const SmartRunOptions& run, juce::String& resultText)
{
    // Names match without regard to case, and the index found is the operation number for every
    // later call.
    const int operation = controller.getOperationNames().indexOf (name, true);
    if (operation < 0 || name.isEmpty())
        return juce::Result::fail ("unknown smart operation \"" + name + "\"");
    // Asked ahead of the controller's general check so that the message can name the command-line
    // option that helps.
    if (controller.operationNeedsReference (operation) && ! controller.hasReference())
        return juce::Result::fail ("\"" + name + "\" needs a reference (--reference FILE)");
    if (const auto why = controller.whyOperationCannotRun (operation); why.isNotEmpty())
        return juce::Result::fail ("\"" + name + "\": " + why);

    SmartOperationOptionMask mask;
    controller.getOptionMask (operation, mask);
    SmartOperationOptions options {};
    options[SmartOption::lowestHz] = run.lowestHz;
    options[SmartOption::highestHz] = run.highestHz;
    options[SmartOption::amount] = run.amount;
    options[SmartOption::matchLoudness] = run.matchLoudness ? 1.0 : 0.0;
    // Without --targets the panel's defaults (every band and the wide band; no filter): its
    // toggles, one per non-empty label in target order, start as isFilterTarget says.
    auto labels = controller.getTargetNames();
    // Dropping empty labels shifts the later ones down: "A", "", "B" leaves "B" at index 1. The
    // loop's t, run.targets and the option slots all count in this compacted order.
    labels.removeEmptyStrings();
    for (int t = 0; t < kSmartOperationTargetCount; ++t)
    {
        const bool on = run.targetsGiven ? run.targets[(size_t) t] : controller.isFilterTarget (labels[t]);
        options[(size_t) (SmartOption::firstTarget + t)] = on ? 1.0 : 0.0;
    }
    // Options the operation does not take are passed as 0, whatever the caller or the defaults put
    // there, so this must come after all the assignments above.
    for (int i = 0; i < kSmartOperationOptionCount; ++i)
        if (! mask[(size_t) i])
            options[(size_t) i] = 0.0;

    controller.runSmartOperation (operation, options);
    resultText = controller.getLastResultText();
    // Empty text is the sign of failure; the memory case is told apart first, since the general
    // message below would otherwise hide it.
    if (resultText.isEmpty() && controller.didLastResultRunShortOfMemory())
        return juce::Result::fail ("\"" + name + "\": not enough memory to compute the result");
    if (resultText.isEmpty())
        return juce::Result::fail ("\"" + name + "\" gave no result for this input and these options");
    return juce::Result::ok();
}

// Turns the result's XML attributes into readable lines. An absent attribute means the result
// leaves that setting alone, which is kept distinct from "off".
juce::String smartResultSummary (const juce::String& resultText)
{
    const auto read = parseGuardedXml (resultText);
    if (! read.ok())
        return "the result sets nothing\n";
    const auto& e = read.root;
    const auto has = [&e] (const juce::String& id) { return e->hasAttribute (id); };
    const auto get = [&e] (const juce::String& id) { return e->getStringAttribute (id); };
    juce::String out;
    juce::StringArray off;
    for (int b = 1; b <= 6; ++b)
    {
        const juce::String n (b);
        const auto id = [&n] (const char* stem) { return juce::String (stem) + "_" + n; };
        if (! has (id ("bandActive")))
            continue;
        if (get (id ("bandActive")) != "On")
        {
            // Switched-off bands are gathered for one line after the active ones, such as "bands
            // 2, 5: off".
            off.add (n);
            continue;
        }
        juce::String line = "band " + n + ": ";
        line << get (id ("bandType")).paddedRight (' ', 6) << " " << get (id ("bandFreq")).paddedLeft (' ', 9) << " Hz";
        if (has (id ("bandGain")))
            line << "  gain " << get (id ("bandGain")).paddedLeft (' ', 6) << " dB";
        if (has (id ("bandQ")))
            line << "  Q " << get (id ("bandQ"));
        // A threshold is shown even with dynamics off, as the result still sets it.
        if (get (id ("bandDynActive")) == "On" || has (id ("bandDynThreshold")))
        {
            line << "  dynamics " << (get (id ("bandDynActive")) == "On" ? "on" : "off");
            if (has (id ("bandDynThreshold")))
                line << ", threshold " << get (id ("bandDynThreshold")) << " dB";
            if (has (id ("bandDynRatio")))
                line << ", ratio " << get (id ("bandDynRatio")) << ":1";
            if (has (id ("bandDynAttack")))
                line << ", attack " << get (id ("bandDynAttack")) << " ms";
            if (has (id ("bandDynRelease")))
                line << ", release " << get (id ("bandDynRelease")) << " ms";
        }
        out << line << "\n";
    }
    if (! off.isEmpty())
        out << "band" << (off.size() > 1 ? "s " : " ") << off.joinIntoString (", ") << ": off\n";
    if (has ("bandGain_wide") || has ("bandDynActive_wide"))
    {
        out << "wide band: gain " << (has ("bandGain_wide") ? get ("bandGain_wide") : juce::String ("unchanged")) << " dB";
        if (get ("bandDynActive_wide") == "On")
            out << ", dynamics on, threshold " << get ("bandDynThreshold_wide") << " dB, ratio " << get ("bandDynRatio_wide") << ":1";
        out << "\n";
    }
    for (const char* side : { "hp", "lp" })
    {
        const juce::String s (side);
        if (! has (s + "Active_master"))
            continue;
        out << (s == "hp" ? "high-pass: " : "low-pass: ");
        if (get (s + "Active_master") == "On")
            out << get (s + "Type_master") << " at " << get (s + "Freq_master") << " Hz\n";
        else
            out << "off\n";
    }
    if (has ("gain_master"))
        out << "output gain: " << get ("gain_master") << " dB\n";
    // Empty when the XML parses but holds none of the attributes looked for.
    return out;
}
} // namespace vantrel::render
