// Test entry: JUCE's message manager and a guard that the real application-data folder stays
// untouched, because every fixture must point it at a temporary one.
#include "framework/processor/Platform.h"
#include "tests/support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>

namespace
{
// Until a test sets its own folder, send any stray access to a throwaway folder, never $HOME.
class NoRealConfigEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        fallback = vantrel::test::makeUniqueTemporaryFolder ("tirnel-test-fallback");
        // JUCE resolves the application-data folder from $HOME here.
        setenv ("HOME", fallback.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { fallback.deleteRecursively(); }

private:
    juce::File fallback;
};

int threadCount()
{
    std::error_code error;
    const std::filesystem::directory_iterator tasks ("/proc/self/task", error);
    return error ? 1 : (int) std::distance (tasks, std::filesystem::directory_iterator());
}

// Threads that were stopped may still be tearing down (a stop returns once their work has ended);
// LeakSanitizer's check at exit stops every thread and now and then crashes on one half gone. So
// the program ends once only the main thread is left, or once the count has held for a while
// (threads that live on, such as a library's pool, are not ending).
void waitForEndingThreads()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    auto count = threadCount();
    auto heldSince = Clock::now();
    while (count > 1 && Clock::now() < deadline && Clock::now() - heldSince < std::chrono::milliseconds (100))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (const auto now = threadCount(); now != count)
        {
            count = now;
            heldSince = Clock::now();
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::AddGlobalTestEnvironment (new NoRealConfigEnvironment());
        result = RUN_ALL_TESTS();
    }
    waitForEndingThreads();
    return result;
}
