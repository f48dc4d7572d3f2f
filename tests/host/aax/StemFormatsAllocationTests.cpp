// The full bus layout, as registration and every instance derive it, with each of its allocations
// refused in turn: the same layout or std::bad_alloc, never a write through the null block JUCE's
// arrays keep where malloc fails.
#include "framework/processor/BusesLayouts.h"
#include "host/aax/wrapper/StemFormats.h"
#include "product/processor/BusLayouts.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/StubProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::test
{
namespace
{
using juce::AudioChannelSet;

// The product's buses and accepted layouts, without the rest of the processor.
class ProductBusesProcessor : public StubProcessor
{
public:
    // The bus order matters: "Input" becomes the first entry of inputBuses and "Sidechain" the
    // second, with the one output in its own list. All three start enabled, so the current layout
    // has two inputs and one output.
    ProductBusesProcessor()
        : StubProcessor (BusesProperties()
                             .withInput ("Input", AudioChannelSet::stereo(), true)
                             .withOutput ("Output", AudioChannelSet::stereo(), true)
                             .withInput ("Sidechain", AudioChannelSet::mono(), true))
    {
    }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return isProductBusesLayoutSupported (layout); }
};

// Each pair is derived once with memory available, then again for each refusal. A refused run
// passes either by throwing or by giving exactly the first result.
TEST (StemFormatsAllocation, FullLayoutIsWholeOrBadAllocWithEachAllocationRefused)
{
    if (! test::heap::cAllocatorWatched)
        GTEST_SKIP() << "the sanitizer's runtime owns malloc, which JUCE's arrays use";
    ProductBusesProcessor processor;
    const std::pair<AudioChannelSet, AudioChannelSet> pairs[] {
        { AudioChannelSet::stereo(), AudioChannelSet::stereo() },
        { AudioChannelSet::mono(), AudioChannelSet::mono() },
        { AudioChannelSet::stereo(), AudioChannelSet::mono() },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1() },
    };
    for (const auto& pair : pairs)
    {
        const auto& in = pair.first;
        const auto& out = pair.second;
        SCOPED_TRACE (in.getDescription() + " -> " + out.getDescription());
        // The reference is taken before any refusal begins, so it can't itself be damaged by one.
        const auto expected = aax::deriveFullLayout (processor, in, out);
        // Declared outside the lambda so the check can read it afterwards. When a run throws, the
        // assignment may never have happened, so the value is compared only for runs that
        // returned.
        aax::FullLayout got;
        const int refused = test::heap::refuseEachInTurn ([&] { got = aax::deriveFullLayout (processor, in, out); },
                                                          [&] (bool threw) {
                                                              if (! threw)
                                                              {
                                                                  EXPECT_EQ (got.found, expected.found);
                                                                  EXPECT_TRUE (got.layout == expected.layout);
                                                              }
                                                          });
        // Guards against an empty pass: if no allocation were refused, the callback's comparisons
        // would prove nothing.
        EXPECT_GT (refused, 2); // the layouts' lists do allocate
    }
}

TEST (StemFormatsAllocation, LayoutCopiesAreWholeOrBadAllocWithEachAllocationRefused)
{
    if (! test::heap::cAllocatorWatched)
        GTEST_SKIP() << "the sanitizer's runtime owns malloc, which JUCE's arrays use";
    ProductBusesProcessor processor;
    const auto current = layoutOf (processor);
    // Two inputs means both the main input and the side chain are in the layout being copied.
    ASSERT_EQ (current.inputBuses.size(), 2);
    juce::AudioProcessor::BusesLayout got;
    // Both ways of making a layout are held to a stricter rule than the derivation: exactly two
    // refusals, and each must throw. Returning a layout after a refusal fails here even if its
    // contents happen to match.
    for (const auto& make : std::initializer_list<std::function<juce::AudioProcessor::BusesLayout()>> {
             [&] { return layoutOf (processor); }, [&] { return copyOfLayout (current); } })
        EXPECT_EQ (test::heap::refuseEachInTurn ([&] { got = make(); },
                                                 [] (bool threw) { EXPECT_TRUE (threw); }),
                   2);
}
} // namespace
} // namespace vantrel::test
