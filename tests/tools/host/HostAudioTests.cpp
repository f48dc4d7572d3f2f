// The window host's audio side without a window: the demo loop, a file's loop at the playing rate
// (band-limited, read in pieces, bounded in memory), the block loop's output guard and the paced
// thread's start and stop.
#include "tests/tools/host/PassProcessor.h"
#include "tools/host/HostAudio.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostSession.h"

#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/SparseWav.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace vantrel::host
{
namespace
{
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    juce::WavAudioFormat format;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        new juce::FileOutputStream (file), rate, (unsigned) samples.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

// The amplitude of the component at frequency hz, found by a single-bin DFT under a Kaiser window
// (beta 20: side lobes far below the -90 dB the tests measure to, so the tone leaks nothing).
double amplitudeAt (const float* x, int n, double rate, double hz)
{
    constexpr double beta = 20.0;
    const auto bessel0 = [] (double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    const double norm = bessel0 (beta);
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double r = 2.0 * i / (n - 1) - 1.0;
        const double w = bessel0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        re += w * x[i] * std::cos (phase);
        im -= w * x[i] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::hypot (re, im) / windowSum;
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

class HostLoopFileTest : public test::AppDataTest
{
protected:
    juce::File file (const juce::String& name) const { return appData.folder().getChildFile (name); }
};

// Each case: a tone in a file at one rate played at another. Where the tone lies above the playing
// rate's Nyquist frequency it must be gone, not folded to the alias frequency; where it lies below,
// it must keep its level without an image, the mirror of the tone about the file's Nyquist
// frequency (folded about the playing rate's, where that is lower).
struct ResampleCase
{
    double fileRate, playRate, tone, spur;
    bool toneKept;
};

TEST_F (HostLoopFileTest, ResampledTonesKeepAliasesAndImagesBelowMinus90dB)
{
    const ResampleCase cases[] = {
        { 48000.0, 8000.0, 6000.0, 2000.0, false },   // down to 8 kHz: 6 kHz would fold to 2 kHz
        { 96000.0, 48000.0, 30000.0, 18000.0, false }, // 30 kHz would fold to 18 kHz
        { 48000.0, 96000.0, 20000.0, 28000.0, true },  // up to 96 kHz: the image at 48 - 20 kHz
        { 44100.0, 48000.0, 18000.0, 21900.0, true },  // the image at 26.1 kHz folds to 21.9 kHz
    };
    constexpr double amplitude = 0.5, seconds = 2.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tone) + " Hz from " + juce::String (c.fileRate) + " to " + juce::String (c.playRate));
        // Two seconds: more than one of the pieces the file is read in, so their seams are measured too.
        // The right channel is silent and must stay so.
        const int frames = (int) (seconds * c.fileRate);
        juce::AudioBuffer<float> tone (2, frames);
        tone.clear();
        for (int i = 0; i < frames; ++i)
            tone.setSample (0, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * c.tone * i / c.fileRate)));
        const auto wav = file ("tone.wav");
        writeFloatWav (wav, tone, c.fileRate);

        juce::AudioBuffer<float> loop;
        juce::String warning;
        const auto r = loadLoopFile (wav, c.playRate, loop, warning);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        ASSERT_EQ (loop.getNumChannels(), 2);
        EXPECT_EQ (loop.getNumSamples(), (int) (seconds * c.playRate));

        // The middle second and a half, clear of the loop's two ends.
        const int from = (int) (0.25 * c.playRate), n = (int) (1.5 * c.playRate);
        const auto* left = loop.getReadPointer (0, from);
        const double spurDb = decibels (amplitudeAt (left, n, c.playRate, c.spur) / amplitude);
        EXPECT_LT (spurDb, -90.0);
        if (c.toneKept)
            EXPECT_NEAR (decibels (amplitudeAt (left, n, c.playRate, c.tone) / amplitude), 0.0, 0.05);
        else
            EXPECT_LT (decibels (loop.getMagnitude (0, from, n) / amplitude), -90.0);
        EXPECT_LT (decibels (loop.getMagnitude (1, 0, loop.getNumSamples()) / amplitude), -120.0);
        std::printf ("[ measured ] %g Hz from %g to %g Hz: %s at %g Hz %.1f dB\n", c.tone, c.fileRate, c.playRate,
                     c.toneKept ? "image" : "alias", c.spur, spurDb);
    }
}

TEST_F (HostLoopFileTest, AFileAtThePlayingRateLoopsSampleForSample)
{
    // Stereo over three pieces and a bit, a different ramp on each side.
    juce::AudioBuffer<float> ramps (2, 200003);
    for (int i = 0; i < ramps.getNumSamples(); ++i)
    {
        ramps.setSample (0, i, (float) (i % 1000) / 1000.0f);
        ramps.setSample (1, i, -(float) (i % 777) / 777.0f);
    }
    const auto wav = file ("ramps.wav");
    writeFloatWav (wav, ramps, 48000.0);
    juce::AudioBuffer<float> loop;
    juce::String warning;
    ASSERT_TRUE (loadLoopFile (wav, 48000.0, loop, warning).wasOk());
    ASSERT_EQ (loop.getNumSamples(), ramps.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (loop.getReadPointer (ch), ramps.getReadPointer (ch),
                                   sizeof (float) * (size_t) ramps.getNumSamples()));
}

// Each case runs in a child process of its own, whose address space is limited.
class HostLoopMemoryTest : public HostLoopFileTest
{
protected:
    void SetUp() override
    {
        if (test::kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

TEST_F (HostLoopMemoryTest, ALongHighRateFileTakesTheMemoryOfItsLoopAtThePlayingRate)
{
    // A minute: the file at its own rate (350 MB as floats) would not fit in the headroom; its loop
    // at 8 kHz (4 MB) and the pieces it is read in do.
    const auto wav = test::writeSparseWav (file ("long.wav"), 768000, 60);
    EXPECT_EXIT (
        {
            test::limitAddressSpace (std::size_t (256) << 20);
            juce::AudioBuffer<float> loop;
            juce::String warning;
            const auto r = loadLoopFile (wav, 8000.0, loop, warning);
            std::cerr << r.getErrorMessage() << "\n";
            std::_Exit (r.wasOk() && loop.getNumSamples() == 60 * 8000 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (HostAudio, DemoLoopIsRepeatableBoundedAndLoopsWithoutAStep)
{
    const auto a = makeDemoLoop (48000.0);
    const auto b = makeDemoLoop (48000.0);
    ASSERT_EQ (a.getNumChannels(), 2);
    EXPECT_EQ (a.getNumSamples(), (int) (kDemoLoopSeconds * 48000.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()));
        // The seam: last sample to first is no larger than a step inside the loop.
        EXPECT_LT (std::abs (a.getSample (ch, a.getNumSamples() - 1) - a.getSample (ch, 0)), 0.05f);
    }
    EXPECT_LE (a.getMagnitude (0, a.getNumSamples()), 0.8913f);
    EXPECT_GT (a.getRMSLevel (0, 0, a.getNumSamples()), 0.03f);
}

TEST (HostAudio, OutputIsAlwaysFiniteAndStopFeedsSilence)
{
    PassProcessor processor;
    HostAudio audio (processor);
    ASSERT_TRUE (audio.prepare (48000.0, 64).wasOk());
    juce::AudioBuffer<float> loop (2, 1000);
    loop.clear();
    for (int i = 0; i < 1000; ++i)
        loop.setSample (0, i, 0.5f), loop.setSample (1, i, -0.25f);
    audio.setLoop (std::move (loop));

    juce::AudioBuffer<float> out (2, 200); // a device block larger than the prepared one
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (audio.getBlocksProcessed(), 4); // 64 + 64 + 64 + 8
    EXPECT_EQ (audio.getSamplesProcessed(), 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 199), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 199), -0.25f);
    EXPECT_FLOAT_EQ (audio.takeOutputPeak(), 0.5f);

    processor.poison = true;
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (audio.getNonFiniteSamples(), 4);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    processor.poison = false;
    audio.setPlaying (false);
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (out.getMagnitude (0, 200), 0.0f);
}

} // namespace
} // namespace vantrel::host
