#include "tests/support/TestEnvironment.h"

namespace vantrel::test
{
TEST (Platform, FixturesReplaceFolderClockAndRandom)
{
    {
        ScopedAppDataFolder appData;
        EXPECT_EQ (platform::applicationDataDirectory(), appData.folder());
        EXPECT_EQ (platform::makerFolder(), appData.folder().getChildFile ("Vantrel"));
        EXPECT_TRUE (appData.folder().isDirectory());

        FakeClock clock;
        clock.set (500);
        EXPECT_EQ (platform::nowMilliseconds(), 500);
        clock.advance (49);
        EXPECT_EQ (platform::nowMilliseconds(), 549);

        FakeRandom a (7), b (7);
        // b's override is the one in force; equal seeds give equal sequences.
    }
    // Real folder restored: XDG_CONFIG_HOME points at the throwaway folder during tests.
    EXPECT_TRUE (platform::applicationDataDirectory().getFullPathName().contains ("tirnel-test-fallback"));
}

TEST (Platform, FakeRandomRepeats)
{
    std::uint32_t first[3], second[3];
    {
        FakeRandom r (99);
        for (auto& v : first) v = platform::nextRandom();
    }
    {
        FakeRandom r (99);
        for (auto& v : second) v = platform::nextRandom();
    }
    EXPECT_EQ (0, std::memcmp (first, second, sizeof (first)));
}
} // namespace vantrel::test
