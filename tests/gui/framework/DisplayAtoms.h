// Window tests run on a bare virtual display: the window-manager atoms are interned once, while the
// test program starts and before JUCE opens the display (see gui/framework/WindowManagerAtoms.h).
#pragma once

#include "gui/framework/WindowManagerAtoms.h"

namespace vantrel::test
{
inline const bool windowManagerAtomsInterned = (internWindowManagerAtoms(), true);
} // namespace vantrel::test
