// A bare virtual display (Xvfb without a window manager) has not interned the window-manager atoms
// that JUCE looks up "if they exist"; JUCE then hands X an atom of 0 and Xlib ends the program.
// Interning them before JUCE opens the display gives our windows (the window host, the window tests)
// the atoms a desktop session has. Harmless under a real desktop, where they exist already.
#pragma once

namespace vantrel
{
// Call before JUCE opens the display (before ScopedJuceInitialiser_GUI). The connection stays open
// until the program ends: a virtual server that loses its last client forgets its atoms.
void internWindowManagerAtoms();
} // namespace vantrel
