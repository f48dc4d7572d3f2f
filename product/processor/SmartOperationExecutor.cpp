// The smart operations on the learn thread: the points an operation works on, the result cache,
// the result text by operation and its application as a partial preset.
#include "product/processor/TemplateLearnController.h"

#include "analysis/SmartWriters.h"
#include "analysis/SpectralHelpers.h"
#include "framework/processor/GuardedXml.h"
#include "framework/processor/VantrelAudioProcessor.h"

#include <cmath>

namespace vantrel
{
void VantrelTemplateLearnController::getOptionMask (int operation, SmartOperationOptionMask& mask)
{
    mask.fill (true);
    const auto clear = [&mask] (std::initializer_list<int> indices) {
        for (const int i : indices)
            mask[(size_t) i] = false;
    };
    using namespace SmartOperation;
    switch (operation)
    {
        case StaticMatch:
        case DynamicMatch:
            if (referenceIsFlat)
                clear ({ SmartOption::matchLoudness });
            break;
        case StaticDeresonate:
        case DynamicDeresonate: clear ({ 3, 10, 11, 12 }); break;
        case GenerateStartingPoint: clear ({ 2, 3 }); break;
        case GenerateMultiband: clear ({ 2, 3, 11, 12 }); break;
        case AutoHpLp: clear ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }); break;
        default: break;
    }
}

bool VantrelTemplateLearnController::isFilterTarget (const juce::String& label)
{
    return label != "HP" && label != "LP";
}

juce::String VantrelTemplateLearnController::computeResultText (int operation, const std::vector<MatchPoint>& points,
                                                                const Curve& pairs,
                                                                const SmartOperationSettings& settings, bool flat)
{
    using namespace SmartOperation;
    // Options that are no numbers (a damaged posting) give nothing to apply rather than "nan" texts.
    if (! std::isfinite (settings.amount) || std::isnan (settings.lowestHz) || std::isnan (settings.highestHz))
        return {};
    switch (operation)
    {
        case StaticMatch: return writeStaticMatchAttributes (points, settings, flat);
        case DynamicMatch: return writeDynamicMatchAttributes (points, settings, flat);
        case StaticDeresonate:
        case DynamicDeresonate: return writeDeresonateAttributes (points, operation == DynamicDeresonate, settings);
        case GenerateStartingPoint:
        case GenerateMultiband: return writeGenerateAttributes (points, settings, operation == GenerateMultiband);
        case AutoHpLp:
        {
            juce::String text;
            writeFilterAttributes (text, pairs.data(), pairs.data() + pairs.size(), settings, true);
            return text;
        }
        default:
            // Code 4, a gap in the panel's list, and unknown codes apply nothing.
            return {};
    }
}

juce::String VantrelTemplateLearnController::whyOperationCannotRun (int operation)
{
    if (! hasLearnedData())
        return "there is no learned input";
    if (! getLearnedCurves().holdsMeasuredFrame())
        return "the learned input holds no complete analysis frame (it was silent or too short)";
    if (isInputTooLow())
        return kInputTooQuietText;
    if (! operationNeedsReference (operation))
        return {};
    if (! hasReference())
        return "there is no reference";
    // Its statistics would read as 0 dB average and -200 dB gated mean: corrections of 200 dB.
    if (! getReferenceTriple().holdsMeasuredFrame())
        return "the reference holds no complete analysis frame (it is silent, too short or truncated)";
    return {};
}

void VantrelTemplateLearnController::runSmartOperation (int operation, const SmartOperationOptions& options)
{
    // It runs on the learn thread, where an escaping exception would end the host.
    resultShortOfMemory = false;
    operationFailure = nullptr;
    try
    {
        computeAndApplyResult (operation, options);
    }
    catch (const std::bad_alloc&)
    {
        resultShortOfMemory = true;
        operationFailure = kShortOfMemoryForResultText;
        {
            const juce::ScopedLock lock (curveLock);
            lastResultText = {};
        }
        // Said where learning's shortage is said (the log and the editor's banner); the text is a
        // literal and the report catches its own bad_alloc.
        if (memory.report)
            memory.report (kShortOfMemoryForResultText, FailedOperation::smartOperation);
    }
}

void VantrelTemplateLearnController::operationFailed (const juce::Result& why)
{
    // Allocates nothing: memory may be what ran out.
    resultShortOfMemory = why.getErrorMessage().contains ("memory");
    const char* text = resultShortOfMemory.load() ? kShortOfMemoryForResultText
                       : why.getErrorMessage().contains ("limit on threads") ? kThreadLimitForResultText
                                                                             : kNoThreadForResultText;
    operationFailure = text;
    {
        const juce::ScopedLock lock (curveLock);
        lastResultText = {};
    }
    if (memory.report)
        memory.report (text, FailedOperation::smartOperation);
}

void VantrelTemplateLearnController::computeAndApplyResult (int operation, const SmartOperationOptions& options)
{
    if (processor == nullptr || whyOperationCannotRun (operation).isNotEmpty())
    {
        const juce::ScopedLock lock (curveLock);
        lastResultText = {};
        return;
    }
    const auto grid = gridFrequencies();
    auto settings = SmartOperationSettings::fromOptions (options);
    settings.stop = exitRequestOfThisThread();

    LearnResultKey key { operation, options, {} };
    Curve pairs;
    bool flat = false;
    {
        const juce::ScopedLock lock (curveLock);
        flat = referenceIsFlat;
        if (operation == SmartOperation::StaticDeresonate && fineSpectrum.size() > 1)
        {
            // One point per FFT bin up to half the processor's rate.
            const auto k = fineSpectrum.size();
            const double nyquist = 0.5 * processor->getCurrentSampleRate();
            key.points.reserve (k);
            pairs.reserve (k);
            for (size_t i = 0; i < k; ++i)
            {
                const double f = (double) i / (double) (k - 1) * nyquist;
                const double s = fineSpectrum[i];
                key.points.push_back ({ f, s, s, s, 0.0, 0.0, 0.0 });
                pairs.push_back ({ f, s });
            }
        }
        else
        {
            key.points.reserve (kLearnPointCount);
            pairs.reserve (kLearnPointCount);
            for (size_t i = 0; i < (size_t) kLearnPointCount; ++i)
            {
                key.points.push_back ({ grid[i], learned.gatedMean[i], learned.average[i], learned.upperLevel[i],
                                        reference.gatedMean[i], reference.average[i], reference.upperLevel[i] });
                pairs.push_back ({ grid[i], learned.gatedMean[i] });
            }
        }
    }

    juce::String text;
    bool cached = false;
    {
        const juce::ScopedLock lock (curveLock);
        if (const auto* hit = resultCache.find (key); hit != nullptr && hit->isNotEmpty())
        {
            text = *hit;
            cached = true;
        }
        else if (hit == nullptr)
            resultCache.reserveEntry (key);
    }
    if (! cached)
    {
        // On copies: the owner may go meanwhile, and then nothing of it is touched.
        if (! runWithoutOwner ([&] { text = computeResultText (operation, key.points, pairs, settings, flat); }))
            return;
        // A fit cut short by the owner's stop request is no result to keep.
        if (threadShouldExit())
            return;
        const juce::ScopedLock lock (curveLock);
        resultCache.store (key, text);
    }

    // The owner is going: nothing is applied after its stop request.
    if (threadShouldExit())
        return;
    {
        const juce::ScopedLock lock (curveLock);
        lastResultText = text;
    }
    {
        // Under the state lock, so that a cancel taken with the same lock either comes after this
        // result (and restores over it) or drops it.
        auto& states = processor->getStateManager();
        const juce::ScopedLock stateLock (states.getLock());
        if (! isRunningOperationCurrent())
            return;
        if (const auto read = parseGuardedXml (text); read.ok())
            states.applyPartialPreset (*read.root, false);
    }
    processor->flushParameterChanges();
}

juce::String VantrelTemplateLearnController::getLastResultText() const
{
    const juce::ScopedLock lock (curveLock);
    return lastResultText;
}
} // namespace vantrel
