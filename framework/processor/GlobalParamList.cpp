/*
 * Builds the user settings as a list of discrete parameters and keeps it in step with a file on
 * disk. Loading and saving both end by remembering the file's path and modification time, and the
 * periodic check compares that time with the file's present one to detect a write from elsewhere.
 * The check limits its own file access, so it can be called at a higher rate.
 */
#include "framework/processor/GlobalParamList.h"

#include "framework/processor/ParameterKinds.h"
#include "framework/processor/Platform.h"
#include "framework/processor/ConfigurationFiles.h"

namespace vantrel
{
namespace
{
// Looks at the file no more often than this, so an open editor's tick stays cheap.
constexpr std::int64_t kCheckIntervalMs = 999;

std::unique_ptr<Parameter> setting (const char* id, std::int32_t minimum, std::int32_t maximum,
                                    std::int32_t defaultValue, const char* items)
{
    return std::make_unique<DiscreteParameter> (id, juce::String(), juce::String(), minimum, maximum,
                                                defaultValue, items, 0);
}
} // namespace

GlobalParamList::GlobalParamList() : ParamList (numSettings)
{
    // The modulo keeps the draw below kIdRange: 250000007 gives 50000007.
    const auto drawnId = (std::int32_t) (platform::nextRandom() % (std::uint32_t) kIdRange);

    setParameter (sliderModeIndex, setting ("sliderMode", 0, 1, 0, "velocity|linear"));
    setParameter (mouseSensitivityIndex, setting ("mouseSensitivity", 1, 200, 100, ""));
    setParameter (useOpenGLIndex, setting ("useOpenGL", 0, 1, 0, "no|yes"));
    setParameter (checkForUpdateIndex, setting ("checkForUpdate", 0, 1, 0, "no|yes"));
    setParameter (showUpdateNotificationsIndex, setting ("showUpdateNotifications", 0, 1, 0, "no|yes"));
    setParameter (cacheAnalyzedAudioFilesIndex, setting ("cacheAnalyzedAudioFiles", 0, 1, 0, "no|yes"));
    setParameter (idIndex, setting ("id", 0, kIdRange, drawnId, ""));
    complete();
}

GlobalParamList::~GlobalParamList() = default;

void GlobalParamList::load()
{
    loadFromFile (fileName);
    filePath = getSettingsFile (fileName);
    fileTime = fileStampOf (juce::File (filePath)).modificationMs;
}

juce::Result GlobalParamList::save()
{
    const auto saved = saveToFile (fileName);
    // A failed write leaves the remembered time alone, so a change made by another instance is
    // still noticed.
    if (saved.failed())
        return saved;
    filePath = getSettingsFile (fileName);
    fileTime = fileStampOf (juce::File (filePath)).modificationMs;
    return saved;
}

bool GlobalParamList::reloadIfChanged()
{
    const std::int64_t now = platform::nowMilliseconds();
    // With a last check at 5000, a call at 5999 returns here and one at 6000 goes on.
    if (now - lastCheckTime <= kCheckIntervalMs)
        return false;
    lastCheckTime = now;

    // Still empty when neither load nor save has run.
    if (filePath.isEmpty())
        filePath = getSettingsFile (fileName);
    const std::int64_t modified = fileStampOf (juce::File (filePath)).modificationMs;
    // Any difference counts, so a file replaced by an older copy is read again too.
    if (modified == fileTime)
        return false;

    loadFromFile (fileName);
    // The load may have created a missing file; remember the time as it stands now.
    fileTime = fileStampOf (juce::File (filePath)).modificationMs;
    return true;
}
} // namespace vantrel
