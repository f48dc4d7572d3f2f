#include "tests/support/TestEnvironment.h"

#include "framework/processor/ConfigurationStore.h"

#include <cstdlib>
#include <stdexcept>

namespace vantrel::test
{
juce::File makeUniqueTemporaryFolder (const char* prefix)
{
    // mkdtemp creates the folder atomically: test processes running side by side never share one.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");
    return juce::File (juce::String (pattern));
}

ScopedAppDataFolder::ScopedAppDataFolder()
{
    dir = makeUniqueTemporaryFolder ("tirnel-test-appdata");
    platform::setApplicationDataDirectoryOverride (dir);
    // The configuration trees are shared by the whole process: one an earlier test loaded (from its
    // own folder) would otherwise answer this test's reads.
    ConfigurationStore::releaseSharedTrees();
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
