// Redraw of a full curve display: four layers of 400 points each on a display of 800 x 340 at
// user-interface scale 1.5, drawn by JUCE's software renderer: the equaliser response (filled,
// translucent), a spectrum-analyser curve (jagged: a falling slope with +-3 dB of noise per point),
// a dashed threshold curve and a tinted gain-change curve. Every iteration moves all four curves (as
// the GUI tick does while audio plays), updates the layers and paints the whole plot into a cleared image.
// Target: under 2 ms per redraw.
#include "gui/framework/Plot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
constexpr float kScale = 1.5f;
constexpr int kWidth = (int) (800 * kScale), kHeight = (int) (340 * kScale);
constexpr int kPoints = 400;

void BM_PlotRedrawFourCurves (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    vantrel::Plot plot;
    vantrel::PlotLayer layers[4];
    for (auto& l : layers)
    {
        plot.addLayer (&l);
        l.negate = false;
        l.setBufferedToImage (false); // measure the drawing, not a cached copy
    }
    plot.setSize (kWidth, kHeight);
    layers[0].fill = true;
    layers[0].fillColour = juce::Colour (0x6022aa55);
    layers[1].strokeThickness = 2.0f * kScale;
    layers[2].dashed = true;
    layers[3].tintEnabled = true;
    layers[3].tintColour = juce::Colour (0xff40a0ff);
    for (auto& l : layers)
    {
        l.setRange (-24.0f, 24.0f, 20.0f, 20000.0f);
        l.setMargins ((int) (16 * kScale), (int) (16 * kScale), 0, 0);
        l.setTintMargins (0, 0, (int) (16.5f * kScale), (int) (16.5f * kScale));
    }

    std::vector<double> x (kPoints), y[4];
    for (int i = 0; i < kPoints; ++i)
        x[(size_t) i] = 20.0 * std::pow (1000.0, i / (double) (kPoints - 1));
    for (auto& v : y)
        v.resize (kPoints);

    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    int frame = 0;
    std::uint32_t noise = 12345;
    for (auto _ : state)
    {
        ++frame;
        const double move = std::sin (frame * 0.05);
        for (int i = 0; i < kPoints; ++i)
        {
            const double octave = std::log2 (x[(size_t) i] / 1000.0);
            auto bell = [&] (double centre, double gain, double width) {
                return gain * std::exp (-std::pow ((octave - centre) / width, 2.0));
            };
            y[0][(size_t) i] = bell (-3.0 + move, 6.0, 0.8) + bell (1.5, -9.0 + 2.0 * move, 0.4) + bell (3.5, 4.0, 1.5);
            noise = noise * 1664525u + 1013904223u;
            y[1][(size_t) i] = -8.0 - 2.5 * (octave + 5.6) + 3.0 * ((noise >> 8) / 8388608.0 - 1.0);
            y[2][(size_t) i] = -12.0 + 3.0 * move + bell (0.0, 4.0, 2.0);
            y[3][(size_t) i] = bell (1.5, -6.0 * (1.0 + move) / 2.0, 0.5);
        }
        for (int c = 0; c < 4; ++c)
            layers[c].setCurveData (x.data(), y[c].data(), kPoints, 0, false);

        // The display's background is its owner's work, not the plot's: cleared outside the timing.
        state.PauseTiming();
        image.clear (image.getBounds());
        state.ResumeTiming();

        juce::Graphics g (image);
        plot.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (kWidth / 2, kHeight / 2));
    }
}
BENCHMARK (BM_PlotRedrawFourCurves)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
