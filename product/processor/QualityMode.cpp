// Quality mode, preparation and latency.
#include "product/processor/QualityMode.h"

#include "dsp/engine/EnginePreparation.h"
#include "product/processor/ProductBlockLoop.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductData.h"

namespace vantrel
{
namespace P = ProductParams;

// Switches both engines to a quality code and brings along what hangs on it: engine rate,
// rate-dependent parameters, host latency and attack limits. Preparation chooses the code, raised
// for offline renders when that setting is on, and applies it through the same switch. It then
// dispatches pending parameter changes before it reads the latency, so that the figure reflects
// them.
std::int32_t highestQualityFor (std::int32_t code) noexcept
{
    if (code == dsp::qualityPrecise || code == dsp::qualityInsane)
        return dsp::qualityInsane;
    return dsp::qualityInsaneMinus;
}

void setQualityMode (ProductHookContext& c, std::int32_t code)
{
    auto& engine = c.engine;
    // Only the active engine's code is compared, but both are written below, so the idle engine
    // holds the same code when it takes over.
    const std::int32_t current = dsp::monoEngineActive (engine) ? engine.mono.quality : engine.stereo.quality;
    if (code == current)
        return;

    engine.stereo.quality = code;
    engine.mono.quality = code;
    dsp::setEngineSampleRate (engine, c.processor.getCurrentSampleRate());
    dsp::resetDspEngine (engine);

    auto& state = c.processor.getStateManager();
    for (std::int32_t i = 0; i < state.getNumParameters(); ++i)
    {
        auto& p = state.getParameter (i);
        // This only marks the parameters; their redesign waits for a later dispatch, such as the
        // one in prepareProduct.
        if ((p.getFlags() & ParameterFlags::sampleRateDependent) != 0)
            p.setChangedBits (ParameterChangedBits::allOrdinary);
    }

    updateHostLatency (c);

    // The "Insane" codes run at the highest internal rate and resolve attacks down to 0.01 ms.
    const bool fine = code == dsp::qualityInsane || code == dsp::qualityInsaneMinus;
    for (const auto index : P::attackParameters)
        state.getParameter (index).setLimitedRange (P::attackLimitDecimals,
                                                    fine ? P::attackLimitMinimumFine : P::attackLimitMinimum,
                                                    P::attackLimitMaximum, P::attackLimitDefault);
}

void prepareProduct (ProductHookContext& c, double sampleRate)
{
    auto& processor = c.processor;
    auto& quality = processor.getStateManager().getParameter (P::quality);
    // The quality is applied directly below, so its pending update is dropped before the dispatch
    // further down.
    quality.clearChangedBits (ParameterChangedBits::dspUpdate);
    std::int32_t code = quality.getIntValue();
    if (processor.isNonRealtime() && processor.isAlwaysHighestQuality())
        code = highestQualityFor (code);

    setQualityMode (c, code);
    // Needed even after setQualityMode, which returns early when the code is unchanged and would
    // leave a new sample rate unapplied.
    dsp::setEngineSampleRate (c.engine, sampleRate);

    updateBusFlags (c);
    prepareServedData (c);

    if (! processor.hasPeer())
    {
        // Keeps the audio callback out while the parameters are dispatched from this thread.
        const juce::ScopedLock lock (processor.getCallbackLock());
        const juce::ScopedNoDenormals noDenormals;
        // Everything pending, in as many passes as hooks that mark others need.
        processor.dispatchAllPendingParameters();
    }

    const std::int32_t latency = engineLatency (c.engine);
    if (latency != processor.getLatencySamples())
        processor.setLatencySamples (latency);

    dsp::resetDspEngine (c.engine);
    c.state.declick.reset();
}

double tailLengthSeconds (const dsp::DspEngine& engine, double sampleRate) noexcept
{
    // Written as a negated comparison so that NaN, like zero and negative rates, gives no tail
    // instead of reaching the division.
    if (! (sampleRate > 0.0))
        return 0.0;
    // For example, 480 samples of latency at 48000 Hz give 0.01 s.
    return (double) engineLatency (engine) / sampleRate;
}
} // namespace vantrel
