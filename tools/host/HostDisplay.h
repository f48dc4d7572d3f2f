// The host's hold on the display's event stream, and on the errors the display answers with.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vantrel::host
{
// Connects to the display DISPLAY names, failing with the reason when no X server answers there
// (JUCE itself goes on without one, with windows that never show). From then on a connection that
// breaks ends the process with 1 and a message of the host's own.
juce::Result openDisplay();

// Handles, now, every window event the display has sent for the requests made so far. JUCE handles
// X events only when the display's socket turns readable, so events that a round trip (a focus
// query) read into Xlib's queue wait there for the next unrelated event; a window's own old resize
// handled after a pop-up menu opened closes the menu as if its title bar were dragged.
void catchUpWithDisplay();

// Handles the window events Xlib has already read from the display and JUCE has not seen yet. JUCE
// handles X events only when the display's socket turns readable, and any round trip the process
// makes outside that handler (JUCE's pointer poll, every 100 ms while a tooltip window listens; a
// focus query) reads every event that has arrived into Xlib's queue, leaving the socket empty: a
// wheel notch read so would wait there until an unrelated event (the pointer moving) arrives.
// Asks the display nothing; the host calls it on each tick of its timer.
void handleEventsAlreadyRead();

// Whether a window of another program holds the keyboard focus (not when no window has it, nor
// when one of this process's windows has it).
bool anotherProgramHasTheFocus();

// Puts a handler of the host's own in place of Xlib's default one, which ends the process at the
// first X error, also at one about another program's window that went while the host asked about
// it (the focus poll asks about whichever window holds the focus). JUCE installs its own handler
// only in a standalone application. The handler serves the whole process; without a display,
// nothing is installed.
void handleDisplayErrors();

// The first X error about this process's own windows or requests since the last call, said as a
// message ("the display refused ..."); empty when there was none. Errors about another program's
// windows are no concern of the host's and are never kept. An image the display refuses as not
// matching the host's window is one JUCE could not make whole: that is said as memory ("out of
// memory: not enough left to show the window").
juce::String takeDisplayError();
} // namespace vantrel::host
