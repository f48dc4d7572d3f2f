/*
 * Carries out the dialogs' desktop requests through JUCE and answers the ownership questions with
 * POSIX user and file calls. Callers go through desktopServices(), which returns the object a
 * ScopedDesktopServices has put in place, or else one shared default built on first use. The
 * current object is a plain pointer without a lock, so swap it only while no other thread asks for
 * it.
 */
#include "gui/overlays/DesktopServices.h"

#include "framework/processor/Platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel
{
namespace
{
DesktopServices* currentServices = nullptr;

DesktopServices& systemServices()
{
    static DesktopServices services;
    return services;
}

// lstat judges a link by its own owner, and a link is not a directory, so the walk never passes
// through one and cannot loop. A path that cannot be examined counts as not owned.
bool ownedRecursively (const juce::File& f, uid_t user, int depth)
{
    struct stat st {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return false;
    if (st.st_uid != user)
        return false;
    // The starting folder has depth 0, so folders at depths 0 to 15 are listed; one at depth 16
    // has only its own owner checked.
    if (S_ISDIR (st.st_mode) && depth < 16)
        for (const auto& entry : juce::RangedDirectoryIterator (f, false, "*", juce::File::findFilesAndDirectories
                                                                                  | juce::File::ignoreHiddenFiles))
            if (! ownedRecursively (entry.getFile(), user, depth + 1))
                return false;
    return true;
}
} // namespace

void DesktopServices::copyToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

bool DesktopServices::openUrl (const juce::URL& url)
{
    return url.launchInDefaultBrowser();
}

void DesktopServices::revealFolder (const juce::File& folder)
{
    folder.revealToUser();
}

void DesktopServices::askQuestion (const juce::String& title, const juce::String& text, const juce::String& yes,
                                   const juce::String& no, std::function<void (bool)> answer)
{
    // The OK button gives 1; cancelling gives 0 and so answers false. JUCE takes ownership of the
    // callback object.
    auto callback = juce::ModalCallbackFunction::create ([answer] (int result) {
        if (answer)
            answer (result == 1);
    });
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, yes, no, nullptr,
                                        callback);
}

void DesktopServices::showMessage (const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon)
{
    juce::AlertWindow::showMessageBoxAsync (icon, title, text);
}

void DesktopServices::chooseFile (bool forSaving, const juce::String& title, const juce::File& start,
                                  const juce::String& patterns, std::function<void (const juce::File&)> chosen)
{
    auto chooser = std::make_shared<juce::FileChooser> (title, start, patterns);
    const int flags = forSaving ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting)
                                : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    // The lambda holds the chooser itself: launchAsync returns at once, and without this copy the
    // chooser would be destroyed while its dialog is still open.
    chooser->launchAsync (flags, [chooser, chosen] (const juce::FileChooser& fc) {
        if (chosen)
            chosen (fc.getResult());
    });
}

juce::String DesktopServices::userFullName()
{
    return juce::SystemStats::getFullUserName();
}

juce::File DesktopServices::hostPluginCacheFile()
{
    return platform::applicationDataDirectory().getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
}

bool DesktopServices::folderOwnedByUser (const juce::File& folder)
{
    return ! folder.exists() || ownedRecursively (folder, ::getuid(), 0);
}

namespace
{
juce::String nameOfUser (uid_t id)
{
    // A later getpwuid call may overwrite the entry, so the name is copied into a String at once.
    const auto* entry = ::getpwuid (id);
    return entry != nullptr && entry->pw_name != nullptr ? juce::String (entry->pw_name) : juce::String();
}
} // namespace

juce::String DesktopServices::folderOwnerName (const juce::File& folder)
{
    struct stat st {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &st) != 0)
        return {};
    return nameOfUser (st.st_uid);
}

juce::String DesktopServices::accountName()
{
    return nameOfUser (::getuid());
}

DesktopServices& desktopServices()
{
    return currentServices != nullptr ? *currentServices : systemServices();
}

// The earlier object is saved before the body replaces it, so nested scopes must end in reverse
// order. Only a pointer to s is kept: it must outlive the scope.
ScopedDesktopServices::ScopedDesktopServices (DesktopServices& s) : previous (currentServices)
{
    currentServices = &s;
}

ScopedDesktopServices::~ScopedDesktopServices()
{
    currentServices = previous;
}
} // namespace vantrel
