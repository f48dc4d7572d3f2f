// The render host's bus setting short of memory: the layout it reads before setting the buses is
// made with its room first, so a refused allocation there says std::bad_alloc (the run then ends
// saying that memory ran short) instead of a write through the null block JUCE's copy keeps.
#include "product/processor/BusLayouts.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/StubProcessor.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
class ProductBusesProcessor : public StubProcessor
{
public:
    ProductBusesProcessor()
        : StubProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                             .withInput ("Sidechain", juce::AudioChannelSet::mono(), true))
    {
    }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return isProductBusesLayoutSupported (layout); }
};

TEST (ConfigureBusesAllocation, ARefusedReadOfTheLayoutSaysBadAllocAndChangesNothing)
{
    if (! test::heap::cAllocatorWatched)
        GTEST_SKIP() << "the sanitizer's runtime owns malloc, which JUCE's arrays use";
    // The first two allocations are the read layout's two lists; JUCE's setBusesLayout follows.
    for (const long refused : { 1L, 2L })
    {
        ProductBusesProcessor processor;
        const auto before = processor.getBusesLayout();
        render::BusSetup setup;
        test::heap::refuseCountdown = refused;
        EXPECT_THROW (render::configureBuses (processor, 1, 0, setup), std::bad_alloc) << refused;
        test::heap::refuseCountdown = 0;
        EXPECT_TRUE (processor.getBusesLayout() == before);
        EXPECT_EQ (setup.mainChannels, 2);
    }
}
} // namespace
} // namespace vantrel::test
