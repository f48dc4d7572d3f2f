// What the product processor keeps beside its DspEngine for the audio side: the bus flags of the
// block loop, the analyser mode, the parameter hook's sidechain-link bookkeeping, the slope
// prototypes (made once, so that a filter redesign on the audio thread computes no prototype), and
// the storage the data items are served from. The processor owns one of these by value.
#pragma once

#include "dsp/design/SlopePrototypes.h"
#include "dsp/base/EngineRecords.h"
#include "framework/processor/Parameter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>
#include <cstdint>

namespace vantrel
{
// Prototype sections for every cascade length 1..kMaxCascadeSections, low-pass and high-pass, of
// both families ("Surgical": Butterworth, "Musical": inverse Chebyshev).
struct SlopePrototypeTable
{
    static constexpr std::int32_t kMaxSections = dsp::kMaxCascadeSections;
    using Sections = std::array<dsp::PrototypeSection, kMaxSections>;

    SlopePrototypeTable();

    // n in 1..kMaxSections; other n are clamped.
    const Sections& get (bool surgical, bool highPass, std::int32_t n) const noexcept;

private:
    // [surgical][highPass][n - 1]
    std::array<std::array<std::array<Sections, kMaxSections>, 2>, 2> table {};
};

// Arrays served to the editor come from slots built beforehand and taken in turn. A client keeps
// at most the value it fetched last (in its cache) and the one on its way (staged), so with four
// slots the one rewritten next is never one a client reads; the slots keep a reference each, so
// the audio thread never frees an array either.
class ServedArrayRing
{
public:
    static constexpr int kSlots = 4;

    // Builds every slot as an array of `length` double vars. Allocates; throws std::bad_alloc when
    // it cannot (and is then left unbuilt).
    void prepare (int length);
    // The next slot, when it was built for `length`; otherwise rebuilt first (which allocates: only
    // a grid or rate change off the audio thread's usual road asks for a new length). A void var
    // when the rebuild found no memory.
    juce::var next (int length);
    int length() const noexcept { return builtLength; }

private:
    std::array<juce::var, kSlots> slots;
    int builtLength = -1;
    int position = 0;
};

// What only the analyser display and learning read, for both engines: their analyser data. Made at
// one rate off the audio thread when something first reads them (see ProductAnalysis.h).
struct ProductAnalysisData
{
    std::unique_ptr<dsp::EngineAnalysis> mono, stereo;
    double sampleRate = 0.0;
    ProductAnalysisData* nextRetired = nullptr; // the retired list (see ProductAnalysis.h)
};

// A hard switch (a pass filter on, off or to another slope, fixed latency, the channel mode)
// changes the signal's road at once, which steps the waveform. It is heard instead as a short duck:
// the last output before the switch fades to silence while the change travels through the
// engine's latency, then the new output fades in. Audio thread only.
struct SwitchDeclick
{
    bool requested = false; // set by the parameter hook
    bool running = false;   // audio ran since the last preparation (a switch before it is not heard)
    std::int32_t outLength = 0, outRemaining = 0;
    std::int32_t inLength = 0, inRemaining = 0;
    std::array<double, 2> held {}, last {};
    std::array<std::int32_t, 4> passFilters { -1, -1, -1, -1 }; // high-pass on, slope, low-pass on, slope

    void request() noexcept { requested = requested || running; }
    void reset() noexcept
    {
        requested = running = false;
        outRemaining = inRemaining = 0;
        held = last = {};
    }
};

struct ProductDspState
{
    ProductDspState();

    SwitchDeclick declick;

    // Block loop (audio thread), read by the data items without locking.
    bool mainBusMono = false;
    bool sidechainPresent = true;
    bool hostBypassed = false;
    std::int32_t analyzerMode = dsp::analyzerOff;
    std::int32_t analyzerSpeed = 0;     // given to analyser data that arrives later

    // The analyser data the engines point into (null until something reads it), the set prepared
    // off the audio thread and not yet taken in, and the sets it replaced (a list), freed off the
    // audio thread.
    ProductAnalysisData* analysis = nullptr;
    std::atomic<ProductAnalysisData*> offeredAnalysis { nullptr };
    std::atomic<ProductAnalysisData*> retiredAnalysis { nullptr };

    // Sidechain-link bookkeeping of the band design, per band. It starts from the values the
    // parameters hold and starts again from them after every recall of a whole state (the state
    // manager's recall count it last saw), so only a user's move of a linked band is handed on.
    std::uint32_t seenStateRecalls = 0;
    std::array<std::int32_t, dsp::kBandCount> lastSidechainLink {};
    std::array<double, dsp::kBandCount> lastBandQ {};
    std::array<double, dsp::kBandCount> lastBandFreq {};
    std::array<bool, dsp::kBandCount> bandQMovedWhileLinked {};
    std::array<bool, dsp::kBandCount> bandFreqMovedWhileLinked {};

    // Each band's Q snap list for shelves [0] and bells [1], built at construction from the
    // configuration in memory, so a band-type change on the audio thread only swaps lists.
    std::array<std::array<SnapListPtr, 2>, dsp::kBandCount> bandQSnapLists {};

    SlopePrototypeTable slopes;

    // Storage of the data items that carry arrays, one ring per item (see ProductData.h).
    std::array<ServedArrayRing, 26> servedArrays; // the learn spectrum's are in the analyser data
    // Scratch of the curve items, sized with the grids.
    std::vector<std::complex<double>> responseScratch;
    std::vector<double> curveScratch;
    // The response curves' own storage: served on the audio thread, so reserved when preparing.
    std::vector<std::complex<double>> curveResponse;
    dsp::ResponseScratch curveResponseScratch;
    // A grid command's frequency lists per grid and engine (mono, stereo), made before it takes the
    // processing lock and swapped in under it; then the lists they replaced, freed at the next.
    std::array<std::array<std::vector<double>, 2>, 2> preparedGridFrequencies;
    std::array<bool, 2> gridPrepared {};
};
} // namespace vantrel
