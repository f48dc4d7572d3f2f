// The embedded typefaces: made from the embedded data, shared, released and made again.
#include "resources/EmbeddedTypefaces.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel::test
{
namespace
{
TEST (EmbeddedTypefaces, FontsUseTheEmbeddedOpenSansFaces)
{
    const auto regular = makeEmbeddedFontRegular (14.0f);
    const auto semibold = makeEmbeddedFontSemiBold (14.0f);
    EXPECT_EQ (regular.getTypefaceName(), "Open Sans");
    EXPECT_EQ (semibold.getTypefaceName(), "Open Sans");
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_EQ (semibold.getTypefaceStyle(), "Semibold");
    EXPECT_FLOAT_EQ (regular.getHeight(), 14.0f);
    // Semibold strokes are wider: the same text takes more room.
    EXPECT_GT (semibold.getStringWidthFloat ("Threshold"), regular.getStringWidthFloat ("Threshold"));
    // The same object, not just the same name: an installed Open Sans would pass the name checks
    // above but not this one.
    EXPECT_EQ (regular.getTypefacePtr(), getEmbeddedTypefaces().regular);
}

// A height outside the range is moved to the nearest limit: 0 becomes 0.1 and 20000 becomes 10000.
TEST (EmbeddedTypefaces, HeightsAreKeptWithinJucesLimits)
{
    EXPECT_FLOAT_EQ (makeEmbeddedFontRegular (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (makeEmbeddedFontSemiBold (20000.0f).getHeight(), 10000.0f);
}

TEST (EmbeddedTypefaces, HolderIsSharedUntilReleasedThenMadeAgain)
{
    // Held to the end of the test. While this reference lives, the old face's address cannot be
    // reused, so the unequal pointers below do prove that a new face was made.
    const auto first = getEmbeddedTypefaces();
    ASSERT_NE (first.regular, nullptr);
    ASSERT_NE (first.semibold, nullptr);
    EXPECT_EQ (getEmbeddedTypefaces().regular, first.regular);

    // A font made before the release keeps its face alive.
    const auto font = makeEmbeddedFontRegular (12.0f);
    releaseEmbeddedTypefaces();
    // False although first and font still refer to the old faces: the release drops the shared
    // holder's references, not those of others.
    EXPECT_FALSE (hasEmbeddedTypefaces());
    EXPECT_GT (font.getStringWidthFloat ("Gain"), 0.0f);

    const auto again = getEmbeddedTypefaces();
    ASSERT_NE (again.regular, nullptr);
    EXPECT_NE (again.regular, first.regular);
    EXPECT_EQ (again.regular->getName(), "Open Sans");
}

TEST (EmbeddedTypefaces, IconFaceIsOneObjectEvenWhenThreadsRace)
{
    // Each thread writes only its own slot, so no lock is needed, and the slots are read only
    // after every join.
    const juce::Typeface* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&seen, i] { seen[i] = fontAwesomeTypeface().get(); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE (seen[0], nullptr);
    for (auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_EQ (fontAwesomeTypeface().get(), seen[0]);

    // U+F00C, the check mark, has an outline.
    juce::Font icons (fontAwesomeTypeface());
    // At a height of 20 a drawn check mark is wider than 5, while an empty path has the width 0.
    icons.setHeight (20.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (icons, juce::String::charToString ((juce::juce_wchar) 0xf00c), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_GT (outline.getBounds().getWidth(), 5.0f);
}
} // namespace
} // namespace vantrel::test
