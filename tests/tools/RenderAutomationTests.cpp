// tirnel-render --automation: the file's parser (lines, comments, order, faults named by line),
// the changes landing before the first block that starts at or after their frame, every
// parameter's range ends read as --set reads them, and sessions whose wide gain and cut band jump
// every 5 ms, rendered through the automation as a host would play them.
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/Automation.h"
#include "tools/render/ProcessorControl.h"

#include <cmath>
#include <string>

namespace vantrel::render
{
namespace render_automation_tests
{
namespace
{
ProcessorFactory productFactory()
{
    return [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
}

class RenderAutomationTest : public RenderFolderTest
{
protected:
    ToolRun run (const juce::StringArray& args) { return runWith (args, productFactory()); }

    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        return file;
    }
};

AutomationParse parse (const std::string& text) { return parseAutomation (text.data(), text.size()); }

// The lines as "frame id text|..." for comparison.
std::string shown (const AutomationParse& p)
{
    std::string s;
    for (const auto& l : p.lines)
        s += std::to_string (l.frame) + " " + l.id.toStdString() + " " + l.text.toStdString() + " @" + std::to_string (l.line) + "|";
    return s;
}

// A kick every 0.3 s from 0.05 s: a 60 Hz body with a short pitch drop, a 4 ms rise and a 120 ms
// decay, scaled so that its peak is `peak`; the same on both channels.
juce::AudioBuffer<float> kicks (double rate, double seconds, double peak)
{
    const int length = (int) std::lround (rate * seconds);
    std::vector<double> x ((std::size_t) length, 0.0);
    const double pi = 3.141592653589793;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        for (double at = 0.05; at < seconds; at += 0.3)
        {
            const double s = t - at;
            if (s < 0.0)
                continue;
            const double phase = 2.0 * pi * (60.0 * s + 40.0 * 0.01 * (1.0 - std::exp (-s / 0.01)));
            x[(std::size_t) i] += std::min (1.0, s / 0.004) * std::exp (-s / 0.12) * std::sin (phase);
        }
    }
    double largest = 0.0;
    for (const double v : x)
        largest = std::max (largest, std::fabs (v));
    juce::AudioBuffer<float> b (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (float) (x[(std::size_t) i] * peak / largest));
    return b;
}
} // namespace

//==============================================================================
struct ParseCase
{
    const char* what;
    std::string text;
    std::string lines; // as shown(); empty with an error
    std::string error; // the start of the error; empty when the text is good
};

TEST (AutomationParse, LinesCommentsOrderAndFaults)
{
    const ParseCase cases[] = {
        { "empty", "", "", "" },
        { "comments and blanks", "# a session\n\n   \t\n  # indented\n", "", "" },
        { "text with blanks, CRLF", "0 bandType_1 Low S\r\n10\tbandGain_1\t-3.0 dB  \r\n",
          "0 bandType_1 Low S @1|10 bandGain_1 -3.0 dB @2|", "" },
        { "byte-order mark, no final newline", "\xEF\xBB\xBF" "5 gain_master 1", "5 gain_master 1 @1|", "" },
        { "unsorted: by frame, the file's order at one frame", "20 a 1\n5 b 2\n20 c 3\n5 d 4\n",
          "5 b 2 @2|5 d 4 @4|20 a 1 @1|20 c 3 @3|", "" },
        { "UTF-8 text", "0 a \xE2\x88\x9E\n", "0 a \xE2\x88\x9E @1|", "" },
        { "a sign", "1 a 1\n-5 a 1\n", "", "line 2: \"-5\" is no frame" },
        { "a fraction", "1.5 a 1\n", "", "line 1: \"1.5\" is no frame" },
        { "too far", "99999999999999 a 1\n", "", "line 1: \"99999999999999\" is no frame" },
        { "no id", "\n\n7\n", "", "line 3: a parameter id and a text must follow the frame" },
        { "no text", "7 gain_master   \n", "", "line 1: a text must follow the parameter id" },
        { "a zero byte", std::string ("0 a 1\n0 a \0", 11), "", "line 2: control characters are not allowed" },
        { "a control character", "0 a \x1b[1m\n", "", "line 1: control characters are not allowed" },
        { "invalid UTF-8", "# \xC0\xAF\n", "", "line 1: the text is not valid UTF-8" },
        { "a surrogate", "0 a \xED\xA0\x80\n", "", "line 1: the text is not valid UTF-8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = parse (c.text);
        if (c.error.empty())
        {
            EXPECT_TRUE (p.ok()) << p.error;
            EXPECT_EQ (shown (p), c.lines);
        }
        else
        {
            EXPECT_EQ (p.error.toStdString().rfind (c.error, 0), 0u) << p.error;
            EXPECT_TRUE (p.lines.empty());
        }
    }
    const std::string tooLong (kMaxAutomationBytes + 1, '#');
    EXPECT_EQ (parse (tooLong).error.toStdString().rfind ("the file is longer than", 0), 0u);
}

TEST_F (RenderAutomationTest, FileFaultsNameTheFileAndLineAndWriteNothing)
{
    writeText ("bad-id.txt", "0 gain_master 1.0\n\n96 gain_mastr 2.0\n");
    writeText ("bad-text.txt", "# loud\n10 bandGain_1 loud\n");
    writeText ("outside.txt", "10 bandGain_1 99\n");
    writeText ("bad-frame.txt", "0 gain_master 1\nten gain_master 2\n");
    dir.getChildFile ("folder.txt").createDirectory();
    // A text of 5 MB is echoed cut, saying so: a message of a readable length.
    writeText ("long-text.txt", "0 bandGain_1 " + std::string (5000000, 'x') + "\n");
    const std::pair<const char*, std::string> cases[] = {
        { "bad-id.txt", "bad-id.txt: line 3: unknown parameter id \"gain_mastr\"" },
        { "bad-text.txt", "bad-text.txt: line 2: cannot read \"loud\" as a value of bandGain_1" },
        { "outside.txt", "outside.txt: line 1: \"99\" is outside the range of bandGain_1" },
        { "bad-frame.txt", "bad-frame.txt: line 2: \"ten\" is no frame" },
        { "long-text.txt", "long-text.txt: line 1: cannot read \"" + std::string (60, 'x')
                               + "...\" (cut here; 5000000 characters in all) as a value of bandGain_1" },
        { "missing.txt", "missing.txt: no such automation file" },
        { "folder.txt", "the automation file \"" },
    };
    for (const auto& [name, message] : cases)
    {
        SCOPED_TRACE (name);
        const auto before = filesIn();
        const auto r = run ({ "--demo", "0.2", "out.wav", "--automation", name });
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("tirnel-render: error: "), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (message), std::string::npos) << r.err.substr (0, 1000);
        EXPECT_LT (r.err.size(), 1000u);
        EXPECT_EQ (filesIn(), before);
    }
    EXPECT_EQ (run ({ "--info", "--automation", "bad-id.txt" }).exitCode, kExitUsage);
    writeText ("changes.wav", "0 gain_master 1\n");
    const auto overwrite = run ({ "--demo", "0.2", "changes.wav", "--automation", "changes.wav" });
    EXPECT_NE (overwrite.err.find ("would overwrite the automation"), std::string::npos) << overwrite.err;
}

// With blocks of 64, a change at frame 300 lands at 320: the output equals the unautomated render
// before it and the render with the change at 320 throughout; one at 321 lands at 384.
TEST_F (RenderAutomationTest, AChangeLandsBeforeTheFirstBlockAtOrAfterItsFrame)
{
    juce::AudioBuffer<float> tone (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.25f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * i / 48000.0));
    writeWav ("in.wav", tone, 48000.0);
    const auto renderWith = [this] (const juce::String& automation) {
        // Without latency compensation output frame i is the one processed in the block holding input frame i.
        juce::StringArray args { "in.wav", "out.wav", "--block", "64", "--no-latency-compensation" };
        if (automation.isNotEmpty())
            args.addArray (juce::StringArray { "--automation", writeText ("a.txt", automation).getFileName() });
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        EXPECT_EQ (r.err, "");
        return readWav (dir.getChildFile ("out.wav"));
    };
    const auto plain = renderWith ({});
    const auto at300 = renderWith ("# louder\n300 gain_master 12.0 dB\n");
    const auto at320 = renderWith ("320 gain_master 12\n");
    const auto at321 = renderWith ("321 gain_master 12\n");
    // In the wrong order, with the last change at one frame the one that stays.
    const auto unsorted = renderWith ("320 gain_master -6\n320 gain_master 12\n0 bandGain_1 0\n");
    ASSERT_EQ (plain.getNumSamples(), 4800);
    const auto firstDifference = [&plain] (const juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (b.getSample (ch, i) != plain.getSample (ch, i))
                    return i;
        return -1;
    };
    // The output stage takes a few samples of the block to show it; a block later for 321.
    const int landed = firstDifference (at300);
    EXPECT_GE (landed, 320);
    EXPECT_LT (landed, 384);
    EXPECT_EQ (firstDifference (at321), landed + 64);
    for (const auto* b : { &at320, &unsorted })
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_EQ (b->getSample (ch, i), at300.getSample (ch, i)) << "channel " << ch << " sample " << i;
    // 12 dB louder once the gain has glided there.
    const int late = 4000;
    EXPECT_NEAR (at300.getSample (1, late) / plain.getSample (1, late), std::pow (10.0, 12.0 / 20.0), 1e-3);

    // A change past the input's end applies to nothing, and says so.
    writeText ("late.txt", "4800 gain_master 3\n");
    const auto r = run ({ "in.wav", "out.wav", "--automation", "late.txt" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_NE (r.err.find ("warning: automation: 1 of its changes lie at or past the input's end (4800 frames)"),
               std::string::npos)
        << r.err;
}

//==============================================================================
// Every parameter's two range ends, as their display texts show them (with and without the unit),
// read through the road --set takes back to the same ends, whatever other settings narrow.
TEST_F (RenderAutomationTest, EveryParametersRangeEndsAreTakenAsShown)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* product = dynamic_cast<VantrelAudioProcessor*> (processor.get());
    ASSERT_NE (product, nullptr);
    auto control = makeProcessorControl (*processor);
    auto& sm = product->getStateManager();
    ASSERT_EQ (sm.getNumParameters(), 139);
    int checked = 0;
    for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
    {
        auto& p = sm.getParameter (i);
        for (const double end : { p.getMinimum(), p.getMaximum() })
            for (const auto& text : { p.valueToTextWithUnit (end), p.valueToText (end) })
            {
                SCOPED_TRACE (p.getId() + " = \"" + text + "\"");
                const auto set = control->setParameterText (p.getId(), text);
                EXPECT_TRUE (set.wasOk()) << set.getErrorMessage();
                EXPECT_EQ (p.valueToText (p.getStoredValue()), p.valueToText (end));
                int hostIndex = -1;
                float position = -1.0f;
                EXPECT_TRUE (control->hostValueForText (p.getId(), text, hostIndex, position).wasOk());
                EXPECT_EQ (hostIndex, sm.hostPositionOf (i));
                EXPECT_NEAR (position, p.valueToNormalised (end), 1e-6);
                ++checked;
            }
    }
    EXPECT_EQ (checked, 139 * 4);
}

// The attack's shortest 0.01 ms is there at Insane: given after the quality, or before it, it is
// taken; at Eco the processor holds it at 0.10 ms, and says so.
TEST_F (RenderAutomationTest, AnAttackOfTheFullRangeIsTakenAndHeldWhereTheQualityLimitsIt)
{
    const auto insaneFirst = run ({ "--set", "qualityParam=Insane", "--set", "bandDynAttack_1=0.01", "--demo", "0.1", "a.wav" });
    const auto insaneAfter = run ({ "--set", "bandDynAttack_1=0.01 ms", "--set", "qualityParam=Insane", "--demo", "0.1", "b.wav" });
    const auto eco = run ({ "--set", "bandDynAttack_1=0.01", "--set", "qualityParam=Eco", "--demo", "0.1", "c.wav" });
    for (const auto* r : { &insaneFirst, &insaneAfter, &eco })
        EXPECT_EQ (r->exitCode, 0) << r->err;
    EXPECT_EQ (insaneFirst.err, "");
    EXPECT_EQ (insaneAfter.err, "");
    EXPECT_NE (eco.err.find ("warning: bandDynAttack_1 0.01 ms lies outside the range these settings allow (0.10 ms to 500 ms): "
                             "the processor holds it at 0.10 ms"),
               std::string::npos)
        << eco.err;
}

//==============================================================================
// Sessions where the wide gain jumps every 5 ms from 0.2 s (−18..+18 dB) together with one of a
// deep ratio-∞ cut bell's gain, frequency or Q, the cut bands' loop running away between the
// kicks. However the engine holds it, its output stays within 8 times the input's peak times the
// largest wide gain, and never steps by more than the input's peak times that gain in one sample.
struct JumpingSession
{
    const char* name;
    double rate;
    int block;
    const char* quality;
    int band; // 1..6
    double frequency, q, gainDb, thresholdDb, attackMs, releaseMs;
    double wideThresholdDb, wideAttackMs, wideReleaseMs;
    double seconds;
};

void PrintTo (const JumpingSession& s, std::ostream* os) { *os << s.name; }

// The jumps: from 0.2 s every 5 ms a wide gain in −18..+18 dB with the band's gain (−18..+18 dB),
// frequency (10 Hz..40 kHz) or Q (0.1..12) in turn, from a fixed generator. Where the loop runs away
// between them, a hand-over that scales the cut states in one sample steps the output: 21.1 at
// 96 kHz and 23.5 at 48 kHz (peaks 22.0 and 38.8) when these sessions were written.
juce::String jumpingAutomation (const JumpingSession& s)
{
    std::uint32_t state = 81u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / (double) (1u << 24);
    };
    juce::String text = "# " + juce::String (s.name) + "\n";
    const auto band = "_" + juce::String (s.band);
    int k = 0;
    for (double t = 0.2; t < s.seconds; t += 0.005, ++k)
    {
        const auto frame = (juce::int64) std::llround (t * s.rate);
        text << frame << " bandGain_wide " << juce::String (-18.0 + 36.0 * next(), 2) << "\n";
        const double u = next();
        switch (k % 3)
        {
            case 0: text << frame << " bandGain" << band << " " << juce::String (-18.0 + 36.0 * u, 2) << "\n"; break;
            case 1: text << frame << " bandFreq" << band << " " << juce::String (10.0 * std::pow (4000.0, u), 1) << "\n"; break;
            default: text << frame << " bandQ" << band << " " << juce::String (0.1 * std::pow (120.0, u), 2) << "\n"; break;
        }
    }
    return text;
}

class RenderJumpingSession : public RenderAutomationTest,
                             public ::testing::WithParamInterface<JumpingSession>
{
};

TEST_P (RenderJumpingSession, StaysBoundedAndNeverSteps)
{
    const auto& s = GetParam();
    constexpr double inputPeak = 0.69;
    writeWav ("kicks.wav", kicks (s.rate, s.seconds, inputPeak), s.rate, 32);
    writeText ("jumps.txt", jumpingAutomation (s));
    const auto band = "_" + juce::String (s.band);
    juce::StringArray args { "kicks.wav", "out.wav", "--block", juce::String (s.block), "--automation", "jumps.txt" };
    for (const auto& set : { "qualityParam=" + juce::String (s.quality), juce::String ("filterModeParam=Musical"),
                             juce::String ("channelsParam=Right"), "bandActive" + band + "=On", "bandType" + band + "=Bell",
                             "bandFreq" + band + "=" + juce::String (s.frequency), "bandQ" + band + "=" + juce::String (s.q),
                             "bandGain" + band + "=" + juce::String (s.gainDb), "bandDynActive" + band + "=On",
                             "bandDynThreshold" + band + "=" + juce::String (s.thresholdDb), "bandDynRatio" + band + "=inf",
                             "bandDynAttack" + band + "=" + juce::String (s.attackMs),
                             "bandDynRelease" + band + "=" + juce::String (s.releaseMs), juce::String ("bandGain_wide=18"),
                             juce::String ("bandDynActive_wide=On"), juce::String ("bandDynDirection_wide=Above T"),
                             "bandDynThreshold_wide=" + juce::String (s.wideThresholdDb), juce::String ("bandDynRatio_wide=0.5"),
                             "bandDynAttack_wide=" + juce::String (s.wideAttackMs),
                             "bandDynRelease_wide=" + juce::String (s.wideReleaseMs) })
        args.addArray (juce::StringArray { "--set", set });
    const auto r = run (args);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto out = readWav (dir.getChildFile ("out.wav"));
    ASSERT_EQ (out.getNumSamples(), (int) std::lround (s.seconds * s.rate));

    const double wide = std::pow (10.0, 18.0 / 20.0);
    double peak = 0.0, step = 0.0;
    int peakAt = 0, stepAt = 0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double v = out.getSample (ch, i);
            if (std::fabs (v) > peak)
                peak = std::fabs (v), peakAt = i;
            if (i > 0 && std::fabs (v - out.getSample (ch, i - 1)) > step)
                step = std::fabs (v - out.getSample (ch, i - 1)), stepAt = i;
        }
    EXPECT_LE (peak, 8.0 * inputPeak * wide) << "at frame " << peakAt;
    EXPECT_LE (step, inputPeak * wide) << "at frame " << stepAt << ", peak " << peak << " at frame " << peakAt;
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, RenderJumpingSession,
    ::testing::Values (JumpingSession { "low bell 21.6 Hz at 96 kHz, Eco, block 64", 96000.0, 64, "Eco", 6, 21.6, 0.1, -15.7,
                                        -48.03, 0.2, 15.0, -49.27, 0.721, 28.76, 1.5 },
                       JumpingSession { "low bell 13.45 Hz at 48 kHz, Precise, block 32", 48000.0, 32, "Precise", 4, 13.45, 4.0,
                                        -15.75, -48.03, 0.2, 15.0, -49.27, 0.721, 28.76, 1.5 }),
    [] (const ::testing::TestParamInfo<JumpingSession>& info) { return info.index == 0 ? std::string ("Bell96k") : std::string ("Bell48k"); });
} // namespace render_automation_tests
} // namespace vantrel::render
