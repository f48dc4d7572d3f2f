// Clicks at switches: a sine at -6 dBFS runs through the product, one setting is switched, and the
// largest sample-to-sample step after the switch is compared with the signal's own largest step
// (steady, before and after). No switch may step more than about twice the signal's own step.
#include "ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vantrel::test
{
namespace switch_click_tests
{
namespace
{
namespace P = ProductParams;
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 44100.0;
constexpr int kHostBlock = 512;
constexpr double kAmplitude = 0.5011872336272722; // -6 dBFS

struct SwitchCase
{
    const char* name;
    std::function<void (ProductTestProcessor&)> before, after;
    bool leftOnly = false; // the right input silent, so sum and difference differ
};

// Largest |x[i] - x[i-1]| for i in [from, to).
double largestStep (const std::vector<double>& x, int from, int to)
{
    double m = 0.0;
    for (int i = std::max (1, from); i < to; ++i)
        m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) (i - 1)]));
    return m;
}

// The ratio of the largest step after the switch to the signal's own largest step.
double clickRatio (const SwitchCase& c, double frequency)
{
    ScopedAppDataFolder folder;
    ProductTestProcessor p;
    p.setRateAndBufferSizeDetails (kRate, kHostBlock);
    p.prepareToPlay (kRate, kHostBlock);
    c.before (p);

    const int settle = (int) kRate / kHostBlock * kHostBlock, after = (int) kRate; // the switch falls on a block start
    std::vector<double> out ((size_t) (settle + after));
    juce::AudioBuffer<double> io (3, kHostBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < settle + after; start += kHostBlock)
    {
        if (start == settle)
            c.after (p);
        const int n = std::min (kHostBlock, settle + after - start);
        io.clear();
        for (int i = 0; i < n; ++i)
        {
            const double s = kAmplitude * std::sin (2.0 * kPi * frequency * (start + i) / kRate);
            io.setSample (0, i, s);
            io.setSample (1, i, c.leftOnly ? 0.0 : s);
        }
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, n);
        p.processBlock (view, midi);
        for (int i = 0; i < n; ++i)
            out[(size_t) (start + i)] = view.getSample (0, i);
    }
    const int window = (int) (0.1 * kRate);
    const double own = std::max (largestStep (out, settle - window, settle), largestStep (out, (int) out.size() - window, (int) out.size()));
    const double click = largestStep (out, settle, settle + (int) (0.5 * kRate));
    return own > 0.0 ? click / own : 0.0;
}

void setAll (ProductTestProcessor& p, std::initializer_list<std::pair<std::int32_t, double>> values)
{
    for (const auto& [index, value] : values)
        p.param (index).setValue (true, value);
    p.flushAll();
}

void setBand (ProductTestProcessor& p, double frequency, double gainDb)
{
    setAll (p, { { P::eqAutoGain, 0.0 }, { P::bandIndex (0, P::bandActive), 1.0 }, { P::bandIndex (0, P::bandFreq), frequency },
                 { P::bandIndex (0, P::bandGain), gainDb } });
}
} // namespace

TEST (SwitchClicks, NoSwitchStepsMoreThanTwiceTheSignalsOwnStep)
{
    const SwitchCase cases[] = {
        { "output gain 0 -> +20 dB", [] (auto& p) { setAll (p, { { P::outputGain, 0.0 } }); },
          [] (auto& p) { setAll (p, { { P::outputGain, 20.0 } }); } },
        { "output gain +20 -> 0 dB", [] (auto& p) { setAll (p, { { P::outputGain, 20.0 } }); },
          [] (auto& p) { setAll (p, { { P::outputGain, 0.0 } }); } },
        { "HP on", [] (auto& p) { setAll (p, { { P::hpActive, 0.0 } }); }, [] (auto& p) { setAll (p, { { P::hpActive, 1.0 } }); } },
        { "HP off", [] (auto& p) { setAll (p, { { P::hpActive, 1.0 } }); }, [] (auto& p) { setAll (p, { { P::hpActive, 0.0 } }); } },
        { "LP on", [] (auto& p) { setAll (p, { { P::lpActive, 0.0 } }); }, [] (auto& p) { setAll (p, { { P::lpActive, 1.0 } }); } },
        { "LP off", [] (auto& p) { setAll (p, { { P::lpActive, 1.0 } }); }, [] (auto& p) { setAll (p, { { P::lpActive, 0.0 } }); } },
        { "Fixed Latency off", [] (auto& p) { setAll (p, { { P::fixedLatency, 1.0 } }); },
          [] (auto& p) { setAll (p, { { P::fixedLatency, 0.0 } }); } },
        { "Sum -> Diff", [] (auto& p) { setAll (p, { { P::channels, 2.0 } }); }, [] (auto& p) { setAll (p, { { P::channels, 3.0 } }); }, true },
        // A band crossing the wide gain at a frequency of each test tone (the automatic gain off:
        // its own glide answers the band's move and swells the level for a moment).
        { "band gain +18 -> -18 dB at 100 Hz", [] (auto& p) { setBand (p, 100.0, 18.0); }, [] (auto& p) { setBand (p, 100.0, -18.0); } },
        { "band gain +6 -> -6 dB at 100 Hz", [] (auto& p) { setBand (p, 100.0, 6.0); }, [] (auto& p) { setBand (p, 100.0, -6.0); } },
        { "band gain -18 -> +18 dB at 100 Hz", [] (auto& p) { setBand (p, 100.0, -18.0); }, [] (auto& p) { setBand (p, 100.0, 18.0); } },
        { "Stereo -> Sum", [] (auto& p) { setAll (p, { { P::channels, 1.0 } }); }, [] (auto& p) { setAll (p, { { P::channels, 2.0 } }); }, true },
    };
    for (const auto& c : cases)
        for (const double frequency : { 1000.0, 100.0 })
        {
            EXPECT_LE (clickRatio (c, frequency), 2.0) << c.name << " at " << frequency << " Hz";
        }
}
} // namespace switch_click_tests
} // namespace vantrel::test
