// The update status, the processing text and the about text of the settings window.
#include "gui/overlays/SettingsTexts.h"
#include "tests/gui/overlays/OverlayTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
// Checks the settings window's strings by calling the functions that make them and comparing whole
// texts or fixed parts of them. The update status comes from a table of inputs measured against a
// fixed present time, so no case depends on the clock. The build date is read back out of the
// about text and compared with the time of the build's own record. That last check briefly changes
// the file time of the running test binary and puts it back.
TEST (UpdateStatus, AgesAndOutcomes)
{
    const juce::int64 now = 1700000000000;
    struct Case
    {
        juce::String error, version, time;
        bool available;
        juce::String text;
        bool changes, check, download;
    };
    // Ages are cut down to whole hours, so 90 minutes reads as 1 hour, while 59.6 seconds is
    // rounded up to 60 and still counted in seconds. A search time 5 seconds ahead of now reads as
    // just a moment ago.
    const Case cases[] = {
        { "", "2.1.6", juce::String (now - 90 * 60000), false,
          "Product is up to date.\nSearched for updates 1 hour(s) ago.", true, true, false },
        { "", "2.1.6", juce::String (now - 59600), false, "Product is up to date.\nSearched for updates 60 second(s) ago.",
          true, true, false },
        { "", "2.1.6", juce::String (now - 300), false, "Product is up to date.\nSearched for updates just a moment ago.",
          true, true, false },
        { "", "2.1.6", juce::String (now - 45ll * 86400000), false,
          "Product is up to date.\nSearched for updates 45 day(s) ago.", true, true, false },
        { "", "2.1.6", juce::String (now + 5000), false, "Product is up to date.\nSearched for updates just a moment ago.",
          true, true, false },
        { "", "2.2.0", juce::String (now), true, "A product update is available!\nPlease download version 2.2.0", true,
          true, true },
        { "http error status: 404", "", "", false, "Can't check update, http error status: 404\n", true, true, true },
        { "", "", "123", false, "", false, true, false },
        { "", "2.1.6", "", false, "Haven't searched for updates yet", true, true, false },
    };
    for (const auto& c : cases)
    {
        const auto s = describeUpdateStatus (c.error, c.version, c.time, c.available, now);
        EXPECT_EQ (s.text, c.text);
        EXPECT_EQ (s.changesButtons, c.changes) << c.text;
        // When the status leaves the buttons alone, as with an empty version and no error, its two
        // enabled flags are not compared.
        if (c.changes)
        {
            EXPECT_EQ (s.checkEnabled, c.check) << c.text;
            EXPECT_EQ (s.downloadEnabled, c.download) << c.text;
        }
    }
    // A time that is no number counts from 1970.
    EXPECT_TRUE (describeUpdateStatus ("", "2.1.6", "soon", false, now).text.endsWith ("day(s) ago."));
}

TEST (SettingsTexts, ProcessingAndAbout)
{
    // 64 samples at 44100 Hz last 64 / 44100 * 1000 = 1.451 ms.
    EXPECT_EQ (makeProcessingText (64, 44100.0), "Plugin Latency: 64 samples (1.451 ms)\n\nI/O Sample-Rate: 44100 Hz");
    EXPECT_EQ (makeProcessingText (0, 48000.0), "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 48000 Hz");
    // A negative latency keeps its sign in the sample count, but the milliseconds stop at zero.
    EXPECT_EQ (makeProcessingText (-3, 48000.0), "Plugin Latency: -3 samples (0.000 ms)\n\nI/O Sample-Rate: 48000 Hz");
    const auto about = makeAboutText (6);
    EXPECT_TRUE (about.startsWith ("Version: 2.1.6\nBuild date: ")) << about;
    EXPECT_TRUE (about.contains ("\nFormat:  AAX 64bit (Intel)\n\n")) << about;
}

TEST (SettingsTexts, TheBuildDateIsWhenTheBuildRanNotTheBinarysFileTime)
{
    // The date recorded is when the build wrote its record (to the second; the file system may round).
    const auto named = buildDateIn (makeAboutText (6));
    const auto written = buildDateRecordWritten();
    // Without a real time for the record the comparison below would mean nothing, so the test
    // stops here.
    ASSERT_GT (written.toMilliseconds(), 0) << recordedBuildDateFile();
    EXPECT_LE (std::abs ((named - written).inSeconds()), 2.0) << makeAboutText (6) << " against " << written.toString (true, true);
    EXPECT_LE (named.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds());

    // Copying or installing the binary gives it a new file time; the date stays.
    auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto linked = binary.getLastModificationTime();
    // juce::Time counts months from 0, so this is 2 January 2001, a year that is easy to search
    // for in the text.
    ASSERT_TRUE (binary.setLastModificationTime (juce::Time (2001, 0, 2, 3, 4, 5, 0, true)));
    const auto afterCopy = makeAboutText (6);
    // Put back before the checks, so the binary has its earlier file time again whatever they
    // find.
    binary.setLastModificationTime (linked);
    EXPECT_FALSE (afterCopy.contains ("2001")) << afterCopy;
    EXPECT_EQ (buildDateIn (afterCopy), named);
}

TEST (SettingsTexts, AboutTextFormats)
{
    EXPECT_TRUE (makeAboutText (2).contains ("Format:  VST3 64bit"));
    EXPECT_TRUE (makeAboutText (0).contains ("Format:  64bit"));
    EXPECT_TRUE (makeAboutText (0).endsWith ("\n"));
}
} // namespace vantrel::test
