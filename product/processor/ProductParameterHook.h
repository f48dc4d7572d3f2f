// The product's parameter-changed hook: one parameter index in, engine settings and filter designs
// out, written alike into both engines of the DspEngine so that a change of channel mode needs no
// reconfiguration. A read of a parameter for the engine consumes its pending DSP bit, so a group of
// parameters changed together (a preset, an A/B switch, a smart operation) redesigns a band once.
//
// Runs wherever the framework dispatches: on the audio thread between sub-blocks, or on another
// thread that holds the processor's callback lock. It allocates nothing except where a service it
// calls must (a snap list at a band-type change, a cascade that grows, a quality change).
#pragma once

#include "dsp/base/EngineRecords.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductDspState.h"

#include <cstdint>

namespace vantrel
{
// Everything the hook works on.
struct ProductHookContext
{
    VantrelAudioProcessor& processor;
    dsp::DspEngine& engine;
    ProductDspState& state;
};

// Indices 0..138; others do nothing.
void productParameterChanged (ProductHookContext& context, std::int32_t index);

// Band indices 0..107.
void bandParameterChanged (ProductHookContext& context, std::int32_t index);
// Builds each band's two Q snap lists from the configuration in memory (construction only: reads
// the configuration store and allocates).
void prepareBandQSnapLists (ProductHookContext& context);
// Filters, wide band and global parameters, indices 108..138.
void globalParameterChanged (ProductHookContext& context, std::int32_t index);

// The solo part of the selection: soloActive of both cores from the DspEngine's solo switch and
// the selection, the automatic gain where solo ends, the engines' solo and their response flags.
void applySoloState (dsp::DspEngine& engine);

// The sidechain-link bookkeeping of every band from the values the parameters hold now, with
// nothing counted as moved (construction, and the first band design after a recall).
void syncLinkBookkeeping (ProductHookContext& context) noexcept;

// The latency the host sees from the active engine; and handing it to the host.
std::int32_t engineLatency (const dsp::DspEngine& engine) noexcept;
void updateHostLatency (ProductHookContext& context);

// Both refresh flags (response, threshold curve) of both grids of one engine, or only the
// response flag.
template <typename T>
void markCurvesStale (dsp::EngineT<T>& engine, bool response, bool threshold) noexcept
{
    for (auto& grid : engine.curveGrids)
    {
        if (response)
            grid.stale[0] = true;
        if (threshold)
            grid.stale[1] = true;
    }
}

namespace hookdetail
{
inline Parameter& parameter (ProductHookContext& c, std::int32_t index) noexcept
{
    return c.processor.getStateManager().getParameter (index);
}
// Reads for the engine, consuming the pending DSP bit.
inline double takeValue (ProductHookContext& c, std::int32_t index) noexcept
{
    auto& p = parameter (c, index);
    p.clearChangedBits (ParameterChangedBits::dspUpdate);
    return p.getRoundedValue();
}
inline std::int32_t takeInt (ProductHookContext& c, std::int32_t index) noexcept
{
    auto& p = parameter (c, index);
    p.clearChangedBits (ParameterChangedBits::dspUpdate);
    return p.getIntValue();
}
inline bool takeBool (ProductHookContext& c, std::int32_t index) noexcept
{
    auto& p = parameter (c, index);
    p.clearChangedBits (ParameterChangedBits::dspUpdate);
    return p.getBoolValue();
}
} // namespace hookdetail
} // namespace vantrel
