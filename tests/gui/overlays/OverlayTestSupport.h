// Helpers for the dialog tests: a recorder of what a dialog reports (in arrival order), a desktop
// stand-in that records instead of acting, and snapshots kept as artefacts.
#pragma once

#include "gui/framework/Overlay.h"
#include "gui/overlays/DesktopServices.h"
#include "gui/overlays/SettingsTexts.h"
#include "tests/gui/framework/DisplayAtoms.h"
#include "tests/gui/framework/GuiTestSupport.h"

#include <functional>
#include <vector>

namespace vantrel::test
{
// The time an about text's "Build date: Mar 28 2023, 21:23:08" line names, read by hand (local time);
// null when the line is missing or malformed.
inline juce::Time buildDateIn (const juce::String& aboutText)
{
    const auto line = aboutText.fromFirstOccurrenceOf ("Build date: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    auto parts = juce::StringArray::fromTokens (line.replace (",", " ").replace (":", " "), " ", "");
    parts.removeEmptyStrings();
    const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (parts.size() != 6 || ! months.contains (parts[0]))
        return {};
    return juce::Time (parts[2].getIntValue(), months.indexOf (parts[0]), parts[1].getIntValue(), parts[3].getIntValue(),
                       parts[4].getIntValue(), parts[5].getIntValue(), 0, true);
}

// When the build wrote its record of the build date: the file's own time, taken from the file system.
inline juce::Time buildDateRecordWritten()
{
    return juce::File (recordedBuildDateFile()).getLastModificationTime();
}

struct ReportRecorder : juce::ActionListener, juce::ChangeListener
{
    explicit ReportRecorder (AbstractOverlay& o) : overlay (o)
    {
        overlay.addActionListener (this);
        overlay.addChangeListener (this);
    }
    ~ReportRecorder() override
    {
        overlay.removeActionListener (this);
        overlay.removeChangeListener (this);
    }
    void actionListenerCallback (const juce::String& m) override { reports.push_back (m); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { reports.push_back ("<close>"); }
    // Runs the queued messages, and those that follow for a moment, and returns what arrived.
    std::vector<juce::String> collect()
    {
        pumpMessagesQueuedSoFar();
        pumpMessagesFor (60);
        return reports;
    }

    AbstractOverlay& overlay;
    std::vector<juce::String> reports;
};

struct RecordingDesktop : DesktopServices
{
    void copyToClipboard (const juce::String& t) override { clipboard = t; }
    bool openUrl (const juce::URL& u) override
    {
        opened.add (u.toString (true));
        return true;
    }
    void revealFolder (const juce::File& f) override { revealed.add (f.getFullPathName()); }
    void askQuestion (const juce::String& t, const juce::String& text, const juce::String&, const juce::String&,
                      std::function<void (bool)> answer) override
    {
        questions.add (t + ": " + text);
        bool yes = answerYes;
        if (! answers.empty())
        {
            yes = answers.front();
            answers.erase (answers.begin());
        }
        if (answersLater)
            pendingAnswers.push_back (std::move (answer));
        else if (answer)
            answer (yes);
    }
    // Answers the oldest open question (if any), as a user does while the question box waits
    // (answersLater).
    void answerLater (bool yes)
    {
        if (pendingAnswers.empty())
            return;
        auto answer = std::move (pendingAnswers.front());
        pendingAnswers.erase (pendingAnswers.begin());
        if (answer)
            answer (yes);
    }
    void showMessage (const juce::String& t, const juce::String& text, juce::MessageBoxIconType icon) override
    {
        messages.add (t + ": " + text);
        messageIcons.push_back (icon);
    }
    void chooseFile (bool, const juce::String&, const juce::File&, const juce::String&,
                     std::function<void (const juce::File&)> chosen) override
    {
        if (chosen)
            chosen (nextFile);
    }
    juce::String userFullName() override { return fullName; }
    juce::File hostPluginCacheFile() override { return cacheFile; }
    bool folderOwnedByUser (const juce::File&) override { return owned; }
    juce::String folderOwnerName (const juce::File&) override { return owned ? account : "root"; }
    juce::String accountName() override { return account; }

    juce::String clipboard, fullName { "Ada Lovelace" }, account { "ada" };
    juce::StringArray opened, revealed, questions, messages;
    bool answerYes = true, owned = true;
    std::vector<juce::MessageBoxIconType> messageIcons; // one for each of messages
    std::vector<bool> answers; // consumed first, then answerYes
    // A real question box returns before the user answers: the answers then wait for answerLater.
    bool answersLater = false;
    std::vector<std::function<void (bool)>> pendingAnswers;
    juce::File nextFile, cacheFile;
    ScopedDesktopServices scope { *this };
};

inline juce::Image snapshot (juce::Component& c, const juce::String& artefactName)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff808080u));
        c.paintEntireComponent (g, true);
    }
    saveArtefactPng (image, artefactName);
    return image;
}
} // namespace vantrel::test

namespace vantrel::test
{
// Text-change notifications and triggered clicks arrive through the message queue.
inline void settle()
{
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (30);
}
} // namespace vantrel::test

namespace vantrel::test
{
inline void click (juce::Button& b)
{
    b.triggerClick();
    settle();
}
} // namespace vantrel::test
