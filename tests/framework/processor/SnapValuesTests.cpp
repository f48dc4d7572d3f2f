// Snap lists from their text forms, the default grid, and the guarantee that every range text ends
// in a sound list (falling back to the default grid where it cannot).
#include "framework/processor/ParameterKinds.h"
#include "framework/processor/SnapValues.h"
#include "framework/processor/VantrelAudioProcessor.h"

#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

namespace vantrel::test
{
namespace
{
SnapList snapsOf (Parameter& p, const juce::String& text)
{
    p.setSnapValues (text);
    return *p.getSnapValues();
}

SnapList defaultGridOf (Parameter& p)
{
    p.setDefaultSnapValues();
    return *p.getSnapValues();
}

void expectValues (const SnapList& actual, const SnapList& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "entry " << i;
}

std::unique_ptr<Parameter> logQ()
{
    return std::make_unique<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0);
}

std::unique_ptr<Parameter> linear (double minimum, double maximum, std::int32_t decimals = 2)
{
    return std::make_unique<Parameter> ("x", "", "", decimals, "", minimum, maximum, minimum, 0);
}
} // namespace

TEST (SnapValues, TextForms)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Parameter> p;
        const char* text;
        SnapList expected;
        double tolerance;
    };
    Case cases[] = {
        { "position steps on a log scale double", logQ(), ":0.1:12.0:0.1", { 0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4 }, 1e-4 },
        { "value steps in L on a log scale",
          std::make_unique<DecibelParameter> ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, 0), ":-18:18:6L",
          { -18, -12, -6, 0, 6, 12, 18 }, 1e-12 },
        { "value steps in L on any parameter", logQ(), ":-18:18:6L", { -18, -12, -6, 0, 6, 12, 18 }, 1e-12 },
        { "empty bounds span the limited range", linear (0.0, 5.0), "::", { 0, 1, 2, 3, 4, 5 }, 1e-12 },
        { "empty step on a non-linear parameter steps in position",
          std::make_unique<DecibelParameter> ("g", "", "dB", 1, "", -2.0, 2.0, 0.0, 0), ":", { -2, -1, 0, 1, 2 },
          1e-6 },
        { "count mode", linear (0.0, 1.0), ":::4S", { 0, 0.25, 0.5, 0.75, 1 }, 1e-12 },
        { "decimal comma and labels in the bounds",
          std::make_unique<Parameter> ("x", "", "", 1, "Off|Max", 0.0, 2.0, 0.0, 0), ":off:1,5:0,5",
          { 0, 0.5, 1.0, 1.5 }, 1e-12 },
        { "unreadable bounds fall back to the range", linear (0.0, 3.0), ":low:high", { 0, 1, 2, 3 }, 1e-12 },
        { "a single point", linear (0.0, 10.0), ":5:5:1L", { 5 }, 1e-12 },
        { "list form adds minimum and maximum", logQ(), "0.3,0.35,0.4", { 0.1, 0.3, 0.35, 0.4, 12 }, 1e-12 },
        { "list form keeps order and repeats", linear (0.0, 10.0), "0,5,2,5,10", { 0, 5, 2, 5, 10 }, 1e-12 },
        { "unreadable first entry gets no minimum", logQ(), "x,0.5", { 0.5, 12 }, 1e-12 },
        { "nothing reads: the maximum alone", logQ(), "a,b", { 12 }, 1e-12 },
        { "nothing reads and the maximum is 0", linear (-5.0, 0.0), "", {}, 1e-12 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectValues (snapsOf (*c.p, c.text), c.expected, c.tolerance);
    }
}

TEST (SnapValues, CountModeWithoutNumberTakesTen)
{
    auto p = linear (0.0, 1.0);
    const auto ten = snapsOf (*p, ":0:0.5:10S");
    EXPECT_GE (ten.size(), 10u); // the float positions may step just past the end
    EXPECT_EQ (snapsOf (*p, ":0:0.5:S"), ten);
    EXPECT_EQ (snapsOf (*p, ":0:0.5:0S"), ten);
}

TEST (SnapValues, LinearPositionTextStepsInValues)
{
    auto p = linear (0.1, 12.0);
    const auto values = snapsOf (*p, ":0.1:12.0:0.1");
    ASSERT_GE (values.size(), 119u);
    ASSERT_LE (values.size(), 120u);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], 0.1 * double (i + 1), 1e-9);
}

TEST (SnapValues, DefaultGrid)
{
    DecibelParameter gain ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, 0);
    SnapList expected;
    for (int v = -18; v <= 18; v += 2)
        expected.push_back (v);
    expectValues (defaultGridOf (gain), expected, 1e-9);

    // Eight positions 5000/39990 apart on the log scale (texts to the nearest 100 Hz above 2.5 kHz),
    // then the appended maximum.
    FrequencyParameter frequency ("f", "", "", 10.0, 40000.0, 1000.0);
    const auto grid = defaultGridOf (frequency);
    ASSERT_EQ (grid.size(), 9u);
    for (std::size_t i = 0; i < 8; ++i)
    {
        const double position = double (i) * 5000.0 / 39990.0;
        const double exact = frequency.normalisedToValue ((float) position);
        double expectedValue = 0.0;
        ASSERT_TRUE (frequency.textToValue (frequency.valueToText (exact), expectedValue));
        EXPECT_EQ (grid[i], expectedValue) << i;
    }
    EXPECT_EQ (grid.front(), 10.0);
    EXPECT_EQ (grid.back(), 40000.0);

    LogParameter empty ("e", "", "", 1, "", 3.0, 3.0, 3.0, 0);
    expectValues (defaultGridOf (empty), { 3.0 }, 0.0);
}

// Inputs whose generation would not end, or would run to millions of values: each must end with the
// parameter's default grid.
TEST (SnapValues, UnsoundRangeTextsFallBackToTheDefaultGrid)
{
    struct Case
    {
        const char* text;
        std::unique_ptr<Parameter> p;
    };
    Case cases[] = {
        { ":0:10:-1L", linear (0.0, 10.0) },          // negative value step
        { ":0:10:-0,5", linear (0.0, 10.0) },         // negative plain step
        { ":0:10:-3S", linear (0.0, 10.0) },          // negative count
        { ":5:5:4S", linear (0.0, 10.0) },            // zero position step from the count
        { ":10:0:1L", linear (0.0, 10.0) },           // reversed range
        { ":10:0:4S", linear (0.0, 10.0) },
        { ":12:0.5:0.1", logQ() },                    // reversed in position
        { ":12:12:0.1", logQ() },                     // low at the maximum: the position step is zero
        { ":0:10:0.000001L", linear (0.0, 10.0) },    // ten million steps
        { ":0:1000000000:1", linear (0.0, 1e9, 0) },  // a billion steps
        { ":0:1:99999999S", linear (0.0, 1.0) },
        { ":1e300:1e300:1L", linear (0.0, 1e301, 0) }, // a step too small to advance
        { ":0.1:12:1e-30", logQ() },                  // a position step below float resolution
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto expected = defaultGridOf (*c.p);
        ASSERT_FALSE (expected.empty());
        const auto actual = snapsOf (*c.p, c.text);
        EXPECT_EQ (actual, expected);
        EXPECT_LE (actual.size(), (std::size_t) kMaxSnapValues);
    }
}

TEST (SnapValues, ReaderKeepsItsListAcrossARebuild)
{
    auto p = linear (0.0, 10.0);
    p->setSnapValues ("1,2,3");
    const auto held = p->getSnapValues();
    p->setSnapValues (":::2L");
    EXPECT_EQ (*held, (SnapList { 0, 1, 2, 3, 10 }));
    EXPECT_EQ (*p->getSnapValues(), (SnapList { 0, 2, 4, 6, 8, 10 }));

    Parameter fresh ("f", "", "", 0, "", 0.0, 1.0, 0.0, 0);
    ASSERT_NE (fresh.getSnapValues(), nullptr);
    EXPECT_TRUE (fresh.getSnapValues()->empty());
}

// Texts of 20000 empty tokens, whose list (160 KB) finds no block: JUCE's array grows into a null block
// there and moves its strings through null. Exit 0: the road was refused with bad_alloc.
TEST (SnapValues, TextsWhoseTokenListFindsNoRoomAreRefusedWithBadAlloc)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const struct
    {
        const char* road;
        juce::juce_wchar separator;
        std::function<void (const juce::String&)> take;
    } cases[] = {
        { "snap list", ',', [] (const juce::String& t) { linear (0.0, 10.0)->setSnapValues (t); } },
        { "snap range", ':', [] (const juce::String& t) { linear (0.0, 10.0)->setSnapValues (t); } },
        { "labels", '|', [] (const juce::String& t) { Parameter ("x", "", "", 0, t, 0.0, 1.0, 0.0, 0); } },
        { "version", '.', [] (const juce::String& t) { (void) parseVersionNumber (t); } },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::repeatedString (juce::String::charToString (c.separator), 20000);
        EXPECT_EXIT (
            {
                const NoBlockOf noRoom (std::size_t (64) << 10);
                try
                {
                    c.take (text);
                }
                catch (const std::bad_alloc&)
                {
                    std::_Exit (0);
                }
                std::_Exit (1);
            },
            ::testing::ExitedWithCode (0), "")
            << c.road;
    }
}
} // namespace vantrel::test
