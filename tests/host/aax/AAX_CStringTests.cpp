// The host text type: number formatting and parsing, editing, and the host-visible contract.
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace
{
TEST (AAX_CString, AppendNumberIsFixedWithExactDigits)
{
    struct Case
    {
        double value;
        int precision;
        const char* text;
    };
    // The rows pin rounding as well as padding: -12.3456 at two digits gives "-12.35", and 0.0005
    // at three gives "0.001" because the nearest double lies just above the half. A precision of 0
    // drops the decimal point too.
    const Case cases[] {
        { 12.25, 3, "12.250" }, { -0.5, 3, "-0.500" }, { 1.0, 0, "1" },        { 0.0, 3, "0.000" },
        { 1234567.0, 1, "1234567.0" }, { 0.0005, 3, "0.001" }, { -12.3456, 2, "-12.35" },
    };
    for (const auto& c : cases)
    {
        // The text starts non-empty to show that the number is added after it and replaces
        // nothing.
        AAX_CString s ("x=");
        s.appendNumber (c.value, c.precision);
        EXPECT_EQ (s.std(), std::string ("x=") + c.text) << c.value;
    }
}

TEST (AAX_CString, AppendNumberIgnoresTheProcessLocale)
{
    // A null locale argument only queries. The result is copied because a later setlocale call may
    // overwrite the string it points to.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // German writes a decimal comma, which would expose locale-bound formatting or parsing. Where
    // that locale is not installed, the test runs under "C" and shows less.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        std::setlocale (LC_ALL, "C");
    AAX_CString s;
    s.appendNumber (1234.5, 1);
    double v = 0;
    EXPECT_TRUE (AAX_CString ("2.5").parseNumber (v));
    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_EQ (s.std(), "1234.5");
    EXPECT_EQ (v, 2.5);
}

TEST (AAX_CString, ParseNumberReadsAsAStreamDoes)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] {
        { "7 dB", true, 7.0 },      // the unit after a blank is ignored
        { "7dB", false, 0.0 },      // d and B are collected into the number text
        { "   ", false, 0.0 },
        { "", false, 0.0 },
        { "-3.5", true, -3.5 },
        { "  +12.000 Hz", true, 12.0 },
        { "1e3", true, 1000.0 },
        { "1e-3x", false, 0.0 },    // x belongs to a number text, so the whole is no number
        { "2.5%", true, 2.5 },
        { "0x10", true, 16.0 },
        { "--1", false, 0.0 },
        { "1-2", true, 1.0 },       // a sign inside a number ends it
        { "abc", false, 0.0 },
        { "nan", false, 0.0 },      // never a value that is not finite
        { "inf", false, 0.0 },
        { "1e999", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // Starting from 99.0 proves that a failed parse writes 0.0 to its output instead of
        // leaving it alone.
        double value = 99.0;
        EXPECT_EQ (AAX_CString (c.text).parseNumber (value), c.ok) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
}

TEST (AAX_CString, EditingAndComparison)
{
    AAX_CString s ("0123456789");
    // Only eight characters remain from index 2, so a count of 9 is cut at the end of the text.
    s.erase (2, 9);
    EXPECT_EQ (s.std(), "01");
    s.erase (5, 1); // past the end: nothing
    EXPECT_EQ (s.std(), "01");

    AAX_CString out;
    AAX_CString ("Frequency").substring (2, 3, out);
    EXPECT_EQ (out.std(), "equ");
    // out still holds "equ" here, so the empty result shows that a start past the end clears it.
    AAX_CString ("abc").substring (10, 3, out);
    EXPECT_EQ (out.std(), "");

    EXPECT_TRUE (AAX_CString ("a").equals (AAX_CString ("a")));
    EXPECT_TRUE (AAX_CString ("a").differs ("b"));
    EXPECT_EQ (*AAX_CString ("abc").charAt (1), 'b');
}

TEST (AAX_CString, HostContract)
{
    const AAX_CString empty (static_cast<const char*> (nullptr));
    EXPECT_EQ (empty.length(), 0u);
    ASSERT_NE (empty.get(), nullptr);
    EXPECT_EQ (empty.get()[0], '\0');
    EXPECT_EQ (empty.maxLength(), 0xFFFFFFFEu);

    AAX_CString s;
    // The calls below go through the interface, as a host makes them.
    AAX_IString& asHost = s;
    asHost.set ("Gain");
    EXPECT_EQ (asHost.length(), 4u);
    asHost.set (nullptr);
    EXPECT_EQ (asHost.length(), 0u);
    EXPECT_EQ (&asHost.assignText ("Q"), &asHost);
    AAX_CString other;
    other.assign (asHost);
    EXPECT_STREQ (other.get(), "Q");
    const AAX_CString copied (asHost);
    EXPECT_STREQ (copied.get(), "Q");
}
} // namespace
