// Saying a shortage of memory where memory has run out: the list of what was said already has its
// room from the start, so that noting a new report there neither allocates nor writes through the
// null block JUCE's array gets when it cannot allocate. Outside the sanitizers the starved thread's
// malloc fails too, as JUCE's array storage meets it in a process out of memory.
#include "ProductTestProcessor.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel::test
{
namespace short_of_memory_report_tests
{
TEST (ShortOfMemoryReport, ANewReportOnAThreadWithNoMemoryIsNotedWithoutACrash)
{
    ProductTestProcessor p;
    const juce::String what ("the test's curves could not be made"), other ("the test's spectrum could not be made");
    const long refusedBefore = heap::refusedToStarved.load();
    bool said = true, saidAgain = true;
    {
        heap::StarvedNewThreads starved;
        std::thread ([&] {
            said = p.reportShortOfMemory (what, false);
            saidAgain = p.reportShortOfMemory (what, false);
        }).join();
    }
    EXPECT_GT (heap::refusedToStarved.load(), refusedBefore) << "memory never ran short";
    EXPECT_FALSE (said) << "its log line needs memory";
    EXPECT_TRUE (saidAgain) << "noted the first time: not said again";
    EXPECT_TRUE (p.reportShortOfMemory (other, false)); // with memory, a new report is said
}
} // namespace short_of_memory_report_tests
} // namespace vantrel::test
