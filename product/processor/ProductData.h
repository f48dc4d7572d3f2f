// The numbered data items the processor serves to the editor, the smart-operations panel and the
// learn controller, and the commands they send. Clients reach these through DataInterface: on their
// own thread under the DataInterface lock, or on the audio thread between sub-blocks. Arrays are
// served from storage built beforehand (ProductDspState::servedArrays), so serving allocates only
// when a grid's length has changed since the last preparation.
#pragma once

#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterHook.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantrel
{
constexpr int kSpectrumValues = 400;
constexpr int kLearnPoints = 49;

// The value of a data item; void for unknown ids and for items with nothing to deliver.
juce::var getProductData (ProductHookContext& context, std::int32_t id);
// A command; unknown ids are ignored.
void setProductData (ProductHookContext& context, std::int32_t id, const juce::var& value);

// Builds the storage of every array item for the engine as prepared. Allocates.
void prepareServedData (ProductHookContext& context);
} // namespace vantrel
