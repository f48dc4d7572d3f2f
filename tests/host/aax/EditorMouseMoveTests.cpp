// Mouse moves a host keeps from the plug-in window: while the view is open, a pointer that comes to
// rest over the editor reaches it as a move through the window, once per new position, never while
// a button is held, and never for a pointer outside the editor.
#include "tests/host/aax/WrapperTestSupport.h"

#include "host/aax/wrapper/JuceAAXGUI.h"
#include "tools/aaxhost/StandInView.h"

#include <dlfcn.h>

namespace vantrel::test
{
namespace
{
using namespace AAXClasses;

// A virtual display without a window manager lacks the window-manager atoms JUCE looks up (but does
// not make) when it connects, and a window then sets properties named by atom 0: an X error that
// ends a process outside a JUCE application. Made before JUCE connects.
const bool windowManagerAtomsMade = []
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    using Close = int (*) (void*);
    auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern> (dlsym (x11, "XInternAtom"));
    auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    bool made = false;
    if (open != nullptr && intern != nullptr && close != nullptr)
        if (auto* display = open (nullptr))
        {
            made = true;
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                made = intern (display, name, 0) != 0 && made;
            close (display);
        }
    return made;
}();

struct MoveRecorder : juce::MouseListener
{
    void mouseMove (const juce::MouseEvent& e) override { moves.push_back (e.getScreenPosition()); }
    std::vector<juce::Point<int>> moves;
};

// The host's window on screen; it hears the moves that land outside the editor.
struct HostWindow : juce::Component
{
    void mouseMove (const juce::MouseEvent& e) override { moves.push_back (e.getScreenPosition()); }
    std::vector<juce::Point<int>> moves;
};

class EditorMouseMoveTest : public AppDataTest
{
};

TEST_F (EditorMouseMoveTest, APointerRestingOverTheEditorReachesItAsAMove)
{
    ASSERT_TRUE (windowManagerAtomsMade);
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    HostWindow window;
    window.setBounds (40, 30, 1200, 900);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);

    aaxhost::HostedView view (vantrel::aax::productProcedures().createGUI, instance->session(), nativeViewType, &window);
    auto& gui = *dynamic_cast<JuceAAX_GUI*> (view.object());
    auto* editor = gui.getEditor();
    ASSERT_NE (editor, nullptr);
    window.setSize (editor->getWidth() + 100, editor->getHeight());
    auto* generator = gui.getMouseMoveGenerator();
    ASSERT_NE (generator, nullptr);
    EXPECT_TRUE (generator->isRunning());

    MoveRecorder recorder;
    editor->addMouseListener (&recorder, true);
    juce::Point<float> pointer;
    generator->setPointerSource ([&pointer] { return pointer; });
    const auto origin = editor->getScreenPosition();

    // Comes to rest over the editor: one move there; resting on gives no repeats.
    pointer = (origin + juce::Point<int> (101, 57)).toFloat();
    generator->tick();
    generator->tick();
    ASSERT_EQ (recorder.moves.size(), 1u);
    EXPECT_EQ (recorder.moves[0], pointer.toInt());

    pointer = (origin + juce::Point<int> (203, 141)).toFloat();
    generator->tick();
    ASSERT_EQ (recorder.moves.size(), 2u);
    EXPECT_EQ (recorder.moves[1], pointer.toInt());

    // Outside the editor (still in the host's window): the plug-in sends nothing.
    pointer = (origin + juce::Point<int> (editor->getWidth() + 50, 20)).toFloat();
    generator->tick();
    EXPECT_EQ (recorder.moves.size(), 2u);
    EXPECT_TRUE (window.moves.empty());

    // With a button held it would be a drag, which the host passes on itself.
    const auto before = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = before.withFlags (juce::ModifierKeys::leftButtonModifier);
    pointer = (origin + juce::Point<int> (77, 33)).toFloat();
    generator->tick();
    juce::ModifierKeys::currentModifiers = before;
    EXPECT_EQ (recorder.moves.size(), 2u);
    pointer = (origin + juce::Point<int> (78, 33)).toFloat();
    generator->tick();
    ASSERT_EQ (recorder.moves.size(), 3u);
    EXPECT_EQ (recorder.moves[2], pointer.toInt());

    editor->removeMouseListener (&recorder);
    view.close();
    EXPECT_EQ (gui.getMouseMoveGenerator(), nullptr);
}
} // namespace
} // namespace vantrel::test
