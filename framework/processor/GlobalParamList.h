// The seven global user settings shared by every product of the maker, kept in "global.conf" in the
// maker's folder: slider mode, mouse sensitivity, OpenGL, update check and notifications, caching of
// analysed audio files, and a random installation "id" drawn once and kept in the file from then on.
// Built, read and saved on the message thread; open editors reload it when another instance saved it.
#pragma once

#include "framework/processor/ParamList.h"

namespace vantrel
{
class GlobalParamList : public ParamList
{
public:
    enum Index : std::int32_t
    {
        sliderModeIndex = 0,
        mouseSensitivityIndex,
        useOpenGLIndex,
        checkForUpdateIndex,
        showUpdateNotificationsIndex,
        cacheAnalyzedAudioFilesIndex,
        idIndex,
        numSettings
    };

    static constexpr const char* kFileName = "global.conf";
    static constexpr std::int32_t kIdRange = 100000000; // "id" is drawn from 0 .. kIdRange - 1

    // Fills the seven settings with their defaults (drawing a new "id") and completes the list.
    // Touches no file.
    GlobalParamList();
    ~GlobalParamList() override;

    // Reads "global.conf" (creating it with the defaults when missing; a file that cannot be read is
    // left as it is and reported once) and remembers its path and modification time.
    void load();

    // Writes "global.conf"; on success remembers the new modification time, so that the reload
    // check does not read one's own write back. Fails with the reason the file was not written.
    juce::Result save();

    // The editor's periodic check: at most once a second (by the platform clock), reloads the file
    // when its modification time differs from the one remembered. Returns true when it reloaded.
    bool reloadIfChanged();

    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getFilePath() const noexcept { return filePath; }
    std::int64_t getFileTime() const noexcept { return fileTime; }
    void setFileTime (std::int64_t milliseconds) noexcept { fileTime = milliseconds; }
    std::int64_t getLastCheckTime() const noexcept { return lastCheckTime; }

private:
    juce::String fileName { kFileName };
    juce::String filePath;
    std::int64_t fileTime = 0;
    std::int64_t lastCheckTime = 0;
};
} // namespace vantrel
