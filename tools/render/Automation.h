// The render host's automation files: parameter changes at frames of the input, as a host's
// automation lane would send them. The file comes from outside, so it is read through the guarded
// road (a regular file of bounded size, strict UTF-8 without zero bytes) and parsed here by one pure
// function that names the line of the first fault (it throws only std::bad_alloc, which the reader
// turns into an error that says memory ran short).
//
//   FRAME ID TEXT     at input frame FRAME (0, 1, ...) set parameter ID from its display text TEXT,
//                     as --set takes it; TEXT is the rest of the line and may hold blanks
//   # ...             a comment line; blank lines are skipped
//
// Changes are taken in frame order; changes at the same frame in the order of the file.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace vantrel::render
{
struct AutomationLine
{
    juce::int64 frame = 0;
    juce::String id;
    juce::String text;
    int line = 0; // 1-based, for messages
};

struct AutomationParse
{
    std::vector<AutomationLine> lines; // sorted by frame, stable
    juce::String error;                // empty when the whole file is good; else "line N: what is wrong"
    bool ok() const { return error.isEmpty(); }
};

// Far beyond any session a user writes down, and small enough to hold in memory at once.
constexpr std::size_t kMaxAutomationBytes = 16u << 20;
constexpr std::size_t kMaxAutomationLines = 1000000;
// A frame past ten hours at 768 kHz is no frame of an input the tool renders.
constexpr juce::int64 kMaxAutomationFrame = (juce::int64) 768000 * 3600 * 10;

AutomationParse parseAutomation (const char* bytes, std::size_t size);

// Reads and parses the file; errors begin with the file's full path.
AutomationParse readAutomationFile (const juce::File& file);
} // namespace vantrel::render
