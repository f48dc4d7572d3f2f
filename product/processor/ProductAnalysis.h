// The lazy analyser data of the product processor. Nothing reads the analyser of an instance without
// an editor, a display reader, a peer or learning, so its FFT plans, frames, statistics, learning
// sums and learn-spectrum arrays are made only when one of these first appears, off the audio
// thread, and handed over by pointer:
//   - offerAnalysisData (never the audio thread; one caller at a time) puts a prepared set in the
//     offered slot, after taking back a set still waiting there and freeing the retired ones;
//   - adoptAnalysisData (the audio thread at a block's start, or a thread that holds the processing
//     lock, before any data item) takes the offered set in, points the engines into it, gives it
//     the analyser speed and the learning state, and pushes the set it replaced on the retired list
//     (lock-free: an offer may empty the list meanwhile).
// Adoption allocates and frees nothing.
#pragma once

#include "product/processor/ProductParameterHook.h"

#include <memory>

namespace vantrel
{
// The analyser data of both engines and the learn spectrum's arrays at the base rate. Allocates
// and plans FFTs.
std::unique_ptr<ProductAnalysisData> makeAnalysisData (double rate);

void offerAnalysisData (ProductDspState& state, std::unique_ptr<ProductAnalysisData> data);

// True when an offered set was taken in.
bool adoptAnalysisData (ProductHookContext& context) noexcept;

// The analyser smoothing and peak fall of speed choice 0..2 ("Fast|Normal|Original"); nothing
// without analyser data. Allocates nothing.
template <typename T>
void setAnalyzerSpeed (dsp::EngineT<T>& engine, std::int32_t speed) noexcept;

// Teardown: the engines let go and every set is freed.
void freeAnalysisData (ProductHookContext& context) noexcept;
} // namespace vantrel
