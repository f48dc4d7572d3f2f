// Helpers of the single-signal engine tests: a prepared engine on the mono road and a renderer
// that feeds a signal through it in sub-blocks.
#pragma once

#include "dsp/engine/BandModes.h"
#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::dsp::test
{

inline constexpr double kTestPi = 3.14159265358979323846;

struct EngineSetup
{
    std::int32_t quality = qualityInsaneMinus;
    double sampleRate = 48000.0;
    bool fixedLatency = true;
    bool autoGain = false;
};

// A DspEngine on the mono road, prepared and reset; both cores get the same flags.
inline std::unique_ptr<DspEngine> makeEngine (const EngineSetup& s)
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    engine->channelMode = channelMono;
    for (auto* core : { &engine->mono.core })
    {
        core->fixedLatency = s.fixedLatency;
        core->autoGainOn = s.autoGain;
    }
    engine->stereo.core.fixedLatency = s.fixedLatency;
    engine->stereo.core.autoGainOn = s.autoGain;
    engine->mono.quality = s.quality;
    engine->stereo.quality = s.quality;
    setEngineSampleRate (*engine, s.sampleRate);
    resetDspEngine (*engine);
    return engine;
}

// Re-prepares after settings that change the filter designs or the line lengths.
inline void reprepare (DspEngine& engine)
{
    setEngineSampleRate (engine, engine.mono.sampleRate);
    resetDspEngine (engine);
}

using BlockHook = std::function<void (DspEngine&, std::size_t /*first sample of the block*/)>;

// Renders `input` through the mono entry in blocks of `blockSize` (or the sizes of `partition`,
// cycled). The hook runs before each block (parameter changes between blocks).
inline std::vector<double> render (DspEngine& engine, const std::vector<double>& input, int blockSize = 32,
                                   const std::vector<int>& partition = {}, const BlockHook& hook = {},
                                   const std::vector<double>* sidechain = nullptr, bool externalSidechain = false,
                                   std::int32_t analyzerKind = analyzerOff)
{
    std::vector<double> out (input.size());
    std::size_t pos = 0, step = 0;
    while (pos < input.size())
    {
        const int size = partition.empty() ? blockSize : partition[step++ % partition.size()];
        const auto n = static_cast<std::int32_t> (std::min<std::size_t> (static_cast<std::size_t> (size), input.size() - pos));
        if (hook)
            hook (engine, pos);
        AudioBlock main, sc;
        main.count = n;
        sc.count = n;
        for (std::int32_t i = 0; i < n; ++i)
        {
            main.samples[i] = input[pos + static_cast<std::size_t> (i)];
            sc.samples[i] = sidechain != nullptr ? (*sidechain)[pos + static_cast<std::size_t> (i)] : main.samples[i];
        }
        processChannelBlock (engine, main, sidechain != nullptr ? sc : main, false, analyzerKind, externalSidechain);
        for (std::int32_t i = 0; i < n; ++i)
            out[pos + static_cast<std::size_t> (i)] = main.samples[i];
        pos += static_cast<std::size_t> (n);
    }
    return out;
}

inline std::vector<double> impulse (std::size_t length, double amplitude = 1.0, std::size_t at = 0)
{
    std::vector<double> x (length, 0.0);
    x[at] = amplitude;
    return x;
}

inline std::vector<double> sine (std::size_t length, double frequency, double rate, double amplitude)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * std::sin (2.0 * kTestPi * frequency * static_cast<double> (i) / rate);
    return x;
}

// Amplitude of the component at `frequency` in x[from, from + length): a DFT over the span, free
// of leakage when the span holds whole periods.
inline double toneAmplitude (const std::vector<double>& x, std::size_t from, std::size_t length, double frequency,
                             double rate)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < from + length; ++i)
    {
        const double phase = 2.0 * kTestPi * frequency * static_cast<double> (i) / rate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (length);
}

// Largest sample-to-sample step of x over [from, to).
inline double maxStep (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double worst = 0.0;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < to; ++i)
        worst = std::max (worst, std::fabs (x[i] - x[i - 1]));
    return worst;
}

inline std::size_t argMaxAbs (const std::vector<double>& x)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::fabs (x[i]) > std::fabs (x[best]))
            best = i;
    return best;
}

} // namespace vantrel::dsp::test
