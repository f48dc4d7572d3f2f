// The editor's typefaces: Open Sans Regular and SemiBold for text, Font Awesome for icons, all
// embedded. The text faces live in the process-wide holder (created on first use, released with
// the last processor); the icon face is made once and kept until exit.
#pragma once

#include "framework/processor/EmbeddedTypefacesHolder.h"

#include <juce_graphics/juce_graphics.h>

namespace vantrel
{
// getEmbeddedTypefaces() (the holder's) makes its faces from the embedded font data once this
// unit is linked in, which every user of the font helpers does.

// A font on the embedded face at the given height (JUCE keeps heights within 0.1..10000).
juce::Font makeEmbeddedFontRegular (float height);
juce::Font makeEmbeddedFontSemiBold (float height);

// The icon face (Font Awesome 4.7 code points, a superset of 4.4's), one object per process.
const juce::Typeface::Ptr& fontAwesomeTypeface();
} // namespace vantrel
