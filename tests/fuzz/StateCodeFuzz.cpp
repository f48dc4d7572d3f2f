// The state copy code road: a pasted text applied to the product's parameters. Whatever the text,
// every parameter keeps a finite value inside its range.
#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductParameterTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    static const auto state = std::make_unique<StateManager> (createParameters(), VantrelAudioProcessor::kConfigFileName);

    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    state->applyStateCode (text, VantrelAudioProcessor::kProductName);
    for (std::int32_t i = 0; i < state->getNumParameters(); ++i)
    {
        const auto& p = state->getParameter (i);
        const double v = p.getValue();
        fuzz::require (std::isfinite (v), "parameter values stay finite");
        fuzz::require (v >= p.getMinimum() && v <= p.getMaximum(), "parameter values stay in range");
    }
    return 0;
}
