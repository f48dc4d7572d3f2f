// The product's block loop: one host block of doubles cut into sub-blocks of at most 32 samples,
// each handed to the two-lane entry (stereo main bus) or the per-channel entry (mono main bus) of
// the DspEngine, with the parameter dispatch between sub-blocks. Runs on the host's audio thread
// with the callback lock held; allocates nothing and flushes denormals for the whole call.
#pragma once

#include "product/processor/ProductParameterHook.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantrel
{
// Samples per sub-block handed to the engine.
constexpr int kEngineSubBlock = 32;

// The analyser tap for this block: off without an editor, and for "Display: Hidden".
std::int32_t analyzerTapFor (bool editorOpen, std::int32_t analyzerMode) noexcept;

// mainBusMono from the main input layout (every parameter marked for dispatch when it flips) and
// sidechainPresent from the second input bus.
void updateBusFlags (ProductHookContext& context);

// processBlockDouble of the product: the main bus processed in place.
void processProductBlock (ProductHookContext& context, juce::AudioBuffer<double>& buffer, bool bypassed);
} // namespace vantrel
