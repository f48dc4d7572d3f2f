// Helpers of the stereo entry tests: a prepared engine in a channel mode, settings applied alike to
// both cores, and a renderer that feeds two lanes (and an optional sidechain pair) through
// processStereoBlock in sub-blocks.
#pragma once

#include "ChannelEngineTestSupport.h"

#include "dsp/engine/StereoEngine.h"

#include <random>

namespace vantrel::dsp::test
{

// Drives a two-lane engine from whole test signals and compares what comes out. A test builds an
// engine, applies its settings, then passes generated lanes to the renderer, which returns output
// of the same length for the peak and difference measures. The engine keeps its state between
// blocks and is changed by rendering, so a comparison of two runs needs two engines.
struct Lanes
{
    std::vector<double> left, right;
};

inline std::unique_ptr<DspEngine> makeStereoEngine (const EngineSetup& s, std::int32_t channelMode)
{
    auto engine = makeEngine (s);
    engine->channelMode = channelMode;
    // Only channelStereo links the lanes' dynamics; the latency is recomputed once mode and link
    // are set.
    engine->stereo.core.stereoLink = channelMode == channelStereo;
    updateLatency (*engine);
    return engine;
}

// The right lane and both sidechain lanes must be at least as long as input.left, whose length
// sets the loop. Output is not shifted back by the latency, so the input needs that many extra
// samples for its end to appear.
inline Lanes renderStereo (DspEngine& engine, const Lanes& input, int blockSize = 32, const Lanes* sidechain = nullptr,
                           std::int32_t analyzerKind = analyzerOff, const BlockHook& hook = {},
                           const std::vector<int>& partition = {})
{
    const std::size_t length = input.left.size();
    Lanes out { std::vector<double> (length), std::vector<double> (length) };
    std::size_t pos = 0, step = 0;
    while (pos < length)
    {
        // Sizes repeat in a cycle and the last block is cut to fit: { 32, 7 } over 50 samples
        // gives 32, 7, 11. A size of 0 would never advance pos.
        const int size = partition.empty() ? blockSize : partition[step++ % partition.size()];
        const auto n = static_cast<std::int32_t> (std::min<std::size_t> (static_cast<std::size_t> (size), length - pos));
        // The hook sees only block starts, so a position it waits for must fall on one.
        if (hook)
            hook (engine, pos);
        AudioBlock2 main, sc;
        main.count = sc.count = n;
        for (std::int32_t i = 0; i < n; ++i)
        {
            const auto k = pos + static_cast<std::size_t> (i);
            main.samples[i] = { input.left[k], input.right[k] };
            sc.samples[i] = sidechain != nullptr ? Lanes2 { sidechain->left[k], sidechain->right[k] } : main.samples[i];
        }
        // Processing is in place: the output is read back from main.
        processStereoBlock (engine, main, sidechain != nullptr ? sc : main, false, analyzerKind);
        for (std::int32_t i = 0; i < n; ++i)
        {
            out.left[pos + static_cast<std::size_t> (i)] = main.samples[i].left;
            out.right[pos + static_cast<std::size_t> (i)] = main.samples[i].right;
        }
        pos += static_cast<std::size_t> (n);
    }
    return out;
}

inline std::vector<double> whiteNoise (std::size_t length, double amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<double> x (length);
    for (auto& v : x)
        v = d (random);
    return x;
}

// Noise in bursts: loud and quiet stretches of a few hundred milliseconds, so that detectors
// attack and release.
inline std::vector<double> burstNoise (std::size_t length, double rate, unsigned seed)
{
    auto x = whiteNoise (length, 1.0, seed);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // The 2.3 Hz sine changes sign about every 217 ms, or 10435 samples at 48 kHz.
        x[i] *= std::sin (2.0 * kTestPi * 2.3 * t) > 0.0 ? 0.6 : 0.02;
    }
    return x;
}

// The length of a sets the range, so b must not be shorter.
inline double maxAbsDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

inline double maxAbs (const std::vector<double>& a)
{
    double m = 0.0;
    for (const double v : a)
        m = std::max (m, std::fabs (v));
    return m;
}

} // namespace vantrel::dsp::test
