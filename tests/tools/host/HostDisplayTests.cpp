// The window host's answer to X errors: one about another program's window (a window that went
// while the host asked about it) leaves the run going; one about its own window ends the run with
// 1 and a message of its own, never with Xlib's exit (an image refused for its window says memory).
// And a menu action that finds no menu while another program holds the focus says why. A wheel
// notch that a round trip read into Xlib's queue still takes effect.
// gtest comes before Xlib's macros (None, Bool) would meet its names.
#include <gtest/gtest.h>

// Xlib's declarations come only with this switch, before JUCE: this file is built on its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tools/host/HostSession.h"

#include "gui/framework/VantrelEditor.h"
#include "product/processor/TirnelProcessor.h"

#include "tests/gui/framework/DisplayAtoms.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sstream>

namespace vantrel::host
{
namespace host_display_tests
{
enum class Made
{
    gone,   // destroyed again at once: its id names no window
    focused // shown, with the keyboard focus
};

// A window made through the connection given (another connection is another client, as another
// program's is).
::Window makeWindow (::Display* display, Made made)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSetWindowAttributes attributes {};
    const auto window = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), 900, 600, 80, 60, 0, CopyFromParent,
                                            InputOutput, nullptr, 0, &attributes);
    if (made == Made::gone)
        x11->xDestroyWindow (display, window);
    else
    {
        x11->xMapWindow (display, window); // without a window manager it shows at once, so it can take the focus
        x11->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    }
    x11->xSync (display, False);
    return window;
}

// Asks the host's connection about the window, as its focus poll asks about the focused one.
void askAbout (::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    x11->xQueryTree (display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        x11->xFree (children);
}

juce::Component* findById (juce::Component& c, const juce::String& id)
{
    if (c.getComponentID() == id)
        return &c;
    for (auto* child : c.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

// Puts an image of depth 1 to the window as a picture (ZPixmap), which matches no window of the
// display's depth: the display refuses it as not matching, as it refuses an image JUCE could not
// make whole.
void putUnmatchedImage (::Display* display, ::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    static char pixels[8] {};
    auto* image = x11->xCreateImage (display, x11->xDefaultVisual (display, x11->xDefaultScreen (display)), 1, ZPixmap, 0,
                                     pixels, 1, 1, 8, 0);
    auto gc = x11->xCreateGC (display, window, 0, nullptr);
    x11->xPutImage (display, window, gc, image, 0, 0, 0, 0, 1, 1);
    x11->xSync (display, False);
    x11->xFreeGC (display, gc);
    image->data = nullptr; // the pixels are not the image's to free
    x11->xDestroyImage (image);
}
} // namespace host_display_tests

class HostDisplayTest : public test::AppDataTest
{
protected:
    static HostOptions quietOptions()
    {
        HostOptions o;
        o.useDevice = false;
        o.rate = 48000.0;
        o.block = 512;
        return o;
    }
};

TEST_F (HostDisplayTest, AnXErrorEndsTheRunOnlyWhenItIsAboutTheHostsOwnWindow)
{
    using namespace host_display_tests;
    enum class Refused
    {
        anotherProgramsWindow,
        ownWindow,
        ownImage
    };
    struct Case
    {
        const char* name;
        Refused refused;
        int exitCode;
        const char* message; // in err
    };
    const Case cases[] = {
        { "another program's window that went", Refused::anotherProgramsWindow, kExitOk, "" },
        { "a window of its own that went", Refused::ownWindow, kExitFailure,
          "tirnel-host: error: the display refused a request for this host's window: BadWindow (invalid Window parameter), "
          "in X_QueryTree\n" },
        // However much memory is free when the refusal arrives.
        { "an image for its window that does not match it", Refused::ownImage, kExitFailure,
          "tirnel-host: error: out of memory: not enough left to show the window\n" },
    };
    const auto script = appData.folder().getChildFile ("wait.txt");
    ASSERT_TRUE (script.replaceWithText ("wait 200\n"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto options = quietOptions();
        options.scriptPath = script.getFullPathName();
        options.quitAfterScript = true;
        std::ostringstream out, err;
        HostSession session (options, out, err);
        ASSERT_TRUE (session.start().wasOk()) << err.str();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (display, nullptr);
        ::Window gone = 0;
        if (c.refused == Refused::ownImage)
        {
            putUnmatchedImage (display, (::Window) (juce::pointer_sized_uint) session.getWindow()->getPeer()->getNativeHandle());
        }
        else if (c.refused == Refused::anotherProgramsWindow)
        {
            auto* x11 = juce::X11Symbols::getInstance();
            auto* other = x11->xOpenDisplay (nullptr);
            ASSERT_NE (other, nullptr);
            gone = makeWindow (other, Made::gone);
            x11->xCloseDisplay (other);
        }
        else
        {
            gone = makeWindow (display, Made::gone);
        }
        if (c.refused != Refused::ownImage)
            askAbout (display, gone);
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.isFinished(); }, 20000));
        EXPECT_EQ (session.getExitCode(), c.exitCode) << err.str();
        if (*c.message != 0)
            EXPECT_NE (err.str().find (c.message), std::string::npos) << err.str();
        else
            EXPECT_EQ (err.str().find ("error"), std::string::npos) << err.str();
        session.shutdown();
    }
}

// The same answer while the host makes its window: JUCE shows it (and asks about the focused
// window) before the run shows it, when the editor's resizability is set.
TEST_F (HostDisplayTest, AnXErrorAboutAnotherProgramsWindowWhileTheWindowIsMadeLeavesTheRunGoing)
{
    using namespace host_display_tests;
    const auto script = appData.folder().getChildFile ("wait.txt");
    ASSERT_TRUE (script.replaceWithText ("wait 100\n"));
    auto options = quietOptions();
    options.scriptPath = script.getFullPathName();
    options.quitAfterScript = true;
    std::ostringstream out, err;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    auto* x11 = juce::X11Symbols::getInstance();
    // As in a process that has run no session yet (a handler stays set for the process): Xlib's
    // default one, which ends the process at any error.
    x11->xSetErrorHandler (nullptr);
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto gone = makeWindow (other, Made::gone);
    x11->xCloseDisplay (other);
    int asked = 0;
    HostSession session (options, out, err, [&] {
        askAbout (display, gone); // between the run's start and its window's showing
        ++asked;
        return std::unique_ptr<juce::AudioProcessor> (new VantrelTirnelXEAudioProcessor());
    });
    ASSERT_TRUE (session.start().wasOk()) << err.str();
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.isFinished(); }, 20000));
    EXPECT_EQ (session.getExitCode(), kExitOk) << err.str();
    EXPECT_EQ (err.str().find ("error"), std::string::npos) << err.str();
    session.shutdown();
}

// A menu action that finds no menu open while another program holds the focus (which the host
// leaves there once its window has had it) says so: JUCE closes the menus of a program that loses it.
TEST_F (HostDisplayTest, AMissingMenuWhileAnotherProgramHasTheFocusIsSaidToBeWhy)
{
    using namespace host_display_tests;
    std::ostringstream out, err;
    HostSession session (quietOptions(), out, err);
    ASSERT_TRUE (session.start().wasOk()) << err.str();
    auto* window = session.getWindow();
    window->toFront (true);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return window->getPeer()->isFocused(); }, 10000));
    const auto script = parseHostScript ("menu \"Analyzer > Range > 96 dB\"\n");
    ASSERT_TRUE (script.ok()) << script.error;

    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    makeWindow (other, Made::focused);
    EXPECT_FALSE (session.runAction (script.actions[0]));
    x11->xCloseDisplay (other);
    EXPECT_NE (err.str().find ("script line 1: no popup menu is open: another program's window has the keyboard focus"),
               std::string::npos)
        << err.str();
    session.shutdown();
}
// Several hosts on one display: another program takes the focus while a host waits for a menu and
// lets it go again before the wait ends (a host that ended). The failure still says why.
TEST_F (HostDisplayTest, AMissingMenuAfterAnotherProgramTookTheFocusDuringTheWaitIsSaidToBeWhy)
{
    using namespace host_display_tests;
    std::ostringstream out, err;
    HostSession session (quietOptions(), out, err);
    ASSERT_TRUE (session.start().wasOk()) << err.str();
    session.setShowTimeout (4000.0);
    auto* window = session.getWindow();
    window->toFront (true);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return window->getPeer()->isFocused(); }, 10000));
    // Its first action shows when the script has run with the window focused; the menu's wait
    // starts at once after it.
    const auto script = parseHostScript ("stop\nmenu \"Analyzer > Range > 96 dB\"\n");
    ASSERT_TRUE (script.ok()) << script.error;
    ASSERT_TRUE (session.getAudio (0)->isPlaying());
    session.runScript (script.actions);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! session.getAudio (0)->isPlaying(); }, 10000));

    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto taker = makeWindow (other, Made::focused);
    // Long enough for many of the host's 10 ms focus polls, well inside its wait.
    test::pumpMessagesFor (1000);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xDestroyWindow (other, taker); // the focus goes back to the screen's root
        x11->xSync (other, False);
    }
    x11->xCloseDisplay (other);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.isFinished(); }, 20000));
    EXPECT_EQ (session.getExitCode(), kExitFailure);
    EXPECT_NE (err.str().find ("script line 2: no popup menu is open: another program's window took the keyboard focus"),
               std::string::npos)
        << err.str();
    session.shutdown();
}

// JUCE handles X events only when the display's connection turns readable; a round trip of the
// process (JUCE's pointer poll, every 100 ms while a tooltip window listens) reads the events that
// have arrived into Xlib's queue. A wheel notch read so, with nothing moving to send another event,
// takes effect at the host's next tick instead of when the pointer next moves.
TEST_F (HostDisplayTest, AWheelNotchARoundTripReadIntoXlibsQueueTakesEffect)
{
    using namespace host_display_tests;
    auto options = quietOptions();
    options.startStopped = true; // no meter moves, so the display sends nothing unasked
    std::ostringstream out, err;
    HostSession session (options, out, err);
    ASSERT_TRUE (session.start().wasOk()) << err.str();
    auto* editor = dynamic_cast<VantrelEditor*> (session.getEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! editor->isCurtainShown(); }, 20000));
    auto* slider = dynamic_cast<juce::Slider*> (findById (*editor, "hpFreqSlider"));
    ASSERT_NE (slider, nullptr);
    test::pumpMessagesFor (300); // the window's first paints are answered
    const double before = slider->getValue();

    auto* peer = session.getWindow()->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint (slider, slider->getLocalBounds().getCentre());
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* other = x11->xOpenDisplay (nullptr); // another client hands the notch to the window, as the server does
    ASSERT_NE (other, nullptr);
    int queued = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent notch {};
        notch.xbutton.type = ButtonPress;
        notch.xbutton.window = (::Window) peer->getNativeHandle();
        notch.xbutton.root = x11->xDefaultRootWindow (other);
        notch.xbutton.button = Button4; // up
        notch.xbutton.x = at.x;
        notch.xbutton.y = at.y;
        notch.xbutton.same_screen = True;
        x11->xSendEvent (other, notch.xbutton.window, False, ButtonPressMask, &notch);
        x11->xSync (other, False);
        x11->xSync (display, False); // the round trip: the notch is now in Xlib's queue
        queued = x11->xEventsQueued (display, QueuedAlready);
    }
    x11->xCloseDisplay (other);
    ASSERT_GT (queued, 0);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return slider->getValue() > before; }, 5000));
    session.shutdown();
}
} // namespace vantrel::host
