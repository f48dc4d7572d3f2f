// The numbered data items the processor serves to the editor, the smart-operations panel and the
// learn controller, and the commands they send. Clients reach these through DataInterface: on their
// own thread under the processing lock, or on the audio thread between sub-blocks; the curves, the
// solo spectrum and the learned spectrum only on a client's thread, computed off the lock from a
// copy made under it (by the client, or by the audio thread while the client waits).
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

// The items that take real work (curves, responses, the learned spectrum) are computed by the
// client off the processing lock, from a copy of what they read made under it (by the client or,
// while its client waits, by the audio thread): the active engine's core, its rate, the analyser's
// powers and the learned sums.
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
    // The learned frames' bin powers as summed, and how many frames: the client takes the roots,
    // into arrays built beforehand (the two-lane engine's and the single-lane one's, half as long).
    std::vector<float> learnSums;
    std::int32_t learnFrames = 0;
    ServedArrayRing learnSpectrum, monoLearnSpectrum;
};
bool isCapturedItem (std::int32_t id) noexcept;
// Whether a command may run on the audio thread, after prepareGridCommand made a grid's lists: it
// then neither allocates, frees nor waits there (an analyser reset, learning, solo, a grid swap).
bool isAudioThreadCommand (std::int32_t id, const juce::var& value) noexcept;
// The curve refresh commands only raise atomic flags: taken without the processing lock, on both
// engines (the one not running recomputes once when it comes). False for every other command.
bool refreshCurvesWithoutLock (dsp::DspEngine& engine, std::int32_t id) noexcept;
// On the client's thread before a capture: room for what it copies, with the learned spectrum for
// the two engines' learn accumulators of the sizes given (0: not wanted). Throws std::bad_alloc
// when the memory is not there.
void prepareDisplayCapture (DisplayCapture& capture, std::size_t monoLearnBins, std::size_t learnBins);
// With the processing lock held: what the items of mask need. Copies only, within the room made.
void captureDisplayData (ProductHookContext& context, DisplayCapture& capture, std::uint32_t mask) noexcept;
// Off the lock (under the client lock): a captured item's value.
juce::var capturedDisplayData (DisplayCapture& capture, std::int32_t id);
// A grid command's frequencies, before it takes the processing lock: the capture's grid and the
// engines' new frequency lists, which the command then only swaps in.
void prepareGridCommand (ProductHookContext& context, DisplayCapture& capture, std::int32_t id, const juce::var& value);
} // namespace vantrel
