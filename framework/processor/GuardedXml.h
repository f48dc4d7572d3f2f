// The one reader for XML that comes from outside the process: state codes, host blobs,
// configuration files, presets and every later file format. It takes only strict UTF-8 XML of
// bounded size and depth, builds the tree without recursion and refuses what JUCE's own parser
// mishandles (processing instructions, document type declarations, unfinished references) or
// JUCE's writer cannot write back (text mixed with elements), so a tree it returns can be kept,
// copied and saved safely.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel
{
struct XmlLimits
{
    std::size_t maxBytes = 8u << 20;          // the system's largest file (60 user presets) is far below
    std::int32_t maxDepth = 32;               // the system's own formats nest four levels at most
    std::int32_t maxNodes = 200000;           // elements and text runs together
    std::int32_t maxAttributesPerElement = 1024;
};

struct XmlReadResult
{
    enum class Status
    {
        parsed,  // root holds the document element
        missing, // no file at the path (files only)
        refused  // unreadable, not a regular file, too large or not acceptable XML; see error
    };

    Status status = Status::refused;
    std::unique_ptr<juce::XmlElement> root;
    juce::String error; // for the user: what is wrong and where

    bool ok() const noexcept { return status == Status::parsed; }
    bool isMissing() const noexcept { return status == Status::missing; }
};

// Parses utf8Bytes[0 .. size). A UTF-8 byte-order mark is skipped; anything that is not strict
// UTF-8 (overlong forms, surrogates, stray bytes, zero bytes) is refused.
XmlReadResult parseGuardedXml (const char* utf8Bytes, std::size_t size, const XmlLimits& limits = {});
XmlReadResult parseGuardedXml (const juce::String& text, const XmlLimits& limits = {});

// The bytes of a regular file (symbolic links are followed) of at most maxBytes. FIFOs, devices
// and folders are refused without being read, so none can hang the caller.
struct RegularFileRead
{
    enum class Status
    {
        read,
        missing,
        refused
    };
    Status status = Status::refused;
    std::vector<char> bytes;
    juce::String error; // names the file

    bool ok() const noexcept { return status == Status::read; }
    bool isMissing() const noexcept { return status == Status::missing; }
};
RegularFileRead readRegularFile (const juce::File& file, std::size_t maxBytes);

// Reads a regular file (symbolic links are followed) of at most limits.maxBytes and parses it.
// FIFOs, devices and folders are refused without being read; a missing file is `missing`.
XmlReadResult readGuardedXmlFile (const juce::File& file, const XmlLimits& limits = {});

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8 (const char* bytes, std::size_t size) noexcept;

// A juce::String from bytes that come from outside (a command line, a paste), or false when they
// are not strict UTF-8 or hold a zero byte: JUCE's own conversion reads and writes past its
// buffers on some invalid sequences, so nothing unchecked may reach it.
bool stringFromUtf8 (const char* bytes, std::size_t size, juce::String& out);

// A decimal integer attribute read without overflow: optional blanks and sign, digits, anything
// after them ignored (as JUCE's getIntAttribute reads). Absent, without digits or outside the
// 32-bit range: fallback.
std::int32_t readIntAttribute (const juce::XmlElement& element, const juce::Identifier& name,
                               std::int32_t fallback = 0);
} // namespace vantrel
