// The half-band stages against their design and against physics: prototype structure, measured
// stop-band rejection, impulse positions, the round-trip delays of every stage set, and the
// equivalence of the block and sample forms and of the single- and two-lane forms.
#include "dsp/engine/HalfBand.h"

#include "dsp/engine/DelayLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace vantrel::dsp;

namespace half_band_tests
{
namespace
{

constexpr double kPi = 3.141592653589793;

struct StageShape
{
    std::int32_t taps;
    std::int32_t oddCount;
    std::int32_t halfLength;
    std::int32_t centreDelay;
    std::int32_t interpolationDelay; // at the higher rate
    std::int32_t decimationDelay;    // at the higher rate
};

const StageShape kStageShapes[] = {
    { 345, 172, 173, 85, 172, 170 },
    { 51, 26, 26, 12, 26, 24 },
    { 23, 12, 12, 5, 12, 10 },
};

// Zero-phase amplitude of the symmetric prototype at f (cycles per sample).
double prototypeMagnitude (const std::vector<double>& h, double f)
{
    const std::size_t c = (h.size() - 1) / 2;
    double a = h[c];
    for (std::size_t k = 1; k <= c; ++k)
        a += 2.0 * h[c + k] * std::cos (2.0 * kPi * f * static_cast<double> (k));
    return std::abs (a);
}

// Amplitude of the component at `cycles` cycles per `x.size()` samples (an exact bin).
double binAmplitude (const std::vector<double>& x, double cycles)
{
    std::complex<double> acc;
    const double n = static_cast<double> (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        acc += x[i] * std::polar (1.0, -2.0 * kPi * cycles * static_cast<double> (i) / n);
    return 2.0 * std::abs (acc) / n;
}

double dB (double x) { return 20.0 * std::log10 (x); }

std::vector<double> noise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& x : v)
        x = u (rng);
    return v;
}

// Runs `process(input, output, units)` over the stream in pieces of the given numbers of units
// (cycling), each unit taking inPerUnit inputs and giving outPerUnit outputs.
template <typename Process>
std::vector<double> runInPieces (const std::vector<double>& input, std::size_t inPerUnit, std::size_t outPerUnit,
                                 const std::vector<std::uint32_t>& pieces, Process process)
{
    const std::size_t units = input.size() / inPerUnit;
    std::vector<double> out (units * outPerUnit);
    std::size_t done = 0, k = 0;
    while (done < units)
    {
        const std::size_t count = std::min<std::size_t> (pieces[k++ % pieces.size()], units - done);
        process (input.data() + done * inPerUnit, out.data() + done * outPerUnit, static_cast<std::uint32_t> (count));
        done += count;
    }
    return out;
}

} // namespace

//==============================================================================
TEST (HalfBandDesign, PrototypeAndStageShapeFollowTheHalfBandStructure)
{
    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        for (const double gain : { kInterpolatorGain, kDecimatorGain })
        {
            HalfbandFir stage;
            designHalfbandFir (stage, shape.taps, gain);
            ASSERT_FALSE (stage.taps.empty());

            double sum = 0.0;
            const std::int32_t centre = shape.taps / 2;
            for (std::int32_t i = 0; i < shape.taps; ++i)
            {
                sum += stage.taps[static_cast<std::size_t> (i)];
                if (i != centre && i % 2 == centre % 2)
                {
                    EXPECT_EQ (stage.taps[static_cast<std::size_t> (i)], 0.0) << "tap " << i;
                }
                // Linear phase: symmetric taps (up to the rounding of the window's cosines).
                EXPECT_NEAR (stage.taps[static_cast<std::size_t> (i)],
                             stage.taps[static_cast<std::size_t> (shape.taps - 1 - i)], 4e-16);
            }
            EXPECT_NEAR (sum, 1.0, 1e-14);
            EXPECT_EQ (stage.oddCount, shape.oddCount);
            EXPECT_EQ (stage.halfLength, shape.halfLength);
            EXPECT_EQ (stage.workPosition, shape.halfLength);
            EXPECT_EQ (stage.centreTap, gain * stage.taps[static_cast<std::size_t> (centre)]);
            EXPECT_EQ (halfbandCentreDelay (stage.oddCount), shape.centreDelay);

            // The off-centre branch is the non-zero taps, in order, times the gain.
            std::int32_t k = 0;
            for (std::int32_t i = 0; i < shape.taps; ++i)
            {
                if (i % 2 == centre % 2)
                    continue;
                EXPECT_EQ (stage.oddTaps[static_cast<std::size_t> (k)], gain * stage.taps[static_cast<std::size_t> (i)]);
                ++k;
            }
            EXPECT_EQ (k, shape.oddCount);
        }
    }
}

TEST (HalfBandDesign, StopBandAttenuationAsDesigned)
{
    // Designed rejection beyond a frequency (cycles per sample at the higher rate), and the least
    // passband loss up to a frequency.
    struct Case { std::int32_t taps; double stopFrom; double minRejectionDb; double passTo; double maxLossDb; };
    const Case cases[] = {
        { 345, 0.27, 190.0, 0.23, 1e-6 },
        { 51, 0.40, 175.0, 0.10, 1e-6 },
        { 23, 0.40, 39.0, 0.10, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.taps);
        std::vector<double> h (static_cast<std::size_t> (c.taps));
        computeHalfbandPrototype (c.taps, h.data());
        double worstStop = 0.0;
        for (int i = 0; i <= 400; ++i)
            worstStop = std::max (worstStop, prototypeMagnitude (h, c.stopFrom + (0.5 - c.stopFrom) * i / 400.0));
        EXPECT_LT (dB (worstStop), -c.minRejectionDb);
        for (int i = 0; i <= 100; ++i)
            EXPECT_LT (std::abs (dB (prototypeMagnitude (h, c.passTo * i / 100.0))), c.maxLossDb);
        // Half-band symmetry: |H(0.25)| = 0.5, up to the window's effect on the centre region.
        EXPECT_NEAR (prototypeMagnitude (h, 0.25), 0.5, 2e-5);
    }
}

TEST (HalfBandRun, InterpolatorImageRejectionMatchesTheDesign)
{
    // A base-rate tone at 51/512 cycles per sample; its image lies at 0.5 − 51/1024 of the high rate.
    constexpr std::size_t kBase = 512;
    constexpr double kCycles = 51.0;
    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        HalfbandFir stage;
        designHalfbandFir (stage, shape.taps, kInterpolatorGain);
        std::vector<double> prototype (static_cast<std::size_t> (shape.taps));
        computeHalfbandPrototype (shape.taps, prototype.data());

        std::vector<double> in (3 * kBase), out (6 * kBase);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (2.0 * kPi * kCycles * static_cast<double> (i) / kBase);
        for (std::size_t i = 0; i < in.size(); i += 32)
            upsample2x (stage, in.data() + i, out.data() + 2 * i, 32);

        const std::vector<double> settled (out.begin() + static_cast<long> (4 * kBase), out.end()); // 1024 samples
        const double tone = binAmplitude (settled, kCycles);
        const double image = binAmplitude (settled, 2 * kBase / 2.0 - kCycles);
        // Zero-stuffing halves the spectrum, the stage gain of 2 restores it.
        const double designedTone = prototypeMagnitude (prototype, kCycles / (2 * kBase));
        const double designedImage = prototypeMagnitude (prototype, 0.5 - kCycles / (2 * kBase));
        EXPECT_NEAR (tone, designedTone, 1e-9);
        // Above the double-precision floor the measured image is the designed one.
        if (dB (designedImage) > -250.0)
        {
            EXPECT_NEAR (dB (image), dB (designedImage), 0.5);
        }
        EXPECT_LT (dB (image), dB (designedImage) + 0.5);
    }
}

TEST (HalfBandRun, DecimatorRejectsAStopBandTone)
{
    // A high-rate tone at 0.45 cycles per sample must not alias into the output beyond the design.
    constexpr std::size_t kHigh = 2048;
    constexpr double kCycles = 0.45 * kHigh;
    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        Resampler2x r;
        designResampler2x (r, shape.taps);
        std::vector<double> prototype (static_cast<std::size_t> (shape.taps));
        computeHalfbandPrototype (shape.taps, prototype.data());

        std::vector<double> in (3 * kHigh), out (3 * kHigh / 2);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (2.0 * kPi * kCycles * static_cast<double> (i) / kHigh);
        for (std::size_t i = 0; i < out.size(); i += 16)
            downsample2x (r, in.data() + 2 * i, out.data() + i, 16);

        const std::vector<double> settled (out.end() - static_cast<long> (kHigh / 2), out.end());
        const double alias = binAmplitude (settled, kHigh / 2.0 - kCycles);
        const double designed = prototypeMagnitude (prototype, 0.45);
        EXPECT_LT (alias, designed * 1.06 + 1e-14);
        if (dB (designed) > -250.0)
        {
            EXPECT_GT (alias, designed * 0.94);
        }
    }
}

TEST (HalfBandRun, ImpulseComesOutAtTheStageDelay)
{
    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        HalfbandFir up;
        designHalfbandFir (up, shape.taps, kInterpolatorGain);
        std::vector<double> in (200, 0.0), out (400);
        in[0] = 1.0;
        upsample2x (up, in.data(), out.data(), 200); // the sample form
        // The even phase carries the centre tap, halfLength/2 input samples late.
        EXPECT_EQ (out[static_cast<std::size_t> (2 * (shape.halfLength / 2))], up.centreTap);
        for (std::size_t i = 0; i < out.size(); i += 2)
        {
            if (i != static_cast<std::size_t> (2 * (shape.halfLength / 2)))
            {
                EXPECT_EQ (out[i], 0.0) << i;
            }
        }
        // The impulse response is the scaled prototype, delayed by the interpolation delay.
        std::vector<double> h (static_cast<std::size_t> (shape.taps));
        computeHalfbandPrototype (shape.taps, h.data());
        const std::size_t start = static_cast<std::size_t> (shape.interpolationDelay - shape.taps / 2);
        for (std::size_t k = 0; k < h.size(); ++k)
            EXPECT_NEAR (out[start + k], 2.0 * h[k], 1e-15) << k;

        // The decimator: output e is the prototype filter's output at high-rate time
        // 2e + taps/2 − decimation delay, so an impulse at time p gives y[e] = h[2e + offset − p]
        // for both phases p of the input pair.
        Resampler2x r;
        designResampler2x (r, shape.taps);
        const long offset = shape.taps / 2 - shape.decimationDelay;
        for (long p = 0; p < 2; ++p)
        {
            resetHalfbandFir (r.down);
            clearDelayLine (r.centreDelay);
            std::vector<double> x (400, 0.0), y (200);
            x[static_cast<std::size_t> (p)] = 1.0;
            downsample2x (r, x.data(), y.data(), 200);
            for (long e = 0; e < 200; ++e)
            {
                const long k = 2 * e + offset - p;
                const double expected = k >= 0 && k < shape.taps ? h[static_cast<std::size_t> (k)] : 0.0;
                EXPECT_EQ (y[static_cast<std::size_t> (e)], expected) << "phase " << p << " output " << e;
            }
        }
    }
}

TEST (HalfBandRun, UpThenDownReproducesABandLimitedSignalDelayed)
{
    // Interpolate and decimate again through each stage set; a signal well inside the passband
    // comes back delayed by the set's delay in base-rate samples.
    constexpr std::size_t kLength = 2048;
    std::vector<double> in (kLength);
    for (std::size_t i = 0; i < kLength; ++i)
    {
        const double t = static_cast<double> (i);
        in[i] = 0.5 * std::sin (2.0 * kPi * 0.013 * t) + 0.3 * std::sin (2.0 * kPi * 0.041 * t + 1.0);
    }

    struct Case { const char* name; int factor; std::int32_t a, b; int delay; double tolerance; };
    const Case cases[] = {
        { "2x 345", 2, 345, 0, 171, 1e-9 },
        { "2x 51", 2, 51, 0, 25, 1e-7 },
        { "2x 23", 2, 23, 0, 11, 1e-2 },
        { "4x 345/51", 4, 345, 51, 184, 1e-7 },
        { "4x 51/23", 4, 51, 23, 31, 1e-2 },
        { "8x", 8, 345, 0, 187, 1e-2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> out (kLength);
        Resampler2x r2;
        Resampler4x r4;
        double carry = 0.0; // the one-sample carry at the 2x rate of factor 8
        if (c.factor == 2)
            designResampler2x (r2, c.a);
        else if (c.factor == 4)
            designResampler4x (r4, c.a, c.b);
        else
        {
            designResampler2x (r2, 345);
            designResampler4x (r4, 51, 23);
        }

        for (std::size_t i = 0; i < kLength; i += 32)
        {
            const std::uint32_t n = 32;
            double up[256], mid[64];
            if (c.factor == 2)
            {
                upsample2x (r2.upMain, in.data() + i, up, n);
                downsample2x (r2, up, out.data() + i, n);
            }
            else if (c.factor == 4)
            {
                upsample2x (r4.upMain.first, in.data() + i, up + 2 * n, n);
                upsample2x (r4.upMain.second, up + 2 * n, up, n);
                upsample2x (r4.upMain.second, up + 3 * n, up + 2 * n, n);
                downsampleMulti (r4, up, out.data() + i, n);
            }
            else
            {
                double v[64];
                upsample2x (r2.upMain, in.data() + i, v, n);
                upsample2x (r4.upMain.first, v, up + 4 * n, 2 * n);
                upsample2x (r4.upMain.second, up + 4 * n, up, 2 * n);
                upsample2x (r4.upMain.second, up + 6 * n, up + 4 * n, 2 * n);
                downsampleMulti (r4, up, mid, 2 * n);
                const double last = mid[2 * n - 1];
                for (std::uint32_t j = 2 * n - 1; j > 0; --j)
                    mid[j] = mid[j - 1];
                mid[0] = carry;
                carry = last;
                downsample2x (r2, mid, out.data() + i, n);
            }
        }

        double worst = 0.0;
        for (std::size_t i = 600; i < kLength; ++i)
            worst = std::max (worst, std::abs (out[i] - in[i - static_cast<std::size_t> (c.delay)]));
        EXPECT_LT (worst, c.tolerance);
        // One sample off is far worse: the delay is exact.
        double shifted = 0.0;
        for (std::size_t i = 600; i < kLength; ++i)
            shifted = std::max (shifted, std::abs (out[i] - in[i - static_cast<std::size_t> (c.delay) - 1]));
        EXPECT_GT (shifted, 10.0 * worst);
    }
}

TEST (HalfBandRun, BlockAndSampleFormsGiveIdenticalOutput)
{
    const auto input = noise (3000, 7);
    // Pieces within the block form, pieces above 32 (taken in runs of 32), and a mix that lands the window
    // exactly on position 0 at a block end (173 = 5·32 + 13).
    const std::vector<std::vector<std::uint32_t>> pieceSets = { { 32 }, { 1, 7, 32, 13 }, { 33, 100 }, { 64 }, { 13, 32, 32, 32, 32, 32 } };

    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        std::vector<std::vector<double>> ups, downs, multis;
        for (const auto& pieces : pieceSets)
        {
            HalfbandFir up;
            designHalfbandFir (up, shape.taps, kInterpolatorGain);
            ups.push_back (runInPieces (input, 1, 2, pieces, [&] (const double* in, double* out, std::uint32_t n)
                                        { upsample2x (up, in, out, n); }));

            Resampler2x r;
            designResampler2x (r, shape.taps);
            downs.push_back (runInPieces (input, 2, 1, pieces, [&] (const double* in, double* out, std::uint32_t n)
                                          { downsample2x (r, in, out, n); }));

            Resampler4x r4;
            designResampler4x (r4, shape.taps, 23);
            multis.push_back (runInPieces (input, 4, 1, pieces, [&] (const double* in, double* out, std::uint32_t n)
                                           { downsampleMulti (r4, in, out, n); }));
        }
        for (std::size_t k = 1; k < pieceSets.size(); ++k)
        {
            EXPECT_EQ (ups[k], ups[0]) << "piece set " << k;
            EXPECT_EQ (downs[k], downs[0]) << "piece set " << k;
            EXPECT_EQ (multis[k], multis[0]) << "piece set " << k;
        }
    }
}

TEST (HalfBandRun, FourToOneLinksGroupsThroughTheCarriedSample)
{
    // n = 20: one group of 16 and four single outputs; the same as twenty calls of one output.
    const auto input = noise (80 * 6, 11);
    Resampler4x grouped, single;
    designResampler4x (grouped, 345, 51);
    designResampler4x (single, 345, 51);
    std::vector<double> a (120), b (120);
    for (std::size_t k = 0; k < 6; ++k)
    {
        downsampleMulti (grouped, input.data() + 80 * k, a.data() + 20 * k, 20);
        for (std::size_t i = 0; i < 20; ++i)
            downsampleMulti (single, input.data() + 80 * k + 4 * i, b.data() + 20 * k + i, 1);
    }
    EXPECT_EQ (a, b);
    EXPECT_EQ (grouped.downState, single.downState);
}

TEST (HalfBandRun, InterpolatorMayReadFromTheUpperHalfOfItsOutput)
{
    const auto input = noise (64, 3);
    for (const std::uint32_t n : { 16u, 32u })
    {
        HalfbandFir a, b;
        designHalfbandFir (a, 51, kInterpolatorGain);
        designHalfbandFir (b, 51, kInterpolatorGain);
        std::vector<double> separate (2 * n), shared (2 * n);
        upsample2x (a, input.data(), separate.data(), n);
        std::copy (input.begin(), input.begin() + n, shared.begin() + n);
        upsample2x (b, shared.data() + n, shared.data(), n);
        EXPECT_EQ (shared, separate);
    }
}

TEST (HalfBandRun, ZeroStuffingKeepsTheInterpolatorsHistory)
{
    // Alternating zero-stuffed and filtered blocks on one stage gives the filter's output whenever
    // it runs, because the history is fed alike; blocks of every length, longer ones too (the
    // stages take at most 32 inputs at a time).
    const std::uint32_t lengths[] = { 32, 32, 7, 45, 1, 13, 64, 5, 31, 33, 20, 32 };
    const auto input = noise (512, 5);
    HalfbandFir filtered, mixed;
    designHalfbandFir (filtered, 345, kInterpolatorGain);
    designHalfbandFir (mixed, 345, kInterpolatorGain);
    std::size_t at = 0;
    for (std::size_t k = 0; k < std::size (lengths); ++k)
    {
        const std::uint32_t n = lengths[k];
        SCOPED_TRACE (n);
        double a[128], b[128];
        upsample2x (filtered, input.data() + at, a, n);
        if (k % 2 == 0)
        {
            zeroStuff2x (mixed, input.data() + at, b, n);
            for (std::uint32_t i = 0; i < n; ++i)
            {
                EXPECT_EQ (b[2 * i + 1], 0.0);
                // Same delay as the centre branch; 2 instead of the centre tap (≈ 1).
                EXPECT_EQ (b[2 * i] * filtered.centreTap, 2.0 * a[2 * i]);
            }
        }
        else
        {
            upsample2x (mixed, input.data() + at, b, n);
            for (std::uint32_t i = 0; i < 2 * n; ++i)
                EXPECT_EQ (b[i], a[i]);
        }
        at += n;
    }
}

TEST (HalfBandRun, TwoLaneFormsRunEachLaneAsTheSingleLaneForm)
{
    const auto left = noise (256, 21), right = noise (256, 22);
    std::vector<Lanes2> pairs (256);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = Lanes2 (left[i], right[i]);

    Resampler4x2 stereo;
    Resampler4x monoL, monoR;
    designResampler4x (stereo, 345, 51);
    designResampler4x (monoL, 345, 51);
    designResampler4x (monoR, 345, 51);

    Lanes2 up2[64];
    double upL[64], upR[64];
    Lanes2 down2[8];
    double downL[8], downR[8];
    for (std::size_t k = 0; k < 8; ++k)
    {
        upsampleStereo2x (stereo.upMain.first, pairs.data() + 32 * k, up2, 32);
        upsample2x (monoL.upMain.first, left.data() + 32 * k, upL, 32);
        upsample2x (monoR.upMain.first, right.data() + 32 * k, upR, 32);
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ (up2[i].left, upL[i]);
            EXPECT_EQ (up2[i].right, upR[i]);
        }
        downsampleStereoMulti (stereo.down, stereo.downState, pairs.data() + 32 * k, down2, 8);
        downsampleMulti (monoL, left.data() + 32 * k, downL, 8);
        downsampleMulti (monoR, right.data() + 32 * k, downR, 8);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (down2[i].left, downL[i]);
            EXPECT_EQ (down2[i].right, downR[i]);
        }
    }
}

TEST (HalfBandRun, ResetClearsTheHistoryAndZeroCountChangesNothing)
{
    const auto input = noise (64, 9);
    Resampler2x r;
    designResampler2x (r, 51);
    double out[64];
    upsample2x (r.upMain, input.data(), out, 32);
    const auto position = r.upMain.workPosition;
    upsample2x (r.upMain, input.data(), out, 0);
    EXPECT_EQ (r.upMain.workPosition, position);

    resetHalfbandFir (r.upMain);
    EXPECT_EQ (r.upMain.workPosition, r.upMain.halfLength);
    double zeros[32] = {};
    upsample2x (r.upMain, zeros, out, 32);
    for (double v : out)
        EXPECT_EQ (v, 0.0);
}

// The road hands the interpolators buffers it has not cleared: a stage that was never designed
// must still leave silence in them, in both the filtering and the zero-stuffing form.
TEST (HalfBandRun, UndesignedInterpolatorWritesSilence)
{
    HalfbandFirT<Lanes2> stage;
    const Lanes2 input[4] = { Lanes2 (1.0), Lanes2 (-2.0), Lanes2 (3.0), Lanes2 (0.5) };
    for (const bool stuff : { false, true })
    {
        Lanes2 out[8];
        for (auto& v : out)
            v = Lanes2 (7.0);
        if (stuff)
            zeroStuff2x (stage, input, out, 4);
        else
            upsample2x (stage, input, out, 4);
        for (const auto& v : out)
        {
            EXPECT_EQ (v.left, 0.0) << "zero stuffing: " << stuff;
            EXPECT_EQ (v.right, 0.0) << "zero stuffing: " << stuff;
        }
    }
}

// The runners fold each symmetric pair of taps and sum in vector lanes: against a plain
// convolution with the prototype in extended precision, each output differs by rounding alone,
// below 1e-12 of the signal's scale, for both stage kinds and both lane types.
TEST (HalfBandRun, FoldedVectorSumsMatchAPlainConvolution)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (const auto& shape : kStageShapes)
    {
        SCOPED_TRACE (shape.taps);
        std::vector<double> h (static_cast<std::size_t> (shape.taps));
        computeHalfbandPrototype (shape.taps, h.data());
        const std::size_t length = 600;
        std::vector<double> x (2 * length);
        for (auto& v : x)
            v = d (random);

        // Decimator: y[e] = Σ h[k]·x[2e + offset − k].
        Resampler2x mono;
        designResampler2x (mono, shape.taps);
        Resampler2x2 stereo;
        designResampler2x (stereo, shape.taps);
        std::vector<double> y (length);
        std::vector<Lanes2> x2 (2 * length), y2 (length);
        for (std::size_t i = 0; i < x.size(); ++i)
            x2[i] = { x[i], -0.5 * x[i] };
        downsample2x (mono, x.data(), y.data(), static_cast<std::uint32_t> (length));
        downsample2x (stereo, x2.data(), y2.data(), static_cast<std::uint32_t> (length));
        const long offset = shape.taps / 2 - shape.decimationDelay;
        double worst = 0.0;
        for (long e = 0; e < static_cast<long> (length); ++e)
        {
            long double reference = 0.0L;
            for (long k = 0; k < shape.taps; ++k)
            {
                const long i = 2 * e + offset - k;
                if (i >= 0 && i < static_cast<long> (x.size()))
                    reference += static_cast<long double> (h[static_cast<std::size_t> (k)]) * x[static_cast<std::size_t> (i)];
            }
            worst = std::max (worst, std::fabs (y[static_cast<std::size_t> (e)] - static_cast<double> (reference)));
            // Each lane of the two-lane stage is the single-lane one to the bit.
            EXPECT_EQ (y2[static_cast<std::size_t> (e)].left, y[static_cast<std::size_t> (e)]);
        }
        EXPECT_LT (worst, 1.0e-12);
    }
}

// The runners' inner sum takes 256-bit vectors where the processor has them; each lane must add
// and round exactly as the portable SSE2 form, for both lane types, every stage length and block
// length (pairs of vectors, whole vectors and the outputs left over). The 7-tap stage has fewer
// taps a side than a vector has outputs.
TEST (HalfBandRun, WideVectorSumsEqualThePortableFormToTheBit)
{
    if (! wideHalfbandSumsAvailable())
        GTEST_SKIP() << "no 256-bit vectors on this processor";
    std::mt19937 random (11);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (const std::int32_t taps : { kStageShapes[0].taps, kStageShapes[1].taps, kStageShapes[2].taps, 7 })
    {
        SCOPED_TRACE (taps);
        HalfbandFir2 stage;
        HalfbandFir single;
        designHalfbandFir (stage, taps, kInterpolatorGain);
        designHalfbandFir (single, taps, kInterpolatorGain);
        std::vector<Lanes2> history (static_cast<std::size_t> (halfbandOddCount (taps) + 40));
        std::vector<double> singleHistory (history.size());
        for (std::size_t k = 0; k < history.size(); ++k)
        {
            history[k] = { d (random), 1.0e-3 * d (random) };
            singleHistory[k] = history[k].left;
        }
        for (std::uint32_t count : { 1u, 2u, 3u, 5u, 7u, 8u, 12u, 13u, 32u })
        {
            SCOPED_TRACE (count);
            const Lanes2* newest0 = history.data() + count - 1;
            Lanes2 wide[32], portable[32];
            halfbandOffCentreSums (stage, newest0, count, wide, true);
            halfbandOffCentreSums (stage, newest0, count, portable, false);
            double singleWide[32], singlePortable[32];
            halfbandOffCentreSums (single, singleHistory.data() + count - 1, count, singleWide, true);
            halfbandOffCentreSums (single, singleHistory.data() + count - 1, count, singlePortable, false);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                EXPECT_EQ (wide[i].left, portable[i].left);
                EXPECT_EQ (wide[i].right, portable[i].right);
                EXPECT_EQ (singleWide[i], singlePortable[i]) << i;
                // The single lane is the two-lane stage's left lane.
                EXPECT_EQ (singleWide[i], wide[i].left) << i;
            }
        }
    }
}
} // namespace half_band_tests
