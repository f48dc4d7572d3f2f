// What the analyser tests share: an analyser prepared the way the engine prepares it.
#pragma once

#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantrel::analysis
{
inline void prepareAsEngine (SpectrumAnalyzer& a, double rate)
{
    a.initAsEngineAnalyzer();
    ASSERT_TRUE (a.setSampleRate (rate)) << a.lastError();
}

// Feeds `count` samples of a sine in blocks of 32, going on from `phase`.
inline void feedSine (SpectrumAnalyzer& a, double frequency, double amplitude, int count, double& phase)
{
    constexpr int kFeedBlock = 32;
    const double step = 2.0 * M_PI * frequency / a.sampleRate;
    double block[kFeedBlock];
    for (int done = 0; done < count; done += kFeedBlock)
    {
        const int n = std::min (kFeedBlock, count - done);
        for (int i = 0; i < n; ++i)
        {
            block[i] = amplitude * std::sin (phase);
            phase = std::fmod (phase + step, 2.0 * M_PI);
        }
        a.analyzeMonoBlock (block, n);
    }
}
} // namespace vantrel::analysis
