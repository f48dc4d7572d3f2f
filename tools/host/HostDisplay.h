// The host's hold on the display's event stream.
#pragma once

namespace vantrel::host
{
// Handles, now, every window event the display has sent for the requests made so far. JUCE handles
// X events only when the display's socket turns readable, so events that a round trip (a focus
// query) read into Xlib's queue wait there for the next unrelated event; a window's own old resize
// handled after a pop-up menu opened closes the menu as if its title bar were dragged.
void catchUpWithDisplay();

// Whether a window of another program holds the keyboard focus (not when no window has it, nor
// when one of this process's windows has it).
bool anotherProgramHasTheFocus();
} // namespace vantrel::host
