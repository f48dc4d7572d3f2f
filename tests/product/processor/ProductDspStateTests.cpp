// The served-array rings short of memory: JUCE's array storage gives no exception when it cannot
// allocate, so the ring checks it and says so instead of writing through a null block.
#include "product/processor/ProductDspState.h"

#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace vantrel
{
namespace product_dsp_state_tests
{
class ServedArrayRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (test::kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

// Exit 0: the build that did not fit failed with bad_alloc and left the ring unbuilt, next served
// no array, and a ring of a size that fits is built afterwards.
TEST_F (ServedArrayRingTest, ARingTooLargeForTheMemoryFailsAndServesNoArray)
{
    EXPECT_EXIT (
        {
            ServedArrayRing ring;
            ring.prepare (8);
            test::limitAddressSpace (std::size_t (64) << 20);
            constexpr int tooLong = 64 << 20; // 1 GB of vars per slot
            bool thrown = false;
            try
            {
                ring.prepare (tooLong);
            }
            catch (const std::bad_alloc&)
            {
                thrown = true;
            }
            const bool unbuilt = ring.length() == -1;
            const bool noArray = ring.next (tooLong).getArray() == nullptr;
            const auto small = ring.next (16);
            const bool rebuilt = small.getArray() != nullptr && small.getArray()->size() == 16 && ring.length() == 16;
            std::_Exit (thrown && unbuilt && noArray && rebuilt ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace product_dsp_state_tests
} // namespace vantrel
