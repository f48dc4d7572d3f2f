// Learning with one allocation of its start refused in turn (the analyser's data, made there when
// the processor had none): it learns what a learning without a refusal learns, or it learns nothing
// and says why. A learning that ran part of its time without the analyser printed other curves as
// if learned.
#include "LearnTestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
class LearningRefusalTest : public AppDataTest
{
};

TEST_F (LearningRefusalTest, ARefusedAllocationAtTheStartLearnsTheSameCurvesOrNothing)
{
    const auto signal = pinkNoise (15);
    auto whole = makeLearningProcessor();
    learn (*whole, signal, 0.5);
    ASSERT_TRUE (whole->getLearnController().hasLearnedData());
    const auto expected = whole->getLearnController().getLearnedCurves();

    int failed = 0, same = 0;
    for (long n = 1;; ++n)
    {
        auto p = makeLearningProcessor();
        auto& c = p->getLearnController();
        c.prepareLearning();
        test::heap::refusedByCountdown = false;
        test::heap::refuseCountdown = n;
        bool threw = false;
        try
        {
            c.startLearning();
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        test::heap::refuseCountdown = 0;
        if (! test::heap::refusedByCountdown)
            break;
        if (threw)
            continue; // the caller says it (the render host: "not enough memory")
        renderLooped (*p, signal, 0.5);
        c.stopLearning();
        SCOPED_TRACE ("allocation " + std::to_string (n) + " refused");
        if (c.getLearningFailure().isNotEmpty())
        {
            EXPECT_FALSE (c.hasLearnedData());
            ++failed;
            continue;
        }
        ASSERT_TRUE (c.hasLearnedData());
        const auto got = c.getLearnedCurves();
        EXPECT_EQ (got.gatedMean, expected.gatedMean);
        EXPECT_EQ (got.average, expected.average);
        EXPECT_EQ (got.upperLevel, expected.upperLevel);
        ++same;
    }
    EXPECT_GT (failed + same, 0);
}
} // namespace vantrel::test
