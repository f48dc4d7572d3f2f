// Parameter text to value, for every parameter of the product and of the global settings: the first
// byte picks the parameter, the rest is the text. Whatever is accepted is finite and in range.
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/ParamManager.h"
#include "product/processor/ProductParameterTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    static const auto product = createParameters();
    static const auto settings = std::make_unique<GlobalParamList>();
    if (size == 0)
        return 0;

    const auto productCount = product->getNumParameters();
    const auto pick = (std::int32_t) data[0] % (productCount + settings->getNumParameters());
    auto& p = pick < productCount ? product->getParameter (pick) : settings->getParameter (pick - productCount);
    juce::String text;
    if (! fuzz::textOf (data + 1, size - 1, text))
        return 0;

    double value = 0.0;
    if (p.textToValue (text, value))
        fuzz::require (std::isfinite (value), "a text gives a finite value");
    if (p.textToValueLenient (text, value))
        fuzz::require (std::isfinite (value), "a typed text gives a finite value");
    float position = 0.0f;
    if (p.textToNormalised (text, position))
        fuzz::require (position >= 0.0f && position <= 1.0f, "a position lies in 0..1");

    p.setValueFromText (text);
    fuzz::require (std::isfinite (p.getValue()) && p.getValue() >= p.getMinimum() && p.getValue() <= p.getMaximum(),
                   "the value stays finite and in range");
    p.valueToText (p.getValue());
    p.setSnapValues (text);
    return 0;
}
