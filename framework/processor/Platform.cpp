/*
 * Each query looks for a replacement under one shared mutex first, then falls back to JUCE or to a
 * generator seeded once per process. The replacements sit in function-local statics, built on
 * first use, so callers do not depend on the initialisation order of other files.
 */
#include "framework/processor/Platform.h"

#include <mutex>
#include <random>

namespace vantrel::platform
{
namespace
{
std::mutex& seamMutex()
{
    static std::mutex m;
    return m;
}
juce::File& dataOverride()
{
    static juce::File f;
    return f;
}
std::function<std::int64_t()>& clockOverride()
{
    static std::function<std::int64_t()> f;
    return f;
}
std::function<std::uint32_t()>& randomOverride()
{
    static std::function<std::uint32_t()> f;
    return f;
}
} // namespace

juce::File applicationDataDirectory()
{
    {
        std::lock_guard<std::mutex> lock (seamMutex());
        if (dataOverride() != juce::File())
            return dataOverride();
    }
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

void setApplicationDataDirectoryOverride (const juce::File& folder)
{
    std::lock_guard<std::mutex> lock (seamMutex());
    dataOverride() = folder;
}

juce::File makerFolder()
{
    return applicationDataDirectory().getChildFile ("Vantrel");
}

std::int64_t nowMilliseconds()
{
    {
        // The replacement runs with the mutex held, so it must not call back into these functions:
        // std::mutex is not recursive.
        std::lock_guard<std::mutex> lock (seamMutex());
        if (clockOverride())
            return clockOverride()();
    }
    // The cast drops the fraction: 12.9 ms reads as 12.
    return (std::int64_t) juce::Time::getMillisecondCounterHiRes();
}

void setClockOverride (std::function<std::int64_t()> clock)
{
    std::lock_guard<std::mutex> lock (seamMutex());
    clockOverride() = std::move (clock);
}

std::uint32_t nextRandom()
{
    {
        std::lock_guard<std::mutex> lock (seamMutex());
        if (randomOverride())
            return randomOverride()();
    }
    static std::mutex rngMutex;
    static std::mt19937 rng { std::random_device {}() };
    // Drawing changes the generator's state, so concurrent callers take turns, on a lock separate
    // from the replacements'.
    std::lock_guard<std::mutex> lock (rngMutex);
    return (std::uint32_t) rng();
}

void setRandomOverride (std::function<std::uint32_t()> source)
{
    std::lock_guard<std::mutex> lock (seamMutex());
    randomOverride() = std::move (source);
}
} // namespace vantrel::platform
