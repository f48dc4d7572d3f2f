// The smart-operations workflow driven through the window host's scripts, as a user would work it:
// the demo plays on a paced thread, the panel opens from the editor's button, menus are chosen by
// their text and file choosers answered by the script. Learning on one and on several instances,
// each kind of reference, a preview, APPLY as one undo step and CANCEL back to the state before.
// Every step leaves a screenshot among the artefacts.
#include "tools/host/HostSession.h"

#include "product/processor/TemplateLearnController.h"
#include "framework/processor/StateManager.h"
#include "gui/framework/VantrelEditor.h"
#include "gui/overlays/DesktopServices.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <sstream>

namespace vantrel::host
{
namespace
{
class SmartWorkflowTest : public test::AppDataTest
{
protected:
    void SetUp() override
    {
        shots = test::artefactFolder().getChildFile ("smart-workflow");
        shots.createDirectory();
        open (2, 1.0f);
    }

    void open (int instances, float scale)
    {
        if (session != nullptr)
            session->shutdown();
        HostOptions o;
        o.useDevice = false;
        o.instances = instances;
        o.scale = scale;
        o.screenshotDir = shots.getFullPathName();
        session = std::make_unique<HostSession> (o, out, err);
        const auto started = session->start();
        ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
        ASSERT_TRUE (settle());
    }

    void TearDown() override
    {
        if (session != nullptr)
            session->shutdown();
    }

    VantrelTirnelXEAudioProcessor& processor (int index)
    {
        return *dynamic_cast<VantrelTirnelXEAudioProcessor*> (session->getProcessor (index));
    }
    VantrelTemplateLearnController& learner (int index) { return processor (index).getLearnController(); }

    // Runs script lines through the session's timer, as a script file's; true when every action worked.
    // A line "settle" (the tests' own, not the host's) waits for settle() between the lines around it.
    bool run (const std::string& text)
    {
        std::istringstream lines (text);
        std::string line, part;
        while (std::getline (lines, line))
        {
            if (line != "settle")
                part += line + "\n";
            else if (! runLines (part) || ! settle())
                return false;
            else
                part.clear();
        }
        return runLines (part);
    }

    bool runLines (const std::string& text)
    {
        if (text.empty())
            return true;
        const auto parsed = parseHostScript (text);
        EXPECT_TRUE (parsed.ok()) << parsed.error;
        session->runScript (parsed.actions);
        // Generous: a new session's window first waits for the focus, a failing step for its time-out.
        const bool ended = test::pumpMessagesUntil ([this] { return ! session->isScriptRunning() || session->isFinished(); },
                                                    40000);
        test::pumpMessagesQueuedSoFar();
        return ended && ! session->isFinished() && err.str().empty();
    }

    // Waits until no learn thread has work and the editor has ticked twice since, so that the panel
    // and the display show the outcome of the last step (a menu opened, a reference loaded).
    bool settle()
    {
        const auto idle = [this] {
            for (int i = 0; i < session->getNumInstances(); ++i)
                if (learner (i).busy.load() != 0)
                    return false;
            return true;
        };
        if (! test::pumpMessagesUntil (idle, 20000))
            return false;
        const auto posted = EditorTimerThread::getPostedTickCount();
        return test::pumpMessagesUntil ([posted] { return EditorTimerThread::getPostedTickCount() >= posted + 2; }, 20000)
               && test::pumpMessagesQueuedSoFar();
    }

    // The text of the shown panel's button with this id.
    juce::String buttonText (const juce::String& id)
    {
        std::function<juce::Button* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Button* {
            if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && c.getComponentID() == id)
                return b;
            for (auto* child : c.getChildren())
                if (auto* b = find (*child))
                    return b;
            return nullptr;
        };
        auto* b = session->getEditor() != nullptr ? find (*session->getEditor()) : nullptr;
        return b != nullptr ? b->getButtonText() : juce::String();
    }

    std::vector<float> parameters (int index)
    {
        std::vector<float> v;
        for (auto* p : processor (index).getParameters())
            v.push_back (p->getValue());
        return v;
    }

    // The parameters of this instance whose values are not those given, with both values: empty
    // when they all are, so that a failure names what moved.
    std::string differences (int index, const std::vector<float>& expected)
    {
        std::ostringstream s;
        const auto now = parameters (index);
        const auto& list = processor (index).getParameters();
        if (now.size() != expected.size())
            s << now.size() << " parameters (expected " << expected.size() << ")\n";
        for (size_t i = 0; i < now.size() && i < expected.size(); ++i)
            if (now[i] != expected[i])
                s << list[(int) i]->getName (64) << ": " << now[i] << " (expected " << expected[i] << ")\n";
        return s.str();
    }

    // Learns on the shown instance (and on the instances the panel's choice adds) for a few seconds
    // of the demo; the learned curve exists once the second click stops it.
    void learn (const std::string& shot, int instancesLearning)
    {
        ASSERT_TRUE (run ("click learnButton\nsettle\n")) << err.str();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (learner (i).isLearning(), i < instancesLearning) << "instance " << i + 1;
        ASSERT_TRUE (run ("wait 4000\nscreenshot learning-" + shot + "\nclick learnButton\nsettle\nscreenshot " + shot + "\n"))
            << err.str();
        for (int i = 0; i < instancesLearning; ++i)
        {
            EXPECT_FALSE (learner (i).isLearning());
            EXPECT_TRUE (learner (i).hasLearnedData()) << "instance " << i + 1;
            EXPECT_FALSE (learner (i).isInputTooLow()) << "instance " << i + 1;
        }
    }

    // A stereo file with a spectrum falling 6 dB per octave: an obvious reference to match to.
    juce::File writeReferenceFile()
    {
        auto file = appData.folder().getChildFile ("dark reference.wav");
        juce::AudioBuffer<float> samples (2, 48000 * 4);
        juce::Random random (7);
        float state = 0.0f;
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            state = 0.98f * state + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            samples.setSample (0, i, state);
            samples.setSample (1, i, state);
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        }
        return file;
    }

    juce::File shots;
    std::ostringstream out, err;
    std::unique_ptr<HostSession> session;
};

TEST_F (SmartWorkflowTest, LearnReferencesPreviewApplyAndCancel)
{
    ASSERT_EQ (session->getNumInstances(), 2);
    const auto other = processor (1).getInstanceName();
    ASSERT_TRUE (other.isNotEmpty());
    auto& states = processor (0).getStateManager();
    const auto before = parameters (0);
    const auto undoBefore = states.getUndoText();

    ASSERT_TRUE (run ("settle\nscreenshot 01-editor.png\nclick \"Smart Ops\"\nsettle\nscreenshot 02-panel.png\n"))
        << err.str();

    // Learning on this instance only.
    learn ("03-learned-one.png", 1);
    EXPECT_FALSE (learner (1).hasLearnedData());

    // Learning on both: the other instance is chosen in the panel's instance menu.
    ASSERT_TRUE (run ("click learnTargetButton\nsettle\nscreenshot 04-learn-menu.png\nmenu " + other.toStdString()
                      + "\nsettle\n"))
        << err.str();
    learn ("05-learned-both.png", 2);

    // Each kind of reference. The analysed file's cache joins the history, which offers it below.
    const auto file = writeReferenceFile();
    ASSERT_TRUE (run ("click saveReferenceButton\nmenu Automatically cache analyzed audio files\nsettle\n")) << err.str();
    ASSERT_TRUE (run ("click referenceButton\nsettle\nscreenshot 06-reference-menu.png\nmenu From File...\nchoose-file "
                      + file.getFullPathName().toStdString() + "\n"))
        << err.str();
    const auto named = [&] { return buttonText ("referenceButton") == file.getFileNameWithoutExtension(); };
    ASSERT_TRUE (test::pumpMessagesUntil (named, 15000)) << "the analysis never named the reference";
    EXPECT_TRUE (learner (0).hasReference());
    ASSERT_TRUE (run ("settle\nscreenshot 07-reference-file.png\n")) << err.str();

    ASSERT_TRUE (run ("click referenceButton\nmenu Pink Noise\nsettle\nscreenshot 08-reference-pink.png\n")) << err.str();
    EXPECT_EQ (buttonText ("referenceButton"), "Pink Noise");
    ASSERT_TRUE (run ("click referenceButton\nmenu Use Learned Input As Reference\nsettle\n"
                      "screenshot 09-reference-learned.png\n"))
        << err.str();
    EXPECT_EQ (buttonText ("referenceButton"), "Learned Input");
    ASSERT_TRUE (run ("click referenceButton\nmenu From Plugin Instance\nsettle\nscreenshot 10-instance-menu.png\nmenu "
                      + other.toStdString() + "\nsettle\nscreenshot 11-reference-instance.png\n"))
        << err.str();
    EXPECT_EQ (buttonText ("referenceButton"), other);
    ASSERT_NE (buttonText ("referenceButton"), file.getFileNameWithoutExtension());
    ASSERT_TRUE (run ("click referenceButton\nmenu " + file.getFileNameWithoutExtension().toStdString()
                      + "\nsettle\nscreenshot 12-reference-history.png\n"))
        << err.str();
    ASSERT_TRUE (test::pumpMessagesUntil (named, 15000)) << "the history entry was not loaded";

    // A preview, then APPLY: one undo step from the state before the panel opened.
    ASSERT_TRUE (run ("click operationButton\nsettle\nscreenshot 13-operation-menu.png\nmenu Static Match\n")) << err.str();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return parameters (0) != before; }, 15000)) << "no preview arrived";
    ASSERT_TRUE (run ("settle\nscreenshot 14-preview.png\nclick applyButton\nsettle\nscreenshot 15-applied.png\n"))
        << err.str();
    const auto applied = parameters (0);
    EXPECT_NE (applied, before);
    EXPECT_NE (states.getUndoText(), undoBefore);
    ASSERT_TRUE (states.undo());
    EXPECT_EQ (differences (0, before), "");
    EXPECT_EQ (states.getUndoText(), undoBefore);
    ASSERT_TRUE (states.redo());
    EXPECT_EQ (differences (0, applied), "");

    // CANCEL: back to the parameters from before the panel opened this time.
    ASSERT_TRUE (run ("click \"Smart Ops\"\nsettle\nclick operationButton\nmenu Static Deresonate\n")) << err.str();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return parameters (0) != applied; }, 15000)) << "no preview arrived";
    ASSERT_TRUE (run ("settle\nscreenshot 16-preview-deresonate.png\nclick cancelButton\nsettle\n"
                      "screenshot 17-cancelled.png\n"))
        << err.str();
    EXPECT_EQ (differences (0, applied), "");

    // The other instance's editor, with its learned curve.
    ASSERT_TRUE (run ("instance 2\nsettle\nclick \"Smart Ops\"\nsettle\nscreenshot 18-second-instance.png\n"
                      "click cancelButton\n"))
        << err.str();
    EXPECT_EQ (session->getShownInstance(), 1);
    EXPECT_EQ (session->getDesktop()->getMessages().size(), 0) << session->getDesktop()->getMessages().joinIntoString ("\n");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (session->getAudio (i)->getNonFiniteSamples(), 0);
}

TEST_F (SmartWorkflowTest, NamedClicksReachThePanelAtAnyScale)
{
    for (const float scale : { 1.25f, 1.5f })
    {
        open (1, scale);
        // The product's own scale, not a transform over it.
        auto* editor = dynamic_cast<VantrelEditor*> (session->getEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->uiScale, scale);
        EXPECT_TRUE (editor->getTransform().isIdentity());
        const auto name = "scale-" + juce::String (scale, 2).replaceCharacter ('.', '_') + ".png";
        ASSERT_TRUE (run ("click \"Smart Ops\"\nsettle\nscreenshot " + name.toStdString() + "\n")) << err.str();
        // The editor covers every screen pixel: no half-covered seam between background pieces.
        const auto shot = juce::ImageFileFormat::loadFrom (shots.getChildFile (name));
        ASSERT_TRUE (shot.isValid()) << name;
        int seams = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                seams += shot.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ (seams, 0) << "scale " << scale;
        ASSERT_TRUE (run ("click referenceButton\nmenu Pink Noise\nsettle\n")) << "scale " << scale << ": " << err.str();
        EXPECT_EQ (buttonText ("referenceButton"), "Pink Noise");
        ASSERT_TRUE (run ("click cancelButton\nsettle\n")) << "scale " << scale << ": " << err.str();
        EXPECT_FALSE (dynamic_cast<VantrelTirnelXEAudioProcessor*> (session->getProcessor())->getSmartPanelOpenFlag());
        EXPECT_TRUE (run ("click \"Smart Ops\"\nsettle\nclick cancelButton\n")) << "scale " << scale << ": " << err.str();
    }
}

TEST_F (SmartWorkflowTest, QuestionsAndFileChoosersTakeAnswersGivenBeforeOrAfterTheyOpen)
{
    std::vector<bool> answers;
    juce::StringArray files;
    // Answers given first wait for their dialogs while the script runs.
    session->runScript (parseHostScript ("answer yes\nchoose-file a.wav\nwait 400\n").actions);
    test::pumpMessagesFor (100);
    desktopServices().askQuestion ("Overwrite?", "The file exists.", "Yes", "No", [&] (bool yes) { answers.push_back (yes); });
    desktopServices().chooseFile (false, "Load", {}, "*.wav", [&] (const juce::File& f) { files.add (f.getFileName()); });
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return ! session->isScriptRunning(); }, 20000));
    EXPECT_TRUE (err.str().empty()) << err.str();
    EXPECT_EQ (answers, std::vector<bool> { true });
    EXPECT_EQ (files, juce::StringArray ("a.wav"));

    // Dialogs that open first wait for the script's answer.
    desktopServices().askQuestion ("Delete?", "Really?", "Yes", "No", [&] (bool yes) { answers.push_back (yes); });
    desktopServices().chooseFile (true, "Save", {}, "*.wav", [&] (const juce::File& f) { files.add (f.getFileName()); });
    EXPECT_TRUE (session->getDesktop()->isQuestionOpen());
    EXPECT_TRUE (session->getDesktop()->isFileChooserOpen());
    ASSERT_TRUE (run ("answer no\nchoose-file\n")) << err.str();
    EXPECT_EQ (answers, (std::vector<bool> { true, false }));
    EXPECT_EQ (files, juce::StringArray ("a.wav", "")) << "an empty choice cancels";
    EXPECT_NE (out.str().find ("tirnel-host: question: Delete?: Really?"), std::string::npos) << out.str();

    // A dialog nobody answers is cancelled a moment after the script ends, with a warning.
    desktopServices().chooseFile (false, "Load", {}, "*.wav", [&] (const juce::File& f) { files.add (f.getFileName()); });
    ASSERT_FALSE (run ("wait 10\n"));
    EXPECT_EQ (files.size(), 3);
    EXPECT_NE (err.str().find ("the script ended with a dialog it did not answer"), std::string::npos) << err.str();

    desktopServices().showMessage ("Title", "Line one\nline two", juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (session->getDesktop()->getMessages(), juce::StringArray ("Title: Line one line two"));
    EXPECT_NE (out.str().find ("tirnel-host: message: (warning) Title: Line one line two"), std::string::npos) << out.str();
}

TEST_F (SmartWorkflowTest, TheInstanceChoiceSwitchesTheShownEditor)
{
    ASSERT_TRUE (run ("instance 2\nsettle\n")) << err.str();
    EXPECT_EQ (session->getShownInstance(), 1);
    EXPECT_NE (session->getEditor(), nullptr);
    EXPECT_EQ (session->getEditor()->getAudioProcessor(), session->getProcessor (1));
    ASSERT_TRUE (run ("screenshot instance-2.png\ninstance 1\nsettle\n")) << err.str();
    EXPECT_EQ (session->getEditor()->getAudioProcessor(), session->getProcessor (0));
    EXPECT_EQ (session->getProcessor (1)->getActiveEditor(), nullptr) << "the hidden instance's editor is closed";
    EXPECT_FALSE (run ("instance 3\n"));
    EXPECT_NE (err.str().find ("there is no instance 3 (2 running)"), std::string::npos) << err.str();
}

TEST_F (SmartWorkflowTest, ScriptFaultsNameTheMissingMenuItemOrComponent)
{
    // Each failing action runs once what it looks at is there, and fails at its first try: the
    // wait for what never shows is not the test's.
    session->setShowTimeout (0.0);
    EXPECT_FALSE (run ("menu Pink Noise\n"));
    EXPECT_NE (err.str().find ("no popup menu is open"), std::string::npos) << err.str();

    err.str ({});
    open (1, 1.0f);
    ASSERT_TRUE (run ("click \"Smart Ops\"\nclick referenceButton\n")) << err.str();
    ASSERT_TRUE (test::pumpMessagesUntil ([] { return test::findOpenMenuWindow() != nullptr; }, 20000));
    session->setShowTimeout (0.0);
    EXPECT_FALSE (run ("menu Purple Noise\n"));
    EXPECT_NE (err.str().find ("the open menu has no item \"Purple Noise\" (it has: From File..."), std::string::npos)
        << err.str();
    juce::PopupMenu::dismissAllActiveMenus();

    err.str ({});
    open (1, 1.0f);
    session->setShowTimeout (0.0);
    EXPECT_FALSE (run ("click noSuchButton\n"));
    EXPECT_NE (err.str().find ("no component called \"noSuchButton\" is showing"), std::string::npos) << err.str();
}
} // namespace
} // namespace vantrel::host
