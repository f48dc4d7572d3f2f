// A window onto the band structure's cut loop for tests: a tap attached to a band filter set sees
// the sections' states as each run of the loop receives them, and afterwards the run's input, its
// gains and its output before any difference stage. Nothing is attached in the product; the banks
// ask once per run, outside their per-sample loops.
#pragma once

#include "dsp/base/EngineCodes.h"

#include <cstdint>

namespace vantrel::dsp
{

template <typename T>
struct BandFilterSetT;

// Which coefficients band b ran with.
enum class CutLoopCoefficients : std::int32_t
{
    own,       // its own section, sectionsA[b]
    blended,   // per sample, the Surgical blend for that sample's gain (refreshSurgicalSection)
    blendOnce, // sectionsC[b], refreshed once for the run
};

template <typename T>
struct CutLoopRunT
{
    const T* x = nullptr; // the run's input
    const T* y = nullptr; // the loop's output
    // Row j at gains + j·rowStride: bands 1..6, then the wide band (rowStride 0: one row for all).
    const T* gains = nullptr;
    std::int32_t rowStride = kBandsWithWide;
    std::int32_t count = 0;
    CutLoopCoefficients coefficients = CutLoopCoefficients::own;
    bool cascade = false; // the cut bands ran as a cascade of single inverses
};

template <typename T>
struct CutLoopTapT
{
    virtual ~CutLoopTapT() = default;
    virtual void entering (const BandFilterSetT<T>& set) noexcept = 0;
    virtual void ran (const BandFilterSetT<T>& set, const CutLoopRunT<T>& run) noexcept = 0;
};

} // namespace vantrel::dsp
