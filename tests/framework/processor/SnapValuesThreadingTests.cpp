// A snap list rebuilt on one thread (the product's parameter hook may run on the audio thread) while
// the editor's slider reads it on another: the reader sees either the old or the new list, whole.
#include "framework/processor/Parameter.h"

#include "tests/support/TestEnvironment.h"

#include <atomic>
#include <thread>

namespace vantrel::test
{
TEST (SnapValuesThreading, ReaderNeverSeesAHalfBuiltList)
{
    Parameter p ("x", "", "", 1, "", 0.0, 100.0, 0.0, 0);
    const SnapList fine = [] {
        SnapList l;
        for (int i = 0; i <= 100; ++i)
            l.push_back (i);
        return l;
    }();
    const SnapList coarse { 0, 50, 100 };
    p.setSnapValues (":::50L");

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const auto list = p.getSnapValues();
            if (*list != fine && *list != coarse)
                ++torn;
            ++reads;
        }
    });

    for (int i = 0; i < 2000; ++i)
        p.setSnapValues (i % 2 == 0 ? ":::1L" : ":::50L");

    // Let the reader take at least a few lists before stopping it.
    while (reads.load() < 10)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}
} // namespace vantrel::test
