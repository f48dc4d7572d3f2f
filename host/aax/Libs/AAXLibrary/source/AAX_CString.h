// The layer's text type: an 8-bit byte string, always zero-terminated when handed to the host,
// with the number formatting and parsing the parameter texts use.
#pragma once

#include "host/aax/Interfaces/AAX_IString.h"

#include <cstdint>
#include <string>

class AAX_CString : public AAX_IString
{
public:
    AAX_CString() = default;
    AAX_CString (const char* text) : content (text != nullptr ? text : "") {}
    AAX_CString (const std::string& text) : content (text) {}
    AAX_CString (const AAX_CString& other) = default;
    explicit AAX_CString (const AAX_IString& other) : content (safe (other.get())) {}
    AAX_CString& operator= (const AAX_CString& other) = default;
    ~AAX_CString() override = default;

    // What the host sees.
    std::uint32_t length() const override { return std::uint32_t (content.size()); }
    std::uint32_t maxLength() const override { return 0xFFFFFFFEu; }
    const char* get() const override { return content.c_str(); }
    void set (const char* text) override { content = safe (text); }
    void assign (const AAX_IString& other) override { content = safe (other.get()); }
    AAX_IString& assignText (const char* text) override
    {
        set (text);
        return *this;
    }

    // What the layer uses.
    void clear() { content.clear(); }
    void erase (std::uint32_t position, std::uint32_t count);
    void append (const char* text) { content += safe (text); }
    // Fixed notation with exactly `precision` digits after a '.', no grouping, '-' for negatives.
    void appendNumber (double value, std::int32_t precision);
    // Reads a number from the start as a standard input stream does; on failure writes 0 and
    // returns false.
    bool parseNumber (double& outValue) const;
    void substring (std::uint32_t position, std::uint32_t count, AAX_IString& out) const;
    bool equals (const AAX_IString& other) const { return content == safe (other.get()); }
    bool differs (const AAX_IString& other) const { return ! equals (other); }
    bool differs (const char* text) const { return content != safe (text); }
    // No bounds check: callers pass indexes below the length.
    const char* charAt (std::uint32_t index) const { return content.c_str() + index; }

    const std::string& std() const noexcept { return content; }

private:
    static const char* safe (const char* text) { return text != nullptr ? text : ""; }
    std::string content;
};

// The number reading rule of `AAX_CString::parseNumber` on any text (also used by the fuzz target).
bool parseLeadingNumber (const std::string& text, double& outValue);
