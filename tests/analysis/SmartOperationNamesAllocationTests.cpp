// The smart operations' names and target labels and the filter slopes' texts with each of their
// allocations refused in turn: the whole list or std::bad_alloc, never a string written into the
// null block a refused malloc leaves, nor one destroyed that was never made.
#include "analysis/SmartOperation.h"
#include "analysis/SpectralHelpers.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::test
{
TEST (SmartOperationNamesAllocation, ListsAreWholeOrBadAllocWithEachAllocationRefused)
{
    const std::function<juce::StringArray()> lists[] { smartOperationNames, smartOperationTargetLabels };
    for (const auto& list : lists)
    {
        juce::StringArray got;
        const auto whole = list();
        test::heap::refuseEachInTurn ([&] { got = list(); },
                                      [&] (bool threw) {
                                          if (! threw)
                                          {
                                              EXPECT_EQ (got, whole);
                                          }
                                      });
        EXPECT_EQ (list(), whole);
    }
}

TEST (SmartOperationNamesAllocation, SlopeTextsMadeShortOfMemoryAreMadeWholeLater)
{
    // The list is made once, at its first use: a first use short of memory leaves it to the next.
    int size = 0;
    test::heap::refuseEachInTurn ([&] { size = filterSlopeTexts().size(); },
                                  [&] (bool threw) {
                                      if (! threw)
                                      {
                                          EXPECT_EQ (size, 8);
                                      }
                                  });
    EXPECT_EQ (filterSlopeTexts().size(), 8);
    EXPECT_EQ (filterSlopeTexts()[7], "120dB/oct");
}
} // namespace vantrel::test
