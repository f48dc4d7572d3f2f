// The window host on a display with no audio device: the paced thread plays the demo at about
// real-time pace, the output is audible and finite, scripts take screenshots and move controls,
// failures at start leave nothing running, and shutdown is clean.
#include "tools/host/HostSession.h"
#include "tools/render/RenderTool.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "gui/framework/VantrelEditor.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/gui/framework/DisplayAtoms.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/SparseWav.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <string_view>

namespace vantrel::host
{
namespace
{
class HostSessionTest : public test::AppDataTest
{
protected:
    HostOptions quietOptions() const
    {
        HostOptions o;
        o.useDevice = false;
        o.rate = 48000.0;
        o.block = 512;
        return o;
    }

    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        auto f = appData.folder().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    juce::File makeFifo (const juce::String& name)
    {
        auto f = appData.folder().getChildFile (name);
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    static std::vector<float> parameterValues (juce::AudioProcessor& p)
    {
        std::vector<float> v;
        for (auto* parameter : p.getParameters())
            v.push_back (parameter->getValue());
        return v;
    }

    // One second of a 1 kHz tone, mono at 44.1 kHz.
    juce::File writeTone (const juce::String& name)
    {
        const auto wav = appData.folder().getChildFile (name);
        juce::AudioBuffer<float> tone (1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / 44100.0f));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 24, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()))
            wav.deleteFile();
        return wav;
    }

    std::ostringstream out, err;
};

TEST_F (HostSessionTest, DemoWithoutDevicePlaysAtRealTimePaceAndScriptsTakeScreenshots)
{
    auto options = quietOptions();
    options.scriptPath = writeFile ("shot.txt", "wait 300\nscreenshot host-demo.png\n").getFullPathName();
    options.screenshotDir = test::artefactFolder().getFullPathName();
    const auto shot = test::artefactFolder().getChildFile ("host-demo.png");
    shot.deleteFile();

    HostSession session (options, out, err);
    // Blocks start before the window opens: the time counts from there.
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto started = session.start();
    ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
    ASSERT_NE (session.getWindow(), nullptr);
    EXPECT_TRUE (session.getWindow()->isOnDesktop());

    // It plays, and never ahead of the clock (a loaded machine only makes it late): the count is
    // read before the time, so no block can come between them.
    auto* audio = session.getAudio();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return audio->getBlocksProcessed() >= 100; }, 30000));
    const auto blocks = (double) audio->getBlocksProcessed();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
    EXPECT_LE (blocks, seconds * 48000.0 / 512.0 + 1.0);
    EXPECT_EQ (audio->getNonFiniteSamples(), 0);
    EXPECT_GT (audio->takeOutputPeak(), 0.01f);
    // The script starts once the window holds the focus, which a loaded machine gives late.
    test::pumpMessagesUntil ([&] { return shot.existsAsFile(); }, 20000);
    EXPECT_NE (out.str().find ("host-demo.png"), std::string::npos) << out.str();

    ASSERT_TRUE (shot.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    const auto shown = session.getEditor()->getBoundsInParent();
    EXPECT_EQ (image.getWidth(), shown.getWidth());
    EXPECT_EQ (image.getHeight(), shown.getHeight());
    EXPECT_FALSE (session.isFinished()); // the script ended without quitting

    session.shutdown();
    EXPECT_EQ (session.getProcessor(), nullptr);
    EXPECT_EQ (session.getWindow(), nullptr);
    EXPECT_TRUE (err.str().empty()) << err.str();
    session.shutdown(); // twice is harmless
}

TEST_F (HostSessionTest, ScriptedScreenshotsAtEachInterfaceScale)
{
    // The interface scale is the user's setting, kept in the product's configuration.
    std::map<juce::String, int> widths;
    for (const juce::String scale : { "1.00", "1.25", "1.50" })
    {
        VantrelTirnelXEAudioProcessor().getStateManager().setConfigValue ("ui_scale", "scale", scale);
        const auto name = "host-ui-scale-" + scale.replaceCharacter ('.', '_') + ".png";
        auto options = quietOptions();
        options.scriptPath = writeFile ("scale.txt", "wait 300\nscreenshot " + name + "\n").getFullPathName();
        options.screenshotDir = test::artefactFolder().getFullPathName();
        const auto shot = test::artefactFolder().getChildFile (name);
        shot.deleteFile();

        HostSession session (options, out, err);
        ASSERT_TRUE (session.start().wasOk()) << err.str();
        test::pumpMessagesUntil ([&] { return shot.existsAsFile(); }, 20000);
        ASSERT_TRUE (shot.existsAsFile()) << scale << ": " << err.str();
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), session.getEditor()->getWidth()) << scale;
        widths[scale] = image.getWidth();
        session.shutdown();
    }
    // The editor grows with the scale, by the scale (whole pixels, rounded per length).
    EXPECT_NEAR (widths["1.25"], 1.25 * widths["1.00"], 3.0);
    EXPECT_NEAR (widths["1.50"], 1.5 * widths["1.00"], 3.0);
}

// --scale is for the run it is given to: the user's saved scale stays, and a later run without it
// opens at the saved scale.
TEST_F (HostSessionTest, TheScaleOptionLeavesTheSavedScaleAlone)
{
    const auto settings = [] { return VantrelTirnelXEAudioProcessor(); };
    const auto savedScale = [&] {
        juce::String v;
        settings().getStateManager().getConfigValue ("ui_scale", "scale", {}, v);
        return v;
    };
    const auto shownScale = [] (HostSession& s) {
        auto* e = dynamic_cast<VantrelEditor*> (s.getEditor());
        return e != nullptr ? e->uiScale : 0.0f;
    };
    settings().getStateManager().setConfigValue ("ui_scale", "scale", "1.25");
    {
        auto options = quietOptions();
        options.scale = 1.5f;
        HostSession session (options, out, err);
        ASSERT_TRUE (session.start().wasOk()) << err.str();
        EXPECT_EQ (shownScale (session), 1.5f);
        EXPECT_EQ (savedScale(), "1.25");
        // Another setting written during the run leaves the run's scale in place (the editor
        // follows a changed saved scale, not a write of something else).
        settings().getStateManager().setConfigValue ("host_test", "mark", "1");
        test::pumpMessagesFor (400);
        EXPECT_EQ (shownScale (session), 1.5f);
        session.shutdown();
    }
    EXPECT_EQ (savedScale(), "1.25");

    HostSession later (quietOptions(), out, err);
    ASSERT_TRUE (later.start().wasOk()) << err.str();
    EXPECT_EQ (shownScale (later), 1.25f);
    later.shutdown();
}

TEST_F (HostSessionTest, ScriptedScreenshotsInEveryChannelModeWithDynamicBands)
{
    using namespace ProductParams;
    for (int mode = 0; mode < 9; ++mode)
    {
        // Three bands compress the demo loop hard, so their gain change and thresholds show.
        juce::String code;
        {
            test::ProductTestProcessor source;
            source.set (channels, mode);
            for (int b = 0; b < 3; ++b)
            {
                source.set (bandIndex (b, bandActive), 1.0);
                source.set (bandIndex (b, bandDynActive), 1.0);
                source.set (bandIndex (b, bandDynThreshold), -40.0);
                source.set (bandIndex (b, bandDynRatio), 4.0);
            }
            code = source.getStateManager().getStateCode (VantrelAudioProcessor::kProductName);
        }
        const auto name = "host-channels-" + juce::String (mode) + ".png";
        auto options = quietOptions();
        options.stateGiven = true;
        options.stateCode = code;
        options.scriptPath = writeFile ("modes.txt", "wait 800\nscreenshot " + name + "\n").getFullPathName();
        options.screenshotDir = test::artefactFolder().getFullPathName();
        const auto shot = test::artefactFolder().getChildFile (name);
        shot.deleteFile();

        HostSession session (options, out, err);
        const auto started = session.start();
        ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
        auto* vantrel = dynamic_cast<VantrelAudioProcessor*> (session.getProcessor());
        ASSERT_NE (vantrel, nullptr);
        EXPECT_EQ (juce::roundToInt (vantrel->getStateManager().getParameter (channels).getValue()), mode);
        test::pumpMessagesUntil ([&] { return shot.existsAsFile(); }, 20000);
        EXPECT_TRUE (shot.existsAsFile()) << mode << ": " << err.str();
        EXPECT_EQ (session.getAudio()->getNonFiniteSamples(), 0);
        session.shutdown();
    }
}

TEST_F (HostSessionTest, ScriptedDragOnASliderChangesAParameter)
{
    HostSession session (quietOptions(), out, err);
    ASSERT_TRUE (session.start().wasOk());
    auto* editor = session.getEditor();
    auto* holder = editor->getParentComponent();

    // Whichever editor it is: the first usable slider that a click at its centre reaches, through
    // script coordinates. The editor's first layout arrives by message (late on a loaded machine).
    std::function<juce::Slider* (juce::Component&)> findSlider = [&] (juce::Component& c) -> juce::Slider* {
        if (auto* s = dynamic_cast<juce::Slider*> (&c); s != nullptr && c.isShowing() && c.isEnabled()
                                                        && c.getWidth() > 20 && c.getHeight() > 8
                                                        && holder->getComponentAt (holder->getLocalPoint (s, s->getLocalBounds().getCentre())) == s)
            return s;
        for (auto* child : c.getChildren())
            if (auto* s = findSlider (*child))
                return s;
        return nullptr;
    };
    juce::Slider* slider = nullptr;
    test::pumpMessagesUntil ([&] { return (slider = findSlider (*editor)) != nullptr; }, 15000);
    test::pumpMessagesQueuedSoFar();
    ASSERT_NE (slider, nullptr) << "no slider's centre is reached by a click";
    const auto centre = holder->getLocalPoint (slider, slider->getLocalBounds().getCentre());
    ASSERT_EQ (holder->getComponentAt (centre), slider) << "the slider's centre hits something else";

    const auto before = parameterValues (*session.getProcessor());
    const auto script = parseHostScript ("drag " + std::to_string (centre.x) + " " + std::to_string (centre.y) + " "
                                         + std::to_string (centre.x + 60) + " " + std::to_string (centre.y - 60)
                                         + " 12\nscreenshot host-after-drag.png\n");
    ASSERT_TRUE (script.ok()) << script.error;
    // The screenshot lands in the working folder when no folder is given; keep it with the artefacts.
    juce::File::getCurrentWorkingDirectory().getChildFile ("host-after-drag.png").deleteFile();
    for (const auto& action : script.actions)
        ASSERT_TRUE (session.runAction (action)) << err.str();
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return parameterValues (*session.getProcessor()) != before; }, 15000));
    const auto after = parameterValues (*session.getProcessor());
    EXPECT_NE (before, after);
    juce::File::getCurrentWorkingDirectory()
        .getChildFile ("host-after-drag.png")
        .moveFileTo (test::artefactFolder().getChildFile ("host-after-drag.png"));

    // Points outside the editor are a script error, not a stray event.
    ScriptAction outside;
    outside.kind = ScriptAction::Kind::click;
    outside.line = 7;
    outside.x = editor->getWidth() + 50;
    outside.y = 5;
    EXPECT_FALSE (session.runAction (outside));
    EXPECT_NE (err.str().find ("script line 7: (" + std::to_string (outside.x) + ", 5) is outside the editor"),
               std::string::npos)
        << err.str();
}

TEST_F (HostSessionTest, ScriptQuitFinishesWithSuccessAndAFailingActionWithFailure)
{
    auto options = quietOptions();
    options.scriptPath = writeFile ("quit.txt", "play\nstop\nwait 50\nkey tab\nwheel 5 5 0.5\nquit\n").getFullPathName();
    HostSession quitting (options, out, err);
    ASSERT_TRUE (quitting.start().wasOk());
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return quitting.isFinished(); }, 20000));
    EXPECT_EQ (quitting.getExitCode(), kExitOk);
    EXPECT_FALSE (quitting.getAudio()->isPlaying());
    quitting.shutdown();

    options.scriptPath = writeFile ("far.txt", "click 99999 99999\nquit\n").getFullPathName();
    HostSession failing (options, out, err);
    ASSERT_TRUE (failing.start().wasOk());
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return failing.isFinished(); }, 20000));
    EXPECT_EQ (failing.getExitCode(), kExitFailure);
    EXPECT_NE (err.str().find ("script line 1:"), std::string::npos) << err.str();
}

TEST_F (HostSessionTest, StartFailuresSayWhyAndLeaveNothingRunning)
{
    struct Case
    {
        std::function<void (HostOptions&)> set;
        const char* expected;
    };
    const Case cases[] = {
        { [] (HostOptions& o) {
             o.source = HostOptions::Source::file;
             o.filePath = "/nonexistent/loop.wav";
         },
          "loop.wav" },
        { [this] (HostOptions& o) { o.scriptPath = writeFile ("bad.txt", "wait 10\nclick 1\n").getFullPathName(); },
          "bad.txt: line 2: expected: click x y" },
        { [] (HostOptions& o) { o.scriptPath = "/nonexistent/script.txt"; }, "no such script file" },
        // Neither a FIFO nor a device is read as a script or a loop: nothing waits for a writer.
        { [this] (HostOptions& o) { o.scriptPath = makeFifo ("script.fifo").getFullPathName(); }, "is not a regular file" },
        { [] (HostOptions& o) { o.scriptPath = "/dev/zero"; }, "is not a regular file" },
        { [this] (HostOptions& o) {
             o.source = HostOptions::Source::file;
             o.filePath = makeFifo ("loop.wav").getFullPathName();
         },
          "is not a regular file" },
        { [] (HostOptions& o) {
             o.source = HostOptions::Source::file;
             o.filePath = "/dev/zero";
         },
          "is not a regular file" },
        { [this] (HostOptions& o) {
             o.instances = 2;
             o.scriptPath = writeFile ("three.txt", "instance 2\ninstance 3\n").getFullPathName();
         },
          "three.txt: line 2: there are 2 instances (--instances)" },
        { [this] (HostOptions& o) {
             o.instances = 3;
             o.stateGiven = true;
             o.stateCode = "<not a state";
             o.scriptPath = writeFile ("fine.txt", "wait 1\n").getFullPathName();
         },
          "--state: " },
        { [] (HostOptions& o) {
             o.stateGiven = true;
             o.stateCode = "<not a state";
         },
          "--state: " },
        { [this] (HostOptions& o) {
             o.screenshotDir = writeFile ("plain-file", "x").getChildFile ("shots").getFullPathName();
         },
          "the screenshot folder could not be made" },
    };
    for (const auto& c : cases)
    {
        auto options = quietOptions();
        c.set (options);
        HostSession session (options, out, err);
        const auto r = session.start();
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.expected)) << r.getErrorMessage();
        EXPECT_EQ (session.getProcessor(), nullptr);
        EXPECT_EQ (session.getWindow(), nullptr);
        EXPECT_EQ (session.getAudio(), nullptr);
    }
}

TEST_F (HostSessionTest, StateCodeIsAppliedBeforeTheEditorOpens)
{
    juce::String code;
    float wanted = 0.0f;
    int index = -1;
    {
        HostSession source (quietOptions(), out, err);
        ASSERT_TRUE (source.start().wasOk());
        auto* vantrel = dynamic_cast<VantrelAudioProcessor*> (source.getProcessor());
        ASSERT_NE (vantrel, nullptr);
        const auto& parameters = vantrel->getParameters();
        for (int i = 0; i < parameters.size() && index < 0; ++i)
            if (parameters[i]->isAutomatable() && parameters[i]->getNumSteps() > 100)
                index = i;
        ASSERT_GE (index, 0);
        wanted = parameters[index]->getValue() > 0.5f ? 0.2f : 0.8f;
        parameters[index]->setValueNotifyingHost (wanted);
        code = vantrel->getStateManager().getStateCode (VantrelAudioProcessor::kProductName);
    }

    auto options = quietOptions();
    options.stateGiven = true;
    options.stateCode = code;
    HostSession session (options, out, err);
    const auto r = session.start();
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_NEAR (session.getProcessor()->getParameters()[index]->getValue(), wanted, 0.02f);
}

TEST_F (HostSessionTest, FileLoopsAreStereoAtThePlayingRate)
{
    const auto wav = writeTone ("tone.wav");
    ASSERT_TRUE (wav.existsAsFile());

    juce::AudioBuffer<float> loop;
    juce::String warning;
    ASSERT_TRUE (loadLoopFile (wav, 48000.0, loop, warning).wasOk());
    EXPECT_EQ (loop.getNumChannels(), 2);
    EXPECT_NEAR (loop.getNumSamples(), 48000, 2);
    EXPECT_NEAR (loop.getMagnitude (0, 0, loop.getNumSamples()), 0.5f, 0.01f);
    EXPECT_EQ (loop.getSample (0, 1000), loop.getSample (1, 1000));
    EXPECT_TRUE (warning.isEmpty());

    auto options = quietOptions();
    options.source = HostOptions::Source::file;
    options.filePath = wav.getFullPathName();
    HostSession session (options, out, err);
    ASSERT_TRUE (session.start().wasOk());
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.getAudio()->takeOutputPeak() > 0.1f; }, 20000));

    EXPECT_TRUE (loadLoopFile (appData.folder().getChildFile ("missing.wav"), 48000.0, loop, warning).failed());

    // A recording never finalised (RIFF and data sizes 0) loops every frame it holds, with a
    // warning that its length was not written.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    const auto* begin = static_cast<const char*> (bytes.getData());
    constexpr std::string_view dataTag { "data" };
    const auto* found = std::search (begin, begin + bytes.getSize(), dataTag.begin(), dataTag.end());
    ASSERT_NE (found, begin + bytes.getSize());
    for (size_t i = 0; i < 4; ++i)
        bytes[4 + i] = bytes[(size_t) (found - begin) + 4 + i] = 0;
    const auto unfinalised = appData.folder().getChildFile ("unfinalised.wav");
    unfinalised.replaceWithData (bytes.getData(), bytes.getSize());
    warning.clear();
    const auto loaded = loadLoopFile (unfinalised, 44100.0, loop, warning);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_EQ (loop.getNumSamples(), 44100);
    EXPECT_NEAR (loop.getMagnitude (0, 0, loop.getNumSamples()), 0.5f, 0.01f);
    EXPECT_TRUE (warning.contains ("the length was not written in its header")) << warning;
    EXPECT_TRUE (warning.contains ("rendering the 44100 frames the file holds")) << warning;
}

TEST_F (HostSessionTest, InstancesPlayTheOneLoopTheyShare)
{
    auto options = quietOptions();
    options.source = HostOptions::Source::file;
    options.filePath = writeTone ("tone.wav").getFullPathName();
    options.instances = kMaxInstances;
    HostSession session (options, out, err);
    const auto r = session.start();
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ASSERT_EQ (session.getNumInstances(), kMaxInstances);
    const auto& loop = session.getAudio (0)->getLoop();
    ASSERT_NE (loop, nullptr);
    EXPECT_NEAR (loop->getNumSamples(), 48000, 2);
    for (int i = 1; i < kMaxInstances; ++i)
        EXPECT_EQ (session.getAudio (i)->getLoop(), loop) << "instance " << i + 1;
    // Each instance plays it.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.getAudio (kMaxInstances - 1)->takeOutputPeak() > 0.1f; }, 20000));
}
} // namespace
TEST_F (HostSessionTest, SignalsCloseTheWindowHostWithTheirExitCode)
{
    auto options = quietOptions();
    options.scriptPath = writeFile ("long.txt", "wait 600000\n").getFullPathName();
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) // a closed terminal hangs up
    {
        SCOPED_TRACE (signal);
        const render::StopSignals routed;
        render::renderStopSignal().store (0);
        HostSession session (options, out, err);
        ASSERT_TRUE (session.start().wasOk());
        std::raise (signal); // while the script waits
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return session.isFinished(); }, 20000));
        EXPECT_EQ (session.getExitCode(), 128 + signal);
        EXPECT_NE (err.str().find ("stopped by signal " + std::to_string (signal)), std::string::npos) << err.str();
        session.shutdown();
        render::renderStopSignal().store (0);
    }
}
} // namespace vantrel::host

namespace vantrel::host
{
namespace host_session_tests
{
// A child whose host hangs dies of SIGALRM: a signal death, which fails its test.
constexpr unsigned kHangSeconds = 60;
constexpr int kNotSetUp = 70;     // the child could not make the state the test needs
constexpr int kUnsaid = 71;       // exit 1 without the host's message
constexpr int kTooSlow = 72;      // the signal took too long to end the run
constexpr double kSignalToExitMs = 1000.0;

bool timerThreadRuns()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        if (std::getline (comm, name) && name == "JUCE Timer")
            return true;
    }
    return false;
}

// JUCE's timer thread, started while no thread can be made: its start fails quietly and JUCE never
// tries again, so no timer ticks from then on; other threads can be made again. False when the
// timer thread was running already or its start was not tried.
bool denyTimerThread()
{
    if (timerThreadRuns())
        return false;
    test::denyNewThreads (true);
    struct Idle final : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    idle.startTimer (1000);
    const bool tried = test::pumpMessagesQueuedSoFar(); // the thread starts from a message
    idle.stopTimer();
    test::denyNewThreads (false);
    return tried && ! timerThreadRuns();
}

bool windowShows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getPeer() != nullptr)
            return true;
    return false;
}

// The window host as the program runs it, in this child, which then exits with its code: 1 only
// when the host said why.
[[noreturn]] void runHostAndExit (const juce::StringArray& args)
{
    std::ostringstream err;
    const int code = runHostTool (args, std::cout, err);
    std::cerr << err.str();
    const bool said = err.str().find ("tirnel-host: error: ") != std::string::npos;
    std::_Exit (code == kExitFailure && ! said ? kUnsaid : code);
}

bool exitedNormallyOrWithFailure (int status)
{
    return WIFEXITED (status) && (WEXITSTATUS (status) == kExitOk || WEXITSTATUS (status) == kExitFailure);
}

// With ample room a run must go through: a refusal there is a fault, not a shortage.
std::function<bool (int)> runsOrFailsSaying (bool ampleRoom)
{
    if (ampleRoom)
        return ::testing::ExitedWithCode (kExitOk);
    return exitedNormallyOrWithFailure;
}

// Each case runs the window host in a child process of its own, short of memory.
class HostShortOfMemoryTest : public HostSessionTest
{
protected:
    void SetUp() override
    {
        if (test::kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        HostSessionTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        quitScript = writeFile ("quit.txt", "quit\n").getFullPathName();
    }
    juce::String quitScript;
};

TEST_F (HostShortOfMemoryTest, ATimerThreadThatCannotBeMadeEndsTheRunWithExit1AndAMessage)
{
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            test::limitAddressSpace (std::size_t (1) << 30);
            if (! denyTimerThread())
                std::_Exit (kNotSetUp);
            runHostAndExit ({ "--no-audio-device", "--script", quitScript, "--quit-after-script" });
        },
        ::testing::ExitedWithCode (kExitFailure), "tirnel-host: error: the timer thread did not start");
}

TEST_F (HostShortOfMemoryTest, NoThreadAtAllEndsTheRunWithExit1AndAMessage)
{
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            test::limitAddressSpace (std::size_t (1) << 30);
            test::denyNewThreads (true);
            runHostAndExit ({ "--no-audio-device", "--script", quitScript, "--quit-after-script" });
        },
        ::testing::ExitedWithCode (kExitFailure), "tirnel-host: error: .*thread");
}

TEST_F (HostShortOfMemoryTest, SigtermEndsAHostWithoutATimerWithinASecond)
{
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            test::limitAddressSpace (std::size_t (1) << 30);
            if (! denyTimerThread())
                std::_Exit (kNotSetUp);
            // Sent from the message loop once the window shows: the run is past its start, in its
            // loop, and no timer will ever tick there.
            static double sentAt = 0.0;
            std::function<void()> sendOnceShown;
            sendOnceShown = [&sendOnceShown] {
                if (! windowShows())
                {
                    juce::MessageManager::callAsync (sendOnceShown);
                    return;
                }
                sentAt = juce::Time::getMillisecondCounterHiRes();
                std::raise (SIGTERM);
            };
            juce::MessageManager::callAsync (sendOnceShown);
            std::ostringstream err;
            const int code = runHostTool ({ "--no-audio-device" }, std::cout, err);
            const double took = juce::Time::getMillisecondCounterHiRes() - sentAt;
            std::cerr << err.str() << "ended " << took << " ms after the signal\n";
            std::_Exit (sentAt > 0.0 && took <= kSignalToExitMs ? code : kTooSlow);
        },
        ::testing::ExitedWithCode (128 + SIGTERM), "tirnel-host: stopped by signal 15");
}

// Headroom past what the child uses before the host starts, from too little for the processors to
// enough for a normal run: every point between fails somewhere else (a thread, the window, an
// editor, the analyser, JUCE's timer thread).
class HostManyInstancesShortOfMemoryTest : public HostShortOfMemoryTest, public ::testing::WithParamInterface<int>
{
};

// Room for sixteen instances with their editors and analysers, where the run must go through.
constexpr int kAmpleRoomForSixteenMegabytes = 1536;

TEST_P (HostManyInstancesShortOfMemoryTest, SixteenInstancesRunOrEndWithExit1AndAMessage)
{
    const auto headroom = std::size_t (GetParam()) << 20;
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            test::limitAddressSpace (headroom);
            runHostAndExit ({ "--no-audio-device", "--instances", "16", "--script", quitScript, "--quit-after-script" });
        },
        runsOrFailsSaying (GetParam() >= kAmpleRoomForSixteenMegabytes), "");
}

INSTANTIATE_TEST_SUITE_P (HeadroomMegabytes, HostManyInstancesShortOfMemoryTest,
                          ::testing::Values (64, 256, 512, 768, 1024, 1280, kAmpleRoomForSixteenMegabytes));

// A 60 s loop at 384 kHz (176 MB) with little room past it: the processor, the analyser or the
// editor runs short; with the last row's room the run must go through.
class HostLoopFitsShortOfMemoryTest : public HostShortOfMemoryTest, public ::testing::WithParamInterface<int>
{
};

constexpr int kAmpleRoomPastTheLoopMegabytes = 256;

TEST_P (HostLoopFitsShortOfMemoryTest, TheEditorThatDoesNotFitEndsTheRunWithExit1AndAMessage)
{
    const auto wav = test::writeSparseWav (appData.folder().getChildFile ("long.wav"), 384000, 60);
    const std::size_t loopBytes = std::size_t (60) * 384000 * 2 * sizeof (float);
    const auto headroom = loopBytes + (std::size_t (GetParam()) << 20);
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            test::limitAddressSpace (headroom);
            runHostAndExit ({ "--no-audio-device", "--rate", "384000", "--file", wav.getFullPathName(), "--script",
                              quitScript, "--quit-after-script" });
        },
        runsOrFailsSaying (GetParam() >= kAmpleRoomPastTheLoopMegabytes), "");
}

INSTANTIATE_TEST_SUITE_P (MegabytesPastTheLoop, HostLoopFitsShortOfMemoryTest,
                          ::testing::Values (16, 32, 48, 64, 80, 96, 128, 160, 192, kAmpleRoomPastTheLoopMegabytes));

// The host refuses to run without a display before it loads a file: this one runs on a display.
TEST_F (HostShortOfMemoryTest, ALoopTooLargeForTheMemoryEndsTheHostWithExit1AndAMessage)
{
    // Ten minutes at 384 kHz take 1.8 GB as a loop: more than the headroom.
    const auto wav = test::writeSparseWav (appData.folder().getChildFile ("long.wav"), 768000, 600);
    EXPECT_EXIT (
        {
            test::limitAddressSpace (std::size_t (1) << 30);
            const auto code = runHostTool ({ "--no-audio-device", "--rate", "384000", "--file", wav.getFullPathName() },
                                           std::cout, std::cerr);
            std::_Exit (code);
        },
        ::testing::ExitedWithCode (kExitFailure),
        "tirnel-host: error: .*long\\.wav: not enough memory for its loop \\(600\\.0 s at 384000 Hz take [0-9]+ MB\\)");
}

// Memory that runs out inside the message loop (a message that throws std::bad_alloc, as a paint or a
// script step short of memory does) ends the run with the message and exit 1, and leaves the editor
// alone: destroyed while the exception unwound the session, it ran short where the failure happened.
TEST_F (HostSessionTest, MemoryThatRunsOutInTheLoopEndsTheRunWithExit1AndAMessage)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            HostSession session (quietOptions(), std::cout, std::cerr);
            if (const auto started = session.start(); started.failed())
                std::_Exit (kNotSetUp);
            juce::MessageManager::callAsync ([] { throw std::bad_alloc(); });
            juce::MessageManager::getInstance()->runDispatchLoop();
            std::_Exit (kNotSetUp);
        },
        ::testing::ExitedWithCode (kExitFailure), "tirnel-host: error: not enough memory to go on");
}

// Each case runs the window host in a child process of its own, with a signal sent from within it.
class HostSignalTest : public HostSessionTest
{
protected:
    void SetUp() override
    {
        HostSessionTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        quitScript = writeFile ("quit.txt", "quit\n").getFullPathName();
    }
    juce::String quitScript;
};

constexpr int kIgnoredSignalHeard = 73; // a signal ignored from the start reached the run

// Started under nohup: SIGHUP stays ignored for the whole run (no handler and no stop deadline take
// it over), and SIGTERM still stops it.
TEST_F (HostSignalTest, ASignalIgnoredWhenTheHostStartsStaysIgnored)
{
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            ::signal (SIGHUP, SIG_IGN);
            std::function<void()> sendOnceShown;
            sendOnceShown = [&sendOnceShown] {
                if (! windowShows())
                {
                    juce::MessageManager::callAsync (sendOnceShown);
                    return;
                }
                struct sigaction now {};
                ::sigaction (SIGHUP, nullptr, &now);
                std::raise (SIGHUP); // a closed terminal
                if (now.sa_handler != SIG_IGN || render::renderStopSignal().load() != 0)
                    std::_Exit (kIgnoredSignalHeard);
                std::raise (SIGTERM);
            };
            juce::MessageManager::callAsync (sendOnceShown);
            std::_Exit (runHostTool ({ "--no-audio-device" }, std::cout, std::cerr));
        },
        ::testing::ExitedWithCode (128 + SIGTERM), "tirnel-host: stopped by signal 15");
}

// A step of the run's end and the signal sent there.
struct TeardownSignal
{
    const char* step;
    int signal;
};

const char* signalStep = "";
int stepSignal = 0;
bool stepReached = false;

void raiseAtStep (const char* step)
{
    if (std::string_view (step) == signalStep)
    {
        stepReached = true;
        std::raise (stepSignal);
    }
}

class HostTeardownSignalTest : public HostSignalTest, public ::testing::WithParamInterface<TeardownSignal>
{
};

// A stop signal at any step of the end of a run that went well (a script's quit) makes its exit 128 +
// the signal: with the host's message while its handlers are in, by the signal's own default once
// they are gone. Never SIGPIPE, as when the handler wrote to the wake pipe after its reader closed.
TEST_P (HostTeardownSignalTest, AStopSignalAtAnyStepOfTheEndGives128PlusTheSignal)
{
    const auto [step, signal] = GetParam();
    const bool handlersGone = std::string_view (step) == "signals returned";
    const auto ended = handlersGone ? std::function<bool (int)> (::testing::KilledBySignal (signal))
                                    : std::function<bool (int)> (::testing::ExitedWithCode (128 + signal));
    const auto said = handlersGone ? std::string() : "tirnel-host: stopped by signal " + std::to_string (signal);
    EXPECT_EXIT (
        {
            ::alarm (kHangSeconds);
            signalStep = step;
            stepSignal = signal;
            setTeardownProbe (raiseAtStep);
            const int code = runHostTool ({ "--no-audio-device", "--script", quitScript, "--quit-after-script" },
                                          std::cout, std::cerr);
            std::_Exit (stepReached ? code : kNotSetUp);
        },
        ended, said);
}

INSTANTIATE_TEST_SUITE_P (
    Steps, HostTeardownSignalTest,
    ::testing::Values (TeardownSignal { "loop ended", SIGTERM }, TeardownSignal { "session shut down", SIGINT },
                       TeardownSignal { "wake pipe unwatched", SIGTERM }, TeardownSignal { "wake pipe unwatched", SIGHUP },
                       TeardownSignal { "session gone", SIGHUP }, TeardownSignal { "deadline gone", SIGTERM },
                       TeardownSignal { "streams flushed", SIGINT }, TeardownSignal { "signals returned", SIGTERM }),
    [] (const ::testing::TestParamInfo<TeardownSignal>& info) {
        auto name = juce::String (info.param.step).replaceCharacter (' ', '_') + "_" + juce::String (info.param.signal);
        return name.toStdString();
    });
} // namespace host_session_tests
} // namespace vantrel::host
