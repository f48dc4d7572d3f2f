// The editor's tick against a real processor playing a known signal: the response curve against
// the designed bell, the dynamics' gain change against the gain curve, the meters and the analyser
// peak; malformed data items; the band-panel modes and the control-state matrix; and pictures of
// the whole editor in every channel mode and with dynamics on several bands.
#include "product/editor/TirnelEditor.h"

#include "dsp/design/GainCurves.h"
#include "framework/processor/StateManager.h"
#include "gui/overlays/SettingsOverlay.h"
#include "product/processor/ProductDataIds.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;
using Editor = VantrelTirnelXEAudioProcessorEditor;
// SetUp prepares the processor with this rate and block size, and play builds its tone and buffers
// from the same two constants. If only one side changed, the tone's frequency would shift or the
// blocks would not fit the prepared size.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// Serves malformed data items when asked to, the others as the product does; records the commands
// it is sent.
class PoisonedProcessor : public ProductTestProcessor
{
public:
    // Holds the command numbers in order of arrival, from both setData and setDataWithoutLock. A
    // test that cares about one action clears the list first and then looks for the command.
    juce::Array<int> commands;
    void setData (int command, const juce::var& value) override
    {
        commands.add (command);
        ProductTestProcessor::setData (command, value);
    }
    bool setDataWithoutLock (int command, const juce::var& value) override
    {
        // The command is recorded only when the base class takes it. If a caller falls back to
        // setData after a refusal, the command is still listed once, not twice.
        const bool taken = ProductTestProcessor::setDataWithoutLock (command, value);
        if (taken)
            commands.add (command);
        return taken;
    }
    // Cycles through NaN, plus infinity and minus infinity by index, so nanArray (3) holds one of
    // each and a longer array repeats the pattern. A check that caught only NaN would still let
    // two entries out of three through.
    static juce::var nanArray (int n)
    {
        juce::Array<juce::var> a;
        for (int i = 0; i < n; ++i)
            a.add (i % 3 == 0 ? std::nan ("") : i % 3 == 1 ? HUGE_VAL : -HUGE_VAL);
        return juce::var (a);
    }
    // The curves are computed off the processing lock from a copy: poisoned there too.
    juce::var getCapturedData (int item) override
    {
        if (poison
            && (item == ProductDataId::EqCurveDisplay || item == ProductDataId::DynamicCurveDisplay
                || item == ProductDataId::ThresholdCurve))
            return nanArray (700);
        return ProductTestProcessor::getCapturedData (item);
    }
    // Starts off, so a test can open an editor and fill its buffers from good data before it
    // switches the bad data on.
    bool poison = false;
    // Empty means that the processor's own answer is used. A value replaces the answer to one
    // item, so a test can fix a loudness or a bus layout without playing audio or rebuilding the
    // buses.
    std::optional<double> loudness;
    std::optional<bool> sidechain, mono;
    juce::var getData (int item) override
    {
        // The three single-item overrides are looked at before the poison flag, so a value set by
        // a test wins even while the other items are malformed.
        if (item == ProductDataId::SidechainPresent && sidechain.has_value())
            return *sidechain;
        if (item == ProductDataId::MainBusMono && mono.has_value())
            return *mono;
        if (item == ProductDataId::LoudnessRatioDb && loudness.has_value())
            return *loudness;
        if (! poison)
            return ProductTestProcessor::getData (item);
        switch (item)
        {
            case ProductDataId::DynamicsInUse: return true;
            // Lies outside the range of 0 to 4 that the malformed-data test accepts for the
            // editor's stored mode.
            case ProductDataId::AnalyzerMode: return 99;
            case ProductDataId::SpectrumDb: return "not an array";
            case ProductDataId::EqCurveDisplay:
            case ProductDataId::DynamicCurveDisplay:
            case ProductDataId::ThresholdCurve: return nanArray (700);
            // Three entries are too few as well as non-finite, since the tests use band index 3
            // and so there are at least four bands.
            case ProductDataId::BandLevelsDb:
            case ProductDataId::BandGainChangesDb: return nanArray (3);
            case ProductDataId::LoudnessRatioDb: return std::nan ("");
            default: return ProductTestProcessor::getData (item);
        }
    }
};

// The processor belongs to the fixture, while each editor is a local of a test. The editor holds a
// reference to the processor and a pointer to its panel flag, so it has to be destroyed first,
// which the scopes see to.
class TirnelEditorTickTest : public AppDataTest
{
public:
    // Also called by hand at the start of each case in the table-driven tests. It resets only the
    // active and selected flags, the two filters and the auto gain. Other parameters, such as a
    // band's dynamics, keep the last value set, so a looping test must reset what it relies on.
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        // With the bands and filters off, a test's response comes from those it turns on itself.
        // The comparison with designedBellDb needs this, because that formula describes one bell
        // and nothing else.
        for (int b = 0; b < numBands; ++b)
        {
            processor.set (bandIndex (b, bandActive), 0.0);
            processor.set (bandIndex (b, bandSelected), 0.0);
        }
        processor.set (hpActive, 0.0);
        processor.set (lpActive, 0.0);
        processor.set (eqAutoGain, 0.0);
    }

    std::unique_ptr<Editor> open()
    {
        // The editor gets the address of the processor's own panel flag, so a test can open or
        // close the panel by writing to the flag, before or after the editor exists.
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        // These five ticks play no audio. They only bring the controls in line with the parameters
        // set before the call.
        tick (*e, 5);
        return e;
    }

    // A sine on both main channels (and the sidechain) for a while.
    void play (double seconds)
    {
        // JUCE's processBlock uses one buffer for input and output, so it needs as many channels
        // as the larger of the two sides.
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> io (channels, kBlock);
        juce::MidiBuffer midi;
        // Only whole blocks are played, so the time is rounded up. For 0.05 s the target is 2400
        // samples, and the loop runs 5 blocks, which is 2560 samples.
        for (int done = 0; done < (int) (seconds * kRate); done += kBlock)
        {
            // sampleCount goes on across blocks and across calls, so the sine has no phase jump
            // between ticks. A jump would add a click that spreads over the spectrum and disturbs
            // the detector levels.
            for (int i = 0; i < kBlock; ++i, ++sampleCount)
            {
                // The tone on every channel, the noise different on each, so that difference and
                // sidechain modes see a signal too.
                const double tone = amplitude * std::sin (2.0 * kPi * toneHz * (double) sampleCount / kRate);
                // nextDouble gives 0 up to 1, so the noise lies within plus or minus noiseLevel.
                // With a noiseLevel of 0 all channels are identical.
                for (int ch = 0; ch < channels; ++ch)
                    io.setSample (ch, i, (float) (tone + noiseLevel * (2.0 * random.nextDouble() - 1.0)));
            }
            processor.processBlock (io, midi);
        }
    }

    // Calls timerTick directly, so the number of ticks is exact and no message loop or real time
    // is involved. With secondsBetween at 0 no audio is processed at all, which is enough for
    // tests that only look at parameters and controls.
    void tick (Editor& e, int n = 1, double secondsBetween = 0.0)
    {
        for (int i = 0; i < n; ++i)
        {
            // Audio comes first, then the flush, then the tick, so that each tick works on the
            // results of the block just played.
            if (secondsBetween > 0.0)
                play (secondsBetween);
            processor.flushAll();
            e.timerTick();
        }
    }

    // Sets up and activates one band. Its selection, dynamics, split and sidechain settings are
    // left as they were, so a test sets these separately.
    void setBand (int b, double freq, double gain, double q, int type = bell)
    {
        processor.set (bandIndex (b, bandType), type);
        processor.set (bandIndex (b, bandFreq), freq);
        processor.set (bandIndex (b, bandGain), gain);
        processor.set (bandIndex (b, bandQ), q);
        processor.set (bandIndex (b, bandActive), 1.0);
    }

    // Clears every band before it sets those listed, so the result does not depend on the earlier
    // selection. An empty list leaves no band selected, which is how the tests reach the wide
    // band's panel.
    void selectOnly (std::initializer_list<int> bands)
    {
        for (int b = 0; b < numBands; ++b)
            processor.set (bandIndex (b, bandSelected), 0.0);
        for (int b : bands)
            processor.set (bandIndex (b, bandSelected), 1.0);
    }

    PoisonedProcessor processor;
    // An amplitude of 0.25 peaks at 20 * log10 (0.25), about -12 dB. The dynamics test relies on
    // this being above its highest threshold of -14 dB.
    double toneHz = 1000.0, amplitude = 0.25, noiseLevel = 0.0;
    // The fixed seed gives the same noise in each run, so the measured levels and curves repeat.
    juce::Random random { 7 };
    long long sampleCount = 0;
};

// Analogue peaking prototype: the gain of a bell of gain g dB and quality q at f / f0.
double designedBellDb (double f, double f0, double g, double q)
{
    // A is the fourth root of the gain as a power ratio. At f = f0 the first terms vanish and num
    // / den becomes A to the fourth, so the result is exactly g: for 6 dB, A is about 1.41 and its
    // fourth power 3.98, which is 6 dB. Far from f0 the ratio goes to 1, or 0 dB. q must not be 0.
    const double A = std::pow (10.0, g / 40.0), w = f / f0;
    const double num = std::pow (1.0 - w * w, 2.0) + std::pow (w * A / q, 2.0);
    const double den = std::pow (1.0 - w * w, 2.0) + std::pow (w / (A * q), 2.0);
    return 10.0 * std::log10 (num / den);
}

// Measures distance as a frequency ratio, so 500 Hz and 2000 Hz are equally far from 1000 Hz. On a
// tie the lower index stays. The grid values and f must be above 0 for the logarithm, and n must
// be at least 1 for the returned index to be valid.
int nearestIndex (const double* x, int n, double f)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (std::log (x[i] / f)) < std::abs (std::log (x[best] / f)))
            best = i;
    return best;
}

// An empty vector passes, so this does not show that a layer has points. The tests check
// visibility or the point count separately where that matters.
bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float y) { return std::isfinite (y); });
}

TEST_F (TirnelEditorTickTest, TheResponseCurveIsTheDesignedBellAndTheHandleSitsOnItsPeak)
{
    setBand (0, 1000.0, 6.0, 1.0);
    selectOnly ({ 0 });
    auto e = open();
    tick (*e, 4, 0.05);

    const auto& d = e->displayData;
    const auto& layer = e->display.responseLayer;
    EXPECT_TRUE (layer.isVisible());
    // The layer points straight at the editor's buffer and keeps no copy. A tick that rewrites the
    // buffer changes the curve, and the buffer must stay at the same address while the layer uses
    // it.
    EXPECT_EQ (layer.curves[0].yData, d.staticResponse.data());
    EXPECT_EQ (layer.curves[0].pointCount, Editor::DisplayData::gridSize);
    // The points cover both skirts and the peak. They stop at 5 kHz, well below the 24 kHz Nyquist
    // limit, near which a digital filter can part from the analogue prototype.
    for (double f : { 30.0, 200.0, 500.0, 800.0, 1000.0, 1250.0, 2000.0, 5000.0 })
    {
        const int i = nearestIndex (d.displayGrid.data(), Editor::DisplayData::gridSize, f);
        // The formula is evaluated at the grid's own frequency, not at f, so the spacing of the
        // grid adds no error to the comparison.
        EXPECT_NEAR (d.staticResponse[(size_t) i], designedBellDb (d.displayGrid[(size_t) i], 1000.0, 6.0, 1.0), 0.3)
            << f << " Hz";
    }

    // The band's handle stands where the curve peaks.
    const auto& handle = e->display.getHandle (0);
    // The display's logarithmic frequency axis, worked out by hand: 1000 Hz gives (3 - 0.9542425)
    // / 3.6892102, about 0.5545, so the handle belongs a little right of the middle of the plot.
    const float peakX = e->display.plotX
                        + (std::log10 (1000.0f) - 0.9542425f) / 3.6892102f * e->display.plotWidth;
    EXPECT_NEAR ((float) handle.getBounds().getCentreX(), peakX, 4.0f);

    // A gain change reaches the curve within two ticks.
    processor.set (bandIndex (0, bandGain), -9.0);
    tick (*e, 2, 0.02);
    // A bell is flat at its peak, so the grid point nearest to 1 kHz reads almost the full gain
    // even when it is not exactly on the centre. d is a reference and already shows the values of
    // the latest tick.
    const int at1k = nearestIndex (d.displayGrid.data(), Editor::DisplayData::gridSize, 1000.0);
    EXPECT_NEAR (d.staticResponse[(size_t) at1k], -9.0, 0.2);
}

TEST_F (TirnelEditorTickTest, DynamicsGainChangeFollowsTheGainCurveAndTheMetersShowIt)
{
    // The band's own gain is 0 dB, so the dynamic response at its centre is the gain change alone
    // and can be compared with it directly below.
    setBand (0, 1000.0, 0.0, 1.0);
    processor.set (bandIndex (0, bandDynActive), 1.0);
    selectOnly ({ 0 });
    auto e = open();
    const auto& d = e->displayData;
    const int at1k = nearestIndex (d.displayGrid.data(), Editor::DisplayData::gridSize, 1000.0);

    struct Case
    {
        double threshold, ratio;
    };
    // The cases run on one editor, so each also checks the move away from the previous settings.
    // The tone peaks near -12 dB, above each threshold, so the band is being compressed in each
    // case.
    for (auto c : { Case { -30.0, 4.0 }, Case { -20.0, 1.5 }, Case { -20.0, 2.0 }, Case { -14.0, 4.0 }, Case { -16.0, 1.5 } })
    {
        processor.set (bandIndex (0, bandDynThreshold), c.threshold);
        processor.set (bandIndex (0, bandDynRatio), c.ratio);
        // Twenty ticks with 2560 samples before each give about 1.07 s of audio, time for the
        // detector and the gain to settle on the new threshold and ratio before they are read.
        tick (*e, 20, 0.05);
        // The loop cannot go on without dynamics, since the levels and changes read below would
        // say nothing about the curve.
        ASSERT_TRUE (d.dynamicsOn);

        // The static curve at the detected level gives the gain change in effect (the curve
        // limits at -12 dB).
        const double level = d.detectorLevels[0], change = d.gainChanges[0];
        // The curve works on linear values: the level as an amplitude, the threshold as its
        // reciprocal, so -20 dB is passed as 10. As a rough guide, an ideal hard knee with a level
        // of -12, a threshold of -20 and a ratio of 2 turns 8 dB of excess into a change of -4 dB.
        dsp::RatioCurve curve;
        dsp::setRatioCurve (curve, false, c.ratio);
        const double expected = 20.0 * std::log10 (dsp::evalRatioCurve (curve, std::pow (10.0, level / 20.0),
                                                                         std::pow (10.0, -c.threshold / 20.0)));
        const auto where = "threshold " + std::to_string (c.threshold) + " ratio " + std::to_string (c.ratio);
        EXPECT_GT (level, c.threshold) << where;
        // The limit matters in the first case: 18 dB over a threshold of -30 at ratio 4 would
        // ideally ask for -13.5 dB, and std::max raises that to -12.
        EXPECT_NEAR (change, std::max (expected, -12.0), 1.0) << where;
        // The dynamics layer draws the threshold at the band's frequency.
        EXPECT_NEAR (d.dynamicsCurve[(size_t) at1k], c.threshold, 0.1) << where;
        // The dynamic response dips at the band's centre by about the gain change.
        EXPECT_NEAR (d.dynamicResponse[(size_t) at1k], change, 2.5) << where;
    }
    EXPECT_EQ (e->display.responseLayer.curves[1].yData, d.dynamicResponse.data());
    EXPECT_TRUE (e->display.dynamicsLayer.isVisible());

    // Meters: the threshold meter up to the detector level, the gain meter from the set gain down
    // to the gain in effect.
    const auto map = [] (double x) { return (float) juce::jlimit (0.0, 1.0, (x + 18.0) / 36.0); };
    const auto& gain = e->gainSliders[0];
    EXPECT_NEAR (gain.meterFrom, map (d.gainChanges[0]), 1e-5);
    EXPECT_NEAR (gain.meterTo, 0.5f, 1e-5);
    const auto& thr = e->thresholdSliders[0];
    EXPECT_EQ (thr.meterFrom, 0.0f);
    // The threshold meter spans -50 to 0 dB. A detector level of -12 dB gives 38 / 50, or 0.76.
    EXPECT_NEAR (thr.meterTo, (float) juce::jlimit (0.0, 1.0, (d.detectorLevels[0] + 50.0) / 50.0), 1e-5);

    // Dynamics off: the meters fall to zero and the dynamics layer goes at the next ticks.
    processor.set (bandIndex (0, bandDynActive), 0.0);
    tick (*e, 3, 0.02);
    EXPECT_FALSE (d.dynamicsOn);
    // Both ends must be 0, not the 0.5 that 0 dB maps to. An idle meter is empty and does not rest
    // at the slider's centre.
    EXPECT_EQ (gain.meterFrom, 0.0f);
    EXPECT_EQ (gain.meterTo, 0.0f);
    EXPECT_FALSE (e->display.dynamicsLayer.isVisible());
}

TEST_F (TirnelEditorTickTest, TheAnalyserPeaksAtTheToneAndOutputModeAddsTheResponse)
{
    setBand (0, 1000.0, 6.0, 1.0);
    processor.set (analyzerMode, 0.0); // input
    auto e = open();
    tick (*e, 15, 0.05);

    const auto& d = e->displayData;
    const auto& layer = e->display.analyserLayer;
    ASSERT_TRUE (layer.isVisible());
    // Searches the live buffer on each call, because the highest point may move to a neighbouring
    // bin when the level or mode changes.
    const auto peakOf = [&d] {
        return (int) std::distance (d.analyserCurve.begin(), std::max_element (d.analyserCurve.begin(), d.analyserCurve.end()));
    };
    const int peak = peakOf();
    // A sixth of an octave either way allows a peak between about 891 and 1122 Hz, which leaves
    // room for the spacing of the analyser's points.
    EXPECT_NEAR (std::log2 (d.analyserFrequencies[(size_t) peak] / 1000.0), 0.0, 1.0 / 6.0);
    // Copied by value, since later ticks overwrite the buffer and the next two comparisons need
    // the original peak.
    const double inputPeak = d.analyserCurve[(size_t) peak];

    // 12 dB less signal, 12 dB lower peak.
    amplitude /= std::pow (10.0, 12.0 / 20.0);
    tick (*e, 15, 0.05);
    EXPECT_NEAR (d.analyserCurve[(size_t) peakOf()] - inputPeak, -12.0, 1.0);
    // The level has to be back before output mode is measured. Otherwise the bell's +6 dB would be
    // added to a peak 12 dB lower and the difference would come out near -6.
    amplitude *= std::pow (10.0, 12.0 / 20.0);

    processor.set (analyzerMode, 1.0); // output: the bell's +6 dB on top
    tick (*e, 6, 0.05);
    EXPECT_NEAR (d.analyserCurve[(size_t) peakOf()] - inputPeak, 6.0, 1.5);

    processor.set (analyzerMode, 3.0); // off
    tick (*e, 2, 0.02);
    EXPECT_FALSE (layer.isVisible());
}

TEST_F (TirnelEditorTickTest, TheOutputMeterShowsTheLoudnessDifferenceFromTheCentre)
{
    auto e = open();
    struct Case
    {
        double difference;
        float from, to;
    };
    // The position is 0.5 - difference / 40, limited to 0 to 1, and the meter spans from there to
    // the centre with the smaller end first. So 6 dB gives 0.35 to 0.5, while -30 dB would reach
    // 1.25 and stops at 1. No difference gives an empty meter at the centre.
    for (auto c : { Case { 6.0, 0.35f, 0.5f }, Case { -30.0, 0.5f, 1.0f }, Case { 0.0, 0.5f, 0.5f }, Case { 40.0, 0.0f, 0.5f } })
    {
        processor.loudness = c.difference;
        tick (*e, 2);
        EXPECT_NEAR (e->outGainSlider.meterFrom, c.from, 1e-5) << c.difference;
        EXPECT_NEAR (e->outGainSlider.meterTo, c.to, 1e-5) << c.difference;
    }
}

TEST_F (TirnelEditorTickTest, MalformedDataItemsLeaveTheBuffersFiniteAndTheModesInRange)
{
    setBand (0, 1000.0, 6.0, 1.0);
    auto e = open();
    // Good data fills the buffers first, so the poisoned ticks have to deal with a display that is
    // already showing curves.
    tick (*e, 3, 0.02);
    processor.poison = true;
    tick (*e, 4, 0.02);

    const auto& d = e->displayData;
    EXPECT_GE (d.analyzerMode, 0);
    EXPECT_LE (d.analyzerMode, 4);
    for (const auto* buffer : { &d.staticResponse, &d.dynamicResponse, &d.dynamicsCurve })
        EXPECT_TRUE (std::all_of (buffer->begin(), buffer->end(), [] (double v) { return std::isfinite (v); }));
    for (double v : d.detectorLevels)
        EXPECT_TRUE (std::isfinite (v));
    for (double v : d.gainChanges)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_TRUE (std::isfinite (d.loudnessDifference));
    // The screen coordinates are checked too, since they are computed from the data in a later
    // step and could turn non-finite on their own.
    for (const PlotLayer* layer : { &e->display.responseLayer, &e->display.dynamicsLayer, &e->display.analyserLayer })
    {
        EXPECT_TRUE (allFinite (layer->screenY));
        EXPECT_TRUE (allFinite (layer->screenY2));
    }
    for (auto& s : e->gainSliders)
        EXPECT_TRUE (std::isfinite (s.meterFrom) && std::isfinite (s.meterTo));
    EXPECT_TRUE (std::isfinite (e->outGainSlider.meterFrom) && std::isfinite (e->outGainSlider.meterTo));
}

TEST_F (TirnelEditorTickTest, TheBandPanelFollowsTheSelection)
{
    // Each band has to be active here, because the tick deselects an inactive band, as the end of
    // this test shows.
    for (int b = 0; b < numBands; ++b)
        setBand (b, 100.0 * (b + 1), 0.0, 1.0);
    auto e = open();

    // bandPanelMode is the zero-based index of the band when one is selected, 6 when several are
    // and 7 when none is. The steps below go through all three on the same editor, so each also
    // checks that the previous controls are hidden.
    selectOnly ({});
    tick (*e, 2);
    EXPECT_EQ (e->bandPanelMode, 7);
    EXPECT_TRUE (e->gainSliderW.isVisible());
    EXPECT_TRUE (e->routingGraph.isVisible());
    EXPECT_TRUE (e->wideBandLabel.isVisible());
    for (int b = 0; b < numBands; ++b)
        EXPECT_FALSE (e->gainSliders[(size_t) b].isVisible() || e->bandLabels[(size_t) b].isVisible()) << b;

    selectOnly ({ 3 });
    tick (*e, 2);
    EXPECT_EQ (e->bandPanelMode, 3);
    EXPECT_TRUE (e->gainSliders[3].isVisible());
    EXPECT_TRUE (e->bandLabels[3].isVisible());
    EXPECT_FALSE (e->groupLabel.isVisible());
    EXPECT_FALSE (e->routingGraph.isVisible());

    // Bands 2 and 4 with dynamics off: the first one's set under "GROUP", with the wide threshold.
    selectOnly ({ 1, 3 });
    tick (*e, 2);
    EXPECT_EQ (e->bandPanelMode, 6);
    EXPECT_TRUE (e->gainSliders[1].isVisible());
    EXPECT_FALSE (e->gainSliders[3].isVisible());
    EXPECT_TRUE (e->groupLabel.isVisible());
    EXPECT_FALSE (e->bandLabels[1].isVisible());
    EXPECT_TRUE (e->thresholdSliderW.isVisible());

    // Band 4's dynamics on: its set is shown instead.
    processor.set (bandIndex (3, bandDynActive), 1.0);
    // In a group, a band with dynamics on comes before a lower-numbered one without. Its own
    // threshold replaces the wide one in the panel.
    tick (*e, 2);
    EXPECT_TRUE (e->gainSliders[3].isVisible());
    EXPECT_FALSE (e->gainSliders[1].isVisible());
    EXPECT_FALSE (e->thresholdSliderW.isVisible());

    // A band switched off is deselected at the same tick, and the panel moves on.
    processor.set (bandIndex (1, bandActive), 0.0);
    // Exactly one tick: the deselection must happen in it, while the panel gets one more tick to
    // change. With band index 1 gone only index 3 is left, so the mode goes from the group's 6 to
    // 3.
    tick (*e, 1);
    EXPECT_FALSE (processor.param (bandIndex (1, bandSelected)).getBoolValue());
    tick (*e, 1);
    EXPECT_EQ (e->bandPanelMode, 3);

    // Captions follow their controls.
    for (auto* label : e->captionLabels)
    {
        // A caption need not belong to a control, and one without has no visibility to follow.
        if (label->control != nullptr)
        {
            EXPECT_EQ (label->isVisible(), label->control->isVisible()) << label->getText();
        }
    }
}

TEST_F (TirnelEditorTickTest, SidechainKnobsShowOnlyForAnUnlinkedSplitBandWithDynamicsOn)
{
    setBand (0, 1000.0, 0.0, 1.0);
    selectOnly ({ 0 });
    auto e = open();
    struct Case
    {
        int dynamics, split, scType;
        bool own;
    };
    // Only dynamics 1 with split 1 and sidechain type 0 shows the band's own sidechain knobs. The
    // other rows each change one of the three values. The first row shows the knobs and the later
    // ones must take them away again on the same editor.
    for (auto c : { Case { 1, 1, 0, true }, Case { 1, 1, 1, false }, Case { 1, 0, 0, false }, Case { 0, 1, 0, false },
                    Case { 2, 1, 0, false } })
    {
        processor.set (bandIndex (0, bandDynActive), c.dynamics);
        processor.set (bandIndex (0, bandDynSplit), c.split);
        processor.set (bandIndex (0, bandSCType), c.scType);
        tick (*e, 2);
        const auto where = juce::String::formatted ("dyn %d split %d sc %d", c.dynamics, c.split, c.scType);
        EXPECT_EQ (e->scQSliders[0].isVisible(), c.own) << where;
        EXPECT_EQ (e->scFreqSliders[0].isVisible(), c.own) << where;
        // The mode button depends on dynamics and split but not on the sidechain type, so it stays
        // enabled in the second case, where the knobs are hidden.
        EXPECT_EQ (e->bandSCModeButtons[0].isEnabled(), c.dynamics == 1 && c.split == 1) << where;
        // When the sidechain knobs appear, the band's Q slider turns from a rotary knob into a
        // vertical bar and takes another height from the layout table. The frequency slider must
        // match that height.
        EXPECT_EQ (e->qSliders[0].getSliderStyle(),
                   c.own ? juce::Slider::LinearBarVertical : juce::Slider::RotaryVerticalDrag) << where;
        EXPECT_EQ (e->qSliders[0].getHeight(), e->bandLayoutMetrics[c.own ? 12 : 10]) << where;
        EXPECT_EQ (e->freqSliders[0].getHeight(), e->qSliders[0].getHeight()) << where;
    }
}

TEST_F (TirnelEditorTickTest, ReferenceAndLearnedCurvesFollowThePanelsChoice)
{
    setBand (0, 1000.0, 3.0, 1.0);
    // Noise puts energy across the whole spectrum for the learning, where the tone alone would
    // fill only a narrow part.
    noiseLevel = 0.2;
    auto& learn = processor.getLearnController();
    // The order counts: prepare, start, play the material, stop, and only then take the reference.
    // The assertions confirm that both curves exist, so a hidden layer below can only be due to
    // the panel's choice.
    learn.prepareLearning();
    learn.startLearning();
    play (3.0);
    learn.stopLearning();
    learn.resetReference();
    ASSERT_TRUE (learn.hasReference());
    ASSERT_TRUE (learn.hasLearnedData());
    ASSERT_FALSE (learn.isInputTooLow());

    auto e = open();
    auto& panel = e->smartPanel;
    panel.showReferenceOnMainDisplay = false;
    tick (*e, 3, 0.02);
    EXPECT_FALSE (e->display.referenceLayer.isVisible());
    EXPECT_FALSE (e->display.learnedLayer.isVisible());

    panel.showReferenceOnMainDisplay = true;
    // The test writes the panel's members directly, so it also raises the change flag itself. The
    // tick has to consume it, or each later tick would treat the choice as new.
    panel.referenceDisplayChanged = true;
    tick (*e, 3, 0.02);
    EXPECT_FALSE (panel.referenceDisplayChanged);
    EXPECT_TRUE (e->display.referenceLayer.isVisible());
    EXPECT_TRUE (e->display.learnedLayer.isVisible());
    EXPECT_EQ (e->display.learnedLayer.curves[0].pointCount, Editor::DisplayData::learnSize);
    EXPECT_TRUE (allFinite (e->display.referenceLayer.screenY));
    EXPECT_TRUE (allFinite (e->display.learnedLayer.screenY));
    EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-tick-reference.png"));

    // The open panel shows its own curves: the learned one leaves the main display.
    processor.getSmartPanelOpenFlag() = true;
    tick (*e, 2, 0.02);
    EXPECT_FALSE (e->display.learnedLayer.isVisible());
    processor.getSmartPanelOpenFlag() = false;
    tick (*e, 2, 0.02);

    // The change flag is not raised this time, so both layers must disappear because of the choice
    // alone.
    panel.showReferenceOnMainDisplay = false;
    tick (*e, 2, 0.02);
    EXPECT_FALSE (e->display.referenceLayer.isVisible());
    EXPECT_FALSE (e->display.learnedLayer.isVisible());
}

// Closing the panel takes the short-term curve the learned curve is drawn on and asks for a fresh
// learned curve: the main display then shows the learned curve, not the response plus zeros.
TEST_F (TirnelEditorTickTest, ClosingTheSmartPanelHandsTheLearnedCurveToTheMainDisplay)
{
    setBand (0, 1000.0, 3.0, 1.0);
    noiseLevel = 0.2;
    auto& learn = processor.getLearnController();
    learn.prepareLearning();
    learn.startLearning();
    play (3.0);
    learn.stopLearning();
    learn.resetReference();
    ASSERT_TRUE (learn.hasReference() && learn.hasLearnedData() && ! learn.isInputTooLow());
    std::array<double, Editor::DisplayData::learnSize> shortTerm {};
    // The controller writes through a bare pointer, so the array must have learnSize elements. The
    // copy is taken before the editor exists and serves as the expected value after the panel
    // closes.
    learn.getLastShortTermCurve (shortTerm.data());
    // An all-zero curve would equal a buffer that was never filled, and the comparison further
    // down would then prove nothing.
    ASSERT_TRUE (std::any_of (shortTerm.begin(), shortTerm.end(), [] (double v) { return v != 0.0; }));

    processor.getSmartPanelOpenFlag() = true;
    auto e = open();
    e->smartPanel.showReferenceOnMainDisplay = true;
    tick (*e, 2, 0.02);
    ASSERT_FALSE (e->display.learnedLayer.isVisible());
    // Opening and ticking may have sent commands already. After the clear, a refresh command in
    // the list must come from closing the panel.
    processor.commands.clear();

    // No tick follows before the next three checks, so the flag, the command and the copied curve
    // all have to be dealt with inside this call.
    e->smartPanel.cancelOperation();
    EXPECT_FALSE (processor.getSmartPanelOpenFlag());
    EXPECT_TRUE (processor.commands.contains (ProductCommandId::RefreshEqCurveLearn));
    EXPECT_EQ (e->displayData.shortTermCurve, shortTerm);
    tick (*e, 3, 0.02);
    EXPECT_TRUE (e->display.learnedLayer.isVisible());
}

// The level range reaches the display, its scale and the response curve through the tick alone,
// on every road that changes it, with no other parameter moving in the same tick.
TEST_F (TirnelEditorTickTest, TheLevelRangeReachesTheDisplayOnItsOwn)
{
    setBand (0, 1000.0, 3.0, 1.0);
    struct Case
    {
        const char* road;
        std::function<void (Editor&)> widen;
    };
    const Case cases[] = {
        { "menu", [] (Editor& e) { e.handleMenuCommand (4002); } },
        { "level strip", [] (Editor& e) {
              const juce::Point<float> strip (10.0f, 100.0f);
              // Press and release at the same point make a plain click on the strip, with no drag
              // between. The release carries no buttons, as a real one does.
              e.display.mouseDown (mouseEvent (e.display, strip, leftButton()));
              e.display.mouseUp (mouseEvent (e.display, strip, {}));
          } },
        { "band past 12 dB", [this] (Editor& e) {
              processor.set (bandIndex (0, bandGain), 15.0);
              tick (e); // the band moves; the display asks for the wider range
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.road);
        // The gain must return to 3 dB before a new editor opens. At the 15 dB left by the last
        // case the display would ask for the wider range again by itself.
        processor.set (bandIndex (0, bandGain), 3.0);
        processor.set (displayEqRange, 0.0);
        auto e = open();
        ASSERT_EQ (e->display.levelRangeIndex, 0);
        ASSERT_EQ (e->display.responseLayer.yMax, 12.0f);

        c.widen (*e);
        processor.flushAll();
        // Checks the parameter before the tick, to separate the two halves: the action has to
        // change the parameter, and the single tick after it has to carry the change to the
        // display.
        ASSERT_EQ (processor.param (displayEqRange).getIntValue(), 1);
        tick (*e);
        // Index 0 stands for plus or minus 12 dB and index 1 for plus or minus 24. The display,
        // its scale and the response layer each hold the range, so all three are checked.
        EXPECT_EQ (e->display.levelRangeIndex, 1);
        EXPECT_EQ (e->display.getScale().levelRangeIndex, 1);
        EXPECT_EQ (e->display.responseLayer.yMin, -24.0f);
        EXPECT_EQ (e->display.responseLayer.yMax, 24.0f);
    }
}

// The response curve's outline and fill take the colours of the filter mode switched to.
TEST_F (TirnelEditorTickTest, TheResponseCurveTakesTheColoursOfTheNewFilterMode)
{
    setBand (0, 1000.0, 6.0, 1.0);
    processor.set (filterMode, 0.0);
    auto e = open();
    auto& layer = e->display.responseLayer;
    // The editor opens in mode 0, so each of the three steps is a real change. Going to 1 and back
    // shows that the colours switch both ways.
    for (int mode : { 1, 0, 1 })
    {
        SCOPED_TRACE (mode);
        processor.set (filterMode, mode);
        tick (*e, 2, 0.02);
        EXPECT_EQ (layer.strokeColour, mode != 0 ? e->display.surgicalStroke : e->display.musicalStroke);
        EXPECT_EQ (layer.fillColour, mode != 0 ? e->display.surgicalFill : e->display.musicalFill);
    }
}

// Which controls are dimmed (alpha 0.3), disabled, hidden under which modes.
TEST_F (TirnelEditorTickTest, ControlStateMatrix)
{
    // Three separate properties: alpha, the enabled flag and visibility. A control can be listed
    // twice with different states, such as a ratio slider that is both dimmed and hidden.
    enum State { dimmed, undimmed, disabled, enabled, shown, hidden };
    using Pick = std::function<juce::Component& (Editor&)>;
    struct Expect
    {
        const char* name;
        Pick control;
        State state;
    };
    struct Case
    {
        const char* name;
        std::function<void (TirnelEditorTickTest&)> setUp;
        std::vector<Expect> expects;
    };
// Expands to two initialisers, the expression as text and a function returning that control. With
// the state after it, this fills the three fields of Expect, and a failure message names the
// control as it is written here.
#define CONTROL(expr) #expr, [] (Editor& e) -> juce::Component& { return e.expr; }
    const std::vector<Case> cases {
        { "band dynamics off",
          [] (TirnelEditorTickTest& t) { t.processor.set (bandIndex (0, bandDynActive), 0.0); },
          { { CONTROL (thresholdSliders[0]), dimmed }, { CONTROL (ratioSliders[0]), dimmed },
            { CONTROL (bandWidebandButtons[0]), dimmed }, { CONTROL (bandDynDirectionButtons[0]), disabled },
            { CONTROL (gainSliders[0]), undimmed }, { CONTROL (qSliders[0]), undimmed },
            { CONTROL (bandSCModeButtons[0]), disabled }, { CONTROL (deltaButton), dimmed } } },
        { "band dynamics on, split",
          [] (TirnelEditorTickTest& t) {
              t.processor.set (bandIndex (0, bandDynActive), 1.0);
              t.processor.set (bandIndex (0, bandDynSplit), 1.0);
          },
          { { CONTROL (thresholdSliders[0]), undimmed }, { CONTROL (ratioSliders[0]), undimmed },
            { CONTROL (attackSliders[0]), undimmed }, { CONTROL (bandDynDirectionButtons[0]), enabled },
            { CONTROL (bandSCModeButtons[0]), enabled }, { CONTROL (ratioSliders[0]), shown },
            { CONTROL (ratioSliderW), hidden } } },
        { "band dynamics on, linked to the wide band",
          [] (TirnelEditorTickTest& t) {
              // When a band is linked, it keeps its own threshold but takes ratio and attack from
              // the wide band, whose sliders are shown in place of the band's.
              t.processor.set (bandIndex (0, bandDynActive), 1.0);
              t.processor.set (bandIndex (0, bandDynSplit), 0.0);
          },
          { { CONTROL (thresholdSliders[0]), undimmed }, { CONTROL (ratioSliders[0]), dimmed },
            { CONTROL (ratioSliders[0]), hidden }, { CONTROL (ratioSliderW), shown },
            { CONTROL (attackSliderW), shown }, { CONTROL (bandDynDirectionButtons[0]), disabled },
            { CONTROL (bandSCModeButtons[0]), disabled } } },
        { "band sticky",
          [] (TirnelEditorTickTest& t) { t.processor.set (bandIndex (0, bandDynActive), 2.0); },
          { { CONTROL (thresholdSliders[0]), dimmed }, { CONTROL (bandDynButtons[0]), undimmed },
            { CONTROL (bandDynDirectionButtons[0]), disabled } } },
        { "band off",
          [] (TirnelEditorTickTest& t) { t.processor.set (bandIndex (1, bandActive), 0.0); },
          { { CONTROL (bandSelectionButtons[1]), disabled }, { CONTROL (gainSliders[1]), dimmed },
            { CONTROL (bandLabels[1]), dimmed }, { CONTROL (bandActiveButtons[1]), undimmed },
            { CONTROL (bandSelectionButtons[0]), enabled } } },
        { "master bypass",
          [] (TirnelEditorTickTest& t) { t.processor.set (bypass, 1.0); },
          { { CONTROL (bandSelectionButtons[0]), disabled }, { CONTROL (bandActiveButtons[0]), dimmed },
            { CONTROL (gainSliders[0]), dimmed }, { CONTROL (hpFreqSlider), dimmed }, { CONTROL (hpActiveButton), dimmed },
            { CONTROL (lpSlopeSlider), dimmed }, { CONTROL (soloButton), disabled }, { CONTROL (dryMixSlider), dimmed },
            { CONTROL (outGainSlider), dimmed }, { CONTROL (elTrim), dimmed }, { CONTROL (eqGainButton), dimmed },
            { CONTROL (orderByFreqButton), dimmed } } },
        { "delta",
          [] (TirnelEditorTickTest& t) { t.processor.set (delta, 1.0); },
          { { CONTROL (dryMixSlider), dimmed }, { CONTROL (outGainSlider), dimmed }, { CONTROL (elTrim), dimmed },
            { CONTROL (eqGainButton), dimmed }, { CONTROL (gainSliders[0]), undimmed } } },
        { "filters off",
          [] (TirnelEditorTickTest& t) {
              t.processor.set (hpActive, 0.0);
              t.processor.set (lpActive, 0.0);
          },
          { { CONTROL (hpFreqSlider), dimmed }, { CONTROL (hpSlopeSlider), dimmed }, { CONTROL (hpActiveButton), undimmed },
            { CONTROL (lpFreqSlider), dimmed }, { CONTROL (lpActiveButton), undimmed } } },
        { "filters on",
          [] (TirnelEditorTickTest& t) {
              t.processor.set (hpActive, 1.0);
              t.processor.set (lpActive, 1.0);
          },
          { { CONTROL (hpFreqSlider), undimmed }, { CONTROL (lpSlopeSlider), undimmed } } },
        { "eco quality",
          [] (TirnelEditorTickTest& t) { t.processor.set (quality, 0.0); },
          { { CONTROL (lpSlopeSlider), disabled } } },
        { "mono main bus, no sidechain",
          [] (TirnelEditorTickTest& t) {
              // Answers the bus questions through the processor's overrides, so the buses
              // themselves stay as they are. The loop clears both overrides before each case.
              t.processor.mono = true;
              t.processor.sidechain = false;
          },
          { { CONTROL (channelsCombo), dimmed }, { CONTROL (sidechainModeCombo), dimmed } } },
        { "stereo main bus with a sidechain",
          [] (TirnelEditorTickTest& t) {
              t.processor.mono = false;
              t.processor.sidechain = true;
          },
          { { CONTROL (channelsCombo), undimmed }, { CONTROL (sidechainModeCombo), undimmed } } },
        { "no band selected, wide dynamics off",
          [] (TirnelEditorTickTest& t) {
              t.selectOnly ({});
              t.processor.set (wideDynActive, 0.0);
          },
          { { CONTROL (soloButton), disabled }, { CONTROL (thresholdSliderW), dimmed },
            { CONTROL (bandDynDirectionButtonW), disabled }, { CONTROL (gainSliderW), undimmed },
            { CONTROL (bandDynButtonW), undimmed }, { CONTROL (groupLabel), hidden } } },
        { "no band selected, wide dynamics on",
          [] (TirnelEditorTickTest& t) {
              t.selectOnly ({});
              t.processor.set (wideDynActive, 1.0);
          },
          { { CONTROL (thresholdSliderW), undimmed }, { CONTROL (ratioSliderW), undimmed },
            { CONTROL (bandDynDirectionButtonW), enabled } } },
        { "display off",
          [] (TirnelEditorTickTest& t) { t.processor.set (analyzerMode, 4.0); },
          { { CONTROL (analyzerIn), hidden }, { CONTROL (analyzerOff), hidden } } },
        { "smart panel open",
          [] (TirnelEditorTickTest& t) { t.processor.getSmartPanelOpenFlag() = true; },
          { { CONTROL (undoButton), disabled }, { CONTROL (redoButton), disabled }, { CONTROL (presetBox), disabled },
            { CONTROL (stateAButton), disabled }, { CONTROL (smartOpsButton), disabled },
            { CONTROL (sidechainModeCombo), disabled }, { CONTROL (displayModeCombo), disabled },
            { CONTROL (smartPanel), shown }, { CONTROL (darknessLayer), shown } } },
    };
#undef CONTROL

    for (const auto& c : cases)
    {
        // From here to selectOnly the loop builds the common starting state. Dynamics settings of
        // the bands and the wide band are not part of it and carry over from the case before, so a
        // case that depends on them must set them itself.
        sampleCount = 0;
        SetUp();
        processor.mono.reset();
        processor.sidechain.reset();
        processor.getSmartPanelOpenFlag() = false;
        processor.set (bypass, 0.0);
        processor.set (delta, 0.0);
        processor.set (quality, 3.0);
        processor.set (analyzerMode, 1.0);
        setBand (0, 500.0, 3.0, 1.0);
        setBand (1, 2000.0, -3.0, 1.0);
        processor.set (hpActive, 1.0);
        processor.set (lpActive, 1.0);
        selectOnly ({ 0 });
        // Runs after the common state so that it can override it, and before open so that the
        // editor starts in the state under test.
        c.setUp (*this);
        auto e = open();
        tick (*e, 3);
        for (const auto& x : c.expects)
        {
            auto& control = x.control (*e);
            const auto where = juce::String (c.name) + ": " + x.name;
            switch (x.state)
            {
                // Alpha is kept as a byte.
                case dimmed: EXPECT_NEAR (control.getAlpha(), 0.3f, 0.005f) << where; break;
                // Full alpha is 255 of 255 and survives the byte storage exactly, so equality
                // works here. 0.3 falls between 76 and 77 of 255 and needs the tolerance above.
                case undimmed: EXPECT_EQ (control.getAlpha(), 1.0f) << where; break;
                case disabled: EXPECT_FALSE (control.isEnabled()) << where; break;
                case enabled: EXPECT_TRUE (control.isEnabled()) << where; break;
                case shown: EXPECT_TRUE (control.isVisible()) << where; break;
                case hidden: EXPECT_FALSE (control.isVisible()) << where; break;
            }
        }
        // Captions keep their controls' alpha.
        for (auto* label : e->captionLabels)
        {
            if (label->control != nullptr)
            {
                EXPECT_NEAR (label->getAlpha(), label->control->getAlpha(), 0.01f) << c.name << " " << label->getText();
            }
        }
        // The editor goes before the panel flag is cleared and before the next SetUp prepares the
        // processor again, so no editor outlives its case.
        e.reset();
        processor.getSmartPanelOpenFlag() = false;
    }
}

// The texts and enabling the tick writes from the parameters, and a warning that waits for a dialog.
TEST_F (TirnelEditorTickTest, TheTicksTextsAndEnablingFollowTheParameters)
{
    struct Case
    {
        const char* name;
        std::function<void (TirnelEditorTickTest&)> setUp;
        std::function<void (Editor&)> check;
    };
    // These helpers turn a few values into a table row. Their arguments are captured by value,
    // because the stored functions run long after the helper has returned. The names and labels
    // are string literals, so the plain pointers stay valid.
    const auto qualityCase = [] (const char* name, double fm, double q, const char* label) {
        return Case { name,
                      [fm, q] (TirnelEditorTickTest& t) {
                          t.processor.set (filterMode, fm);
                          t.processor.set (quality, q);
                      },
                      [label] (Editor& e) { EXPECT_EQ (e.qualityCombo.getButtonText(), label); } };
    };
    const auto dynamicsCase = [] (const char* name, double v, const char* text, bool on) {
        return Case { name, [v] (TirnelEditorTickTest& t) { t.processor.set (bandIndex (0, bandDynActive), v); },
                      [text, on] (Editor& e) {
                          // Value 2 is a third state: the button changes its text to STICKY but
                          // still counts as on. The text alone tells it from value 1.
                          EXPECT_EQ (e.bandDynButtons[0].getButtonText(), text);
                          EXPECT_EQ (e.bandDynButtons[0].getToggleState(), on);
                      } };
    };
    const auto orderCase = [] (const char* name, double f0, double f1, bool bypassed, bool enabled) {
        return Case { name,
                      [=] (TirnelEditorTickTest& t) {
                          t.setBand (0, f0, 3.0, 1.0);
                          t.setBand (1, f1, -3.0, 1.0);
                          t.processor.set (bypass, bypassed ? 1.0 : 0.0);
                      },
                      [enabled] (Editor& e) { EXPECT_EQ (e.orderByFreqButton.isEnabled(), enabled); } };
    };
    const auto slopeCase = [] (const char* name, double q, int selectedId, bool enabled) {
        return Case { name,
                      [q] (TirnelEditorTickTest& t) {
                          t.processor.set (lpType, 3.0);
                          t.processor.set (quality, q);
                      },
                      [=] (Editor& e) {
                          // The low-pass type stays at 3 in both slope cases. At quality 3 the
                          // list shows id 4, one above the value, while Eco shows id 1 and
                          // disables the list.
                          EXPECT_EQ (e.lpSlopeSlider.getSelectedId(), selectedId);
                          EXPECT_EQ (e.lpSlopeSlider.isEnabled(), enabled);
                      } };
    };
    const auto displayCase = [] (const char* name, double mode, const char* text, bool on) {
        return Case { name, [mode] (TirnelEditorTickTest& t) { t.processor.set (analyzerMode, mode); },
                      [=] (Editor& e) {
                          EXPECT_EQ (e.displayModeCombo.getButtonText(), text);
                          EXPECT_EQ (e.displayModeCombo.getToggleState(), on);
                      } };
    };
    const std::vector<Case> cases {
        qualityCase ("musical Eco", 0.0, 0.0, "Mus. Eco"),
        qualityCase ("musical quality 2", 0.0, 2.0, "Mus. Insane+"),
        qualityCase ("surgical quality 3", 1.0, 3.0, "Surg. Precise"),
        qualityCase ("surgical quality 4", 1.0, 4.0, "Surg. Insane"),
        dynamicsCase ("dynamics off", 0.0, "THRES", false),
        dynamicsCase ("dynamics on", 1.0, "THRES", true),
        dynamicsCase ("sticky", 2.0, "STICKY", true),
        slopeCase ("Eco has no low-pass slope choice", 0.0, 1, false),
        slopeCase ("a slope beyond Eco", 3.0, 4, true),
        orderCase ("bands in frequency order", 500.0, 2000.0, false, false),
        orderCase ("bands out of order", 2000.0, 500.0, false, true),
        orderCase ("bands out of order, bypassed", 2000.0, 500.0, true, false),
        displayCase ("display on", 1.0, "Display: On", true),
        displayCase ("display off", 4.0, "Display: Off", false),
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Turns band 1 off again, which the order cases switch on. As in the matrix, settings that
        // neither SetUp nor the lines below touch keep the value of the previous case.
        SetUp();
        processor.set (bypass, 0.0);
        processor.set (quality, 3.0);
        processor.set (filterMode, 0.0);
        processor.set (analyzerMode, 1.0);
        setBand (0, 500.0, 3.0, 1.0);
        c.setUp (*this);
        auto e = open();
        tick (*e, 2);
        c.check (*e);
    }

    // A warning published while a dialog is open waits for it to close.
    auto e = open();
    e->getOverlayHost().modalDialogs = false;
    e->showOverlayInDialog (std::make_unique<SettingsOverlay> ("SETTINGS", 2, &processor.getStateManager(), nullptr));
    // Without an open dialog the next check would say nothing about waiting.
    ASSERT_NE (e->getDialog(), nullptr);
    processor.setPendingBannerText ("A warning");
    tick (*e, 3);
    // The three ticks must leave the warning pending and not drop it, since the same text has to
    // appear after the dialog closes.
    EXPECT_EQ (e->getCurrentOverlay(), nullptr);
    e->getOverlayHost().closeDialog();
    tick (*e, 3);
    // The cast gives null both for no overlay and for one of another type, and the assertion stops
    // the test before the text is read.
    auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->text, "A warning");
}

// A mix of a tone and noise through three bands, two of them with dynamics, in each channel mode.
TEST_F (TirnelEditorTickTest, PicturesInEveryChannelModeAndWithDynamicsOnSeveralBands)
{
    // Indexed by the channel mode from 0 to 8. The names also become part of the picture files'
    // names.
    static const char* const modeNames[] = { "mono", "stereo", "sum", "diff", "left", "right", "dual-mono", "sum-sc-diff",
                                             "diff-sc-sum" };
    // Tone and noise together peak at no more than 0.3. The tone is equal on the channels and
    // cancels in a difference, so there only the noise can drive the dynamics.
    noiseLevel = 0.1;
    amplitude = 0.2;
    toneHz = 220.0;
    setBand (0, 120.0, 4.0, 0.8, lowShelf);
    // This band sits on the 220 Hz tone with a set gain of 0 dB, so what it does to the tone is
    // its dynamics alone.
    setBand (1, 220.0, 0.0, 2.0);
    setBand (2, 3000.0, -5.0, 1.5);
    setBand (3, 9000.0, 3.0, 0.7, highShelf);
    processor.set (bandIndex (1, bandDynActive), 1.0);
    processor.set (bandIndex (1, bandDynThreshold), -30.0);
    processor.set (bandIndex (1, bandDynRatio), 3.0);
    processor.set (bandIndex (2, bandDynActive), 1.0);
    processor.set (bandIndex (2, bandDynThreshold), -40.0);
    processor.set (bandIndex (2, bandDynRatio), 2.0);
    processor.set (hpActive, 1.0);
    processor.set (hpFreq, 30.0);
    processor.set (analyzerMode, 1.0);
    selectOnly ({ 1 });

    for (int mode = 0; mode < 9; ++mode)
    {
        processor.set (channels, mode);
        auto e = open();
        // Each 0.04 s is rounded up to 4 blocks, so the 25 ticks play about 1.07 s, enough for the
        // analyser and the gain changes to build up in a new editor.
        tick (*e, 25, 0.04);
        EXPECT_TRUE (e->displayData.dynamicsOn) << modeNames[mode];
        EXPECT_TRUE (e->display.analyserLayer.isVisible()) << modeNames[mode];
        EXPECT_LT (e->displayData.gainChanges[1], -0.5) << modeNames[mode];
        // The list's ids are one above the mode number, since a JUCE combo box uses 0 for no
        // selection.
        EXPECT_EQ (e->channelsCombo.getSelectedId(), mode + 1);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), juce::String ("tirnel-editor-tick-channels-") + modeNames[mode] + ".png"));
    }

    // Several bands selected, the wide band's panel, at the largest scale.
    processor.getStateManager().setConfigValue ("ui_scale", "scale", "1.50");
    processor.set (channels, 1.0);
    selectOnly ({ 1, 2 });
    {
        auto e = open();
        tick (*e, 25, 0.04);
        EXPECT_EQ (e->bandPanelMode, 6);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-tick-group-1_50.png"));
        processor.set (wideDynActive, 1.0);
        // Clearing the selection on the open editor switches from the group panel to the wide
        // band's, this time at the larger scale and with the wide dynamics running.
        selectOnly ({});
        tick (*e, 25, 0.04);
        EXPECT_EQ (e->bandPanelMode, 7);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-tick-wide-1_50.png"));
    }
}
} // namespace
} // namespace vantrel::test
