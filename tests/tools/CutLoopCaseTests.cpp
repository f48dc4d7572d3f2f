// The cut loop's case sessions (cases/: settings as --set takes them, one automation file, and the
// scripts that write their signals), rendered through the product as the render host renders them,
// with the loop's reference tapped on both cores. Three run away in the formulas: their output must
// stay near the cascade of single inverses with the same gains (what the response is drawn from) and
// never burst. Two stay bounded in the formulas: the engine may leave them only toward the cascade.
#include "product/processor/TirnelProcessor.h"
#include "tests/dsp/engine/CutLoopReference.h"
#include "tests/support/TestEnvironment.h"
#include "tools/render/Automation.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/ProcessorControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::render
{
namespace cut_loop_case_tests
{
namespace
{
struct Case
{
    const char* file; // in cases/; its first line names the rate, block and input
    bool runaway;
    int block = 0; // the host's block when not the session's own
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.file << (c.block > 0 ? ", block " + std::to_string (c.block) : std::string()); }

juce::File casesFolder() { return juce::File (__FILE__).getSiblingFile ("cases"); }

// The signal scripts need numpy and scipy: the system's interpreter has them once the set-up ran.
juce::String signalPython()
{
    for (const char* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { candidate, "-c", "import numpy, scipy" }, 0) && probe.waitForProcessToFinish (60000)
            && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}

struct Header
{
    double rate = 0.0;
    int block = 0;
    juce::String input, script;
};

Header readHeader (const juce::String& firstLine)
{
    Header h;
    for (const auto& word : juce::StringArray::fromTokens (firstLine.fromFirstOccurrenceOf ("#", false, false), " ", ""))
    {
        if (word.startsWith ("rate="))
            h.rate = word.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
        else if (word.startsWith ("block="))
            h.block = word.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (word.startsWith ("input="))
            h.input = word.fromFirstOccurrenceOf ("=", false, false);
    }
    h.script = firstLine.fromFirstOccurrenceOf (" of ", false, false).upToFirstOccurrenceOf (" ", false, false)
                   .upToFirstOccurrenceOf (";", false, false);
    return h;
}

// The median of the peaks of 50 ms stretches: the session's typical level.
double typicalLevel (const juce::AudioBuffer<float>& out, double rate)
{
    const int stretch = (int) (0.05 * rate);
    std::vector<double> peaks;
    for (int start = 0; start + stretch <= out.getNumSamples(); start += stretch)
    {
        double peak = 0.0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            peak = std::max (peak, (double) out.getMagnitude (ch, start, stretch));
        peaks.push_back (peak);
    }
    std::nth_element (peaks.begin(), peaks.begin() + (std::ptrdiff_t) peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

class CutLoopCase : public test::AppDataTest,
                    public ::testing::WithParamInterface<Case>
{
};
} // namespace

TEST_P (CutLoopCase, RendersNearTheDrawnResponse)
{
    const auto& c = GetParam();
    const auto settingsFile = casesFolder().getChildFile (c.file);
    juce::StringArray lines;
    lines.addLines (settingsFile.loadFileAsString());
    ASSERT_GT (lines.size(), 1) << settingsFile.getFullPathName();
    const auto header = readHeader (lines[0]);
    ASSERT_GT (header.rate, 0.0);
    ASSERT_GT (header.block, 0);
    const int block = c.block > 0 ? c.block : header.block;

    const auto python = signalPython();
    ASSERT_TRUE (python.isNotEmpty()) << "no python3 with numpy and scipy (scripts/install-deps.sh installs them)";
    const auto signals = test::makeUniqueTemporaryFolder ("tirnel-cut-loop-case");
    struct Removed
    {
        juce::File folder;
        ~Removed() { folder.deleteRecursively(); }
    } removed { signals };
    juce::StringArray command { python, casesFolder().getChildFile (header.script).getFullPathName(),
                                signals.getFullPathName() };
    if (header.script == "music.py")
        command.add ("8");
    command.add (juce::String ((int) header.rate));
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (command, juce::ChildProcess::wantStdErr)) << command.joinIntoString (" ");
    ASSERT_TRUE (script.waitForProcessToFinish (120000)) << command.joinIntoString (" ");
    ASSERT_EQ (script.getExitCode(), 0u) << script.readAllProcessOutput();

    std::unique_ptr<SignalSource> input;
    const auto opened = openAudioFile (signals.getChildFile (header.input), input);
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
    ASSERT_EQ (input->getSampleRate(), header.rate);

    VantrelTirnelXEAudioProcessor p;
    BusSetup buses;
    ASSERT_TRUE (configureBuses (p, input->getNumChannels(), 0, buses).wasOk());
    auto control = makeProcessorControl (p);
    for (int i = 1; i < lines.size(); ++i)
        if (const auto line = lines[i].trim(); line.isNotEmpty() && ! line.startsWith ("#"))
        {
            const auto set = control->setParameterText (line.upToFirstOccurrenceOf ("=", false, false),
                                                        line.fromFirstOccurrenceOf ("=", false, false));
            ASSERT_TRUE (set.wasOk()) << set.getErrorMessage();
        }
    std::vector<AutomationPoint> changes;
    if (const auto automationFile = settingsFile.withFileExtension ("auto"); automationFile.existsAsFile())
    {
        const auto automation = readAutomationFile (automationFile);
        ASSERT_TRUE (automation.ok()) << automation.error;
        for (const auto& line : automation.lines)
        {
            AutomationPoint change { line.frame, 0, 0.0f };
            ASSERT_TRUE (control->hostValueForText (line.id, line.text, change.parameterIndex, change.position).wasOk());
            changes.push_back (change);
        }
    }
    prepareOffline (p, header.rate, block);
    auto& engine = p.getEngine();
    dsp::test::CutLoopReference<double> mono;
    dsp::test::CutLoopReference<dsp::Lanes2> stereo;
    mono.attach (engine.mono.core.staticSet);
    stereo.attach (engine.stereo.core.staticSet);

    RenderSettings settings;
    settings.blockSize = block;
    settings.automation = &changes;
    BufferSink out (input->getNumChannels());
    RenderReport report;
    const auto rendered = renderSignal (p, buses, *input, nullptr, out, settings, report);
    engine.mono.core.staticSet.cutLoopTap = nullptr;
    engine.stereo.core.staticSet.cutLoopTap = nullptr;
    ASSERT_TRUE (rendered.wasOk()) << rendered.getErrorMessage();
    ASSERT_EQ (report.nonFiniteSamples, 0);
    ASSERT_GT (mono.runs + stereo.runs, 0);

    // Over every lane of both cores: the peaks of the engine's loop, the formulas' and the cascade's.
    double loop = 0.0, formulas = 0.0, cascade = 0.0;
    auto scan = [&] (const auto& reference, std::size_t lanes) {
        for (std::size_t l = 0; l < lanes; ++l)
            for (std::size_t i = 0; i < reference.engine[l].size(); ++i)
            {
                loop = std::max (loop, std::fabs (reference.engine[l][i]));
                formulas = std::max (formulas, std::fabs (reference.reference[l][i]));
                cascade = std::max (cascade, std::fabs (reference.cascadeOutput[l][i]));
            }
    };
    scan (mono, 1);
    scan (stereo, 2);
    const double departure = std::max (mono.departure().largest, stereo.departure().largest);

    const double typical = typicalLevel (out.buffer, header.rate);
    int loud = 0;
    for (int ch = 0; ch < out.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < out.buffer.getNumSamples(); ++i)
            loud += std::fabs (out.buffer.getSample (ch, i)) > 8.0 * typical ? 1 : 0;

    RecordProperty ("loop", juce::String (loop, 4).toStdString());
    RecordProperty ("cascade", juce::String (cascade, 4).toStdString());
    RecordProperty ("formulas", juce::String (formulas, 4).toStdString());
    RecordProperty ("departure", juce::String (departure, 4).toStdString());
    if (c.runaway)
    {
        EXPECT_GT (formulas, 100.0 * cascade) << "the formulas' loop no longer runs away";
        EXPECT_LE (loop, 2.0 * cascade) << "more than 6 dB over the cascade";
    }
    else
    {
        // The formulas stay bounded here and are the output to keep; where the engine leaves them,
        // only toward the cascade: its peak between theirs.
        EXPECT_LE (formulas, 4.0 * cascade) << "the formulas' loop no longer stays bounded";
        EXPECT_LE (loop, std::max (formulas, cascade) * (1.0 + 1e-6));
        EXPECT_GE (loop, std::min (formulas, cascade) * (1.0 - 1e-6));
    }
    EXPECT_EQ (loud, 0) << "frames above 8 times the typical level " << typical;
}

const char* const kCaseNames[] = { "MusicShelves44k",      "KicksExpand96k",          "AutomatedDualMono192k",
                                   "KicksSumBounded44k",   "MixStart96k",             "MusicShelves44kBlock32",
                                   "KicksExpand96kBlock32", "AutomatedDualMono192kBlock32", "MusicShelves44kBlock4096",
                                   "KicksExpand96kBlock4096", "AutomatedDualMono192kBlock4096" };

// Each session at its own host block, and the runaways also at blocks of 32 and 4 096 frames.
INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopCase,
    ::testing::Values (Case { "music-shelves-44k.txt", true }, Case { "kicks-96k-expand.txt", true },
                       Case { "automated-192k-dualmono.txt", true }, Case { "kicks-44k-sum-bounded.txt", false },
                       Case { "mix-96k-start.txt", false }, Case { "music-shelves-44k.txt", true, 32 },
                       Case { "kicks-96k-expand.txt", true, 32 }, Case { "automated-192k-dualmono.txt", true, 32 },
                       Case { "music-shelves-44k.txt", true, 4096 }, Case { "kicks-96k-expand.txt", true, 4096 },
                       Case { "automated-192k-dualmono.txt", true, 4096 }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (kCaseNames[info.index]); });
} // namespace cut_loop_case_tests
} // namespace vantrel::render
