// The response curves in dB that the editor draws and the learning side compares: the static
// curve (the equaliser as set) or the dynamic curve (each band's gain times the gain change its
// dynamics apply now), on one of the active engine's two curve grids (0: the editor's frequency
// list, 1: the learning grid, which also carries the output gain and the automatic gain).
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/base/EngineRecords.h"

#include <complex>
#include <cstdint>

namespace vantrel::dsp
{

// Grid index of the editor's curve and of the learning side's curve.
constexpr std::int32_t kEditorCurveGrid = 0;
constexpr std::int32_t kLearnCurveGrid = 1;

// Writes the level in dB at each point of the grid into out (at least as many entries as the grid
// has frequencies). Rebuilds the grid's evaluation points when the engine's internal rate (or
// the frequency list's length) changed since they were built. An unknown grid or a null out does nothing.
void computeResponseCurves (DspEngine& engine, std::int32_t grid, double* out, bool dynamic);
// The same with the caller's storage, for the audio thread: nothing is allocated once response and
// scratch hold the grid's size.
void computeResponseCurves (DspEngine& engine, std::int32_t grid, double* out, bool dynamic, ComplexResponse& response,
                            ResponseScratch& scratch);

// Level of one response value in dB as the display shows it: floored at −50 dB, with the
// polynomial of the gain-change meter between about −10 and +0.04 dB, and at most +100 dB.
double displayLevelDb (std::complex<double> response) noexcept;

} // namespace vantrel::dsp
