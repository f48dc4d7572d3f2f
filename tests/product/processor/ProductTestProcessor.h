// The product processor with a few conveniences for tests: set a parameter and dispatch every
// pending change at once, as a flush from the editor side does.
#pragma once

#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

namespace vantrel::test
{
class ProductTestProcessor : public VantrelTirnelXEAudioProcessor
{
public:
    // Sets a parameter's value and dispatches every pending change.
    void set (std::int32_t index, double value)
    {
        getStateManager().getParameter (index).setValue (true, value);
        flushAll();
    }
    void flushAll()
    {
        const juce::ScopedLock lock (getCallbackLock());
        dispatchAllPendingParameters();
    }
    Parameter& param (std::int32_t index) { return getStateManager().getParameter (index); }
    // Makes the analyser data as an opening editor does and takes it in as the next block would.
    void makeAnalysisData()
    {
        prepareDisplayData();
        const juce::ScopedLock lock (getCallbackLock());
        getData (ProductDataId::LearningOn);
    }
};
} // namespace vantrel::test
