// Number texts are locale-independent: they match printf/scanf in the "C" locale, stay the same under
// a comma locale, and never go through the locale-dependent printf/scanf/strtod family at all (this
// executable counts calls to those functions by defining them in front of the C library's).
#include "framework/processor/NumberText.h"
#include "framework/processor/ParameterKinds.h"

#include "tests/support/TestEnvironment.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <string>

namespace
{
// One counter per thread, so number formatting on other threads does not disturb the counts a test
// checks on its own.
thread_local int localeDependentCalls = 0;

template <typename Function>
Function nextDefinition (const char* symbol)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, symbol));
}

using VsnprintfFn = int (*) (char*, std::size_t, const char*, va_list);
using VsprintfFn = int (*) (char*, const char*, va_list);
using VsnprintfChkFn = int (*) (char*, std::size_t, int, std::size_t, const char*, va_list);
using VsprintfChkFn = int (*) (char*, int, std::size_t, const char*, va_list);
using VsscanfFn = int (*) (const char*, const char*, va_list);
using StrtodFn = double (*) (const char*, char**);
using StrtofFn = float (*) (const char*, char**);
using StrtoldFn = long double (*) (const char*, char**);
using LocaleconvFn = struct lconv* (*) ();
} // namespace

// Counting stand-ins, bound by assembler name to the C library's symbols so that they take the place
// of the library's definitions for every caller in this executable; each forwards to the real one.
extern "C" {
// The assembler label gives each function the library's symbol while its C++ name stays different,
// which avoids a clash with the declarations in the standard headers. The labels must be in place
// before the definitions below.
int countingSnprintf (char*, std::size_t, const char*, ...) __asm__ ("snprintf");
int countingSprintf (char*, const char*, ...) __asm__ ("sprintf");
int countingVsnprintf (char*, std::size_t, const char*, va_list) __asm__ ("vsnprintf");
int countingVsprintf (char*, const char*, va_list) __asm__ ("vsprintf");
// With fortified builds, glibc's headers turn snprintf and its relatives into these _chk calls, so
// counting the plain names alone would miss them.
int countingSnprintfChk (char*, std::size_t, int, std::size_t, const char*, ...) __asm__ ("__snprintf_chk");
int countingVsnprintfChk (char*, std::size_t, int, std::size_t, const char*, va_list) __asm__ ("__vsnprintf_chk");
int countingSprintfChk (char*, int, std::size_t, const char*, ...) __asm__ ("__sprintf_chk");
int countingSscanf (const char*, const char*, ...) __asm__ ("sscanf");
// glibc's headers can redirect sscanf to this name, depending on the language mode, so both names
// are counted.
int countingIsoSscanf (const char*, const char*, ...) __asm__ ("__isoc99_sscanf");
int countingVsscanf (const char*, const char*, va_list) __asm__ ("vsscanf");
int countingIsoVsscanf (const char*, const char*, va_list) __asm__ ("__isoc99_vsscanf");
double countingStrtod (const char*, char**) __asm__ ("strtod");
float countingStrtof (const char*, char**) __asm__ ("strtof");
long double countingStrtold (const char*, char**) __asm__ ("strtold");
struct lconv* countingLocaleconv() __asm__ ("localeconv");

// Variable arguments cannot be passed on to another variadic function, so they are packed into a
// va_list for the library's vsnprintf. It is looked up directly and not reached through
// countingVsnprintf, so one call counts once.
int countingSnprintf (char* s, std::size_t n, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsnprintfFn> ("vsnprintf") (s, n, format, args);
    va_end (args);
    return result;
}

int countingSprintf (char* s, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsprintfFn> ("vsprintf") (s, format, args);
    va_end (args);
    return result;
}

int countingVsnprintf (char* s, std::size_t n, const char* format, va_list args)
{
    ++localeDependentCalls;
    return nextDefinition<VsnprintfFn> ("vsnprintf") (s, n, format, args);
}

int countingVsprintf (char* s, const char* format, va_list args)
{
    ++localeDependentCalls;
    return nextDefinition<VsprintfFn> ("vsprintf") (s, format, args);
}

// The flag and the object size are the fortified form's extra arguments. They are passed on
// unchanged, so the library's overflow check still works.
int countingSnprintfChk (char* s, std::size_t n, int flag, std::size_t size, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsnprintfChkFn> ("__vsnprintf_chk") (s, n, flag, size, format, args);
    va_end (args);
    return result;
}

int countingVsnprintfChk (char* s, std::size_t n, int flag, std::size_t size, const char* format, va_list args)
{
    ++localeDependentCalls;
    return nextDefinition<VsnprintfChkFn> ("__vsnprintf_chk") (s, n, flag, size, format, args);
}

int countingSprintfChk (char* s, int flag, std::size_t size, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsprintfChkFn> ("__vsprintf_chk") (s, flag, size, format, args);
    va_end (args);
    return result;
}

// Uses the C99 form of the va_list function, as countingIsoSscanf does.
int countingSscanf (const char* s, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsscanfFn> ("__isoc99_vsscanf") (s, format, args);
    va_end (args);
    return result;
}

int countingIsoSscanf (const char* s, const char* format, ...)
{
    ++localeDependentCalls;
    va_list args;
    va_start (args, format);
    const int result = nextDefinition<VsscanfFn> ("__isoc99_vsscanf") (s, format, args);
    va_end (args);
    return result;
}

int countingVsscanf (const char* s, const char* format, va_list args)
{
    ++localeDependentCalls;
    return nextDefinition<VsscanfFn> ("vsscanf") (s, format, args);
}

int countingIsoVsscanf (const char* s, const char* format, va_list args)
{
    ++localeDependentCalls;
    return nextDefinition<VsscanfFn> ("__isoc99_vsscanf") (s, format, args);
}

// The end pointer goes straight to the library, so callers still learn where the number stopped.
double countingStrtod (const char* s, char** end)
{
    ++localeDependentCalls;
    return nextDefinition<StrtodFn> ("strtod") (s, end);
}

float countingStrtof (const char* s, char** end)
{
    ++localeDependentCalls;
    return nextDefinition<StrtofFn> ("strtof") (s, end);
}

long double countingStrtold (const char* s, char** end)
{
    ++localeDependentCalls;
    return nextDefinition<StrtoldFn> ("strtold") (s, end);
}

// Counted too, because code that asks for the decimal point depends on the locale even if it
// formats by itself. ScopedCommaLocale also comes through here, so a count must be reset after
// using it.
struct lconv* countingLocaleconv()
{
    ++localeDependentCalls;
    return nextDefinition<LocaleconvFn> ("localeconv")();
}
} // extern "C"

namespace vantrel::test
{
namespace
{
// printf in the "C" locale (the process starts in it), the oracle for the formatting.
std::string printed (const char* format, double value, int decimals = -1)
{
    // Ample for the values tested: 1e21 with six decimals takes 29 characters.
    char buffer[512];
    // With decimals given, the format must be "%.*f", which takes the precision as an int before
    // the value. Otherwise it must be "%d", and the value has to fit in an int for the cast to be
    // defined.
    if (decimals >= 0)
        std::snprintf (buffer, sizeof buffer, format, decimals, value);
    else
        std::snprintf (buffer, sizeof buffer, format, (int) value);
    return buffer;
}

// Everything the parameter texts and parsing do with numbers, in one pass.
void exerciseNumberTexts()
{
    (void) formatFixed (2.5, 1);
    (void) formatFixed (-1234.5678, 3);
    (void) formatRoundedInteger (2549.0);
    // The results are thrown away, since only the calls made on the way count. Failing texts such
    // as "nope" are included so that the error path is covered too.
    double out = 0.0;
    (void) readLeadingNumber ("  2.5 kHz", out);
    (void) readLeadingNumber ("nope", out);

    FrequencyParameter frequency ("f", "", "", 10.0, 40000.0, 1000.0);
    (void) frequency.valueToTextWithUnit (2549.0);
    (void) frequency.textToValueLenient ("2,5", out);
    TimeParameter time ("t", "", "", 0.0, 3000.0, 10.0);
    (void) time.valueToTextWithUnit (5.25);
    (void) time.textToValue ("1.5 s", out);
    RatioParameter ratio ("r", "", true, 11.0);
    (void) ratio.getTextWithUnitForNormalised (0.5f);
    (void) ratio.textToValue ("4:1", out);
    DiscreteParameter items ("d", "", "", 0, 1, 0, "no|yes", 0);
    (void) items.textToValue ("1", out);
    LogParameter q ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0);
    q.setDefaultSnapValues();
    // The snap values are parsed from text, so the number reading inside the list is exercised as
    // well.
    q.setSnapValues (":0.1:12.0:0.1");
}

// Changes the locale of the whole process for its lifetime and puts the former one back at the
// end, so no other thread should depend on the locale meanwhile.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        // A null name only asks for the current locale. The returned text may be overwritten by
        // the next setlocale call, so it is copied into a string.
        previous = std::setlocale (LC_ALL, nullptr);
        // Which locales are installed differs between systems, so several names are tried and the
        // first that fits is kept.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8",
                                  "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8" })
        {
            // A successful setlocale is not enough: the locale must really use a comma, or the
            // test would prove nothing.
            if (std::setlocale (LC_ALL, name) != nullptr && std::strcmp (std::localeconv()->decimal_point, ",") == 0)
            {
                active = name;
                return;
            }
        }
        // Reached when no name fitted. A locale without a comma may have been set on the way, so
        // the former one is restored here.
        std::setlocale (LC_ALL, previous.c_str());
    }
    ~ScopedCommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    // Name of the locale in force, or empty if none was found; the test skips itself on that.
    std::string active;

private:
    std::string previous;
};
} // namespace

TEST (NumberText, FormattingMatchesPrintfInTheCLocale)
{
    // Chosen for rounding and size: 0.125 is an exact tie at two decimals, 1.005 and 2.675 have no
    // exact binary form, -0.0 keeps its sign in printf, and 1e21 is too large for a 64-bit
    // integer.
    const double values[] = { 0.0, -0.0, 2.5, 0.125, -0.125, 1.005, 2.675, 632.4555, -18.0, 1e-7, 123456789.987654321,
                              99999999.5, 1e21, -3.5, 0.5, 1.5 };
    for (double v : values)
        for (int decimals : { 0, 1, 2, 3, 6 })
            EXPECT_EQ (formatFixed (v, decimals).toStdString(), printed ("%.*f", v, decimals)) << v << " " << decimals;

    // Halves go upwards here, not to even: 2.5 gives 3, -2.5 gives -2 and -2.51 gives -3. With
    // -2147483648 the oracle's cast to int is still just in range.
    for (double v : { 0.0, 0.49, 0.5, 2.5, -2.5, -2.51, -0.4, 2549.0, 99999999.0, -2147483648.0 })
        EXPECT_EQ (formatRoundedInteger (v).toStdString(), printed ("%d", std::floor (v + 0.5))) << v;

    // Beyond printf's "%d": no overflow, the whole number.
    EXPECT_EQ (formatRoundedInteger (1e12), "1000000000000");
    // A negative number of decimals counts as none.
    EXPECT_EQ (formatFixed (1.0, -3), "1");
    EXPECT_EQ (formatFixed (std::numeric_limits<double>::infinity(), 1), "inf");
}

TEST (NumberText, ReadingMatchesScanfForDecimalNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Reading stops where the number ends, so "2,5" gives 2 and "1e3Hz" gives 1000. Unlike scanf,
    // "inf", "nan" and the overflowing "1e999" are refused.
    const Case cases[] = {
        { "2.5", true, 2.5 },       { "  -3.25 dB", true, -3.25 }, { "+4", true, 4.0 },
        { ".5", true, 0.5 },        { "-.5", true, -0.5 },         { "1e3Hz", true, 1000.0 },
        { "5.", true, 5.0 },        { "\t\n7", true, 7.0 },        { "12345678", true, 12345678.0 },
        { "2,5", true, 2.0 },       { "", false, 0.0 },            { " ", false, 0.0 },
        { "abc", false, 0.0 },      { "-", false, 0.0 },           { "+-1", false, 0.0 },
        { ".", false, 0.0 },        { "inf", false, 0.0 },         { "nan", false, 0.0 },
        { "-infinity", false, 0.0 }, { "1e999", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // A value that no case expects. If it is still there after a failure, the function left
        // the output alone, which callers with a preset default can rely on.
        double out = -99.0;
        EXPECT_EQ (readLeadingNumber (c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ (out, c.ok ? c.value : -99.0) << '"' << c.text << '"';
    }
    EXPECT_EQ (withDecimalPoint ("1,5 sec"), "1.5 sec");
}

// Unlike readLeadingNumber there is no failure result: text without a number reads as 0, and a
// number too large is held at the limit of its type.
TEST (NumberText, LeadingIntegersReadAsAtoiWithoutOverflow)
{
    struct Case
    {
        const char* text;
        juce::int64 wide;
        int narrow;
    };
    constexpr auto maxWide = std::numeric_limits<juce::int64>::max();
    constexpr auto minWide = std::numeric_limits<juce::int64>::min();
    constexpr auto maxInt = std::numeric_limits<int>::max();
    constexpr auto minInt = std::numeric_limits<int>::min();
    // 4294967298 is 2^32 + 2, so cutting it down to 32 bits would give 2; the narrow reading must
    // give the largest int instead. The long run of zeros before 42 shows that overflow is judged
    // by value and not by the number of digits.
    const Case cases[] = {
        { "", 0, 0 },
        { "abc", 0, 0 },
        { " \t\n-12x", -12, -12 },
        { "+7", 7, 7 },
        { "+-1", 0, 0 },
        { "2.9", 2, 2 },
        { "2147483647", maxInt, maxInt },
        { "-2147483648", minInt, minInt },
        { "4294967298", 4294967298LL, maxInt },
        { "-4294967298", -4294967298LL, minInt },
        { "9223372036854775807", maxWide, maxInt },
        { "9223372036854775808", maxWide, maxInt },
        { "-9223372036854775808", minWide, minInt },
        { "-9223372036854775809", minWide, minInt },
        { "000000000000000000000000042", 42, 42 },
        { "123456789012345678901234567890", maxWide, maxInt },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (readLeadingInteger (c.text), c.wide) << '"' << c.text << '"';
        EXPECT_EQ (readLeadingInt (c.text), c.narrow) << '"' << c.text << '"';
    }
}

TEST (NumberText, TextsDoNotUseLocaleDependentFunctions)
{
    // The stand-ins are live: a direct call is counted.
    localeDependentCalls = 0;
    char buffer[32];
    // The pointer itself is volatile, so the compiler cannot see the format and replace the call
    // with something simpler that would not be counted.
    const char* volatile format = "%.1f";
    std::snprintf (buffer, sizeof buffer, format, 2.5);
    ASSERT_EQ (localeDependentCalls, 1) << "the counting stand-ins are not in effect";

    // Drops the count of the direct call above, so what follows is due to the number texts alone.
    localeDependentCalls = 0;
    exerciseNumberTexts();
    EXPECT_EQ (localeDependentCalls, 0);
}

TEST (NumberText, CommaLocaleDoesNotChangeTexts)
{
    // Restored by the destructor on each way out, including the skip and a failed assertion.
    ScopedCommaLocale locale;
    if (locale.active.empty())
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    // The locale is in force: printf now writes a comma.
    char buffer[32];
    const char* volatile format = "%.1f";
    std::snprintf (buffer, sizeof buffer, format, 2.5);
    ASSERT_STREQ (buffer, "2,5") << locale.active;

    EXPECT_EQ (formatFixed (2.5, 1), "2.5");
    double out = 0.0;
    EXPECT_TRUE (readLeadingNumber ("2.5", out));
    EXPECT_EQ (out, 2.5);

    FrequencyParameter frequency ("f", "", "", 10.0, 40000.0, 1000.0);
    // 2549 Hz is 2.549 kHz, shown with one decimal. Reading the text back therefore gives 2500 and
    // not 2549.
    EXPECT_EQ (frequency.valueToTextWithUnit (2549.0), "2.5 kHz");
    EXPECT_TRUE (frequency.textToValue ("2.5 kHz", out));
    EXPECT_EQ (out, 2500.0);
    TimeParameter time ("t", "", "", 0.0, 3000.0, 10.0);
    // 5.25 is an exact tie at one decimal, and the time text rounds it up to 5.3.
    EXPECT_EQ (time.valueToTextWithUnit (5.25), "5.3 ms");
    RatioParameter ratio ("r", "", true, 11.0);
    EXPECT_EQ (ratio.getTextWithUnitForNormalised (0.5f), "2.0:1");
    LogParameter q ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0);
    q.setSnapValues ("0.3,0.35");
    // The comma separates two entries and is not taken as a decimal comma, even in this locale.
    // The ends of the range, 0.1 and 12, are added around the given values.
    EXPECT_EQ (*q.getSnapValues(), (SnapList { 0.1, 0.3, 0.35, 12.0 }));
}
} // namespace vantrel::test
