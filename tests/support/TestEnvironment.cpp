#include "tests/support/TestEnvironment.h"

namespace vantrel::test
{
ScopedAppDataFolder::ScopedAppDataFolder()
{
    dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
              .getNonexistentChildFile ("tirnel-test-appdata", "", false);
    dir.createDirectory();
    platform::setApplicationDataDirectoryOverride (dir);
}

ScopedAppDataFolder::~ScopedAppDataFolder()
{
    platform::setApplicationDataDirectoryOverride ({});
    dir.setReadOnly (false, true);
    dir.deleteRecursively();
}

FakeClock::FakeClock()
{
    platform::setClockOverride ([this] { return now.load(); });
}

FakeClock::~FakeClock()
{
    platform::setClockOverride ({});
}

FakeRandom::FakeRandom (std::uint32_t seed) : state (seed)
{
    platform::setRandomOverride ([this] {
        std::uint32_t s = state.load() * 1664525u + 1013904223u;
        state = s;
        return s;
    });
}

FakeRandom::~FakeRandom()
{
    platform::setRandomOverride ({});
}
} // namespace vantrel::test
