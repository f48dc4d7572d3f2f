#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

void AAX_CString::erase (std::uint32_t position, std::uint32_t count)
{
    if (position >= content.size())
        return;
    content.erase (position, count);
}

void AAX_CString::appendNumber (double value, std::int32_t precision)
{
    // The classic locale keeps '.' as the point and no digit grouping whatever the process uses.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios::fixed, std::ios::floatfield);
    out.precision (precision < 0 ? 0 : precision);
    out << value;
    content += out.str();
}

void AAX_CString::substring (std::uint32_t position, std::uint32_t count, AAX_IString& out) const
{
    if (position >= content.size())
    {
        out.set ("");
        return;
    }
    out.set (content.substr (position, count).c_str());
}

bool AAX_CString::parseNumber (double& outValue) const
{
    return parseLeadingNumber (content, outValue);
}

namespace
{
bool isExponentLetter (char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; }

bool mayBelongToNumber (char c)
{
    return (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x'
        || c == 'X' || c == 'p' || c == 'P' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

// Converts the whole collected text with the C locale's rules; the text must be used up entirely.
bool convertWhole (const std::string& text, double& value)
{
    if (text.empty())
        return false;
    // strtod follows the process locale's decimal point; ours is always '.'.
    static locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    errno = 0;
    const double v = cLocale != nullptr ? strtod_l (text.c_str(), &end, cLocale) : std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return false;
    // A text never yields infinity or not-a-number: those would travel on into parameter values.
    if (! std::isfinite (v))
        return false;
    value = v;
    return true;
}
} // namespace

bool parseLeadingNumber (const std::string& text, double& outValue)
{
    outValue = 0.0;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // Collect as a stream does: every character that can belong to a number text, signs only at
    // the start or right after an exponent letter; the collected text must then be a number.
    std::string collected;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool signAllowed = collected.empty() || isExponentLetter (collected.back());
        if ((c == '+' || c == '-') && signAllowed)
            collected += c;
        else if (mayBelongToNumber (c))
            collected += c;
        else
            break;
    }
    double value = 0.0;
    if (! convertWhole (collected, value))
        return false;
    outValue = value;
    return true;
}
