// Reference-curve files ("*.tirnelxeref"): an XML element "Reference" with 49 "Entry" children
// (freq, value1 = gated mean, value2 = average, value3 = upper level, six significant digits).
// Files come from outside: the text is parsed aside into a complete reference and taken over by the
// caller only when every entry is valid. The XML is read by the guarded reader only.
#pragma once

#include "analysis/LearnGrid.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantrel
{
constexpr const char* kReferenceFileWildcard = "*.tirnelxeref";
// Larger files cannot be reference files (49 short entries): refused before parsing.
constexpr std::int64_t kMaximumReferenceFileBytes = 1 << 20;
constexpr double kReferenceFrequencyTolerance = 0.1;

// The number as printf's "%g" (six significant digits) writes it, with a decimal point in any locale.
juce::String formatSixDigits (double value);
// The whole text (blanks around it allowed) as a finite number; false for anything else.
bool parseFiniteNumber (const juce::String& text, double& out);

// The document text written for a reference (line ends CR LF, children indented by two blanks).
juce::String referenceFileText (const LearnCurve& gridFrequencies, const CurveTriple& reference);
// Writes through a temporary file moved into place: a failed write leaves an existing file alone
// and says why.
juce::Result writeReferenceFile (const juce::File& file, const LearnCurve& gridFrequencies, const CurveTriple& reference);

struct ReferenceFileContent
{
    bool ok = false;
    juce::String error;   // one of the fixed texts, or the guarded reader's reason for a file it refused
    CurveTriple curves = CurveTriple::filled (-200.0); // points the file does not give stay -200 dB
    int entries = 0;
};

// Reads a reference file's bytes against the grid; nothing outside the result is changed.
ReferenceFileContent readReferenceBytes (const char* bytes, std::size_t size, const LearnCurve& gridFrequencies);
ReferenceFileContent readReferenceText (const juce::String& text, const LearnCurve& gridFrequencies);
// The same from a file: "File doesn't exist" for a missing file or empty name.
ReferenceFileContent readReferenceFile (const juce::File& file, const LearnCurve& gridFrequencies);

// Fuzzing entry: reads arbitrary bytes as a reference file against the learn grid.
int fuzzReferenceFileBytes (const std::uint8_t* data, std::size_t size);
} // namespace vantrel
