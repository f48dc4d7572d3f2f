/*
 * Answers questions and file choosers by program instead of by a user, and logs them and plain
 * messages to a stream. An answer may come before or after its request: an early one waits in a
 * queue, an unanswered request waits in a single slot for its kind, and whichever comes second
 * completes the pair. Callbacks are posted to the message thread, not run inside the call.
 */
#include "tools/host/HostDesktop.h"

#include <utility>

namespace vantrel::host
{
namespace
{
// Dialogs answer later on the message thread, as the real ones do: the caller has returned first.
void later (std::function<void()> f)
{
    juce::MessageManager::callAsync (std::move (f));
}
} // namespace

HostDesktop::HostDesktop (std::ostream& o) : out (o) {}

HostDesktop::~HostDesktop() = default;

void HostDesktop::answerFile (const juce::File& file)
{
    if (pendingFile != nullptr)
    {
        // The slot is emptied first, so that a chooser opened by the callback does not find the
        // old request and answer it twice.
        auto chosen = std::exchange (pendingFile, nullptr);
        later ([chosen, file] { chosen (file); });
    }
    else
        fileAnswers.push_back (file);
}

void HostDesktop::answerQuestion (bool yes)
{
    if (pendingQuestion != nullptr)
    {
        auto answer = std::exchange (pendingQuestion, nullptr);
        later ([answer, yes] { answer (yes); });
    }
    else
        questionAnswers.push_back (yes);
}

bool HostDesktop::settleAtEnd()
{
    // Taken before the clearing: true only when no request was left open and no answer unused.
    const bool clean = pendingFile == nullptr && pendingQuestion == nullptr && fileAnswers.empty()
                       && questionAnswers.empty();
    // Ended with an empty file rather than dropped, so that the waiting caller still gets its
    // callback.
    if (pendingFile != nullptr)
        answerFile ({});
    if (pendingQuestion != nullptr)
        answerQuestion (false);
    fileAnswers.clear();
    questionAnswers.clear();
    return clean;
}

void HostDesktop::askQuestion (const juce::String& title, const juce::String& text, const juce::String&,
                               const juce::String&, std::function<void (bool)> answer)
{
    if (answer == nullptr)
        return;
    out << "tirnel-host: question: " << title.toStdString() << ": " << text.replace ("\n", " ").toStdString() << "\n";
    if (pendingQuestion != nullptr) // a second box replaces the first, which counts as "no"
        answerQuestion (false);
    pendingQuestion = std::move (answer);
    // The slot was filled just above, so answerQuestion posts this answer instead of queueing it
    // again.
    if (! questionAnswers.empty())
    {
        const bool yes = questionAnswers.front();
        questionAnswers.pop_front();
        answerQuestion (yes);
    }
}

void HostDesktop::showMessage (const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon)
{
    const auto line = title + ": " + text.replace ("\n", " ");
    messages.add (line);
    const char* const iconName = icon == juce::MessageBoxIconType::WarningIcon    ? "(warning) "
                                 : icon == juce::MessageBoxIconType::InfoIcon     ? "(information) "
                                 : icon == juce::MessageBoxIconType::QuestionIcon ? "(question) "
                                                                                  : "";
    out << "tirnel-host: message: " << iconName << line.toStdString() << "\n";
}

void HostDesktop::chooseFile (bool forSaving, const juce::String& title, const juce::File&, const juce::String&,
                              std::function<void (const juce::File&)> chosen)
{
    if (chosen == nullptr)
        return;
    out << "tirnel-host: file chooser (" << (forSaving ? "save" : "open") << "): " << title.toStdString() << "\n";
    // A chooser still open gets an empty file before the new one takes its slot.
    if (pendingFile != nullptr)
        answerFile ({});
    pendingFile = std::move (chosen);
    if (! fileAnswers.empty())
    {
        const auto file = fileAnswers.front();
        fileAnswers.pop_front();
        answerFile (file);
    }
}
} // namespace vantrel::host
