// Delta listening's own arithmetic, end to end: without dynamics it plays nothing; with a dynamic
// cut it plays only the change the dynamics make: not the static gains, the automatic gain or the
// output gain.
#include "ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vantrel::test
{
namespace delta_listening_tests
{
namespace
{
namespace P = ProductParams;
constexpr double kPi = 3.141592653589793;
constexpr int kHostBlock = 512;

class DeltaListeningTest : public AppDataTest
{
};

struct DeltaCase
{
    const char* name;
    double channels; // "Stereo" runs the two-lane core, "Mono" the single-lane one
    double rate;
    int quality;
    bool dynamic;
    double tolerance; // of the input's amplitude
};

// A bell cut at the sine's frequency, −6 dB static, under a static wide band of −3 dB, with the
// automatic gain on and +6 dB of output gain; dynamic: a 4:1 compressor whose threshold lies 38 dB
// under the sine.
void setUp (ProductTestProcessor& p, const DeltaCase& c)
{
    p.param (P::quality).setValue (true, c.quality);
    p.setRateAndBufferSizeDetails (c.rate, kHostBlock);
    p.prepareToPlay (c.rate, kHostBlock);
    for (std::int32_t b = 0; b < P::numBands; ++b)
        p.set (P::bandIndex (b, P::bandActive), 0.0);
    p.set (P::hpActive, 0.0);
    p.set (P::lpActive, 0.0);
    p.set (P::wideDynActive, 0.0);
    p.set (P::wideGain, -3.0);
    p.set (P::eqAutoGain, 1.0);
    p.set (P::outputGain, 6.0);
    p.set (P::dryMix, 0.0);
    p.set (P::filterMode, 0.0);
    p.set (P::channels, c.channels);
    const auto b = [] (std::int32_t k) { return P::bandIndex (0, k); };
    p.set (b (P::bandType), P::bell);
    p.set (b (P::bandFreq), 1000.0);
    p.set (b (P::bandQ), 1.0);
    p.set (b (P::bandGain), -6.0);
    p.set (b (P::bandDynDirection), 0.0);
    p.set (b (P::bandDynThreshold), -50.0);
    p.set (b (P::bandDynRatio), 4.0);
    p.set (b (P::bandDynAttack), 1.0);
    p.set (b (P::bandDynReleaseType), 0.0);
    p.set (b (P::bandDynRelease), 20.0);
    p.set (b (P::bandDynActive), c.dynamic ? 1.0 : 0.0);
    p.set (b (P::bandActive), 1.0);
    p.set (P::delta, 1.0);
}
} // namespace

// A sine at the bell's centre, where the bell's response is its gain G. Without dynamics delta
// plays zeros. With the dynamic cut the bank's gain is the dynamic gain alone, and 38 dB over the
// threshold the 4:1 curve sits at its limit, 12 dB down: delta plays (G − 1)·x with
// G = 10^(−12/20), x the input delayed by the latency. At 192 kHz Precise- runs without
// oversampling, so the static path gives exact zeros; at 48 kHz (Eco, twice the rate) the change
// passes the half-band resamplers. The tolerances hold the bell's response at the sine and the
// resamplers' ripple (measured 1.4e-5 and 5.8e-5 of the input); a static gain that entered, a
// missing subtraction or an output or automatic gain would be off by 0.12 of it or more.
TEST_F (DeltaListeningTest, PlaysOnlyWhatTheDynamicsChange)
{
    const DeltaCase cases[] = {
        { "stereo, static", 1.0, 192000.0, 3, false, 0.0 },
        { "mono, static", 0.0, 192000.0, 3, false, 0.0 },
        { "stereo, dynamic", 1.0, 192000.0, 3, true, 1.0e-4 },
        { "mono, dynamic", 0.0, 192000.0, 3, true, 1.0e-4 },
        { "stereo, static, Eco at 48 kHz", 1.0, 48000.0, 0, false, 1.0e-9 },
        { "stereo, dynamic, Eco at 48 kHz", 1.0, 48000.0, 0, true, 2.0e-4 },
    };
    constexpr double kAmplitude = 0.25; // −12 dBFS
    const double limit = std::pow (10.0, -12.0 / 20.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProductTestProcessor p;
        setUp (p, c);
        const int latency = p.getLatencySamples();
        const int n = static_cast<int> (0.3 * c.rate);
        const auto input = [&] (int i)
        { return i < 0 ? 0.0 : kAmplitude * std::sin (2.0 * kPi * 1000.0 * static_cast<double> (i) / c.rate); };
        juce::AudioBuffer<double> io (3, n);
        io.clear();
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 3; ++ch)
                io.setSample (ch, i, input (i));
        juce::MidiBuffer midi;
        for (int start = 0; start < n; start += kHostBlock)
        {
            juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, start, std::min (kHostBlock, n - start));
            p.processBlock (view, midi);
        }

        // The dynamic gain has settled well before the last 50 ms.
        const double g = c.dynamic ? limit : 1.0;
        double worst = 0.0, peak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = n - static_cast<int> (0.05 * c.rate); i < n; ++i)
            {
                worst = std::max (worst, std::abs (io.getSample (ch, i) - (g - 1.0) * input (i - latency)));
                peak = std::max (peak, std::abs (io.getSample (ch, i)));
            }
        EXPECT_LE (worst, c.tolerance * kAmplitude) << "output peak " << peak;
    }
}
} // namespace delta_listening_tests
} // namespace vantrel::test
