// Test entry: JUCE's message manager and a guard that the real application-data folder stays
// untouched, because every fixture must point it at a temporary one.
#include "framework/processor/Platform.h"
#include "framework/processor/WorkerThread.h"
#include "tests/support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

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
} // namespace

int main (int argc, char** argv)
{
    // Started in the background by a shell without job control (SIGINT ignored) or under nohup
    // (SIGHUP ignored), the cases that send these signals would wait for one that never arrives.
    // A case about an ignored start ignores the signal itself.
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, SIG_DFL);
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::AddGlobalTestEnvironment (new NoRealConfigEnvironment());
        result = RUN_ALL_TESTS();
    }
    vantrel::waitForEndingThreads();
    return result;
}
