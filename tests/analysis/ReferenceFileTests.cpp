// Reference-curve files: the text written, the byte-exact round trip, each error text for its broken
// file, and a failed load that changes nothing.
#include "analysis/ReferenceFile.h"
#include "product/processor/TemplateLearnController.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <random>

namespace vantrel
{
namespace
{
// Takes reference-curve text through the number helpers, the reader and writer, and the
// controller, and checks what each stage yields or refuses. The fixture gives a test its own
// folder, a writer for hand-made XML, curves with more digits than the file format keeps, and a
// generator of grid-matched entries in which one can be swapped for a broken one. The controller
// tests load or save such files and then compare curves, flags, error texts or raw bytes. The
// number checks and the last two tests need no folder: they hand strings or bytes straight to the
// parsing functions.
class ReferenceFileTest : public test::AppDataTest
{
protected:
    juce::File folder = test::makeUniqueTemporaryFolder ("reference");
    // Runs after a failed ASSERT too, so broken files, the FIFO and saved copies go with the
    // folder.
    ~ReferenceFileTest() override { folder.deleteRecursively(); }

    // Line ends in the text are written as CR LF and no byte order mark is added, so a "\n" in a
    // test's literal reaches the disk as two bytes.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text, false, false, "\r\n");
        return f;
    }

    // Three different shapes, so that swapped columns would show. The steps are finer than six
    // significant digits: average[1] is -29.99999 and is written as -30, so a file holds rounded
    // values, not these.
    static CurveTriple sample()
    {
        CurveTriple t;
        for (int i = 0; i < kLearnPointCount; ++i)
        {
            t.gatedMean[(size_t) i] = -20.0 - i * 0.123456789;
            t.average[(size_t) i] = -30.0 + i * 1.0e-5;
            t.upperLevel[(size_t) i] = -10.0 + std::sin (i) * 3.0;
        }
        return t;
    }

    // Entry i carries the grid's own frequency i and the values -i, -1 and -2, so a curve value
    // tells which entry it came from. The default badIndex of -1 matches no entry; otherwise
    // badEntry replaces the one at that zero-based index.
    static juce::String entries (int count, int badIndex = -1, const juce::String& badEntry = {})
    {
        juce::String s;
        for (int i = 0; i < count; ++i)
            s << (i == badIndex ? badEntry
                                : "<Entry freq=\"" + formatSixDigits (learnFrequencyGrid()[(size_t) i]) + "\" value1=\"-"
                                      + juce::String (i) + "\" value2=\"-1\" value3=\"-2\"/>");
        return s;
    }
};
} // namespace

TEST (ReferenceNumbers, SixSignificantDigitsInEveryLocale)
{
    // Six significant digits, not six decimals: 45254.839 keeps one decimal, and values below
    // 0.0001 or from a million up take the exponent form, as 1234567 becomes 1.23457e+06.
    const std::pair<double, const char*> cases[] { { 9.290681, "9.29068" }, { 45254.839, "45254.8" }, { -16.317, "-16.317" },
                                                   { -200.0, "-200" },       { 0.00001, "1e-05" },     { 1234567.0, "1.23457e+06" },
                                                   { 0.0, "0" } };
    // German numbers use a decimal comma, so formatting that followed the C locale would give
    // "9,29068" here.
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& [v, text] : cases)
        EXPECT_EQ (formatSixDigits (v), text);
    // The locale belongs to the whole process, so it is put back before the parsing checks and
    // later tests.
    std::setlocale (LC_NUMERIC, "C");

    double v = 0;
    // A number must fill the whole text and be finite: "1.5x" has a tail, and "1e999" is beyond
    // the range of a double. Surrounding blanks are allowed, as the accepted case below shows.
    for (const char* bad : { "", "abc", "1.5x", "nan", "inf", "1e999", "1,5" })
        EXPECT_FALSE (parseFiniteNumber (bad, v)) << bad;
    EXPECT_TRUE (parseFiniteNumber (" -16.317 ", v));
    EXPECT_EQ (v, -16.317);
}

TEST_F (ReferenceFileTest, WrittenTextHasTheDeclarationCrLfAndOneLinePerEntry)
{
    const auto text = referenceFileText (learnFrequencyGrid(), CurveTriple::filled (-16.317));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <Entry freq=\"9.29068\" value1=\"-16.317\" value2=\"-16.317\" value3=\"-16.317\"/>\r\n"));
    EXPECT_TRUE (text.contains ("<Entry freq=\"45254.8\""));
    // With the CR LF pairs taken out, a remaining "\n" would be a line ended by a bare LF.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
}

TEST_F (ReferenceFileTest, RoundTripThroughTheControllerIsByteExact)
{
    VantrelTemplateLearnController c (nullptr, {});
    const auto first = folder.getChildFile ("first.tirnelxeref");
    ASSERT_TRUE (writeReferenceFile (first, learnFrequencyGrid(), sample()));

    juce::String error;
    ASSERT_TRUE (c.loadReferenceFile (first, error)) << error;
    EXPECT_TRUE (c.hasReference());
    EXPECT_FALSE (c.isReferenceFlat());
    // The first call reports the load and uses the flag up, so the second must find nothing.
    EXPECT_TRUE (c.takeChangedFlag (true));
    EXPECT_FALSE (c.takeChangedFlag (true));
    const auto second = folder.getChildFile ("second.tirnelxeref");
    ASSERT_TRUE (c.saveReferenceFile (second).wasOk());

    juce::MemoryBlock a, b;
    first.loadFileAsData (a);
    second.loadFileAsData (b);
    // The first file is written from full-precision curves, the second from the numbers read back
    // out of it. They match only if a six-digit text, parsed and printed again, gives the same
    // text.
    EXPECT_EQ (a, b);

    const auto loaded = c.getReferenceTriple();
    // Two digits before the point leave four after it, so rounding moves a value by at most
    // 0.00005: -20.123456789 comes back as -20.1235.
    for (int i = 0; i < kLearnPointCount; ++i)
        EXPECT_NEAR (loaded.gatedMean[(size_t) i], sample().gatedMean[(size_t) i], 1e-3);
}

// A full disk while saving: the save fails, the earlier file is byte-identical, nothing is left
// beside it.
TEST_F (ReferenceFileTest, SavingOntoAFullDiskFailsAndKeepsTheEarlierFile)
{
    VantrelTemplateLearnController c (nullptr, {});
    const auto earlier = folder.getChildFile ("earlier.tirnelxeref");
    ASSERT_TRUE (writeReferenceFile (earlier, learnFrequencyGrid(), sample()));
    juce::MemoryBlock before;
    earlier.loadFileAsData (before);
    juce::String error;
    ASSERT_TRUE (c.loadReferenceFile (earlier, error)) << error;
    // Without this the save would write the bytes already there, and an overwritten file would
    // still compare equal.
    c.resetReference(); // different curves than the file holds

    // Each size is below what the file needs, so the write fails at its first byte or partway
    // through.
    for (const std::size_t room : { 0, 1000, 3000 }) // the flat reference takes 3 881 bytes
    {
        SCOPED_TRACE (juce::String ((int) room) + " bytes of room");
        {
            // The limit ends with this inner block, so the comparisons below run without it.
            test::ScopedFileSizeLimit full (room);
            EXPECT_TRUE (c.saveReferenceFile (earlier).failed());
        }
        juce::MemoryBlock after;
        earlier.loadFileAsData (after);
        EXPECT_EQ (after, before);
        // The earlier file is the one expected child; a temporary file left by the failed save
        // would make two.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // hidden ones counted
    }
}

TEST_F (ReferenceFileTest, EachBrokenFileGivesItsErrorAndLeavesTheReferenceIntact)
{
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String error;
    };
    // Points in the error texts count from one while the index given to entries counts from zero:
    // bad index 4 is reported as point #5. The wrong root holds a full set of valid entries, so
    // the root name alone causes the refusal.
    const Case cases[] {
        { "not xml", "hello", "Invalid file format" },
        { "document type", head + "<!DOCTYPE r [<!ENTITY a \"-1\">]><Reference>" + entries (2) + "</Reference>", "Invalid file format" },
        { "wrong root", head + "<Curves>" + entries (49) + "</Curves>", "Invalid file format" },
        // Deep nesting and processing instructions once crashed or hung the reader: refused at once.
        { "nested 100000 deep", head + "<Reference>" + juce::String::repeatedString ("<a>", 100000)
                                    + juce::String::repeatedString ("</a>", 100000) + "</Reference>", "Invalid file format" },
        { "processing instruction in text", head + "<Reference>" + entries (2) + "<Entry>x<?pi y?></Entry></Reference>",
          "Invalid file format" },
        { "missing attribute", head + "<Reference>" + entries (3, 1, "<Entry freq=\"10.6\" value1=\"1\" value2=\"1\"/>") + "</Reference>",
          "No frequency/value attributes" },
        { "second frequency 20", head + "<Reference>" + entries (3, 1, "<Entry freq=\"20\" value1=\"1\" value2=\"1\" value3=\"1\"/>") + "</Reference>",
          "Frequency value of " + formatSixDigits (learnFrequencyGrid()[1]) + " expected for point #2" },
        { "text for a number", head + "<Reference>" + entries (5, 4, "<Entry freq=\"" + formatSixDigits (learnFrequencyGrid()[4]) + "\" value1=\"loud\" value2=\"1\" value3=\"1\"/>") + "</Reference>",
          "Invalid number in point #5" },
        { "infinite value", head + "<Reference>" + entries (5, 2, "<Entry freq=\"" + formatSixDigits (learnFrequencyGrid()[2]) + "\" value1=\"1e400\" value2=\"1\" value3=\"1\"/>") + "</Reference>",
          "Invalid number in point #3" },
    };

    VantrelTemplateLearnController c (nullptr, {});
    c.resetReference();
    // Uses up a change flag the reset may have raised, so that one seen in the loop must come from
    // a failed load.
    c.takeChangedFlag (true);
    // One controller goes through all the cases, so a load that altered the curves before failing
    // is caught by the exact comparison with the flat level.
    for (const auto& k : cases)
    {
        juce::String error;
        EXPECT_FALSE (c.loadReferenceFile (write ("broken.tirnelxeref", k.text), error)) << k.name;
        EXPECT_EQ (error, k.error) << k.name;
        const auto kept = c.getReferenceTriple();
        for (int i = 0; i < kLearnPointCount; ++i)
            ASSERT_EQ (kept.gatedMean[(size_t) i], VantrelTemplateLearnController::kFlatReferenceDb) << k.name;
        EXPECT_TRUE (c.isReferenceFlat()) << k.name;
        EXPECT_FALSE (c.takeChangedFlag (false)) << k.name;
    }
    // A FIFO in a reference file's place is refused without waiting for a writer.
    const auto fifo = folder.getChildFile ("pipe.tirnelxeref");
    // Nothing opens the other end, so a reader that waited would hang the test instead of failing
    // it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::String error;
    EXPECT_FALSE (c.loadReferenceFile (fifo, error));
    EXPECT_EQ (error, "\"" + fifo.getFullPathName() + "\" is not a regular file");
    // One over the size limit: the guarded reader's reason, not a parse failure.
    const auto large = write ("large.tirnelxeref", juce::String::repeatedString (" ", (int) kMaximumReferenceFileBytes + 1));
    // Blanks hold no line ends to expand, so the file is exactly one byte too long, 1048577. The
    // expected text shows that size is judged before content.
    EXPECT_FALSE (c.loadReferenceFile (large, error));
    EXPECT_EQ (error, "\"" + large.getFullPathName() + "\" is larger than 1048576 bytes");
    EXPECT_FALSE (c.loadReferenceFile (folder.getChildFile ("absent.tirnelxeref"), error));
    EXPECT_EQ (error, "File doesn't exist");
    // An empty path gets the same text as a missing file.
    EXPECT_FALSE (c.loadReferenceFile (juce::File(), error));
    EXPECT_EQ (error, "File doesn't exist");
}

TEST_F (ReferenceFileTest, ShortLongAndForeignEntries)
{
    VantrelTemplateLearnController c (nullptr, {});
    juce::String error;
    // Lower-case root accepted, lower-case "entry" skipped as a foreign child, 30 entries: the rest -200.
    ASSERT_TRUE (c.loadReferenceFile (write ("short.tirnelxeref", "<reference><entry freq=\"1\"/>" + entries (30) + "</reference>"), error)) << error;
    auto r = c.getReferenceTriple();
    // Entry 29 is the last one present; its three different values show that value1, value2 and
    // value3 go to gatedMean, average and upperLevel in that order.
    EXPECT_EQ (r.gatedMean[29], -29.0);
    EXPECT_EQ (r.average[29], -1.0);
    EXPECT_EQ (r.upperLevel[29], -2.0);
    EXPECT_EQ (r.gatedMean[30], -200.0);
    EXPECT_EQ (r.upperLevel[48], -200.0);

    // 60 entries, the last 11 with frequencies off the grid: only the first 49 are read.
    juce::String extra;
    // If one of these were read, its frequency of 1 would fail the load with a frequency error.
    for (int i = 0; i < 11; ++i)
        extra << "<Entry freq=\"1\" value1=\"0\" value2=\"0\" value3=\"0\"/>";
    ASSERT_TRUE (c.loadReferenceFile (write ("long.tirnelxeref", "<Reference>" + entries (49) + extra + "</Reference>"), error)) << error;
    EXPECT_EQ (c.getReferenceTriple().gatedMean[48], -48.0);
}

TEST_F (ReferenceFileTest, FlatDefaultAndClearing)
{
    VantrelTemplateLearnController c (nullptr, {});
    EXPECT_FALSE (c.hasReference());
    // With no reference set there is nothing to save, and the save reports failure.
    EXPECT_TRUE (c.saveReferenceFile (folder.getChildFile ("none.tirnelxeref")).failed());
    c.resetReference();
    double curve[kLearnPointCount];
    c.getReferenceCurves (curve);
    for (const double v : curve)
        EXPECT_EQ (v, -16.317);
    c.clearReference();
    EXPECT_FALSE (c.hasReference());
    // Depends on the cleared state, not on the curves, which are still there.
    EXPECT_FALSE (c.useReferenceAsLearned());
    EXPECT_EQ (c.getReferenceTriple().gatedMean[0], -16.317); // the curves stay
    EXPECT_EQ (c.getReferenceFileWildcard(), "*.tirnelxeref");
}

TEST (ReferenceFileFuzzEntry, SurvivesArbitraryBytes)
{
    // The length of 5 is given because the text contains a NUL, at which a plain literal would
    // end. In the last sample 1e308 and -1e308 are finite, but their difference is not.
    const std::string samples[] { "", "<", "<Reference><Entry/></Reference>", std::string ("\xff\xfe<\0>", 5),
                                  "<Reference><Entry freq=\"9.29068\" value1=\"1e308\" value2=\"-1e308\" value3=\"0\"/></Reference>" };
    for (const auto& s : samples)
        EXPECT_EQ (fuzzReferenceFileBytes (reinterpret_cast<const std::uint8_t*> (s.data()), s.size()), 0);
}
} // namespace vantrel

namespace vantrel
{
TEST (ReferenceFileMutations, DamagedFilesFailWithAKnownTextOrLoadFiniteValues)
{
    // A valid file, damaged byte by byte: every read ends in one of the fixed texts or in a
    // complete, finite reference.
    const auto valid = referenceFileText (learnFrequencyGrid(), CurveTriple::filled (-16.317)).toStdString();
    // A fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    std::mt19937 random (17);
    const char replacements[] = "<>/=\" .-e9xE\r\n";
    for (int round = 0; round < 1500; ++round)
    {
        auto damaged = valid;
        const int edits = 1 + (int) (random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // Four edits remove at most 32 bytes of a text of several thousand, so the size never
            // reaches zero and the remainder stays defined.
            const size_t at = random() % damaged.size();
            // About a third of the edits delete one to eight bytes, and erase stops at the end of
            // the string. The rest overwrite one byte with a character that matters to XML or to
            // numbers; the "- 1" keeps the terminating NUL out of the choice.
            if (random() % 3 == 0)
                damaged.erase (at, 1 + random() % 8);
            else
                damaged[at] = replacements[random() % (sizeof replacements - 1)];
        }
        const auto content = readReferenceText (juce::String::fromUTF8 (damaged.data(), (int) damaged.size()), learnFrequencyGrid());
        if (content.ok)
        {
            for (int i = 0; i < kLearnPointCount; ++i)
                ASSERT_TRUE (std::isfinite (content.curves.gatedMean[(size_t) i]) && std::isfinite (content.curves.average[(size_t) i])
                             && std::isfinite (content.curves.upperLevel[(size_t) i]));
        }
        else
        {
            // The last two texts carry a frequency or point number that depends on where the
            // damage fell, so only their beginnings are compared.
            const bool known = content.error == "Invalid file format" || content.error == "No frequency/value attributes"
                               || content.error.startsWith ("Frequency value of ") || content.error.startsWith ("Invalid number in point #");
            ASSERT_TRUE (known) << content.error;
        }
        // The same damaged bytes also go through the raw-byte entry, which must return 0 whether
        // or not the text was accepted above.
        EXPECT_EQ (fuzzReferenceFileBytes (reinterpret_cast<const std::uint8_t*> (damaged.data()), damaged.size()), 0);
    }
}
} // namespace vantrel
