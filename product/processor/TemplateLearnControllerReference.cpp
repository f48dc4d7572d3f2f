// Reference curves of the learn controller: the learned input, the flat default, reference files
// and the learned data of other instances.
#include "product/processor/TemplateLearnController.h"

#include "analysis/ReferenceFile.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductDataIds.h"

namespace vantrel
{
// Keeps one reference curve set together with the flags that say whether it exists and whether it
// is flat. Each new reference goes through replaceReference, which changes curves, flags and
// result cache under one hold of curveLock, so no reader meets a mixed state. File loading and
// instance import first build a complete set aside, and a failure there leaves the old reference
// standing. useReferenceAsLearned goes the other way and puts the reference in the place of the
// learned input.
void VantrelTemplateLearnController::replaceReference (const CurveTriple& curves, bool flat)
{
    const juce::ScopedLock lock (curveLock);
    reference = curves;
    referencePresent = true;
    referenceIsFlat = flat;
    changed = true;
    resultCache.clear();
}

// Refuses missing or too quiet input and then leaves the existing reference alone; the result
// tells the caller which happened.
bool VantrelTemplateLearnController::useLearnedAsReference()
{
    if (hasLearnedData() && ! isInputTooLow())
        replaceReference (getLearnedCurves(), false);
    return hasLearnedData() && ! isInputTooLow();
}

void VantrelTemplateLearnController::resetReference()
{
    // The flat default counts as a present reference too; only the flat flag tells it from a
    // measured one.
    replaceReference (CurveTriple::filled (kFlatReferenceDb), true);
}

bool VantrelTemplateLearnController::useReferenceAsLearned()
{
    if (! hasReference())
        return false;
    const juce::ScopedLock lock (curveLock);
    learned = reference;
    // The reference carries grid curves only, so a fine spectrum of the earlier input would no
    // longer match the learned set.
    fineSpectrum.clear();
    // With learning off and learned data present, updateSignalStatistics no longer overwrites the
    // gated mean set here.
    learning = false;
    learnedPresent = true;
    inputTooLow = false;
    resultCache.clear();
    return true;
}

void VantrelTemplateLearnController::getReferenceCurves (double* out)
{
    const juce::ScopedLock lock (curveLock);
    std::copy (reference.gatedMean.begin(), reference.gatedMean.end(), out);
}

CurveTriple VantrelTemplateLearnController::getReferenceTriple() const
{
    const juce::ScopedLock lock (curveLock);
    return reference;
}

bool VantrelTemplateLearnController::takeChangedFlag (bool clear)
{
    const bool was = changed.load();
    if (was && clear)
        changed = false;
    return was;
}

juce::String VantrelTemplateLearnController::getReferenceFileWildcard()
{
    return kReferenceFileWildcard;
}

juce::Result VantrelTemplateLearnController::saveReferenceFile (const juce::File& file)
{
    // Fetched before curveLock is taken, so the lock is not held while the processor answers. It
    // is then held through the write, which keeps the presence test and the curves written in
    // step.
    const auto grid = gridFrequencies();
    const juce::ScopedLock lock (curveLock);
    if (! referencePresent)
        return juce::Result::fail ("there is no reference");
    return writeReferenceFile (file, grid, reference);
}

// Writes the learned curves straight to the file; the reference in use does not change.
juce::Result VantrelTemplateLearnController::saveLearnedAsReferenceFile (const juce::File& file)
{
    if (! hasLearnedData())
        return juce::Result::fail ("nothing was learned");
    if (isInputTooLow())
        return juce::Result::fail (kInputTooQuietText);
    return writeReferenceFile (file, gridFrequencies(), getLearnedCurves());
}

bool VantrelTemplateLearnController::loadReferenceFile (const juce::File& file, juce::String& error)
{
    // Read aside: the reference changes only when the whole file is good.
    const auto content = readReferenceFile (file, gridFrequencies());
    if (! content.ok)
    {
        error = content.error;
        return false;
    }
    // A file can be well formed and still hold no measured level, so this is tested apart from
    // reading it.
    if (! content.curves.holdsMeasuredFrame())
    {
        error = "the file holds no measured level (every gated-mean point at " + juce::String (kNoLevelDb, 0) + " dB)";
        return false;
    }
    replaceReference (content.curves, false);
    return true;
}

//==============================================================================
bool VantrelTemplateLearnController::hasPluginInstanceLearnData (const juce::String& instanceName) const
{
    // Held through the probe call as well: a processor leaves the registry under this lock in its
    // destructor, so the one found here cannot go while it is being asked. Among equal names the
    // first found decides.
    const juce::ScopedLock lock (instanceRegistryLock());
    for (auto* p : instanceRegistry())
        if (p->getInstanceName() == instanceName)
            return learnAudioSeen != nullptr && learnAudioSeen (*p);
    return false;
}

bool VantrelTemplateLearnController::importInstanceLearnData (juce::String instanceName)
{
    // The other processor may go between the steps: each step finds it again by name.
    const auto withInstance = [&instanceName] (auto&& f) -> bool {
        const juce::ScopedLock lock (instanceRegistryLock());
        for (auto* p : instanceRegistry())
            if (p->getInstanceName() == instanceName)
                return f (*p);
        return false;
    };
    using namespace ProductDataId;
    // Fetch, validity test and read each take the registry lock anew, leaving it free in between.
    // A false result means either that the step failed or that no instance has the name any more.
    if (! withInstance ([] (VantrelAudioProcessor& p) { return p.fetchRemoteValue (LearnStatistics); }))
        return false;
    if (! withInstance ([] (VantrelAudioProcessor& p) { return p.isValid (LearnStatistics); }))
        return false;
    juce::var value;
    // The result can be ignored: if the instance has gone, value stays void, getArray gives null
    // and the import ends below.
    withInstance ([&value] (VantrelAudioProcessor& p) {
        value = p.getCachedValue (LearnStatistics);
        return true;
    });
    // Points into value, which therefore has to stay alive and unchanged until the curves are
    // filled.
    const auto* values = value.getArray();
    if (values == nullptr)
        return false;

    CurveTriple curves;
    const auto at = [values] (int i) { return i < values->size() ? (double) values->getReference (i) : 0.0; };
    for (int j = 0; j < kLearnPointCount; ++j)
    {
        // The same order of threes as in takeLearnedData: point 2 reads indices 6, 7 and 8.
        curves.average[(size_t) j] = at (3 * j);
        curves.gatedMean[(size_t) j] = at (3 * j + 1);
        curves.upperLevel[(size_t) j] = at (3 * j + 2);
    }
    replaceReference (curves, false);
    return true;
}
} // namespace vantrel
