#include "tools/host/HostSession.h"

#include "framework/processor/CheckedFileWrite.h"
#include "framework/processor/GuardedXml.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "framework/processor/WorkerThread.h"
#include "gui/framework/UrlTransport.h"
#include "gui/framework/VantrelEditor.h"
#include "product/processor/TirnelProcessor.h"
#include "tools/host/HostDisplay.h"
#include "tools/render/ProcessorControl.h"
#include "tools/render/RenderTool.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <new>

namespace vantrel::host
{
// A descriptor the message loop polls, its callback run on the message thread when it is readable:
// it needs no timer or thread of JUCE's, so it works where neither could be made. Closes the
// descriptor at its end unless told not to.
class LoopDescriptor
{
public:
    enum class Closes
    {
        no,
        yes
    };

    LoopDescriptor (int descriptor, std::function<void()> onReadable, Closes closesIt = Closes::yes)
        : fd (descriptor), closes (closesIt == Closes::yes)
    {
        juce::LinuxEventLoop::registerFdCallback (fd, [this, f = std::move (onReadable)] (int) {
            drain();
            f();
        });
    }
    ~LoopDescriptor()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        if (closes)
            ::close (fd);
    }
    LoopDescriptor (const LoopDescriptor&) = delete;
    LoopDescriptor& operator= (const LoopDescriptor&) = delete;

private:
    // A descriptor left readable would wake the loop again at once.
    void drain() const noexcept
    {
        std::uint64_t buffer[8];
        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }
    }
    int fd;
    bool closes;
};

namespace
{
// Whether the run said "stopped by signal" itself, before a stop deadline could.
std::atomic<bool> stopSaid { false };

// What the main thread is doing, in the words of the stop deadline's message: what held the run
// when it did not end in time.
constexpr const char* kHeldStarting = "was held while starting (opening its files, device or window, or waiting for "
                                      "a display that stopped answering)";
constexpr const char* kHeldInLoop = "was held in its message loop (waiting for a display that stopped answering)";
constexpr const char* kHeldStoppingAudio = "was held while stopping its audio";
constexpr const char* kHeldClosingWindow = "was held while closing its window";
constexpr const char* kHeldReleasing = "was held while releasing its instances";
constexpr const char* kHeldEnding = "was held while ending (closing the display)";
std::atomic<const char*> heldBy { kHeldStarting };
static_assert (std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

std::atomic<TeardownProbe> teardownProbe { nullptr };

void teardownStep (const char* step)
{
    if (const auto probe = teardownProbe.load())
        probe (step);
}

// Whether the window holds the keyboard focus and JUCE counts the process as in front: a window
// that took over from a closed one may find the process still counted in front without having
// the focus itself.
bool hasFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
}

// Whether a window of the process other than `window` (a pop-up menu, a dialog) holds the focus.
bool focusIsElsewhereInProcess (juce::Component& window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer != window.getPeer() && peer->isFocused())
            return true;
    return false;
}

std::string utf8 (const juce::String& s)
{
    return s.toStdString();
}

// JUCE's painting cannot fail cleanly (an image or gradient table it cannot allocate is a null
// block it then writes to): the window shows, and goes on showing, only while there is room to
// paint it a few times over.
bool roomToPaint (const juce::Component& window)
{
    constexpr std::size_t kImages = 4, kSpare = std::size_t (32) << 20;
    const auto bytes = (std::size_t) juce::jmax (1, window.getWidth()) * (std::size_t) juce::jmax (1, window.getHeight()) * 4 * kImages + kSpare;
    void* volatile room = std::malloc (bytes);
    const bool there = room != nullptr;
    std::free (room);
    return there;
}
} // namespace

// A transport strip above the editor, with a choice of the instance shown when there are several.
class HostContent final : public juce::Component, private juce::ComponentListener
{
public:
    static constexpr int kBarHeight = 30;
    static constexpr int kMinWidth = 460; // room for the transport strip's text
    static constexpr int kChooserWidth = 170;

    struct Transport
    {
        std::function<void (bool)> setPlaying;
        std::function<bool()> isPlaying;
    };

    HostContent (juce::AudioProcessorEditor* ownedEditor, Transport t, const juce::String& statusText,
                 const juce::StringArray& instanceNames, int shownIndex, std::function<void (int)> chooseInstance)
        : editor (ownedEditor), transport (std::move (t))
    {
        addAndMakeVisible (playButton);
        playButton.onClick = [this] { setPlaying (! transport.isPlaying()); };
        if (instanceNames.size() > 1)
        {
            for (int i = 0; i < instanceNames.size(); ++i)
                instanceChooser.addItem (juce::String (i + 1) + ": " + instanceNames[i], i + 1);
            instanceChooser.setSelectedId (shownIndex + 1, juce::dontSendNotification);
            instanceChooser.setTooltip ("The instance whose editor is shown");
            // The choice replaces this strip: it happens after the combo box's own callback returns.
            instanceChooser.onChange = [this, choose = std::move (chooseInstance)] {
                const int index = instanceChooser.getSelectedId() - 1;
                juce::MessageManager::callAsync ([choose, index] { choose (index); });
            };
            addAndMakeVisible (instanceChooser);
        }
        status.setText (statusText, juce::dontSendNotification);
        status.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (status);
        addAndMakeVisible (holder);
        holder.addAndMakeVisible (*editor);
        // A plug-in window hands the keys to its editor: a click on a part that takes no focus
        // itself focuses the editor, so the editor's key commands work as in a host.
        editor->setWantsKeyboardFocus (true);
        editor->addComponentListener (this);
        refreshButton();
        fitToEditor();
    }

    ~HostContent() override
    {
        editor->removeComponentListener (this);
        holder.removeChildComponent (editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() { return *editor; }
    juce::Component& getHolder() { return holder; }

    void setPlaying (bool play)
    {
        transport.setPlaying (play);
        refreshButton();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e1f22));
    }

    void resized() override
    {
        auto bar = getLocalBounds().removeFromTop (kBarHeight).reduced (4, 3);
        playButton.setBounds (bar.removeFromLeft (70));
        bar.removeFromLeft (8);
        if (instanceChooser.isVisible())
        {
            instanceChooser.setBounds (bar.removeFromLeft (kChooserWidth));
            bar.removeFromLeft (8);
        }
        status.setBounds (bar);
        holder.setBounds (0, kBarHeight, getWidth(), getHeight() - kBarHeight);
        // The window was resized: a resizable editor follows, in its own (unscaled) units.
        if (! fitting && editor->isResizable())
        {
            const float scale = editorScale();
            const juce::ScopedValueSetter<bool> guard (fitting, true);
            editor->setSize (juce::roundToInt ((float) holder.getWidth() / scale),
                             juce::roundToInt ((float) holder.getHeight() / scale));
        }
    }

    // Whether the editor's pixels need a transform to be shown at their scale.
    float editorScale() const
    {
        const auto shown = editor->getBoundsInParent();
        return editor->getWidth() > 0 ? (float) shown.getWidth() / (float) editor->getWidth() : 1.0f;
    }

    void fitToEditor()
    {
        const juce::ScopedValueSetter<bool> guard (fitting, true);
        editor->setTopLeftPosition (0, 0);
        const auto shown = editor->getBoundsInParent();
        const int minWidth = kMinWidth + (instanceChooser.isVisible() ? kChooserWidth + 8 : 0);
        setSize (juce::jmax (shown.getRight(), minWidth), kBarHeight + shown.getBottom());
        holder.setBounds (0, kBarHeight, getWidth(), shown.getBottom());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! fitting)
            fitToEditor();
    }

    void refreshButton() { playButton.setButtonText (transport.isPlaying() ? "Stop" : "Play"); }

    // The editor sits in a holder of its shown size, so that a scaled editor (a transform) still starts
    // at the holder's corner and screenshots and script coordinates are the pixels on screen.
    class EditorHolder final : public juce::Component
    {
    public:
        EditorHolder() { setOpaque (false); }
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Transport transport;
    juce::TextButton playButton;
    juce::ComboBox instanceChooser;
    juce::Label status;
    EditorHolder holder;
    bool fitting = false;
};

namespace
{
class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow (const juce::String& name, std::function<void()> closed)
        : juce::DocumentWindow (name, juce::Colour (0xff1e1f22), juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton),
          onClosed (std::move (closed))
    {
        setUsingNativeTitleBar (true);
    }

    void closeButtonPressed() override
    {
        if (onClosed)
            onClosed();
    }

private:
    std::function<void()> onClosed;
};

juce::ModifierKeys modifiersOf (int bits, int buttons = 0)
{
    int m = buttons;
    if ((bits & ScriptAction::shift) != 0)
        m |= juce::ModifierKeys::shiftModifier;
    if ((bits & ScriptAction::ctrl) != 0)
        m |= juce::ModifierKeys::commandModifier;
    if ((bits & ScriptAction::alt) != 0)
        m |= juce::ModifierKeys::altModifier;
    return juce::ModifierKeys (m);
}

// The window of the process that a user's pointer at this point of the screen would meet: the
// front-most one (a dialog, a help bubble over the editor), else null.
juce::Component* windowAt (juce::Point<int> screen)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getPeer() != nullptr
                                                  && c->getScreenBounds().contains (screen)
                                                  && c->getPeer()->contains (c->getPeer()->globalToLocal (screen), true))
            return c;
    return nullptr;
}

// One mouse event as the windowing system delivers it: the system's pointer moves there first
// (JUCE asks the system where the pointer is for popup menus and help bubbles), then the event
// enters through the window's peer, which finds the component, moves the focus, counts clicks and
// sends enter and exit as for a real pointer.
void deliverMouse (juce::Point<int> screen, juce::ModifierKeys mods)
{
    auto* window = windowAt (screen);
    if (window == nullptr)
        return;
    auto* peer = window->getPeer();
    juce::Desktop::setMousePosition (screen);
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

int keyCodeFor (const std::string& key)
{
    if (key.size() == 1)
        return (unsigned char) key[0];
    static const std::pair<const char*, int> named[] = {
        { "return", juce::KeyPress::returnKey },   { "escape", juce::KeyPress::escapeKey },
        { "tab", juce::KeyPress::tabKey },         { "space", juce::KeyPress::spaceKey },
        { "backspace", juce::KeyPress::backspaceKey }, { "delete", juce::KeyPress::deleteKey },
        { "left", juce::KeyPress::leftKey },       { "right", juce::KeyPress::rightKey },
        { "up", juce::KeyPress::upKey },           { "down", juce::KeyPress::downKey },
        { "home", juce::KeyPress::homeKey },       { "end", juce::KeyPress::endKey },
        { "pageup", juce::KeyPress::pageUpKey },   { "pagedown", juce::KeyPress::pageDownKey },
    };
    for (const auto& [name, code] : named)
        if (key == name)
            return code;
    if (key.size() >= 2 && key[0] == 'f')
        return juce::KeyPress::F1Key + std::stoi (key.substr (1)) - 1; // the parser took f1..f12 only
    return 0;
}
} // namespace

namespace
{
// The open popup menus on the desktop, the newest (a submenu) first.
juce::Array<juce::Component*> openMenuWindows()
{
    juce::Array<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
            if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::popupMenu)
                menus.add (c);
    return menus;
}

// Words separated by single blanks, whatever separated them (line breaks, runs of blanks).
juce::String collapseBlanks (const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " \t\r\n", "");
    words.removeEmptyStrings();
    return words.joinIntoString (" ");
}

// A component's own words: its id, its name, a button's text, its accessible title, its tooltip.
bool isCalled (juce::Component& c, const juce::String& name)
{
    if (c.getComponentID() == name || c.getName() == name)
        return true;
    // A button's lines as one reads them out: "EL\nBYPASS" is "EL BYPASS".
    if (auto* b = dynamic_cast<juce::Button*> (&c);
        b != nullptr && (b->getButtonText() == name || collapseBlanks (b->getButtonText()) == collapseBlanks (name)))
        return true;
    if (auto* h = c.getAccessibilityHandler(); h != nullptr && h->getTitle() == name)
        return true;
    // A control without words on it is known by the tip it shows ("State A").
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c); tip != nullptr && tip->getTooltip() == name)
        return true;
    return false;
}

// The showing components called name under root, front-most first.
void findCalled (juce::Component& root, const juce::String& name, juce::Array<juce::Component*>& found)
{
    for (int i = root.getNumChildComponents(); --i >= 0;)
        if (auto* child = root.getChildComponent (i); child != nullptr && child->isVisible())
        {
            findCalled (*child, name, found);
            if (child->isShowing() && isCalled (*child, name))
                found.add (child);
        }
}
} // namespace

namespace
{
// Memory ran out in the message loop or the session's end (a paint, a script step, a teardown):
// the only exception the session lets through. The editor and the processors are left as they
// are, for their destruction would run short where the failure happened; what was printed is
// flushed, and the process ends with the message (a literal by the system's own write).
[[noreturn]] void endShortOfMemory (std::ostream& out) noexcept
{
    out.flush();
    static constexpr char kNoMemory[] = "tirnel-host: error: not enough memory to go on\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
    ::_exit (kExitFailure);
}
} // namespace

HostSession::HostSession (HostOptions o, std::ostream& outStream, std::ostream& errStream, ProcessorFactory f)
    : options (std::move (o)), out (outStream), err (errStream), factory (std::move (f))
{
    if (! factory)
        factory = [] { return std::unique_ptr<juce::AudioProcessor> (new VantrelTirnelXEAudioProcessor()); };
}

HostSession::~HostSession()
{
    *alive = false;
    if (std::uncaught_exceptions() > 0)
        endShortOfMemory (out);
    shutdown();
}

juce::AudioProcessorEditor* HostSession::getEditor() const noexcept
{
    return content != nullptr ? &content->getEditor() : nullptr;
}

juce::AudioProcessor* HostSession::getProcessor (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) instances.size()) ? instances[(size_t) index].processor.get() : nullptr;
}

HostAudio* HostSession::getAudio (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) instances.size()) ? instances[(size_t) index].audio.get() : nullptr;
}

void HostSession::setPlaying (bool play)
{
    const bool restarting = play && ! isPlaying();
    for (auto& i : instances)
        if (i.audio != nullptr)
        {
            if (restarting)
                i.audio->prepareAgain();
            i.audio->setPlaying (play);
        }
}

bool HostSession::isPlaying() const
{
    return ! instances.empty() && instances.front().audio != nullptr && instances.front().audio->isPlaying();
}

juce::Result HostSession::start()
{
    if (options.scriptPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.scriptPath);
        // Only a regular file of bounded size: a FIFO or a device cannot hang the start.
        const auto read = readRegularFile (file, kMaxScriptBytes);
        if (read.isMissing())
            return juce::Result::fail (file.getFullPathName() + ": no such script file");
        if (! read.ok())
            return juce::Result::fail ("the script " + read.error);
        const auto parsed = parseHostScript (std::string (read.bytes.data(), read.bytes.size()));
        if (! parsed.ok())
            return juce::Result::fail (file.getFileName() + ": " + juce::String (parsed.error));
        script = parsed.actions;
        for (const auto& a : script)
            if (a.kind == ScriptAction::Kind::instance && a.instance > options.instances)
                return juce::Result::fail (file.getFileName() + ": line " + juce::String (a.line) + ": there "
                                           + (options.instances == 1 ? "is 1 instance" : "are " + juce::String (options.instances) + " instances")
                                           + " (--instances)");
    }
    if (options.screenshotDir.isNotEmpty())
    {
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshotDir);
        if (! dir.createDirectory() || ! dir.isDirectory())
            return juce::Result::fail (dir.getFullPathName() + ": the screenshot folder could not be made");
    }

    // From here on an X error ends this run (with a message) only when it is about its own window:
    // the window shows before setVisible (JUCE maps it when its resizability is set) and asks about
    // the focused window, which may be another program's that is going.
    handleDisplayErrors();
    takeDisplayError(); // an earlier run's in this process is not this one's
    // A script answers the dialogs; without one the desktop's real dialogs open.
    if (! script.empty())
        desktop = std::make_unique<HostDesktop> (out);

    for (int i = 0; i < juce::jlimit (1, kMaxInstances, options.instances); ++i)
    {
        Instance instance;
        instance.processor = factory();
        if (instance.processor == nullptr)
        {
            shutdown();
            return juce::Result::fail ("the processor could not be created");
        }
        if (options.stateGiven)
            if (const auto r = render::makeProcessorControl (*instance.processor)->applyStateCode (options.stateCode); r.failed())
            {
                instances.push_back (std::move (instance));
                shutdown();
                return juce::Result::fail ("--state: " + r.getErrorMessage());
            }
        instances.push_back (std::move (instance));
    }

    if (const auto r = openAudio(); r.failed())
    {
        shutdown();
        return r;
    }

    const juce::String source = options.source == HostOptions::Source::demo   ? "Demo loop"
                                : options.source == HostOptions::Source::input ? "Live input"
                                                                               : juce::File (options.filePath).getFileName();
    const juce::String device = devices != nullptr && devices->getCurrentAudioDevice() != nullptr
                                    ? devices->getCurrentAudioDevice()->getName()
                                    : juce::String ("no audio device");
    statusText = source + "  |  " + juce::String (getAudio (0)->getRate(), 0) + " Hz, "
                 + juce::String (getAudio (0)->getBlockSize()) + " samples  |  " + device;

    if (const auto r = openEditor (0); r.failed())
    {
        shutdown();
        return r;
    }
    setPlaying (! options.startStopped);
    content->setPlaying (! options.startStopped);
    window->setTopLeftPosition (40, 40);
    if (! roomToPaint (*window))
    {
        shutdown();
        return juce::Result::fail ("not enough memory left to show the window");
    }
    window->setVisible (true);
    if (window->getPeer() == nullptr)
    {
        shutdown();
        return juce::Result::fail ("the window could not be opened");
    }

    // One shot, through the loop itself: a timer that never ticks ends the run instead of leaving a
    // window that runs no script.
    const int watch = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec at {};
    at.it_value.tv_sec = kTimerStartMs / 1000;
    at.it_value.tv_nsec = (long) (kTimerStartMs % 1000) * 1000000L;
    if (watch < 0 || ::timerfd_settime (watch, 0, &at, nullptr) != 0)
    {
        if (watch >= 0)
            ::close (watch);
        shutdown();
        return juce::Result::fail ("the timer could not be made (out of memory or descriptors)");
    }
    timerTicked = false;
    timerWatch = std::make_unique<LoopDescriptor> (watch, [this] {
        if (timerTicked || finished)
            return;
        // JUCE keeps the reason to itself: a thread started now tells memory from the limit on
        // threads, where the cause still holds.
        const auto probe = WorkerThread::launch ("start probe", [] {});
        const auto why = probe.getErrorMessage();
        const bool told = why == WorkerThread::kNoMemoryToStart || why == WorkerThread::kThreadLimitToStart;
        err << "tirnel-host: error: the timer thread did not start" << (told ? " (" + utf8 (why) + ")" : std::string()) << "\n";
        finish (kExitFailure);
    });

    scriptRunning = ! script.empty();
    nextAction = 0;
    focusTakenDuringStep = false;
    resumeAt = 0.0;
    giveUpAt = 0.0;
    startTimer (10);
    if (! scriptRunning && options.quitAfterScript)
        finish (kExitOk);
    return juce::Result::ok();
}

juce::Result HostSession::openEditor (int index)
{
    auto* processor = getProcessor (index);
    if (processor == nullptr)
        return juce::Result::fail ("there is no instance " + juce::String (index + 1));
    auto* editor = processor->createEditorIfNeeded();
    if (editor == nullptr && ! processor->hasEditor())
        return juce::Result::fail ("the processor has no editor");
    if (editor == nullptr)
    {
        const auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (processor);
        const char* why = product != nullptr ? product->whyNoEditor() : nullptr;
        return juce::Result::fail (juce::String ("the editor could not be made") + (why != nullptr ? ": " : "") + (why != nullptr ? why : ""));
    }
    // The product's own interface scale, for this run only (the user's saved scale stays); only an
    // editor without one of its own is drawn through a transform.
    if (options.scale > 0.0f)
    {
        if (auto* own = dynamic_cast<VantrelEditor*> (editor))
            own->showAtSessionScale (options.scale);
        else
            editor->setScaleFactor (options.scale);
    }

    juce::StringArray names;
    if (instances.size() > 1)
        for (auto& i : instances)
        {
            auto* named = dynamic_cast<VantrelAudioProcessor*> (i.processor.get());
            names.add (named != nullptr ? named->getInstanceName() : i.processor->getName());
        }
    std::weak_ptr<bool> token = alive;
    HostContent::Transport transport { [this] (bool play) { setPlaying (play); }, [this] { return isPlaying(); } };
    auto* newContent = new HostContent (editor, std::move (transport), statusText, names, index, [this, token] (int i) {
        if (! token.expired() && i != shown)
            if (const auto r = showInstance (i); r.failed())
                err << "tirnel-host: " << utf8 (r.getErrorMessage()) << "\n";
    });
    shown = index;

    if (window == nullptr)
    {
        const auto title = processor->getName().isNotEmpty() ? processor->getName() : juce::String ("tirnel-host");
        window = std::make_unique<HostWindow> (title, [this] { finish (kExitOk); });
    }
    // The old content, and with it the old editor, goes before the new one is shown.
    content = nullptr;
    window->clearContentComponent();
    content = newContent;
    window->setContentOwned (content, true);
    window->setResizable (editor->isResizable(), false);
    if (editor->isResizable())
        if (auto* c = editor->getConstrainer())
        {
            const float s = content->editorScale();
            window->setResizeLimits (
                juce::roundToInt ((float) c->getMinimumWidth() * s),
                juce::roundToInt ((float) c->getMinimumHeight() * s) + HostContent::kBarHeight
                    + window->getTitleBarHeight(),
                juce::roundToInt ((float) juce::jmin (c->getMaximumWidth(), 16384) * s),
                juce::roundToInt ((float) juce::jmin (c->getMaximumHeight(), 16384) * s) + HostContent::kBarHeight
                    + window->getTitleBarHeight());
        }
    return juce::Result::ok();
}

juce::Result HostSession::showInstance (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) instances.size()))
        return juce::Result::fail ("there is no instance " + juce::String (index + 1) + " (" + juce::String ((int) instances.size())
                                   + " running)");
    if (window == nullptr)
        return juce::Result::fail ("the window is not open");
    if (index == shown && content != nullptr)
        return juce::Result::ok();
    return openEditor (index);
}

juce::Result HostSession::openAudio()
{
    double rate = options.rate;

    if (options.useDevice)
    {
        devices = std::make_unique<juce::AudioDeviceManager>();
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = options.rate;
        setup.bufferSize = options.block;
        setup.outputDeviceName = options.deviceName;
        if (options.source == HostOptions::Source::input)
            setup.inputDeviceName = options.deviceName;
        const int inputs = options.source == HostOptions::Source::input ? 2 : 0;
        const auto error = devices->initialise (inputs, 2, nullptr, options.deviceName.isEmpty(), options.deviceName, &setup);
        auto* device = devices->getCurrentAudioDevice();
        if (device == nullptr || error.isNotEmpty())
            return juce::Result::fail ("no audio device could be opened" + (error.isNotEmpty() ? ": " + error : juce::String())
                                       + " (--no-audio-device plays without one)");
        if (options.source == HostOptions::Source::input && device->getActiveInputChannels().isZero())
            return juce::Result::fail (device->getName() + " offers no input channels");
        rate = device->getCurrentSampleRate();
        if (std::abs (rate - options.rate) > 0.5)
            out << "tirnel-host: " << utf8 (device->getName()) << " runs at " << rate << " Hz\n";
    }

    juce::AudioBuffer<float> loop;
    if (options.source == HostOptions::Source::file)
    {
        juce::String warning;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.filePath);
        if (const auto r = loadLoopFile (file, rate, loop, warning, &render::renderStopSignal()); r.failed())
            return r;
        if (warning.isNotEmpty())
            err << "tirnel-host: warning: " << utf8 (warning) << "\n";
    }
    else if (options.source == HostOptions::Source::demo)
        loop = makeDemoLoop (rate);

    // Every instance plays the same signal from the one loop they share; a device sums their outputs.
    const auto shared = std::make_shared<const juce::AudioBuffer<float>> (std::move (loop));
    for (auto& instance : instances)
    {
        instance.audio = std::make_unique<HostAudio> (*instance.processor);
        if (const auto r = instance.audio->prepare (rate, options.block); r.failed())
            return r;
        if (options.source == HostOptions::Source::input)
            instance.audio->useLiveInput();
        else
            instance.audio->setLoop (shared);
        instance.audio->setPlaying (! options.startStopped);
    }
    for (auto& instance : instances)
    {
        if (devices != nullptr)
            devices->addAudioCallback (instance.audio.get());
        else
        {
            instance.pacer = std::make_unique<PacedPlayer> (*instance.audio);
            if (const auto r = instance.pacer->start(); r.failed())
                return r;
        }
    }
    return juce::Result::ok();
}

void HostSession::shutdown()
{
    stopTimer();
    timerWatch.reset();
    scriptRunning = false;
    heldBy.store (kHeldStoppingAudio);
    for (auto& instance : instances)
    {
        if (instance.pacer != nullptr && ! instance.pacer->stop (2000))
            err << "tirnel-host: warning: the audio thread did not stop in time\n";
        instance.pacer.reset();
    }
    if (devices != nullptr)
    {
        for (auto& instance : instances)
            if (instance.audio != nullptr)
                devices->removeAudioCallback (instance.audio.get());
        devices->closeAudioDevice();
        devices.reset();
    }
    heldBy.store (kHeldClosingWindow);
    content = nullptr;
    // Off the desktop first: the editor's going changes the look and feel, which would give a window
    // still on the desktop a new peer and paint it (an image that may not fit any more).
    if (window != nullptr)
        window->removeFromDesktop();
    window.reset(); // deletes the editor before the processors go
    heldBy.store (kHeldReleasing);
    for (auto& instance : instances)
    {
        if (instance.processor != nullptr && instance.audio != nullptr && instance.audio->getRate() > 0.0)
            instance.processor->releaseResources();
        instance.audio.reset();
        instance.processor.reset();
    }
    instances.clear();
    shown = 0;
    desktop.reset();
}

void HostSession::finish (int code)
{
    if (finished)
        return;
    finished = true;
    exitCode = code;
    scriptRunning = false;
    if (onFinished)
        onFinished();
}

bool HostSession::stopOnSignal()
{
    const int signal = render::renderStopSignal().load();
    if (signal == 0)
        return false;
    if (! finished)
    {
        err << "tirnel-host: stopped by signal " << signal << "\n";
        stopSaid.store (true);
        finish (128 + signal);
    }
    return true;
}

void HostSession::timerCallback()
{
    timerTicked = true;
    // An event a round trip left in Xlib's queue takes effect within this tick, not at the next
    // unrelated one.
    handleEventsAlreadyRead();
    if (stopOnSignal())
        return;
    if (const auto refused = takeDisplayError(); refused.isNotEmpty() && ! finished)
    {
        err << "tirnel-host: error: " << utf8 (refused) << "\n";
        finish (kExitFailure);
        return;
    }
    // A few times a second: another thread's allocations may have taken the room since the start.
    if (++ticksSinceRoomCheck >= kTicksPerRoomCheck)
        ticksSinceRoomCheck = 0;
    if (ticksSinceRoomCheck == 0 && ! finished && window != nullptr && ! roomToPaint (*window))
    {
        err << "tirnel-host: error: out of memory: not enough left to show the window\n";
        finish (kExitFailure);
        return;
    }
    if (! scriptRunning || finished)
        return;
    // A desktop's window manager gives a newly opened window the focus; a bare display does not,
    // and JUCE closes a pop-up menu at once while no window of the process has it. The focus can
    // also go astray later (a closed pop-up leaves it nowhere), so each loss gets its own wait;
    // but once the window has had it, focus another program took (a second host on the display)
    // stays there: taking it back would flip it between the two for as long as both run.
    const bool unfocused = window != nullptr && ! hasFocus (*window) && ! focusIsElsewhereInProcess (*window);
    // Kept for the step's failure: the program may have let the focus go again by then.
    const bool takenByAnother = unfocused && anotherProgramHasTheFocus();
    focusTakenDuringStep = focusTakenDuringStep || takenByAnother;
    if (unfocused && ! (focusHeld && takenByAnother))
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (frontBy == 0.0)
            frontBy = now + kShowTimeoutMs;
        if (now < frontBy)
        {
            window->toFront (true); // takes effect once the window is mapped
            return;
        }
    }
    else if (window != nullptr && hasFocus (*window))
    {
        frontBy = 0.0;
        // Focus another program had before the window first took it (a desktop's terminal) was
        // never the host's to lose.
        if (! focusHeld)
            focusTakenDuringStep = false;
        focusHeld = true;
    }
    // A hand waits until it sees the editor: for its first frames the product's start-up curtain
    // covers it and takes every click. A session that opens while the process already has the focus
    // (an earlier session's window) gets it at once, before the curtain has lifted.
    if (auto* own = dynamic_cast<VantrelEditor*> (getEditor()); own != nullptr && own->isCurtainShown())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (shownBy == 0.0)
            shownBy = now + kShowTimeoutMs;
        if (now < shownBy)
            return;
    }
    else
    {
        shownBy = 0.0;
    }
    while (scriptRunning && ! finished)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now < resumeAt)
            return;
        // A hand sees the menu close before it goes on; the choice has then reached its owner.
        if (closingMenu != nullptr && now < closedBy)
            return;
        closingMenu = nullptr;
        if (nextAction >= script.size())
        {
            // A menu's choice and the dialog it opens arrive by message: a moment's grace before a
            // dialog nobody answers is cancelled (or an answer nobody asked for dropped).
            if (desktop != nullptr && desktop->isUnsettled())
            {
                if (settleAt == 0.0)
                    settleAt = now + kSettleMs;
                if (now < settleAt)
                    return;
                desktop->settleAtEnd();
                err << "tirnel-host: warning: the script ended with a dialog it did not answer, or an answer no "
                       "dialog asked for\n";
            }
            settleAt = 0.0;
            scriptRunning = false;
            if (options.quitAfterScript)
                finish (kExitOk);
            return;
        }
        const auto& action = script[nextAction];
        if (giveUpAt == 0.0)
            giveUpAt = now + showTimeoutMs;
        const auto step = runStep (action, now >= giveUpAt);
        if (step == Step::notYet)
            return;
        giveUpAt = 0.0;
        focusTakenDuringStep = false;
        ++nextAction;
        if (step == Step::failed)
        {
            finish (kExitFailure);
            return;
        }
        if (action.kind == ScriptAction::Kind::wait)
            return;
    }
}

void HostSession::runScript (const std::vector<ScriptAction>& actions)
{
    if (desktop == nullptr)
        desktop = std::make_unique<HostDesktop> (out);
    script.insert (script.end(), actions.begin(), actions.end());
    scriptRunning = nextAction < script.size() && ! finished;
}

bool HostSession::runAction (const ScriptAction& a)
{
    return runStep (a, true) == Step::done;
}

namespace
{
// The windows of the process other than the host's own, front-most first: dialogs the editor
// opened, help bubbles, tooltips and popup menus.
juce::Array<juce::Component*> otherWindows (juce::Component* hostWindow)
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != hostWindow && c->isShowing())
            windows.add (c);
    return windows;
}

bool isMenuWindow (juce::Component& c)
{
    auto* h = c.getAccessibilityHandler();
    return h != nullptr && h->getRole() == juce::AccessibilityRole::popupMenu;
}

// The items of one open menu window: (title, handler) of each titled item.
juce::Array<juce::AccessibilityHandler*> menuItems (juce::Component& menu)
{
    juce::Array<juce::AccessibilityHandler*> items;
    for (auto* child : menu.getChildren())
        if (auto* h = child->getAccessibilityHandler(); h != nullptr && h->getTitle().isNotEmpty())
            items.add (h);
    return items;
}
} // namespace

void HostSession::awaitClosing (juce::Component* menuWindow)
{
    closingMenu = menuWindow;
    closedBy = juce::Time::getMillisecondCounterHiRes() + kShowTimeoutMs;
}

juce::Point<int> HostSession::toScreen (int x, int y) const
{
    return content->getHolder().localPointToGlobal (juce::Point<int> (x, y));
}

HostSession::Step HostSession::pointAt (int x, int y, const ScriptAction& a)
{
    auto& holder = content->getHolder();
    auto& editor = content->getEditor();
    const auto shownArea = editor.getBoundsInParent().getIntersection (holder.getLocalBounds());
    const auto screen = toScreen (x, y);
    // Inside the editor, or on a window of the process over it or beside it (a dialog it opened).
    auto* target = windowAt (screen);
    if (target == nullptr || (target == window.get() && ! shownArea.contains (x, y)))
    {
        err << "tirnel-host: script line " << a.line << ": (" << x << ", " << y << ") is outside the editor ("
            << shownArea.getWidth() << " x " << shownArea.getHeight() << ") and the windows it opened\n";
        return Step::failed;
    }

    const auto mods = modifiersOf (a.modifiers);
    const int button = a.rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto held = mods.withFlags (button);
    switch (a.kind)
    {
        case ScriptAction::Kind::hover:
        case ScriptAction::Kind::hoverNamed:
            deliverMouse (screen, mods);
            break;
        case ScriptAction::Kind::wheel:
        {
            deliverMouse (screen, mods);
            if (auto* w = windowAt (screen))
            {
                juce::MouseWheelDetails wheel;
                wheel.deltaX = 0.0f;
                wheel.deltaY = a.wheelDelta;
                wheel.isReversed = false;
                wheel.isSmooth = false;
                wheel.isInertial = false;
                auto* peer = w->getPeer();
                peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                        peer->globalToLocal (screen.toFloat()), juce::Time::currentTimeMillis(), wheel);
            }
            break;
        }
        case ScriptAction::Kind::drag:
        {
            deliverMouse (screen, mods);
            deliverMouse (screen, held);
            for (int i = 1; i <= a.steps; ++i)
            {
                const float t = (float) i / (float) a.steps;
                deliverMouse (toScreen (juce::roundToInt ((float) a.x + t * (float) (a.x2 - a.x)),
                                        juce::roundToInt ((float) a.y + t * (float) (a.y2 - a.y))),
                              held);
            }
            deliverMouse (toScreen (a.x2, a.y2), mods);
            break;
        }
        default:
            deliverMouse (screen, mods); // the pointer arrives before it presses, as a hand's does
            for (int i = 0; i < juce::jmax (1, a.clicks); ++i)
            {
                deliverMouse (screen, held);
                deliverMouse (screen, mods);
            }
            break;
    }
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    return Step::done;
}

HostSession::Step HostSession::chooseMenuItem (const ScriptAction& a, bool lastTry)
{
    const auto item = juce::String (a.text);
    const auto failed = [&] (const juce::String& what) {
        err << "tirnel-host: script line " << a.line << ": " << utf8 (what) << "\n";
        return Step::failed;
    };
    const auto menus = openMenuWindows();
    juce::StringArray offered;
    for (auto* menu : menus)
        for (auto* h : menuItems (*menu))
        {
            if (h->getTitle() != item)
            {
                offered.addIfNotAlreadyThere (h->getTitle());
                continue;
            }
            // Items that cannot be pressed (disabled, headers) have no press action.
            const bool opensSubmenu = h->getActions().contains (juce::AccessibilityActionType::showMenu);
            if (h->getActions().invoke (juce::AccessibilityActionType::press))
            {
                if (! opensSubmenu)
                    awaitClosing (menus.getLast());
                return Step::done;
            }
            if (lastTry)
                return failed ("the menu item \"" + item + "\" cannot be chosen");
            return Step::notYet;
        }

    // A path: "EQ Filter Magnitude > Range > -/+ 24 dB". Each step names an item of the menu the
    // step before opened (the first one, of the first menu that opened), or a section header, after
    // which the next step looks only in that section.
    auto path = juce::StringArray::fromTokens (item, ">", "");
    path.trim();
    if (path.size() > 1 && ! menus.isEmpty() && ! path.contains (""))
    {
        juce::Component* menu = menus.getLast();
        int from = 0;
        bool inSection = false;
        for (int step = 0; step < path.size(); ++step)
        {
            const auto items = menuItems (*menu);
            juce::AccessibilityHandler* found = nullptr;
            juce::StringArray here;
            for (int i = from; i < items.size() && found == nullptr; ++i)
            {
                const auto& actions = items[i]->getActions();
                const bool header = ! actions.contains (juce::AccessibilityActionType::press)
                                    && ! actions.contains (juce::AccessibilityActionType::showMenu);
                if (header && inSection && i > from)
                    break; // the section ends at the next header
                here.add (items[i]->getTitle());
                if (items[i]->getTitle() == path[step])
                {
                    found = items[i];
                    from = i + 1;
                }
            }
            if (found == nullptr)
            {
                if (! lastTry)
                    return Step::notYet;
                return failed ((step > 0 ? "\"" + path.joinIntoString (" > ", 0, step) + "\" has" : juce::String ("the open menu has"))
                               + " no item \"" + path[step] + "\" (it has: " + here.joinIntoString (", ") + ")");
            }
            const auto& actions = found->getActions();
            if (step + 1 == path.size())
            {
                if (actions.invoke (juce::AccessibilityActionType::press))
                {
                    awaitClosing (menus.getLast());
                    return Step::done;
                }
                return lastTry ? failed ("the menu item \"" + path[step] + "\" cannot be chosen") : Step::notYet;
            }
            if (actions.contains (juce::AccessibilityActionType::showMenu))
            {
                actions.invoke (juce::AccessibilityActionType::showMenu);
                const auto open = openMenuWindows();
                if (open.isEmpty() || open.getFirst() == menu)
                    return lastTry ? failed ("the submenu \"" + path[step] + "\" did not open") : Step::notYet;
                menu = open.getFirst();
                from = 0;
                inSection = false;
            }
            else if (! actions.contains (juce::AccessibilityActionType::press))
                inSection = true; // a section header
            else
                return failed ("the menu item \"" + path[step] + "\" has no submenu");
        }
    }
    if (! lastTry)
        return Step::notYet;
    // JUCE closes the pop-up menus of a process that loses the focus, and the host leaves the focus
    // with another program that took it (see timerCallback).
    if (menus.isEmpty() && anotherProgramHasTheFocus())
        return failed ("no popup menu is open: another program's window has the keyboard focus, and JUCE closes the "
                       "menus of a program that loses it (a scripted host needs a display where no other program "
                       "takes the focus)");
    if (menus.isEmpty() && focusTakenDuringStep)
        return failed ("no popup menu is open: another program's window took the keyboard focus while the host waited "
                       "for the menu, and JUCE closes the menus of a program that loses it (a scripted host needs a "
                       "display where no other program takes the focus)");
    if (menus.isEmpty())
        return failed ("no popup menu is open");
    return failed ("the open menu has no item \"" + item + "\" (it has: " + offered.joinIntoString (", ") + ")");
}

HostSession::Step HostSession::runStep (const ScriptAction& a, bool lastTry)
{
    using Kind = ScriptAction::Kind;
    const auto failed = [&] (const juce::String& what) {
        err << "tirnel-host: script line " << a.line << ": " << utf8 (what) << "\n";
        return Step::failed;
    };
    // Each action meets the window as the display has it now, not with old events still to come.
    catchUpWithDisplay();
    if (content == nullptr)
        return failed ("the editor is not open");

    auto& editor = content->getEditor();

    switch (a.kind)
    {
        case Kind::click:
        case Kind::hover:
        case Kind::drag:
        case Kind::wheel:
            return pointAt (a.x, a.y, a);
        case Kind::clickNamed:
        case Kind::hoverNamed:
        {
            const auto name = juce::String (a.text);
            // The windows the editor opened lie over it: they are searched first.
            juce::Array<juce::Component*> found;
            for (auto* w : otherWindows (window.get()))
                if (! isMenuWindow (*w))
                    findCalled (*w, name, found);
            findCalled (editor, name, found);
            for (auto* c : found)
            {
                // The first one a click at its centre reaches: not one hidden under another.
                const auto centre = c->localPointToGlobal (c->getLocalBounds().getCentre());
                auto* w = windowAt (centre);
                auto* hit = w != nullptr ? w->getComponentAt (w->getLocalPoint (nullptr, centre)) : nullptr;
                if (hit != nullptr && (hit == c || c->isParentOf (hit)) && (c->isEnabled() || a.kind == Kind::hoverNamed))
                {
                    const auto at = content->getHolder().getLocalPoint (nullptr, centre);
                    return pointAt (at.x, at.y, a);
                }
            }
            if (! lastTry)
                return Step::notYet;
            return failed (found.isEmpty() ? "no component called \"" + name + "\" is showing"
                                           : "\"" + name + "\" is disabled or covered");
        }
        case Kind::menu:
            return chooseMenuItem (a, lastTry);
        case Kind::chooseFile:
        case Kind::answer:
        {
            if (desktop == nullptr)
                return failed ("dialogs are answered only while a script runs");
            if (a.kind == Kind::answer)
                desktop->answerQuestion (a.yes);
            else
                desktop->answerFile (a.text.empty() ? juce::File()
                                                    : juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (a.text)));
            return Step::done;
        }
        case Kind::instance:
        {
            if (const auto r = showInstance (a.instance - 1); r.failed())
                return failed (r.getErrorMessage());
            return Step::done;
        }
        case Kind::key:
        {
            const int code = keyCodeFor (a.key);
            const auto mods = modifiersOf (a.modifiers);
            const juce::juce_wchar character = a.key.size() == 1 ? (juce::juce_wchar) (unsigned char) a.key[0]
                                               : a.key == "space"                 ? (juce::juce_wchar) ' '
                                                                                  : 0;
            const juce::KeyPress press (code, mods, character);
            // The window of the focused component takes it, as the system's keyboard focus
            // follows the click that focused it; without one the editor's window.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            auto* peer = focused != nullptr && focused->getPeer() != nullptr ? focused->getPeer() : editor.getPeer();
            if (peer == nullptr)
                return failed ("the editor has no window to type into");
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleKeyPress (press);
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            return Step::done;
        }
        case Kind::wait:
            resumeAt = juce::Time::getMillisecondCounterHiRes() + a.waitMs;
            return Step::done;
        case Kind::waitUpdateCheck:
        {
            // No time limit of its own: a loaded machine's check and ticks take what they take (the
            // run's stop signals still end it).
            auto* own = dynamic_cast<VantrelEditor*> (&editor);
            if (own == nullptr)
                return failed ("the editor has no update check");
            if (own->getUpdateChecksEnded() == 0 || own->isUpdateBannerDue())
                return Step::notYet;
            if (own->getLastUpdateStatus().isNotEmpty())
                return failed ("the update check failed: " + own->getLastUpdateStatus());
            return Step::done;
        }
        case Kind::screenshot:
        {
            const auto dir = options.screenshotDir.isNotEmpty()
                                 ? juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshotDir)
                                 : juce::File::getCurrentWorkingDirectory();
            if (const auto r = saveScreenshot (dir.getChildFile (juce::String (a.fileName))); r.failed())
                return failed (r.getErrorMessage());
            out << "tirnel-host: screenshot " << utf8 (dir.getChildFile (juce::String (a.fileName)).getFullPathName()) << "\n";
            return Step::done;
        }
        case Kind::play:
        case Kind::stop:
            content->setPlaying (a.kind == Kind::play);
            return Step::done;
        case Kind::quit:
            finish (kExitOk);
            return Step::done;
    }
    return Step::done;
}

juce::Result HostSession::saveScreenshot (const juce::File& file)
{
    if (content == nullptr)
        return juce::Result::fail ("the editor is not open");
    auto& holder = content->getHolder();
    const auto shown = content->getEditor().getBoundsInParent().getIntersection (holder.getLocalBounds());
    if (shown.isEmpty())
        return juce::Result::fail ("the editor has no area to show");
    // The editor's area, grown to take in the windows over it (menus, dialogs, help bubbles) where
    // they reach past it; the editor keeps its corner at 0 0 unless one reaches further left or up.
    const auto origin = holder.localPointToGlobal (shown.getPosition());
    auto area = shown.withPosition (origin);
    const auto windows = otherWindows (window.get());
    for (auto* w : windows)
        area = area.getUnion (w->getScreenBounds());
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1e1f22));
        g.drawImageAt (holder.createComponentSnapshot (shown, true, 1.0f), origin.x - area.getX(), origin.y - area.getY());
        for (int i = windows.size(); --i >= 0;) // the back-most first
        {
            auto* w = windows[i];
            const auto at = w->getScreenPosition() - area.getPosition();
            g.drawImageAt (w->createComponentSnapshot (w->getLocalBounds(), true, 1.0f), at.x, at.y);
        }
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        return juce::Result::fail ("the screenshot could not be encoded");
    if (const auto written = writeFileChecked (file, png.getData(), png.getDataSize()); written.failed())
        return juce::Result::fail ("the screenshot could not be written: " + written.getErrorMessage());
    return juce::Result::ok();
}

namespace
{
// A stop signal ends the run through the message loop, which a display that stopped answering holds
// for ever (the main thread waits in a request to it). So each stop signal also starts a deadline
// that ends the process with the signal's exit code if it is still there by then, saying what held
// it. Once started the deadline outlasts the run: the process's last steps (closing the display)
// can wait on it as well. The rest of the 2 s a stop may take is left to the process's own end,
// which many instances on a loaded machine draw out.
class StopDeadline
{
public:
    static constexpr long kDeadlineMs = 1000;

    StopDeadline()
    {
        sigevent event {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        made = ::timer_create (CLOCK_MONOTONIC, &event, &timer) == 0;
        if (! made)
            return;
        stopNumber().store (0);
        stopSaid.store (false);
        timerOf() = timer;
        struct sigaction action {};
        action.sa_handler = onStop;
        sigemptyset (&action.sa_mask);
        // A signal the program was started ignoring (nohup) stays ignored: no deadline for it either.
        for (int i = 0; i < kSignals; ++i)
            if (::sigaction (kStopSignals[i], nullptr, &routed()[i]) == 0
                && ((routed()[i].sa_flags & SA_SIGINFO) != 0 || routed()[i].sa_handler != SIG_IGN))
                installed[i] = ::sigaction (kStopSignals[i], &action, nullptr) == 0;
    }

    ~StopDeadline()
    {
        if (! made)
            return;
        for (int i = 0; i < kSignals; ++i)
            if (installed[i])
                ::sigaction (kStopSignals[i], &routed()[i], nullptr);
        if (stopNumber().load() == 0)
            ::timer_delete (timer);
    }

    bool wasMade() const noexcept { return made; }

    StopDeadline (const StopDeadline&) = delete;
    StopDeadline& operator= (const StopDeadline&) = delete;

private:
    static constexpr int kSignals = 3;
    static constexpr int kStopSignals[kSignals] = { SIGINT, SIGTERM, SIGHUP };

    // Read by the handlers: plain storage written before they are installed.
    static struct sigaction* routed()
    {
        static struct sigaction handlers[kSignals] {};
        return handlers;
    }
    static timer_t& timerOf()
    {
        static timer_t t {};
        return t;
    }
    static std::atomic<int>& stopNumber()
    {
        static std::atomic<int> s { 0 };
        static_assert (std::atomic<int>::is_always_lock_free, "read in a signal handler");
        return s;
    }

    // Async-signal-safe only: the stop as the rest of the run sees it, then the deadline.
    static void onStop (int number)
    {
        const int saved = errno;
        for (int i = 0; i < kSignals; ++i)
            if (const auto handler = routed()[i].sa_handler;
                kStopSignals[i] == number && handler != SIG_DFL && handler != SIG_IGN && handler != nullptr)
                handler (number);
        int none = 0;
        if (stopNumber().compare_exchange_strong (none, number))
        {
            struct sigaction action {};
            action.sa_handler = onDeadline;
            sigemptyset (&action.sa_mask);
            ::sigaction (SIGALRM, &action, nullptr);
            itimerspec at {};
            at.it_value.tv_sec = kDeadlineMs / 1000;
            at.it_value.tv_nsec = (kDeadlineMs % 1000) * 1000000L;
            ::timer_settime (timerOf(), 0, &at, nullptr);
        }
        errno = saved;
    }

    static void onDeadline (int)
    {
        const int number = stopNumber().load();
        if (number == 0)
            return; // an earlier run's deadline, in a process that went on
        char text[320];
        std::size_t length = 0;
        const auto add = [&] (const char* part) {
            while (*part != 0 && length < sizeof (text))
                text[length++] = *part++;
        };
        char digits[4] = {};
        digits[0] = (char) ('0' + (number / 10) % 10);
        digits[1] = (char) ('0' + number % 10);
        add ("tirnel-host: ");
        if (! stopSaid.load())
        {
            add ("stopped by signal ");
            add (number >= 10 ? digits : digits + 1);
            add ("; ");
        }
        add ("the run ");
        add (heldBy.load());
        add (" and did not end within 1 s of the signal: ended at once\n");
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, length);
        ::_exit (128 + number);
    }

    timer_t timer {};
    bool made = false;
    bool installed[kSignals] {};
};

// The run between the stop signals' routing and their return: the session, its loop and its end.
int runSession (const HostOptions& options, std::ostream& out, std::ostream& err, int wakeReadEnd)
{
    // Each step of the end, as the objects go in turn.
    const juce::ScopeGuard deadlineGone { [] { teardownStep ("deadline gone"); } };
    const StopDeadline deadline;
    if (! deadline.wasMade())
    {
        err << "tirnel-host: error: the stop timer could not be made (out of memory or timers)\n";
        return kExitFailure;
    }
    heldBy.store (kHeldStarting);
    const juce::ScopeGuard sessionGone { [] { teardownStep ("session gone"); } };
    HostSession session (options, out, err);
    const juce::ScopeGuard pipeUnwatched { [] { teardownStep ("wake pipe unwatched"); } };
    // The pipe's read end stays open until the stop signals' handler no longer writes to it.
    const LoopDescriptor signalled (wakeReadEnd, [&session] { session.stopOnSignal(); }, LoopDescriptor::Closes::no);
    session.onFinished = [] { juce::MessageManager::getInstance()->stopDispatchLoop(); };
    juce::Result started = juce::Result::ok();
    try
    {
        started = session.start();
    }
    catch (const std::bad_alloc&)
    {
        session.shutdown();
        started = juce::Result::fail ("out of memory while starting");
    }
    // A signal during the start (a long file, a stuck read) ends the run as it would later.
    if (const int signal = render::renderStopSignal().load(); signal != 0)
    {
        err << "tirnel-host: stopped by signal " << signal << "\n";
        stopSaid.store (true);
        session.shutdown();
        return 128 + signal;
    }
    if (started.failed())
    {
        err << "tirnel-host: error: " << utf8 (started.getErrorMessage()) << "\n";
        return kExitFailure;
    }
    heldBy.store (kHeldInLoop);
    try
    {
        if (! session.isFinished())
            juce::MessageManager::getInstance()->runDispatchLoop();
    }
    catch (const std::bad_alloc&)
    {
        endShortOfMemory (out);
    }
    const int code = session.getExitCode();
    teardownStep ("loop ended");
    session.shutdown();
    teardownStep ("session shut down");
    return code;
}
} // namespace

void setTeardownProbe (TeardownProbe probe)
{
    teardownProbe.store (probe);
}

int runHostTool (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseHostArguments (args);
    if (! parsed.ok())
    {
        err << "tirnel-host: error: " << utf8 (parsed.error) << "\n" << "Try 'tirnel-host --help'.\n";
        return kExitUsage;
    }
    if (parsed.options.help)
    {
        out << utf8 (hostUsageText());
        return kExitOk;
    }
    if (parsed.options.listDevices)
    {
        juce::AudioDeviceManager manager;
        juce::OwnedArray<juce::AudioIODeviceType> types;
        manager.createAudioDeviceTypes (types);
        for (auto* type : types)
        {
            type->scanForDevices();
            out << utf8 (type->getTypeName()) << ":\n";
            for (const auto& name : type->getDeviceNames (false))
                out << "  " << utf8 (name) << "\n";
            for (const auto& name : type->getDeviceNames (true))
                out << "  " << utf8 (name) << " (input)\n";
        }
        return kExitOk;
    }

    const auto authorities = parsed.options.testAuthorities.isEmpty()
                                 ? juce::File()
                                 : juce::File::getCurrentWorkingDirectory().getChildFile (parsed.options.testAuthorities);
    if (authorities != juce::File())
    {
        // libcurl reads the file at every request: a FIFO or a device would block the request's
        // thread, and the window's closing with it.
        struct stat info;
        const bool found = ::stat (authorities.getFullPathName().toRawUTF8(), &info) == 0;
        if (! found || ! S_ISREG (info.st_mode))
        {
            err << "tirnel-host: error: --test-ca: " << (found ? "not a regular file " : "no such file ")
                << utf8 (authorities.getFullPathName()) << "\n";
            return kExitFailure;
        }
    }
    // Without a display no window shows, and the first pop-up menu or dialog would crash: refuse
    // before anything plays.
    if (const auto r = openDisplay(); r.failed())
    {
        err << "tirnel-host: error: " << utf8 (r.getErrorMessage()) << "\n";
        return kExitFailure;
    }
    // Process-wide: the authorities go back to the system's when this run ends.
    setTestCertificateAuthorities (authorities.getFullPathName());
    const juce::ScopeGuard systemAuthoritiesAgain { [] { setTestCertificateAuthorities ({}); } };

    // Each thread's first allocation would reserve an arena of 64 MB of address space of its own:
    // with many instances that, not what they use, decides whether the memory suffices.
    ::mallopt (M_ARENA_MAX, 2);
    render::renderStopSignal().store (0); // a stop of an earlier run in this process is not this run's
    // Ctrl-C, SIGTERM and SIGHUP close the window cleanly. The handler also writes to a pipe the
    // message loop polls, so a signal ends the run even where no timer thread could be made.
    int wake[2] = { -1, -1 };
    if (::pipe2 (wake, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        err << "tirnel-host: error: the signal pipe could not be made (out of memory or descriptors)\n";
        return kExitFailure;
    }
    int code = kExitOk;
    {
        // Closed last: the handler writes to the pipe until the stop signals return to their
        // previous handlers, and a pipe without its reader would end the program by SIGPIPE.
        const juce::ScopeGuard closeWake { [&wake] {
            ::close (wake[0]);
            ::close (wake[1]);
        } };
        const render::StopSignals stopSignals (wake[1]);
        code = runSession (parsed.options, out, err, wake[0]);
        out.flush();
        err.flush();
        teardownStep ("streams flushed");
    }
    // From here on a stop signal takes its default action, which the shell reports as 128 + the
    // signal too. One that came while the run ended is not lost: a run that went well says it.
    heldBy.store (kHeldEnding);
    teardownStep ("signals returned");
    if (const int signal = render::renderStopSignal().load(); signal != 0 && code == kExitOk)
    {
        err << "tirnel-host: stopped by signal " << signal << " as it ended\n" << std::flush;
        code = 128 + signal;
    }
    return code;
}
} // namespace vantrel::host
