// Static Surgical bells rendered through the product against their designed curves: an impulse
// through a session with the bell, divided by the same session with the band off, must give the
// bell's response as its formulas make it. The formulas are written out here: the bell difference
// section with prescribed Nyquist gain at the two reference gains 1.01 and 4, their blend with the
// Q-compensation weight of the band's folded gain (unclamped, as the weight polynomial gives it), a
// boost as 1 + (g − 1)·N and a cut as the inverse of the matching boost, and for the qualities with
// the difference stage the change passed through its 2 Hz high-pass.
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace vantrel::dsp::test
{
namespace surgical_bell_response_tests
{
namespace
{
namespace P = ProductParams;
using vantrel::test::ProductTestProcessor;
using vantrel::test::ScopedAppDataFolder;
using Complex = std::complex<double>;

constexpr double kPi = 3.141592653589793;

struct Coefficients
{
    double b0, b1, b2, a1, a2; // y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2
};

// The bell difference section N for the normalised frequency x, Q and gain G: 1 + (G − 1)·N is 1 at
// 0 Hz, G at x and the analog bell's gain at the half rate.
Coefficients bellDifference (double x, double Q, double G)
{
    const double P2 = kPi * kPi, w = 2.0 * kPi * x, B = (std::sqrt (G) * Q) * (std::sqrt (G) * Q), F = P2 - w * w;
    const double A = (G * G * P2 * w * w + B * F * F) / (P2 * w * w + B * F * F);
    const double g1 = std::sqrt (A), G2 = G * G;
    const double h = std::sqrt ((G2 - A) / (G2 - 1.0));
    const double alpha = std::sqrt (2.0 * h + ((7.0 * A + 1.0) * B / 4.0 + (1.0 - 2.0 * B) * G2 - A) / ((G2 - 1.0) * B));
    const double lambda = std::sqrt (2.0 * g1 * h + (2.0 * A * B + G2 * G2 - ((A + 7.0) * B / 4.0 + A) * G2) / ((G2 - 1.0) * B));
    const double c = 1.0 / std::tan (w / 2.0), m = g1 - 1.0;
    const double D = (G - 1.0) * ((alpha + c) * c + h);
    return { (lambda + m * c - alpha) * c / D, -2.0 * c * c * m / D, (m * c + alpha - lambda) * c / D,
             -2.0 * (G - 1.0) * (h - c * c) / D, -(G - 1.0) * ((c - alpha) * c + h) / D };
}

// The weight of the gain-1.01 design against the gain-4 design for a bell, from the folded gain
// capped at 9.
double bellWeight (double g)
{
    const double c = std::min (g < 1.0 ? 1.0 / g : g, 9.0);
    return -0.0001776630385 * std::pow (c, 5) + 0.005247255 * std::pow (c, 4) - 0.061323262 * std::pow (c, 3)
           + 0.363591163 * c * c - 1.242257667 * c + 1.916435448;
}

Complex responseAt (const Coefficients& s, Complex zInverse)
{
    return (s.b0 + zInverse * (s.b1 + zInverse * s.b2)) / (1.0 - zInverse * (s.a1 + zInverse * s.a2));
}

struct Row
{
    double frequency, q, gainDb, rate;
    int quality; // "Eco|Precise|Insane|Precise-|Insane-"
    bool stereo;
};

const char* const kQualityNames[] = { "Eco", "Precise", "Insane", "Precise-", "Insane-" };

void PrintTo (const Row& r, std::ostream* os)
{
    *os << r.frequency << " Hz, Q " << r.q << ", " << r.gainDb << " dB, " << r.rate << " Hz, " << kQualityNames[r.quality]
        << (r.stereo ? ", Stereo" : ", Mono");
}

// Oversampling at base rates up to 48 kHz.
int oversampling (int quality) { return quality == 0 ? 2 : (quality == 1 || quality == 3) ? 4 : 8; }

// The band's designed response at f Hz (the band alone, the wide gain at 0 dB).
Complex designedResponse (const Row& r, double f)
{
    const double coreRate = r.rate * oversampling (r.quality);
    const double x = std::min (r.frequency / coreRate, 0.25);
    const Coefficients a = bellDifference (x, r.q, 1.01), b = bellDifference (x, r.q, 4.0);
    const double g = std::pow (10.0, r.gainDb / 20.0), w = bellWeight (g), v = 1.0 - w;
    const Coefficients blend { w * a.b0 + v * b.b0, w * a.b1 + v * b.b1, w * a.b2 + v * b.b2, w * a.a1 + v * b.a1,
                               w * a.a2 + v * b.a2 };
    const Complex zInverse = std::polar (1.0, -2.0 * kPi * f / coreRate);
    const Complex n = responseAt (blend, zInverse);
    const Complex band = g >= 1.0 ? 1.0 + (g - 1.0) * n : 1.0 / (1.0 + (1.0 / g - 1.0) * n);
    if (r.quality != 1 && r.quality != 2)
        return band;
    // The difference stage: the change passes a first-order high-pass at 2 Hz.
    const double K = std::tan (kPi * 2.0 / coreRate), hb0 = 1.0 / (1.0 + K), ha1 = (1.0 - K) / (1.0 + K);
    const Complex highPass = hb0 * (1.0 - zInverse) / (1.0 - ha1 * zInverse);
    return 1.0 + highPass * (band - 1.0);
}

// An impulse through the product, left channel out.
std::vector<double> impulseResponse (const Row& r, bool bandOn, int length)
{
    constexpr int block = 512;
    ScopedAppDataFolder folder;
    ProductTestProcessor p;
    p.setRateAndBufferSizeDetails (r.rate, block);
    p.prepareToPlay (r.rate, block);
    const std::pair<std::int32_t, double> values[] = {
        { P::filterMode, 1.0 }, { P::quality, (double) r.quality }, { P::channels, r.stereo ? 1.0 : 0.0 },
        { P::eqAutoGain, 0.0 }, { P::bandIndex (0, P::bandActive), bandOn ? 1.0 : 0.0 }, { P::bandIndex (0, P::bandType), 1.0 },
        { P::bandIndex (0, P::bandFreq), r.frequency }, { P::bandIndex (0, P::bandQ), r.q },
        { P::bandIndex (0, P::bandGain), r.gainDb } };
    for (const auto& [index, value] : values)
        p.param (index).setValue (true, value);
    p.flushAll();
    // Let the gain smoothers land on silence before the impulse.
    juce::AudioBuffer<double> io (3, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
    {
        io.clear();
        p.processBlock (io, midi);
    }
    std::vector<double> out ((std::size_t) length);
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        io.clear();
        if (start == 0)
            for (int ch = 0; ch < 2; ++ch)
                io.setSample (ch, 0, 0.5);
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, n);
        p.processBlock (view, midi);
        for (int i = 0; i < n; ++i)
            out[(std::size_t) (start + i)] = view.getSample (0, i);
    }
    return out;
}

Complex spectrumAt (const std::vector<double>& h, double f, double rate)
{
    // Σ h[n]·e^{−jωn} by a rotating phasor, renormalised now and then.
    const Complex step = std::polar (1.0, -2.0 * kPi * f / rate);
    Complex phasor = 1.0, sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        if (n % 1024 == 1023)
            phasor /= std::abs (phasor);
    }
    return sum;
}

std::string nameOf (const Row& r)
{
    std::string s = std::to_string ((int) r.frequency) + "Hz_Q" + std::to_string ((int) std::lround (r.q * 10)) + "_"
                    + (r.gainDb < 0 ? "minus" : "plus") + std::to_string ((int) std::lround (std::fabs (r.gainDb))) + "dB_"
                    + std::to_string ((int) (r.rate / 100)) + "_" + kQualityNames[r.quality] + "_"
                    + (r.stereo ? "Stereo" : "Mono");
    std::string clean;
    for (const char c : s)
        clean += std::isalnum ((unsigned char) c) ? c : '_';
    return clean;
}

// The corners of 20–100 Hz, Q 0.7–4 and ±12 to ±18 dB, and the region where the weight leaves 0..1
// (past about ±18.5 dB of total gain it is below 0; a bell of ±18 dB sits at −0.47), over both base
// rates, every quality and both engines, each case once rather than every combination.
std::vector<Row> table()
{
    return {
        { 30.0, 2.0, -18.0, 48000.0, 1, false }, // the reported case: 5.6 dB off at 37 Hz
        { 30.0, 2.0, -18.0, 48000.0, 1, true },
        { 20.0, 0.7, -18.0, 48000.0, 2, false },
        { 20.0, 4.0, 18.0, 44100.0, 4, true },
        { 20.0, 4.0, -12.0, 48000.0, 0, true },
        { 45.0, 0.7, 18.0, 44100.0, 3, false },
        { 45.0, 1.0, -15.0, 48000.0, 4, false },
        { 60.0, 4.0, -18.0, 44100.0, 1, true },
        { 100.0, 0.7, 12.0, 48000.0, 2, true },
        { 100.0, 4.0, -18.0, 44100.0, 0, false },
        { 100.0, 2.0, 16.0, 48000.0, 3, true },
        { 25.0, 1.4, 17.0, 44100.0, 2, false },
    };
}

class SurgicalBellResponse : public ::testing::TestWithParam<Row>
{
};

TEST_P (SurgicalBellResponse, RenderedBellFollowsItsFormulas)
{
    const Row& r = GetParam();
    // The slowest ring here (20 Hz, Q 4, +18 dB) fades by 14 time constants: its truncation stays
    // under 0.001 dB.
    const int length = (int) (2.5 * r.rate);
    const auto with = impulseResponse (r, true, length);
    const auto without = impulseResponse (r, false, length);
    double largest = 0.0, at = 0.0;
    for (int k = 0; k <= 48; ++k)
    {
        const double f = 10.0 * std::pow (2.0, k / 8.0); // 10 Hz to 640 Hz, eight points an octave
        const double measured = 20.0 * std::log10 (std::abs (spectrumAt (with, f, r.rate) / spectrumAt (without, f, r.rate)));
        const double designed = 20.0 * std::log10 (std::abs (designedResponse (r, f)));
        if (! (std::fabs (measured - designed) <= largest))
        {
            largest = std::fabs (measured - designed);
            at = f;
        }
    }
    EXPECT_LE (largest, 0.05) << "dB off its formula at " << at << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rows, SurgicalBellResponse, ::testing::ValuesIn (table()),
                          [] (const ::testing::TestParamInfo<Row>& info) { return nameOf (info.param); });
} // namespace
} // namespace surgical_bell_response_tests
} // namespace vantrel::dsp::test
