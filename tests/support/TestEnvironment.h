// Fixtures every test uses: a fresh application-data folder and configuration per test (the user's
// real folder is never touched), a fake millisecond clock and a deterministic random source.
#pragma once

#include "framework/processor/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantrel::test
{
// A new, empty folder under the system's temporary folder, made atomically.
juce::File makeUniqueTemporaryFolder (const char* prefix);

// Points the application-data folder at a new temporary folder for its lifetime; the configuration
// is read anew from there.
class ScopedAppDataFolder
{
public:
    ScopedAppDataFolder();
    ~ScopedAppDataFolder();
    const juce::File& folder() const { return dir; }
    juce::File makerFolder() const { return dir.getChildFile ("Vantrel"); }

private:
    juce::File dir;
};

// Waits for another thread's work without running messages: polls done() until it holds or a
// generous time-out (then false), so a loaded machine only makes the wait longer.
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

// A clock that only moves when told to.
class FakeClock
{
public:
    FakeClock();
    ~FakeClock();
    void advance (std::int64_t ms) { now += ms; }
    void set (std::int64_t ms) { now = ms; }
    std::int64_t value() const { return now; }

private:
    std::atomic<std::int64_t> now { 1000000 };
};

// A linear-congruential source with a fixed seed, so "random" results repeat.
class FakeRandom
{
public:
    explicit FakeRandom (std::uint32_t seed = 12345);
    ~FakeRandom();

private:
    std::atomic<std::uint32_t> state;
};

// Base fixture: every test gets its own application-data folder.
class AppDataTest : public ::testing::Test
{
protected:
    ScopedAppDataFolder appData;
};
} // namespace vantrel::test
