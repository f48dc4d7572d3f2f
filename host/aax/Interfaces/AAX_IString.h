// The text type the host sees: names, identifiers and value texts cross the boundary only through
// this abstract base, so its virtual operations are the contract with the host.
#pragma once

#include <cstdint>

class AAX_IString
{
public:
    virtual ~AAX_IString() = default;
    virtual std::uint32_t length() const = 0;
    virtual std::uint32_t maxLength() const = 0;
    virtual const char* get() const = 0;
    virtual void set (const char* text) = 0;
    virtual void assign (const AAX_IString& other) = 0;
    virtual AAX_IString& assignText (const char* text) = 0;
};
