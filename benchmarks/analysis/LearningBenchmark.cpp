// Learning's costs. (1) A 60 s stereo 48 kHz WAV file analysed on the "analyzer" thread from the
// start to the published reference (wall clock), and the same body on the benchmark's thread
// (CPU time of one core); the counter "realtime" is seconds of audio per second (target at
// least 200). (2) The processor rendering 48 kHz stereo in host blocks of 512 with and
// without learning on (the learn tap feeding the analyser's statistics); the counter "realtime"
// gives the learning overhead (target at most 15 %), against a render that analyses nothing and
// against one whose editor shows the input's spectrum.
#include "analysis/CheckedAudioFile.h"
#include "product/processor/TemplateLearnController.h"
#include "framework/processor/Platform.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace vantrel;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kHostBlock = 512;
constexpr double kFileSeconds = 60.0;

using bench::scratch;

// 60 s of stereo noise, 24-bit, written once.
juce::File noiseFile()
{
    const auto file = scratch().folder.getChildFile ("noise60.wav");
    if (file.existsAsFile())
        return file;
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), kRate, 2, 24, {}, 0));
    juce::AudioBuffer<float> block (2, 48000);
    juce::Random random (11);
    for (int second = 0; second < (int) kFileSeconds; ++second)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }
    return file;
}

void fileAnalysis (benchmark::State& state)
{
    const auto file = noiseFile();
    VantrelTemplateLearnController controller (nullptr, {});
    for (auto _ : state)
    {
        controller.analyzeAudioFile (file);
        while (! controller.isAnalyzerFinished())
            juce::Thread::sleep (1);
        controller.finishAnalyzer (true);
    }
    if (! controller.hasReference())
        state.SkipWithError ("the analysis published no reference");
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kFileSeconds, benchmark::Counter::kIsRate);
}

// The analysis body on the benchmark's own thread, so CPU time of that one core is measured
// (other load on the machine does not count).
void fileAnalysisOneCore (benchmark::State& state)
{
    const auto file = noiseFile();
    VantrelTemplateLearnController controller (nullptr, {});
    for (auto _ : state)
    {
        CheckedAudio audio;
        if (openCheckedAudioFile (file, audio).failed())
        {
            state.SkipWithError ("the noise file did not open");
            return;
        }
        VantrelTemplateLearnController::AnalyzerThread analysis (controller, std::move (audio.reader), audio.framesPresent, false);
        analysis.run();
    }
    if (! controller.hasReference())
        state.SkipWithError ("the analysis published no reference");
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kFileSeconds, benchmark::Counter::kIsRate);
}

void renderWithLearning (benchmark::State& state)
{
    scratch();
    std::unique_ptr<VantrelTirnelXEAudioProcessor> p (dynamic_cast<VantrelTirnelXEAudioProcessor*> (createPluginFilter()));
    p->getStateManager().getParameter (ProductParams::quality).setValue (true, (double) state.range (0));
    p->setRateAndBufferSizeDetails (kRate, kHostBlock);
    p->prepareToPlay (kRate, kHostBlock);
    auto& learner = p->getLearnController();
    // 0: nothing analysed (no editor open); 1: the editor's analyser on the input; 2: learning with
    // the editor open (the panel that starts learning lives in it).
    const auto mode = state.range (1);
    const bool learning = mode == 2;
    if (mode != 0)
    {
        p->setEditorOpen (true);
        p->getStateManager().getParameter (ProductParams::analyzerMode).setValue (true, 0.0); // "Analyzer: In"
        p->dispatchAllPendingParameters();
    }
    if (learning)
    {
        learner.prepareLearning();
        learner.startLearning();
    }
    juce::AudioBuffer<float> source (3, kHostBlock), buffer (3, kHostBlock);
    juce::Random random (3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kHostBlock; ++i)
            source.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    if (learning)
        learner.stopLearning();
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kHostBlock / kRate, benchmark::Counter::kIsRate);
    p->releaseResources();
}
} // namespace

BENCHMARK (fileAnalysis)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (fileAnalysisOneCore)->Unit (benchmark::kMillisecond);
// Quality codes 0 (Eco) and 1 (Precise); analysis off, display analyser, learning.
BENCHMARK (renderWithLearning)->ArgNames ({ "quality", "analysis" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
