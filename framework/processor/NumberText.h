// Number texts for parameter displays, settings files and snap lists. They always use "." as the
// decimal point, whatever the process locale: a host that switches LC_NUMERIC to a comma locale must
// not change what is written to presets and settings files, nor how they are read back.
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace vantrel
{
// The value with exactly `decimals` digits after ".", rounded to nearest (printf's "%.*f" without
// the locale). Negative decimals count as 0; non-finite values print "nan", "inf" or "-inf".
juce::String formatFixed (double value, int decimals);

// floor(value + 0.5) as a whole number without decimal point (printf's "%d" without the locale and
// without overflow: values beyond 32 bits print in full).
juce::String formatRoundedInteger (double value);

// Reads the number at the start of text the way "%lf" does in the "C" locale: leading white space is
// skipped, anything after the number is ignored. Only finite decimal numbers read ("inf" and "nan"
// are not numbers here, so such texts can still match a parameter's labels). Returns false and
// leaves `out` alone when no number reads.
bool readLeadingNumber (const juce::String& text, double& out);

// The whole text as one finite number (read as readLeadingNumber does) followed by nothing but
// blanks or, after optional blanks, exactly one of suffixes (compared ignoring case; empty entries
// are ignored). `suffix` receives the suffix found (empty when none). "5abc", "0x10" and "1e999"
// do not read. Returns false and leaves `out` alone when the text is not of that form. The suffixes are
// a plain list, not a StringArray: building one allocates, and JUCE's arrays write through null where
// that fails.
bool readWholeNumber (const juce::String& text, double& out, std::initializer_list<juce::StringRef> suffixes,
                      juce::String& suffix);

// The whole number at the start of text as C's atoll reads it (white space, a sign, decimal digits;
// 0 when there are none), except that a value past the range holds at its limit: atoll's overflow is
// undefined. readLeadingInt holds at int's limits, for what C's atoi would read.
juce::int64 readLeadingInteger (const juce::String& text);
int readLeadingInt (const juce::String& text);

// The text with every "," replaced by ".", so that a decimal comma as typed by the user reads.
juce::String withDecimalPoint (const juce::String& text);
} // namespace vantrel
