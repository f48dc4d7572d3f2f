// The product editor's tick as the message thread runs it, at interface scale 1.5 with the analyser
// on "Output", all six bands and the wide band dynamic and a noise signal playing, so every curve and
// meter moves: the tick alone (data items collected, parameters mirrored, curves, spans and meters
// updated), with and without a band gain automated every tick, and the tick followed by painting
// the curve display. Audio is processed between ticks outside the timing.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace vantrel;
namespace P = ProductParams;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kHostBlock = 512;

class BenchProcessor : public VantrelTirnelXEAudioProcessor
{
public:
    void flush()
    {
        const juce::ScopedLock lock (getCallbackLock());
        dispatchAllPendingParameters();
    }
};

struct Rig
{
    Rig()
    {
        bench::scratch();
        auto& sm = processor.getStateManager();
        sm.setConfigValue ("ui_scale", "scale", "1.50");
        const auto set = [&sm] (std::int32_t index, double value) { sm.getParameter (index).setValue (true, value); };
        for (std::int32_t b = 0; b < P::numBands; ++b)
        {
            set (P::bandIndex (b, P::bandActive), 1.0);
            set (P::bandIndex (b, P::bandType), P::bell);
            set (P::bandIndex (b, P::bandFreq), 80.0 * std::pow (2.8, b));
            set (P::bandIndex (b, P::bandGain), b % 2 == 0 ? 3.0 : -3.0);
            set (P::bandIndex (b, P::bandDynActive), P::dynOn);
            set (P::bandIndex (b, P::bandDynThreshold), -40.0);
        }
        set (P::bandIndex (1, P::bandSelected), 1.0);
        set (P::wideDynActive, 1.0);
        set (P::wideDynThreshold, -30.0);
        set (P::analyzerMode, 1.0);
        set (P::hpActive, 1.0);
        set (P::lpActive, 1.0);
        processor.setRateAndBufferSizeDetails (kRate, kHostBlock);
        processor.prepareToPlay (kRate, kHostBlock);
        processor.flush();
        editor = std::make_unique<VantrelTirnelXEAudioProcessorEditor> (processor, &processor.getSmartPanelOpenFlag());
        for (int i = 0; i < 30; ++i)
            step();
    }

    // One frame's worth of audio at 25 frames a second, then the parameters dispatched.
    void play()
    {
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> io (channels, kHostBlock);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (kRate / 25.0); done += kHostBlock)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < kHostBlock; ++i)
                    io.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock (io, midi);
        }
        processor.flush();
    }

    void step()
    {
        play();
        editor->timerTick();
    }

    BenchProcessor processor;
    std::unique_ptr<VantrelTirnelXEAudioProcessorEditor> editor;
    juce::Random random { 3 };
};

void editorTick (benchmark::State& state)
{
    Rig rig;
    const bool automate = state.range (0) != 0;
    auto& gain = rig.processor.getStateManager().getParameter (P::bandIndex (1, P::bandGain));
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (automate)
            gain.setValue (true, 6.0 * std::sin (0.1 * n++));
        rig.play();
        state.ResumeTiming();
        rig.editor->timerTick();
    }
}
BENCHMARK (editorTick)->Arg (0)->Arg (1)->ArgName ("automated")->Unit (benchmark::kMicrosecond)->UseRealTime();

void editorTickAndDisplayPaint (benchmark::State& state)
{
    Rig rig;
    auto& display = rig.editor->display;
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.play();
        state.ResumeTiming();
        rig.editor->timerTick();
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }
}
BENCHMARK (editorTickAndDisplayPaint)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace

// JUCE's shutdown objects go while the editor's statics still live: a static initialiser alone
// would delete them after those.
int main (int argc, char** argv)
{
    bench::scratch();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
