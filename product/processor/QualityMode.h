// Quality mode, preparation and the latency and tail the host is told. A quality change prepares
// both engines anew at the stored rate and marks every rate-dependent parameter changed, so the
// parameter hook redesigns what depends on the internal rate.
#pragma once

#include "product/processor/ProductParameterHook.h"

#include <cstdint>

namespace vantrel
{
// Nothing when code is the active engine's code already.
void setQualityMode (ProductHookContext& context, std::int32_t code);

// The quality code an offline render runs at when "always_highest_quality" is set: "Precise"
// becomes "Insane", the codes without the saturation stages become "Insane-", and "Insane" stays.
std::int32_t highestQualityFor (std::int32_t code) noexcept;

// The product's part of prepareToPlay, after the framework's own preparation: quality, engine
// preparation at sampleRate, bus flags, the pending parameter changes, latency, reset.
void prepareProduct (ProductHookContext& context, double sampleRate);

// Engine latency over the stored sample rate.
double tailLengthSeconds (const dsp::DspEngine& engine, double sampleRate) noexcept;
} // namespace vantrel
