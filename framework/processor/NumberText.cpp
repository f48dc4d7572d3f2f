/*
 * Turns numbers into text with std::to_chars and text into numbers with std::from_chars or a digit
 * loop, none of which consult the process locale. Both formatting functions go through toChars and
 * its stack buffer. Both floating-point readers share readNumberAt, which also reports where the
 * number ended, so that readWholeNumber can judge what follows. The integer readers stay apart
 * from it because a double cannot hold every 64-bit value exactly.
 */
#include "framework/processor/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vantrel
{
namespace
{
// Room for the largest double (309 digits) plus sign, point and the decimals allowed below.
constexpr int kMaxDecimals = 100;
// The longest text is 1 + 309 + 1 + 100 = 411 characters, so it fits as long as callers keep
// decimals at or below kMaxDecimals.
constexpr std::size_t kBufferSize = 512;

juce::String toChars (double value, int decimals)
{
    std::array<char, kBufferSize> buffer {};
    auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return juce::String (buffer.data(), (std::size_t) (result.ptr - buffer.data()));
}

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

juce::String formatFixed (double value, int decimals)
{
    return toChars (value, juce::jlimit (0, kMaxDecimals, decimals));
}

// Halves go up, not away from zero: 2.5 gives "3" and -2.5 gives "-2".
juce::String formatRoundedInteger (double value)
{
    // + 0.0 turns a negative zero into a plain zero.
    return toChars (std::floor (value + 0.5) + 0.0, 0);
}

namespace
{
// The number at the start of utf8 (see readLeadingNumber); `after` points past it.
bool readNumberAt (const std::string& utf8, double& out, std::size_t& after)
{
    const char* begin = utf8.data();
    const char* p = begin;
    const char* end = p + utf8.size();

    while (p != end && isBlank (*p))
        ++p;

    // from_chars takes a "-" but not a "+".
    if (p != end && *p == '+')
    {
        ++p;
        // With the plus already skipped, from_chars would otherwise read "+-5" as -5.
        if (p != end && *p == '-')
            return false;
    }

    // Looks past the minus only for the test below; p stays on it so that from_chars reads the
    // sign.
    const char* digits = (p != end && *p == '-') ? p + 1 : p;
    // from_chars would accept "inf" and "nan", so a digit is required first, or a point with a
    // digit after it: ".5" passes, "." does not.
    const bool startsNumber = digits != end
                              && (isDigit (*digits) || (*digits == '.' && digits + 1 != end && isDigit (digits[1])));
    if (! startsNumber)
        return false;

    double value = 0.0;
    auto result = std::from_chars (p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return false;

    out = value;
    after = (std::size_t) (result.ptr - begin);
    return true;
}
} // namespace

bool readLeadingNumber (const juce::String& text, double& out)
{
    std::size_t after = 0;
    return readNumberAt (text.toStdString(), out, after);
}

juce::int64 readLeadingInteger (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    auto p = utf8.begin();
    while (p != utf8.end() && isBlank (*p))
        ++p;
    const bool negative = p != utf8.end() && *p == '-';
    if (p != utf8.end() && (*p == '-' || *p == '+'))
        ++p;
    // Counted towards the limit on the side of the sign, so that the most negative value reads too.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    // v holds the negated value, as the negative side reaches one further than the positive.
    juce::int64 v = 0;
    for (; p != utf8.end() && isDigit (*p); ++p)
    {
        const int d = *p - '0';
        // Tests whether v * 10 - d would pass the lower limit before computing it. The division
        // truncates towards zero: with v at -922337203685477580, a digit 8 still fits and lands
        // exactly on lowest, while a 9 gives the bound -922337203685477579 and stops here.
        if (v < (lowest + d) / 10)
            return negative ? lowest : std::numeric_limits<juce::int64>::max();
        v = v * 10 - d;
    }
    if (negative)
        return v;
    // Negating lowest would overflow, so 9223372036854775808 without a minus holds at the maximum,
    // one less.
    return v == lowest ? std::numeric_limits<juce::int64>::max() : -v;
}

int readLeadingInt (const juce::String& text)
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), readLeadingInteger (text));
}

bool readWholeNumber (const juce::String& text, double& out, std::initializer_list<juce::StringRef> suffixes,
                      juce::String& suffix)
{
    const std::string utf8 = text.toStdString();
    double value = 0.0;
    std::size_t after = 0;
    if (! readNumberAt (utf8, value, after))
        return false;

    const auto rest = juce::String::fromUTF8 (utf8.data() + after, (int) (utf8.size() - after)).trim();
    if (rest.isEmpty())
    {
        suffix.clear();
        out = value;
        return true;
    }
    // The whole remainder must match, so "5 dB x" fails for "dB". The caller gets the list's
    // spelling, not the typed one: "5 DB" yields "dB".
    for (const auto& s : suffixes)
        if (s.isNotEmpty() && rest.equalsIgnoreCase (juce::String (s).trim()))
        {
            suffix = juce::String (s).trim();
            out = value;
            return true;
        }
    return false;
}

juce::String withDecimalPoint (const juce::String& text)
{
    return text.replaceCharacter (',', '.');
}
} // namespace vantrel
