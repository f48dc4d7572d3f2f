// Number texts with a fixed count of digits after the point; parsing reads a leading number.
#pragma once

#include "host/aax/Interfaces/AAX_IParameter.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <cmath>
#include <limits>

template <typename T, std::int32_t Precision = 2, std::int32_t SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
    AAX_CNumberDisplayDelegate* clone() const override { return new AAX_CNumberDisplayDelegate (*this); }

    bool valueToText (T value, AAX_IString& out) const override
    {
        AAX_CString text;
        text.appendNumber (double (value), Precision);
        out.set (text.get());
        return true;
    }

    bool valueToTextOfLength (T value, std::int32_t length, AAX_IString& out) const override
    {
        AAX_CString text;
        text.appendNumber (double (value), Precision);
        const auto m = std::uint32_t (length > 0 ? length : 0);
        if (text.length() > m)
            text.erase (m, text.length() - m);
        // A text cut just after its point reads better without it.
        if (length > 0 && text.length() == m && m > 0 && *text.charAt (m - 1) == '.')
            text.erase (m - 1, 1);
        out.set (text.get());
        return true;
    }

    bool textToValue (const AAX_IString& text, T& out) const override
    {
        double value = 0.0;
        // A number the value type cannot hold is no value of it.
        if (! parseLeadingNumber (text.get() != nullptr ? text.get() : "", value)
            || std::fabs (value) > double (std::numeric_limits<T>::max()))
        {
            out = T (0);
            return false;
        }
        out = T (value);
        return true;
    }
};
