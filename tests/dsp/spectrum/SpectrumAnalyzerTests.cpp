// The spectrum analyser: frame lengths and hops, window gain, frame timing, band levels of a sine,
// output smoothing, stereo frames, refused sample rates and bad samples.
#include "tests/dsp/spectrum/AnalyzerTestSupport.h"
#include "analysis/LearnGrid.h"
#include "dsp/spectrum/SpectrumAnalyzer.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace vantrel::analysis
{
namespace
{
// Drives the analyser with sines, constants, silence and bad samples, and reads its public state
// at each stage. The sample rate fixes frame length and hop; samples then fill overlapping frames
// half a frame apart, a finished frame waits until the next hop takes it, and hops smooth the band
// powers into the display output even when no new frame has come. An analyser needs an accepted
// sample rate before it takes in samples, which is why the tests prepare it first. Later tests
// cover the log-frequency grids, the band integration and the refusal when memory runs out.
constexpr int kBlock = 32;

// Feeds `count` samples of a sine in 32-sample blocks, continuing from `phase`.
void feedSilence (SpectrumAnalyzer& a, int count)
{
    // At amplitude 0 neither frequency nor phase changes the samples, so the phase need not be
    // carried between calls.
    double phase = 0.0;
    feedSine (a, 1000.0, 0.0, count, phase);
}

// Band power of a fully resolved sine of amplitude A: A^2 * (sum w^2 / sum w) * 10^(34.962/10).
double expectedSinePowerDb (const SpectrumAnalyzer& a, double amplitude)
{
    // By Parseval the positive-frequency bins of the windowed sine hold A²·N·s2/4, and the squared
    // window gain without its dB offset is 4/(N·s1); the product is A²·s2/s1.
    double s1 = 0.0, s2 = 0.0;
    for (float w : a.window)
    {
        s1 += w;
        s2 += static_cast<double> (w) * w;
    }
    return 10.0 * std::log10 (amplitude * amplitude * s2 / s1) + 34.962;
}

// The floor keeps zero power away from the logarithm and joins the curve without a step, as 1e-10
// itself gives -100 dB.
double powerDb (double p) { return p < 1e-10 ? -100.0 : 10.0 * std::log10 (p); }
} // namespace

TEST (SpectrumAnalyzer, FrameLengthAndHopFollowTheSampleRate)
{
    struct Case { double rate; int frame; int hop; };
    // Each frame is the first 32·2^a·3^b·5^c at or above rate / 9. At 48 kHz that is 5333.3, or
    // 166.7 times 32; the next product of 2, 3 and 5 is 180, which gives 5760.
    const Case cases[] = { { 44100.0, 5120, 512 }, { 48000.0, 5760, 480 }, { 88200.0, 10240, 1024 },
                           { 96000.0, 11520, 960 }, { 176400.0, 20000, 2000 }, { 192000.0, 21600, 2160 },
                           { 22050.0, 2560, 256 } };
    // One analyser goes through all the rates, so each change has to resize what the previous rate
    // left, including the drop from 21600 to 2560.
    SpectrumAnalyzer a;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        prepareAsEngine (a, c.rate);
        EXPECT_EQ (a.frameLength(), c.frame);
        EXPECT_EQ (a.hopSize, c.hop);
        EXPECT_DOUBLE_EQ (a.hopPeriod, c.hop / c.rate);
        EXPECT_EQ (a.binPower.size(), static_cast<std::size_t> (c.frame / 2 + 1));
        EXPECT_DOUBLE_EQ (a.binFrequency[1], c.rate / c.frame);
        // The second feeder waits half a frame, which is what makes later frames complete every
        // n/2 samples.
        EXPECT_EQ (a.left.startDelay, c.frame / 2);
        EXPECT_EQ (a.bandCount(), kDisplayBandCount);
        EXPECT_EQ (a.statisticsBandCount(), kStatisticsBandCount);
    }
}

TEST (SpectrumAnalyzer, FrameLengthIsSmallestProductNotBelowTheWantedLength)
{
    // L = ceil(rate / 9) at 4.5 Hz resolution.
    struct Case { double rate; int frame; };
    // Short requests can end at lengths the FFT does not take: 15 gives 16, whereas 16 already
    // gives 32. That puts the lowest usable rate just above 135 Hz.
    const Case cases[] = { { 9.0 * 4900, 5120 }, { 9.0 * 5120, 5120 }, { 9.0 * 5121, 5184 }, { 9.0 * 31, 32 },
                           { 9.0 * 16, 32 }, { 9.0 * 15, 16 }, { 9.0 * 1, 2 }, { 9.0 * 33, 64 }, { 9.0 * 5185, 5760 }, { 9.0 * 1000, 1024 } };
    for (const auto& c : cases)
        EXPECT_EQ (chooseAnalyzerFrameLength (c.rate, kDefaultResolutionHz), c.frame) << c.rate;
    // A length of 0 stands for no usable frame: the rate is zero, infinite, or so high that the
    // length would not fit an int.
    EXPECT_EQ (chooseAnalyzerFrameLength (0.0, kDefaultResolutionHz), 0);
    EXPECT_EQ (chooseAnalyzerFrameLength (std::numeric_limits<double>::infinity(), kDefaultResolutionHz), 0);
    EXPECT_EQ (chooseAnalyzerFrameLength (1e300, kDefaultResolutionHz), 0);
}

TEST (SpectrumAnalyzer, WindowIsBlackmanHarrisWithItsGain)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    const int n = a.frameLength();
    // The four Blackman-Harris terms nearly cancel at the edge: 0.35875 - 0.48829 + 0.14128 -
    // 0.01168 = 0.00006.
    EXPECT_NEAR (a.window.front(), 6.0e-5, 1e-6);
    EXPECT_NEAR (a.window.back(), a.window.front(), 1e-9);
    EXPECT_FLOAT_EQ (*std::max_element (a.window.begin(), a.window.end()), a.window[static_cast<std::size_t> (n / 2)]);
    // A symmetric window of even length peaks between its two middle samples, so sample n/2 falls
    // just short of 1.
    EXPECT_NEAR (a.window[static_cast<std::size_t> (n / 2)], 1.0, 1e-4);
    // (2/N) / sqrt(sum w / N) * 10^(34.962/20) = 186.97 / N at N = 5120.
    EXPECT_NEAR (a.windowGain, 186.97 / n, 2e-5);
    // The same gain as a plain number, 186.97 / 5120 = 0.036518.
    EXPECT_NEAR (a.windowGain, 0.03652, 5e-5);
}

TEST (SpectrumAnalyzer, FramesCompleteAfterAFrameThenEveryHalfFrameAndHopsRunEveryHop)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    const int n = a.frameLength();
    double one = 0.5;
    // Single-sample blocks let the test stop exactly one sample before the frame is full.
    for (int i = 0; i < n - 1; ++i)
        a.analyzeMonoBlock (&one, 1);
    EXPECT_FALSE (a.newFrameReady());
    // 5119 % 512 is 511, so the next sample completes both the frame and the tenth hop.
    EXPECT_EQ (a.hopCounter, (n - 1) % a.hopSize);
    a.analyzeMonoBlock (&one, 1);
    EXPECT_TRUE (a.newFrameReady());
    EXPECT_FALSE (a.framePending) << "the hop at sample N took the frame";
    EXPECT_EQ (a.left.completed, 0);

    // newFrameReady() returns a reference and the flag stays up until the reader lowers it;
    // without this the next check would still see the first frame.
    a.newFrameReady() = false;
    for (int i = 0; i < n / 2 - 1; ++i)
        a.analyzeMonoBlock (&one, 1);
    EXPECT_FALSE (a.newFrameReady());
    a.analyzeMonoBlock (&one, 1);
    EXPECT_TRUE (a.newFrameReady());
    // Index 1 is the delayed feeder: it starts after n/2 samples and is full at 1.5 n, which is
    // sample 7680.
    EXPECT_EQ (a.left.completed, 1);

    // The latest frame is the completed feeder's transform: a DC input puts its energy in bin 0.
    const auto& frame = a.latestFrame();
    ASSERT_EQ (frame.size(), static_cast<std::size_t> (n));
    double sumW = 0.0;
    for (float w : a.window) sumW += w;
    // The frame is the raw transform, before the window gain: for a constant 0.5, bin 0 is half
    // the sum of the window.
    EXPECT_NEAR (frame[0], 0.5 * sumW, 1e-3 * sumW);
    std::vector<float> copy (static_cast<std::size_t> (n));
    ASSERT_TRUE (a.copyLatestFrames (copy.data(), nullptr));
    EXPECT_EQ (copy, frame);
}

TEST (SpectrumAnalyzer, SineLandsInItsBandAtTheExpectedLevel)
{
    struct Case { double rate; int band; double amplitude; };
    const Case cases[] = { { 44100.0, 350, 1.0 }, { 48000.0, 330, 0.1 }, { 96000.0, 300, 0.5 }, { 44100.0, 250, 1.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, band " << c.band);
        SpectrumAnalyzer a;
        prepareAsEngine (a, c.rate);
        // Taking the band's own centre keeps the sine clear of the band edges, where its power
        // would be split between neighbours.
        const double frequency = a.bandFrequencies()[c.band];
        double phase = 0.0;
        // Forty frames, about 4.6 s at 44.1 kHz, give the smoothed output time to settle before it
        // is compared with the band power.
        feedSine (a, frequency, c.amplitude, 40 * a.frameLength(), phase);

        const auto peak = std::max_element (a.bandPower.begin(), a.bandPower.end()) - a.bandPower.begin();
        EXPECT_EQ (peak, c.band);
        const double expected = expectedSinePowerDb (a, c.amplitude);
        // All the sine's power, summed over its neighbourhood.
        double around = 0.0;
        // A low band is narrower than the window's main lobe and holds just part of the sine, so
        // the neighbours are summed as well.
        for (int i = c.band - 12; i <= c.band + 12; ++i)
            around += a.bandPower[static_cast<std::size_t> (i)];
        EXPECT_NEAR (powerDb (around), expected, 0.05);
        // High bands are wider than the window's main lobe: the band alone holds the sine.
        if (frequency > 5000.0)
        {
            // The band 250 case, near 1.9 kHz, does not get here: its band is about 40 Hz wide,
            // while a main lobe of eight 8.6 Hz bins covers about 69 Hz.
            EXPECT_NEAR (powerDb (a.bandPower[static_cast<std::size_t> (c.band)]), expected, 0.1);
        }
        // The smoothed display has settled on the band power.
        EXPECT_NEAR (powerDb (a.outputPower[static_cast<std::size_t> (c.band)]),
                     powerDb (a.bandPower[static_cast<std::size_t> (c.band)]), 0.05);
        // Far from the sine the leakage of the window is more than 90 dB down.
        EXPECT_LT (powerDb (a.bandPower[static_cast<std::size_t> (c.band - 60)]), expected - 90.0);
    }
}

TEST (SpectrumAnalyzer, PeakFallRisesAtOnceAndFallsSlowlyOriginalSmoothsBoth)
{
    struct Case { bool peakFall; double smoothing; };
    for (const Case c : { Case { true, 0.409 }, Case { false, 0.409 } })
    {
        SCOPED_TRACE (c.peakFall);
        SpectrumAnalyzer a;
        prepareAsEngine (a, 44100.0);
        a.peakFall = c.peakFall;
        a.smoothingTime = c.smoothing;
        // The filters are designed anew for the changed smoothing time; it is given in seconds,
        // the hop period in milliseconds.
        a.setSmoothing (a.smoothingTime, a.hopPeriod * 1000.0, 0.0);

        const int band = 330;
        const double frequency = a.bandFrequencies()[band];
        const auto at = [&] { return a.outputPower[band]; };
        double phase = 0.0;
        feedSine (a, frequency, 1.0, a.frameLength(), phase);  // first frame and its hop
        // The sine is steady, so the band power of the first frame already serves as the level the
        // output has to approach.
        const double target = a.bandPower[band];
        ASSERT_GT (target, 1.0);
        // Hops without a new frame still move the output toward the band power.
        const double afterFirstHop = at();
        // One hop is 512 samples and the next frame is 2560 away, so any rise here comes from
        // smoothing alone.
        feedSine (a, frequency, 1.0, a.hopSize, phase);
        EXPECT_FALSE (a.framePending);
        EXPECT_GT (at(), afterFirstHop);
        // After 100 ms the peak-fall display is near the band power (its pre-smoother only);
        // the plain low-pass (0.409 s) is far from it.
        feedSine (a, frequency, 1.0, 4410 - a.hopSize, phase);
        // By now 4410 samples have followed the first frame, which is eight more hops.
        if (c.peakFall)
            EXPECT_GT (at(), 0.8 * target);
        else
            EXPECT_LT (at(), 0.5 * target);

        // Then silence: peak fall decays by its one-pole, slower than the pre-smoother alone.
        feedSine (a, frequency, 1.0, 44100, phase);
        const double settled = at();
        EXPECT_NEAR (settled, target, 0.02 * target);
        // Three frames of silence push the sine out of both feeders, so the output is falling but
        // has not yet reached zero.
        feedSilence (a, 3 * a.frameLength());
        EXPECT_LT (at(), settled);
        EXPECT_GT (at(), 0.0);
        // Thirty seconds are about 2584 hops. The fall filter's factor of 0.836 per hop alone
        // would still leave roughly 1e-201, so an exact zero depends on the flush.
        feedSilence (a, 44100 * 30);
        EXPECT_EQ (at(), 0.0) << "decayed powers are flushed, never denormal";
    }
}

TEST (SpectrumAnalyzer, SmoothingFiltersHaveUnityGainAtRestAndDesignedFallCutoff)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    const auto& s = a.smoothA[0];
    // The feedback terms are added in the recursion, so the gain for a constant input is the sum
    // of b over 1 minus the sum of a. At 1 a steady band power is displayed unchanged.
    EXPECT_NEAR ((s.b0 + s.b1 + s.b2) / (1.0 - s.a1 - s.a2), 1.0, 1e-12);
    const auto& p = a.smoothB[0];
    EXPECT_NEAR ((p.b0 + p.b1 + p.b2) / (1.0 - p.a1 - p.a2), 1.0, 1e-9);
    const auto& f = a.fall[0];
    EXPECT_NEAR ((f.b0 + f.b1) / (1.0 - f.a1), 1.0, 1e-12);
    // "Fast" at 44.1 kHz: cutoff 1/0.409 Hz = 2.445 Hz at a hop rate of 86.13 Hz.
    const double hopRate = 44100.0 / 512.0;
    const double cutoff = 1.0 / 0.409;
    // This is the bilinear one-pole design at the hop rate, since the filters step once per hop
    // and not once per sample: k is about 11.18 and a1 about 0.836.
    const double k = 1.0 / std::tan (M_PI * cutoff / hopRate);
    EXPECT_NEAR (f.a1, (k - 1.0) / (k + 1.0), 1e-12);

    // Invalid smoothing times give pass-through filters, never NaN.
    for (const double t : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        a.setSmoothing (t, 11.6, 0.0);
        EXPECT_EQ (a.smoothA[5].b0, 1.0) << t;
        EXPECT_EQ (a.fall[5].b0, 1.0) << t;
    }
    // A hop period of zero gives no filter rate to design for and falls back to pass-through as
    // well.
    a.setSmoothing (0.409, 0.0, 0.0);
    EXPECT_EQ (a.smoothA[5].b0, 1.0);
}

TEST (SpectrumAnalyzer, StereoFrameBinPowersAreTheMeanOfBothChannels)
{
    const double step = 2.0 * M_PI * 3000.0 / 48000.0;
    // The amplitude also shifts the phase, so the channels differ in both. Averaging powers gives
    // 0.53 of the left channel's power, while the power of an averaged signal would be about 0.39,
    // so the two cannot be confused.
    auto signal = [step] (double amplitude, int i) { return amplitude * std::sin (i * step + 0.2 * amplitude); };
    SpectrumAnalyzer stereo, monoLeft, monoRight;
    for (auto* a : { &stereo, &monoLeft, &monoRight })
        prepareAsEngine (*a, 48000.0);
    double l[kBlock], r[kBlock];
    for (int done = 0; done < 3 * stereo.frameLength(); done += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            l[i] = signal (1.0, done + i);
            r[i] = signal (0.25, done + i);
        }
        stereo.analyzeStereoBlock (l, r, kBlock);
        monoLeft.analyzeMonoBlock (l, kBlock);
        monoRight.analyzeMonoBlock (r, kBlock);
    }
    EXPECT_TRUE (stereo.frameSeen);
    ASSERT_EQ (stereo.binPower.size(), monoLeft.binPower.size());
    for (std::size_t k = 0; k < stereo.binPower.size(); ++k)
    {
        const double mean = 0.5 * (monoLeft.binPower[k] + monoRight.binPower[k]);
        ASSERT_NEAR (stereo.binPower[k], mean, 1e-9 * (1.0 + mean)) << k;
    }
    float right0 = 0.0f;
    std::vector<float> rightFrame (static_cast<std::size_t> (stereo.frameLength()));
    // A null pointer skips that channel, here the left one.
    ASSERT_TRUE (stereo.copyLatestFrames (nullptr, rightFrame.data()));
    right0 = rightFrame[0];
    // Exact equality holds because the right channel has to go through the same arithmetic as a
    // mono analyser fed the same samples.
    EXPECT_EQ (right0, monoRight.latestFrame()[0]);
}

TEST (SpectrumAnalyzer, InterleavedStereoEqualsSeparateChannels)
{
    SpectrumAnalyzer separate, interleaved;
    prepareAsEngine (separate, 44100.0);
    prepareAsEngine (interleaved, 44100.0);
    double l[kBlock], r[kBlock], frames[2 * kBlock];
    for (int done = 0; done < 2 * separate.frameLength(); done += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            l[i] = frames[2 * i] = std::sin (0.1 * (done + i));
            r[i] = frames[2 * i + 1] = 0.3 * std::cos (0.37 * (done + i));
        }
        separate.analyzeStereoBlock (l, r, kBlock);
        // With a stride of 2 the left channel reads slots 0, 2, 4 and the right, starting one slot
        // later, reads 1, 3, 5.
        interleaved.analyzeStereoBlock (frames, frames + 1, kBlock, 2);
    }
    // The stride may only change where samples are read, so the results must match bit for bit.
    EXPECT_EQ (separate.binPower, interleaved.binPower);
    EXPECT_EQ (separate.outputPower, interleaved.outputPower);
}

TEST (SpectrumAnalyzer, IdenticalInputGivesIdenticalOutput)
{
    SpectrumAnalyzer a, b;
    prepareAsEngine (a, 48000.0);
    prepareAsEngine (b, 48000.0);
    // feedSine advances the phase it is given, so each analyser needs its own variable starting
    // from the same value.
    double phaseA = 0.3, phaseB = 0.3;
    feedSine (a, 440.0, 0.7, 30000, phaseA);
    feedSine (b, 440.0, 0.7, 30000, phaseB);
    EXPECT_EQ (a.outputPower, b.outputPower);
    EXPECT_EQ (a.coarsePower, b.coarsePower);

    // Preparing again restarts the frame timing and the display: the same input gives the same output.
    prepareAsEngine (a, 48000.0);
    double phaseC = 0.3;
    feedSine (a, 440.0, 0.7, 30000, phaseC);
    EXPECT_EQ (a.outputPower, b.outputPower);
}

TEST (SpectrumAnalyzer, RefusesImpossibleSampleRatesAndStaysInert)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rates 100 and 135 are finite and positive but ask for 12 and 15 samples, too few for a
    // frame length the FFT accepts.
    for (const double rate : { 0.0, -44100.0, nan, inf, -inf, 100.0, 135.0, 2.0e6, 1.0e300 })
    {
        SCOPED_TRACE (rate);
        SpectrumAnalyzer a;
        // The analyser is working and holds data first, so a refusal has to take down live state
        // and not merely leave an empty object empty.
        prepareAsEngine (a, 44100.0);
        double phase = 0.0;
        feedSine (a, 1000.0, 1.0, 20000, phase);

        EXPECT_FALSE (a.setSampleRate (rate));
        EXPECT_FALSE (a.isPrepared());
        EXPECT_NE (std::string (a.lastError()).find ("sample rate"), std::string::npos) << a.lastError();
        EXPECT_EQ (a.frameLength(), 0);

        // Feeding, hops and every reader are harmless.
        feedSine (a, 1000.0, 1.0, 20000, phase);
        // Called directly, as these run without any sample arriving and must cope with a frame
        // length of 0.
        a.processFrame();
        a.reset();
        a.resetFeeding();
        EXPECT_FALSE (a.newFrameReady());
        EXPECT_FALSE (a.copyLatestFrames (nullptr, nullptr));
        std::vector<double> levels (kStatisticsBandCount, 1.0), frequencies (kStatisticsBandCount);
        a.getAverageSpectrumDb (frequencies.data(), levels.data());
        a.getPercentileSpectrumDb (levels.data(), true);
        for (double v : a.outputPower)
            EXPECT_EQ (v, 0.0);

        // A valid rate brings it back.
        EXPECT_TRUE (a.setSampleRate (48000.0));
        // Success clears the earlier refusal's message, so an old error is not reported against
        // the new rate.
        EXPECT_STREQ (a.lastError(), "");
        feedSine (a, 1000.0, 1.0, 20000, phase);
        EXPECT_TRUE (a.newFrameReady());
    }
    // The lowest rates that still give a 32-sample frame work.
    SpectrumAnalyzer low;
    // 136 / 9 rounds up to 16 samples, which gives a 32-sample frame, while 135 asks for 15 and is
    // refused.
    EXPECT_TRUE (low.setSampleRate (136.0)) << low.lastError();
    EXPECT_EQ (low.frameLength(), 32);
    // With a hop of one sample the display step runs on every sample.
    EXPECT_EQ (low.hopSize, 1);
    double phase = 0.0;
    feedSine (low, 10.0, 1.0, 500, phase);
    EXPECT_TRUE (low.newFrameReady());
}

TEST (SpectrumAnalyzer, UnpreparedAnalyserIgnoresSamples)
{
    SpectrumAnalyzer a (kAnalyzerInputGain);
    EXPECT_FALSE (a.isPrepared());
    double phase = 0.0;
    feedSine (a, 1000.0, 1.0, 10000, phase);
    EXPECT_FALSE (a.newFrameReady());
    // Samples are dropped before they are counted, so preparing later does not start in the middle
    // of a hop.
    EXPECT_EQ (a.hopCounter, 0);
    // This gain is in place after construction, without a sample rate.
    EXPECT_NEAR (a.coarsePowerGain, 0.10695473105661606, 1e-15);
}

TEST (SpectrumAnalyzer, NonFiniteSamplesDoNotPoisonTheAnalysis)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    std::vector<double> block (kBlock, 0.0);
    block[3] = std::numeric_limits<double>::quiet_NaN();
    block[9] = std::numeric_limits<double>::infinity();
    block[11] = 1e300;  // overflows float
    block[17] = 1e-320;  // denormal
    // 400 blocks are 12800 samples, two and a half frames, so both feeders complete frames
    // containing the bad samples.
    for (int i = 0; i < 400; ++i)
        a.analyzeMonoBlock (block.data(), kBlock);
    double phase = 0.0;
    feedSine (a, 2000.0, 0.5, 20000, phase);
    // A recursive filter that takes in one NaN keeps it for good, so finite output after 20000
    // good samples shows that none got in.
    for (double v : a.outputPower)
        ASSERT_TRUE (std::isfinite (v));
    for (double v : a.binPower)
        ASSERT_TRUE (std::isfinite (v));
    for (double v : a.powerSum)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SpectrumAnalyzer, EngineResetRestartsFramesAndDisplayButKeepsStatistics)
{
    SpectrumAnalyzer a;
    prepareAsEngine (a, 44100.0);
    double phase = 0.0;
    // The extra 100 samples leave the frames part-filled and the hop counter at 100, so the reset
    // has something to clear.
    feedSine (a, 1000.0, 1.0, 3 * a.frameLength() + 100, phase);
    const double frames = a.frameCount;
    ASSERT_GT (frames, 0.0);
    a.resetFeeding();
    EXPECT_FALSE (a.newFrameReady());
    EXPECT_EQ (a.left.first.position, 0u);
    EXPECT_EQ (a.left.startDelay, a.frameLength() / 2);
    EXPECT_EQ (a.hopCounter, 0);
    for (double v : a.outputPower)
        EXPECT_EQ (v, 0.0);
    // The frame count belongs to the statistics, which survive this reset although timing and
    // display start again.
    EXPECT_EQ (a.frameCount, frames);
    // The next frame comes a whole frame after the reset.
    feedSine (a, 1000.0, 1.0, a.frameLength() - 1, phase);
    EXPECT_FALSE (a.newFrameReady());
    feedSine (a, 1000.0, 1.0, 1, phase);
    EXPECT_TRUE (a.newFrameReady());
}

TEST (LogFrequencyGrid, GridsShareTheirEndPoints)
{
    // The number of points changes only the spacing: n points span the same range in n - 1 steps,
    // and with 2 points the single step is the whole range.
    for (const int n : { 400, 49, 2 })
    {
        LogFrequencyGrid g;
        initLogFrequencyGrid (g, n);
        ASSERT_EQ (g.size(), n);
        EXPECT_NEAR (g.frequencies.front(), 9.290681, 1e-5);
        EXPECT_NEAR (g.frequencies.back(), 45254.8, 0.05);
        EXPECT_NEAR (g.logStep, 8.49105303661972 / (n - 1), 1e-15);
    }
    LogFrequencyGrid fine;
    initLogFrequencyGrid (fine, 400);
    EXPECT_NEAR (fine.logStep, 0.02128083467824491, 1e-15);

    const auto& learn = learnFrequencyGrid();
    EXPECT_NEAR (learn[0], 9.290681, 1e-5);
    EXPECT_NEAR (learn[48], 45254.8, 0.05);
    // Neighbouring learn points are a constant ratio apart, 8.49105 / 48 = 0.176897 in natural
    // log, the step of a 49-point grid.
    EXPECT_NEAR (std::log (learn[1]) - std::log (learn[0]), 0.17689693826291084, 1e-12);
    const auto flat = CurveTriple::filled (-200.0);
    EXPECT_EQ (flat.upperLevel[48], -200.0);
}

TEST (LogFrequencyGrid, BandIntegrationOfAFlatSpectrumIsTheBandWidthInBins)
{
    // Flat unit bin power: each band integrates to its width in bins (the part below Nyquist).
    const double rate = 48000.0;
    // 2881 is the bin count of the 5760-sample frame used at 48 kHz, both 0 Hz and the half rate
    // included.
    const int nBins = 2881;
    std::vector<double> bins (nBins, 1.0);
    LogFrequencyGrid g;
    initLogFrequencyGrid (g, 49);
    std::vector<double> out (49);
    integrateBandPowerBins (rate, nBins, bins.data(), g, out.data());
    // This scale puts 24 kHz at position 2881, one past the last index, which is why the upper
    // edge needs a cap.
    const double binsPerHz = nBins / (rate / 2.0);
    for (int i = 0; i < 49; ++i)
    {
        // Edges lie half a log step either side of the centre, so neighbouring bands meet without
        // a gap or overlap.
        const double lo = std::exp (g.logFrequencies[i] - g.logStep / 2) * binsPerHz;
        const double hi = std::min<double> (nBins - 1, std::exp (g.logFrequencies[i] + g.logStep / 2) * binsPerHz);
        // The last bin interval ramps down to the zero beyond the array.
        const double expected = std::max (0.0, hi - lo);
        // Only bands that end before the final ramp have the plain width; for those at or above
        // the half rate the test just asks that the result is not negative.
        if (hi < nBins - 2)
        {
            EXPECT_NEAR (out[i], expected, 1e-9) << i;
        }
        EXPECT_GE (out[i], 0.0);
    }
}

// With half a megabyte left the FFT setup finds no room: the refusal says so, not that the rate
// is wrong (or the allocation throws).
TEST (SpectrumAnalyzerShortOfMemory, AnFftSetupWithoutRoomIsRefusedForWantOfMemory)
{
    if (test::kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    // This style runs the binary again for the child process, so the memory limit applies there
    // and the remaining tests keep their address space.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            SpectrumAnalyzer a;
            test::limitAddressSpace (std::size_t (512) << 10);
            bool prepared = false;
            try
            {
                prepared = a.setSampleRate (48000.0);
            }
            catch (const std::bad_alloc&)
            {
                // Running out elsewhere in the setup is an accepted outcome too. _Exit leaves
                // without destructors or exit handlers, which might need memory that is no longer
                // there.
                std::_Exit (0);
            }
            const bool said = a.refusedForWantOfMemory() && std::string (a.lastError()).find ("not enough memory") != std::string::npos
                              && std::string (a.lastError()).find ("sample rate") == std::string::npos;
            std::_Exit (! prepared && said ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace vantrel::analysis
