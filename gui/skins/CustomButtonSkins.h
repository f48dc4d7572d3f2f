// The main-control skin's toggle buttons on their own bitmaps: push buttons, a yellow variant,
// medium and big bodies, small square ones with text or an icon glyph, and the direction switch.
#pragma once

#include "gui/skins/LookAndFeelCustom.h"

namespace vantrel
{
#define TIRNEL_BITMAP_TOGGLE_SKIN(Name) \
    class Name : public LookAndFeelCustom \
    { \
    public: \
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override; \
    };

TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelRegularButton)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelYellowButton)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelTextLinkSymbolButton)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelMedButton)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelMedButtonBigTypo)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelBigButton)
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelSmallButtonSymbol)
// No text: two half-discs, the upper lit when off, the lower when on.
TIRNEL_BITMAP_TOGGLE_SKIN (LookAndFeelDirectionButton)
#undef TIRNEL_BITMAP_TOGGLE_SKIN

// The direction switch's two half-discs for a button height at a scale.
juce::Path directionUpperDisc (float height, float scale);
juce::Path directionLowerDisc (float height, float scale);
} // namespace vantrel
