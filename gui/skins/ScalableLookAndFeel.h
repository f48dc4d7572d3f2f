// The base of every skin: JUCE's V4 look-and-feel plus the user-interface scale. Its owner writes
// `scale` (1.0, 1.25 or 1.5 in practice) and repaints; every size a skin draws is a constant times
// `scale`, and its bitmaps are the variant of that exact scale.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class ScalableLookAndFeel : public LookAndFeel_V4
{
public:
    ScalableLookAndFeel() = default;

    float scale = 1.0f;
};
} // namespace juce
