// What a scripted run answers instead of the desktop: file choosers and question boxes wait for the
// script's "choose-file" and "answer" (or take one given before they opened), and messages go to
// the output stream instead of a box nobody would close. Everything else is the real desktop's.
#pragma once

#include "gui/overlays/DesktopServices.h"

#include <deque>
#include <memory>
#include <optional>
#include <ostream>

namespace vantrel::host
{
class HostDesktop final : public DesktopServices
{
public:
    explicit HostDesktop (std::ostream& out);
    ~HostDesktop() override;

    // The script's answers: to the open dialog, or else kept for the next one. An empty file cancels.
    void answerFile (const juce::File& file);
    void answerQuestion (bool yes);
    // Cancels a dialog still open and forgets answers nobody asked for; false when there was any.
    bool settleAtEnd();

    // Whether a dialog waits for an answer or an answer for a dialog.
    bool isUnsettled() const noexcept
    {
        return pendingFile != nullptr || pendingQuestion != nullptr || ! fileAnswers.empty() || ! questionAnswers.empty();
    }
    bool isFileChooserOpen() const noexcept { return pendingFile != nullptr; }
    bool isQuestionOpen() const noexcept { return pendingQuestion != nullptr; }
    const juce::StringArray& getMessages() const noexcept { return messages; }

    void askQuestion (const juce::String& title, const juce::String& text, const juce::String& yes,
                      const juce::String& no, std::function<void (bool)> answer) override;
    void showMessage (const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon) override;
    void chooseFile (bool forSaving, const juce::String& title, const juce::File& start, const juce::String& patterns,
                     std::function<void (const juce::File&)> chosen) override;

private:
    std::ostream& out;
    std::function<void (const juce::File&)> pendingFile;
    std::function<void (bool)> pendingQuestion;
    std::deque<juce::File> fileAnswers;
    std::deque<bool> questionAnswers;
    juce::StringArray messages;
    ScopedDesktopServices scope { *this };
};
} // namespace vantrel::host
