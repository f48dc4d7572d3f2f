// What the dialogs ask of the desktop: the clipboard, links and "mailto:" links, revealing a folder,
// file choosers and question boxes, the user's full name, the host's plug-in cache file and the
// configuration folder's owner. One process-wide object; tests put a recording one in its place.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrel
{
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    virtual void copyToClipboard (const juce::String& text);
    // Links and "mailto:" links with the system's default handler; false when none took it.
    virtual bool openUrl (const juce::URL& url);
    virtual void revealFolder (const juce::File& folder);
    // A yes/no question; the answer arrives later on the message thread.
    virtual void askQuestion (const juce::String& title, const juce::String& text, const juce::String& yes,
                              const juce::String& no, std::function<void (bool)> answer);
    // A message box with one button; returns at once.
    virtual void showMessage (const juce::String& title, const juce::String& text,
                              juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon);
    // A file to write (save) or to read (open); an empty file when cancelled.
    virtual void chooseFile (bool forSaving, const juce::String& title, const juce::File& start,
                             const juce::String& patterns, std::function<void (const juce::File&)> chosen);
    virtual juce::String userFullName();
    // The host's cache of installed plug-ins, deleted when the plug-in's identity changes; an empty
    // file where there is none.
    virtual juce::File hostPluginCacheFile();
    // Whether the current user owns folder and everything under it. The repair needs privileges
    // this build never takes: it only reports.
    virtual bool folderOwnedByUser (const juce::File& folder);
    // The account names of the folder's owner and of the current user ("" when unknown).
    virtual juce::String folderOwnerName (const juce::File& folder);
    virtual juce::String accountName();
};

DesktopServices& desktopServices();

// Puts services in place for its lifetime (tests).
class ScopedDesktopServices
{
public:
    explicit ScopedDesktopServices (DesktopServices& s);
    ~ScopedDesktopServices();

private:
    DesktopServices* previous;
};
} // namespace vantrel
