// The numbered data items the processor serves to the editor, the smart-operations panel and the
// learn controller, and the commands they send. Clients reach these through DataInterface: on their
// own thread under the processing lock, or on the audio thread between sub-blocks; the curves and
// the solo spectrum only on a client's thread, computed off the lock from a copy made under it.
// Commands run under the processing lock, on the sending thread or, while audio flows, on the
// audio thread between sub-blocks (isAudioThreadCommand).
// Arrays are served from storage built beforehand (ProductDspState::servedArrays), so serving
// allocates only when a grid's length has changed since the last preparation.
#pragma once

#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterHook.h"

#include "dsp/base/SectionResponse.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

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

// The items that take real work (curves, responses) are computed by the client off the processing
// lock, from a copy of what they read made under it: the active engine's core, its rate and the
// analyser's powers. Client side only (the audio thread never touches it).
struct DisplayCapture
{
    struct Grid
    {
        std::vector<double> frequencies;
        dsp::UnitCirclePoints points;
        double builtForRate = 0.0;
    };
    bool mono = false;
    std::uint32_t items = 0; // the captured items that have something to serve
    dsp::ChannelCore monoCore;
    dsp::StereoCore stereoCore;
    double rate = 0.0, outputGain = 1.0;
    std::array<double, kSpectrumValues> power {};
    int powers = 0;
    bool soloResponse = false;
    dsp::UnitCirclePoints analyzerPoints;
    std::array<Grid, 2> grids;   // the frequencies the clients sent, under gridLock
    std::mutex gridLock;
    dsp::ComplexResponse response, bandsResponse;
    dsp::ResponseScratch scratch;
};
bool isCapturedItem (std::int32_t id) noexcept;
// Whether a command may run on the audio thread, after prepareGridCommand made a grid's lists: it
// then neither allocates, frees nor waits there (an analyser reset, learning, solo, a grid swap).
bool isAudioThreadCommand (std::int32_t id, const juce::var& value) noexcept;
// The curve refresh commands only raise atomic flags: taken without the processing lock, on both
// engines (the one not running recomputes once when it comes). False for every other command.
bool refreshCurvesWithoutLock (dsp::DspEngine& engine, std::int32_t id) noexcept;
// With the processing lock held: what the items of mask need.
void captureDisplayData (ProductHookContext& context, DisplayCapture& capture, std::uint32_t mask);
// Off the lock (under the client lock): a captured item's value.
juce::var capturedDisplayData (DisplayCapture& capture, std::int32_t id);
// A grid command's frequencies, before it takes the processing lock: the capture's grid and the
// engines' new frequency lists, which the command then only swaps in.
void prepareGridCommand (ProductHookContext& context, DisplayCapture& capture, std::int32_t id, const juce::var& value);
} // namespace vantrel
