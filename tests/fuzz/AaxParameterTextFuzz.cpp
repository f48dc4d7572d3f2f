// Fuzz target: value texts typed by users or sent by hosts. Parsing never yields a value outside
// the parameter's range or one that is not finite, and every value prints back as text.
#include "host/aax/Libs/AAXLibrary/source/AAX_CLinearTaperDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CNumberDisplayDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameter.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text (reinterpret_cast<const char*> (data), size); // may hold zero bytes
    const AAX_CString aaxText (text.c_str());

    double parsed = 0;
    if (parseLeadingNumber (text, parsed) && ! std::isfinite (parsed))
        std::abort();
    if (AAX_CString (text).parseNumber (parsed) && ! std::isfinite (parsed))
        std::abort();

    const AAX_CNumberDisplayDelegate<float, 3, 0> display;
    float value = 0;
    if (display.textToValue (aaxText, value) && ! std::isfinite (value))
        std::abort();

    AAX_CParameter<float> parameter ("1", AAX_CString ("Gain"), 0.0f, AAX_CLinearTaperDelegate<float, 0> (-24.0f, 24.0f), display, true);
    parameter.setValueFromText (aaxText);
    float stored = 0;
    parameter.valueAsFloat (stored);
    if (! (stored >= -24.0f && stored <= 24.0f))
        std::abort();
    double normalised = 0;
    if (parameter.normalisedFromText (aaxText, normalised) && ! (normalised >= 0.0 && normalised <= 1.0))
        std::abort();

    for (std::int32_t length : { -1, 0, 1, 3, 8, 31 })
    {
        AAX_CString shown;
        parameter.valueTextOfLength (length, shown);
        if (length >= 0 && shown.length() > std::uint32_t (length))
            std::abort();
    }
    return 0;
}
