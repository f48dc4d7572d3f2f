// Display response curves of the active engine.
#include "dsp/design/DisplayCurves.h"

#include "dsp/design/Envelope.h"
#include "dsp/design/EqResponse.h"
#include "dsp/base/SectionResponse.h"

#include <cmath>

namespace vantrel::dsp
{

namespace
{
// |R|² above this (+100 dB) is shown as this, so an overflowing response stays drawable.
constexpr double kMaxDisplayPower = 1.0e10;

// Evaluates the complex response on the grid first, scales it while still linear if needed, and
// converts to dB last. R and scratch are overwritten, so nothing carries over between calls except
// the grid's cached points.
template <typename T>
void engineResponseCurves (EngineT<T>& engine, std::int32_t gridIndex, double* out, bool dynamic, ComplexResponse& R,
                           ResponseScratch& scratch)
{
    auto& grid = engine.curveGrids[static_cast<std::size_t> (gridIndex)];
    const auto& core = engine.core;

    const double rate = static_cast<double> (engine.factor) * engine.sampleRate;
    // The negated comparison also rebuilds when either rate is NaN, where a plain inequality test
    // on sizes alone would keep stale points.
    if (! (grid.builtForRate == rate) || grid.points.points.size() != grid.frequencies.size())
    {
        grid.builtForRate = rate;
        computeUnitCirclePoints (grid.points, grid.frequencies.data(),
                                 static_cast<std::int32_t> (grid.frequencies.size()), rate);
    }

    if (dynamic)
    {
        BandGains gains {};
        // The loop includes the wide band's entry. The held value is a level change turned into a
        // linear factor, so 0 leaves the set gain as it is.
        for (std::size_t b = 0; b < gains.size(); ++b)
            gains[b] = core.bandGains[b] * std::exp (kNeperPerDb * core.bank.envelopeStates[b].held);
        computeEqResponse (core, grid.points, gains, R, scratch);
    }
    else
    {
        computeEqResponse (core, grid.points, core.bandGains, R, scratch);
    }

    if (gridIndex == kLearnCurveGrid)
    {
        // Delta and solo drop only the automatic gain; the output gain still applies. With an
        // output gain of 2 and an automatic factor of 0.5 the scale is 1, and in solo it is 2.
        const bool autoGainApplies = core.autoGainOn && ! core.delta && ! core.solo;
        const double scale = engine.outputGain * (autoGainApplies ? core.autoGainFactor : 1.0);
        for (auto& r : R)
            r *= scale;
    }

    for (std::size_t k = 0; k < R.size(); ++k)
        out[k] = displayLevelDb (R[k]);
}
} // namespace

double displayLevelDb (std::complex<double> response) noexcept
{
    const double re = response.real();
    const double im = response.imag();
    double power = re * re + im * im;
    // An infinite part is tested separately because the other part may be NaN, which makes the
    // power NaN and the comparison false. Finite parts whose squares overflow, such as 1e200, are
    // caught by the comparison.
    if (std::isinf (re) || std::isinf (im) || power > kMaxDisplayPower)
        power = kMaxDisplayPower;
    // Half the meter's level of the power: the level of |R|. NaN lands on the floor.
    return 0.5 * envelopeGainToDb (power);
}

void computeResponseCurves (DspEngine& engine, std::int32_t grid, double* out, bool dynamic, ComplexResponse& response,
                            ResponseScratch& scratch)
{
    // The grid number is checked here because the helper uses it as an array index unchecked.
    if (out == nullptr || (grid != kEditorCurveGrid && grid != kLearnCurveGrid))
        return;
    if (monoEngineActive (engine))
        engineResponseCurves (engine.mono, grid, out, dynamic, response, scratch);
    else
        engineResponseCurves (engine.stereo, grid, out, dynamic, response, scratch);
}

void computeResponseCurves (DspEngine& engine, std::int32_t grid, double* out, bool dynamic)
{
    // Kept per thread so its capacity is reused; a thread's first call may allocate.
    thread_local ComplexResponse response;
    computeResponseCurves (engine, grid, out, dynamic, response, threadResponseScratch());
}

} // namespace vantrel::dsp
