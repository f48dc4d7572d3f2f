// Writing and reading reference-curve files.
#include "analysis/ReferenceFile.h"

#include "framework/processor/CheckedFileWrite.h"
#include "framework/processor/GuardedXml.h"

#include <charconv>
#include <cmath>

namespace vantrel
{
namespace
{
// Turns a curve triple into XML text and back. Writing formats each grid point as an entry and
// passes the bytes to the checked writer. The text and file readers both end in
// readReferenceBytes, which parses, checks each entry against the grid by position and collects
// the values in a separate result. Callers must look at ok before they use the curves.
constexpr const char* kRootTag = "Reference";
constexpr const char* kEntryTag = "Entry";
constexpr int kLineWrapLength = 255;
} // namespace

// std::to_chars ignores the locale and writes no terminating zero, hence the explicit length.
// 9.290681 becomes "9.29068".
juce::String formatSixDigits (double value)
{
    char buffer[64];
    const auto r = std::to_chars (buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return r.ec == std::errc() ? juce::String (buffer, (size_t) (r.ptr - buffer)) : juce::String();
}

bool parseFiniteNumber (const juce::String& text, double& out)
{
    const auto s = text.trim().toStdString();
    const char* first = s.c_str();
    const char* last = first + s.size();
    // std::from_chars accepts no leading plus sign, so it is skipped here.
    if (first != last && *first == '+')
        ++first;
    double v = 0.0;
    const auto r = std::from_chars (first, last, v, std::chars_format::general);
    // The end pointer must reach the end of the text, which refuses "1.5 dB". The test for finite
    // values is needed because from_chars also reads "inf" and "nan". The output is written only
    // after all tests have passed.
    if (first == last || r.ec != std::errc() || r.ptr != last || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

juce::String referenceFileText (const LearnCurve& grid, const CurveTriple& reference)
{
    juce::XmlElement root (kRootTag);
    for (int i = 0; i < kLearnPointCount; ++i)
    {
        auto* e = root.createNewChildElement (kEntryTag);
        e->setAttribute ("freq", formatSixDigits (grid[(size_t) i]));
        e->setAttribute ("value1", formatSixDigits (reference.gatedMean[(size_t) i]));
        e->setAttribute ("value2", formatSixDigits (reference.average[(size_t) i]));
        e->setAttribute ("value3", formatSixDigits (reference.upperLevel[(size_t) i]));
    }
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    // Wide enough to keep the four attributes of an entry on one line.
    format.lineWrapLength = kLineWrapLength;
    return root.toString (format);
}

juce::Result writeReferenceFile (const juce::File& file, const LearnCurve& grid, const CurveTriple& reference)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name was given");
    if (file.isDirectory())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" is a folder");
    const auto text = referenceFileText (grid, reference);
    // The byte count leaves out the terminating zero, so none lands in the file.
    return writeFileChecked (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

ReferenceFileContent readReferenceBytes (const char* bytes, std::size_t size, const LearnCurve& grid)
{
    ReferenceFileContent content;
    // Returns a copy of what has been collected: after an error in a later point the curves hold
    // the earlier ones, while entries is still 0.
    const auto fail = [&content] (const juce::String& error) {
        content.ok = false;
        content.error = error;
        return content;
    };
    // The guarded reader: bounded size and depth, no document type, no processing instruction.
    XmlLimits limits;
    limits.maxBytes = (std::size_t) kMaximumReferenceFileBytes;
    const auto read = parseGuardedXml (bytes, size, limits);
    // The root's name is compared without regard to case, the entries' names exactly.
    if (! read.ok() || ! read.root->getTagName().equalsIgnoreCase (kRootTag))
        return fail ("Invalid file format");
    const auto& root = read.root;

    int k = 0;
    for (auto* entry : root->getChildIterator())
    {
        if (entry->getTagName() != kEntryTag)
            continue;
        // Entries after the 49th are ignored unchecked. Fewer are no error either: a file with 10
        // gives ok with entries = 10, and the remaining points keep their preset level.
        if (k >= kLearnPointCount)
            break;
        const int point = k + 1;
        static const char* const names[] { "freq", "value1", "value2", "value3" };
        for (const auto* name : names)
            if (! entry->hasAttribute (name))
                return fail ("No frequency/value attributes");
        double v[4] {};
        for (int a = 0; a < 4; ++a)
            if (! parseFiniteNumber (entry->getStringAttribute (names[a]), v[a]))
                return fail ("Invalid number in point #" + juce::String (point));
        // Entries are matched by order, so a missing or swapped one shows up as a wrong frequency.
        // Six digits round a value above 10000 by up to 0.05, which stays within the tolerance of
        // 0.1.
        const double expected = grid[(size_t) k];
        if (std::abs (v[0] - expected) > kReferenceFrequencyTolerance)
            return fail ("Frequency value of " + formatSixDigits (expected) + " expected for point #" + juce::String (point));
        // Must mirror the assignment in referenceFileText, or a written file would come back with
        // its curves exchanged.
        content.curves.gatedMean[(size_t) k] = v[1];
        content.curves.average[(size_t) k] = v[2];
        content.curves.upperLevel[(size_t) k] = v[3];
        ++k;
    }
    content.entries = k;
    content.ok = true;
    return content;
}

ReferenceFileContent readReferenceText (const juce::String& text, const LearnCurve& grid)
{
    return readReferenceBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), grid);
}

ReferenceFileContent readReferenceFile (const juce::File& file, const LearnCurve& grid)
{
    // Only a regular file of bounded size is read: a FIFO or a device cannot hang the caller.
    const auto read = readRegularFile (file, (std::size_t) kMaximumReferenceFileBytes);
    if (! read.ok())
    {
        ReferenceFileContent content;
        // A FIFO, a device, an unreadable or too large file: the guarded reader says which.
        content.error = read.isMissing() || file.isDirectory() ? juce::String ("File doesn't exist") : read.error;
        return content;
    }
    return readReferenceBytes (read.bytes.data(), read.bytes.size(), grid);
}

// Checks two promises of the reader and traps when one is broken: a refusal carries an error text,
// and an accepted result holds only finite levels, including the preset ones of points not given.
int fuzzReferenceFileBytes (const std::uint8_t* data, std::size_t size)
{
    const auto content = readReferenceBytes (reinterpret_cast<const char*> (data), size, learnFrequencyGrid());
    if (! content.ok && content.error.isEmpty())
        __builtin_trap();
    if (content.ok)
        for (int i = 0; i < kLearnPointCount; ++i)
            if (! std::isfinite (content.curves.gatedMean[(size_t) i]) || ! std::isfinite (content.curves.average[(size_t) i])
                || ! std::isfinite (content.curves.upperLevel[(size_t) i]))
                __builtin_trap();
    return 0;
}
} // namespace vantrel
