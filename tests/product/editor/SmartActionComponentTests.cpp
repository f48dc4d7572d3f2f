// The smart-operations panel on a real processor with a temporary application-data folder: its
// layout at the three scales, the restore of its settings, what it shows for each learn state, the
// workflow through clicks, menus and answered file choosers (learning, every kind of reference,
// operations, preview, APPLY and CANCEL), and the guards around closing, history and cache files.
// Screenshots are kept as artefacts.
#include "analysis/ReferenceFile.h"
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/WorkerThread.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/product/editor/SmartPanelTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileAudioFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace vantrel::test
{
namespace
{
// Gain 0 writes silence of the same length.
juce::File writePinkWave (const juce::File& file, double seconds, float gain = 1.0f)
{
    // One generated block of pink noise feeds the whole file: the loop below wraps its index with
    // the block's size, so any length can be asked for and longer files simply repeat the block.
    const auto pink = pinkNoise (15);
    // A JUCE file output stream opens an existing file at its end, so without this deletion a
    // second call for the same path would append a new WAV after the old one.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream().release());
    // One channel, 16 bits. On success the writer takes over the raw stream pointer; on failure it
    // returns null and the stream still belongs to the unique_ptr above.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), kLearnRate, 1, 16, {}, 0));
    // Ownership passes to the writer only when there is one. Without the release both would delete
    // the stream; releasing it unconditionally would leak it, and keep the file open, when no
    // writer was made.
    if (writer != nullptr)
        stream.release();
    juce::AudioBuffer<float> buffer (1, (int) (seconds * kLearnRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, gain * (float) pink[(size_t) i % pink.size()]);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // The writer is destroyed as the function returns, and that is when the WAV header gets its
    // final lengths and the stream is closed. Callers therefore read a finished file, with its
    // modification time settled.
    return file;
}
} // namespace

//==============================================================================
TEST_F (SmartPanelTest, LaysOutItsControlsAtTheThreeScales)
{
    // The rectangles are spelled out per scale because they don't all round alike: at 1.25 a
    // button height of 31 (38.75) becomes 39, while the plot frame's top edge, also 31, becomes
    // 38. Multiplying the first row by the scale would not give the other rows.
    struct Expected
    {
        float scale;
        juce::Rectangle<int> learn, apply, cancel, reference, operation, plot, frame, amount, spinner;
        // Left edges of the nine target toggles. At scale 1 they step by 22 pixels, except for 32
        // between the seventh and the eighth, which sets the last two apart; the steps are 28 and
        // 40 at 1.25, and 33 and 48 at 1.5.
        std::vector<int> toggleX;
        // The row's top edge with no operation and with one that shows options (347 and 497 at
        // scale 1), then the size of the frame image. The image size is kept apart from the
        // frame's bounds because they can differ: at 1.25 the bounds are 222 high and the image
        // 223.
        int toggleW, toggleH, rowNone, rowWithOptions, frameW, frameH;
    };
    const Expected table[] = {
        { 1.0f, { 145, 214, 181, 31 }, { 228, 553, 140, 31 }, { 146, 553, 79, 31 }, { 145, 255, 198, 23 },
          { 145, 309, 222, 23 }, { 20, 43, 340, 152 }, { 7, 31, 368, 178 }, { 297, 360, 70, 93 }, { 166, 95, 48, 48 },
          { 146, 168, 190, 212, 234, 256, 278, 310, 332 }, 20, 43, 347, 497, 368, 178 },
        { 1.25f, { 181, 268, 226, 39 }, { 285, 692, 175, 39 }, { 183, 692, 99, 39 }, { 181, 319, 248, 29 },
          { 181, 386, 278, 29 }, { 25, 53, 425, 190 }, { 8, 38, 460, 222 }, { 371, 450, 88, 116 }, { 207, 118, 60, 60 },
          { 183, 211, 239, 267, 295, 323, 351, 391, 419 }, 25, 54, 434, 622, 460, 223 },
        { 1.5f, { 218, 321, 272, 47 }, { 342, 829, 210, 47 }, { 219, 829, 119, 47 }, { 218, 383, 297, 35 },
          { 218, 464, 333, 35 }, { 30, 64, 510, 228 }, { 10, 46, 552, 267 }, { 446, 540, 105, 140 }, { 249, 142, 72, 72 },
          { 219, 252, 285, 318, 351, 384, 417, 465, 498 }, 30, 65, 521, 746, 552, 267 },
    };
    for (const auto& e : table)
    {
        // Names the scale in a failure message, since the same expectations run once for each row.
        SCOPED_TRACE (e.scale);
        auto panel = makePanel (e.scale);
        auto& p = *panel;
        EXPECT_EQ (p.learnButton.getBounds(), e.learn);
        EXPECT_EQ (p.applyButton.getBounds(), e.apply);
        EXPECT_EQ (p.cancelButton.getBounds(), e.cancel);
        EXPECT_EQ (p.referenceButton.getBounds(), e.reference);
        EXPECT_EQ (p.operationButton.getBounds(), e.operation);
        EXPECT_EQ (p.plot.getBounds(), e.plot);
        EXPECT_EQ (p.plotBackground.getBounds(), e.frame);
        EXPECT_EQ (p.amountSlider.getBounds(), e.amount);
        EXPECT_EQ (p.spinner.getBounds(), e.spinner);
        EXPECT_EQ (p.plotBackground.getImage().getWidth(), e.frameW);
        EXPECT_EQ (p.plotBackground.getImage().getHeight(), e.frameH);
        // An assertion rather than an expectation: the loop and the row check below index into the
        // toggles, so a wrong count has to end the test here.
        ASSERT_EQ (p.targetToggles.size(), 9);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (p.targetToggles[i]->getX(), e.toggleX[(size_t) i]) << i;
            EXPECT_EQ (p.targetToggles[i]->getY(), e.rowNone);
            EXPECT_EQ (p.targetToggles[i]->getWidth(), e.toggleW);
            EXPECT_EQ (p.targetToggles[i]->getHeight(), e.toggleH);
        }
        // With an operation that uses the range knobs and loudness matching the row moves down.
        p.selectedOperation = SmartOperation::StaticMatch;
        // The operation was assigned directly, not chosen, so nothing is computed and nothing is
        // laid out again until resized() is called by hand.
        p.resized();
        EXPECT_EQ (p.targetToggles[0]->getY(), e.rowWithOptions);
        // Back to no operation before the picture is taken, with layout and status text both
        // refreshed, so the artefact shows the same state as the expectations at the top of the
        // loop.
        p.selectedOperation = SmartActionComponent::kNoOperation;
        p.resized();
        p.updateStatus();
        // The point in the scale is replaced so that the name has one extension: 1.25 gives
        // smart-panel-1_25.png.
        snapshot (p, "smart-panel-" + juce::String (e.scale, 2).replace (".", "_") + ".png");
    }
}

// At 1.3 the frame image has the 368 pixels of scale 1, not the 460 of 1.25, so an in-between
// scale doesn't pick the nearest artwork.
TEST_F (SmartPanelTest, AScaleBetweenTheArtworkScalesUsesTheBaseFrameAndARepeatedScaleChangesNothing)
{
    auto panel = makePanel();
    panel->setScale (1.3f);
    EXPECT_EQ (panel->plotBackground.getImage().getWidth(), 368);
    panel->setScale (1.5f);
    const auto frame = panel->plotBackground.getImage();
    panel->setScale (1.5f);
    // Comparing two JUCE images compares the pixel data they share, not the pixels. Equality
    // therefore shows that the frame was not loaded or drawn a second time.
    EXPECT_EQ (panel->plotBackground.getImage(), frame);
    EXPECT_EQ (panel->getScale(), 1.5f);
}

// The first block builds a panel before any setting is stored. The loop then writes strings into
// the controller's panelSettings, which outlives the panels, and builds a new panel from them for
// each case.
TEST_F (SmartPanelTest, StartsFromDefaultsAndRestoresStoredSettingsWithinTheirRanges)
{
    {
        // Scoped so that this panel is gone before the stored values are written and further
        // panels are made.
        auto panel = makePanel();
        EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
        EXPECT_EQ (panel->operationButton.getButtonText(), "None");
        EXPECT_NEAR (panel->fromFrequency(), 10.0, 1e-3);
        EXPECT_NEAR (panel->toFrequency(), 40000.0, 1.0);
        EXPECT_NEAR (panel->amountPercent(), 30.0, 1e-3);
        EXPECT_FALSE (panel->matchLoudnessToggle.getToggleState());
        // The first seven targets start ticked and the last two start clear.
        for (int i = 0; i < panel->targetToggles.size(); ++i)
            EXPECT_EQ (panel->targetToggles[i]->getToggleState(), i < 7) << i;
        EXPECT_FALSE (panel->saveReferenceButton.isEnabled());
        EXPECT_FALSE (panel->fromSlider.isVisible());
        EXPECT_TRUE (SmartActionComponent::lastReferenceDirectory().isDirectory());
    }

    struct Case
    {
        // The settings as they are stored, all of them strings, followed by what the panel must
        // make of them.
        const char *from, *to, *amount, *operation;
        double fromHz, toHz, amountPct;
        juce::String operationText;
    };
    // Traced by row: FROM 5 is raised to 10 and 20000 lowered to 10000; TO 100 is raised to 500
    // and 99999 lowered to 40000; an amount of -300 stops at -100. Text that is no number gives 0
    // for the amount, not its default of 30, and "nan" gives 40000 for TO. The exponent form 1e3
    // is read as 1000.
    for (const auto& c : { Case { "5", "100", "-300", "2", 10.0, 500.0, -100.0, "Static Deresonate" },
                           Case { "20000", "99999", "abc", "57", 10000.0, 40000.0, 0.0, "None" },
                           Case { "440", "8000", "12.5", "4", 440.0, 8000.0, 12.5, "None" },
                           Case { "1e3", "nan", "50", "-7", 1000.0, 40000.0, 50.0, "None" } })
    {
        SCOPED_TRACE (c.from);
        // The values must be in place before makePanel(), since the expectations read the panel
        // straight after it is made, with no further call to load them.
        auto& values = processor->getLearnController().panelSettings;
        values.set ("OP_PARAM_LOWEST_FREQ", c.from);
        values.set ("OP_PARAM_HIGHEST_FREQ", c.to);
        values.set ("OP_PARAM_AMOUNT", c.amount);
        values.set ("selectedOperation", c.operation);
        values.set ("reference_name", "Mix Bus");
        values.set ("OP_PARAM_MATCH_LOUDNESS", "1");
        // Target 7, target 0 and loudness matching are each stored as the opposite of their
        // defaults, so a panel that ignored the stored values would fail all three checks.
        values.set ("OP_PARAM_TARGET_7", "1");
        values.set ("OP_PARAM_TARGET_0", "0");
        auto panel = makePanel();
        // The tolerance is relative, a ten-thousandth of the value: 0.001 Hz at 10 Hz and 4 Hz at
        // 40000 Hz.
        EXPECT_NEAR (panel->fromFrequency(), c.fromHz, c.fromHz * 1e-4);
        EXPECT_NEAR (panel->toFrequency(), c.toHz, c.toHz * 1e-4);
        EXPECT_NEAR (panel->amountPercent(), c.amountPct, 1e-3);
        EXPECT_EQ (panel->operationButton.getButtonText(), c.operationText);
        // An index that names no operation is none, never an index into the list.
        EXPECT_EQ (panel->selectedOperation, c.operationText == "None" ? -1 : 2);
        EXPECT_EQ (panel->referenceButton.getButtonText(), "Mix Bus");
        EXPECT_TRUE (panel->matchLoudnessToggle.getToggleState());
        EXPECT_TRUE (panel->targetToggles[7]->getToggleState());
        EXPECT_FALSE (panel->targetToggles[0]->getToggleState());
    }
}

// The last folder belongs to the class, not to one panel: it is read and assigned through a static
// function that returns a reference, so a choice in one panel is where the other starts.
TEST_F (SmartPanelTest, TwoPanelsShareTheLastReferenceFolder)
{
    auto a = makePanel();
    auto b = makePanel();
    const auto folder = appData.folder().getChildFile ("refs");
    folder.createDirectory();
    auto ref = folder.getChildFile ("x.tirnelxeref");
    // Something has to be learned first, or there would be no curve to write into the reference
    // file that the chooser then answers with.
    learnPink (2.0);
    ASSERT_TRUE (processor->getLearnController().saveLearnedAsReferenceFile (ref).wasOk());
    desktop.nextFile = ref;
    a->referenceMenuResult (SmartActionComponent::menuFromFile);
    EXPECT_EQ (SmartActionComponent::lastReferenceDirectory(), folder);
    EXPECT_EQ (a->referenceButton.getButtonText(), "x");
    // A cancelled chooser changes nothing.
    desktop.nextFile = juce::File();
    // Moved away from the refs folder by hand, so that the check after the cancelled chooser can
    // tell an untouched folder from one that was set again.
    SmartActionComponent::lastReferenceDirectory() = appData.folder();
    b->referenceMenuResult (SmartActionComponent::menuFromFile);
    EXPECT_EQ (SmartActionComponent::lastReferenceDirectory(), appData.folder());
}

//==============================================================================
TEST_F (SmartPanelTest, ShowsEachLearnStateAsTheTableSays)
{
    // Each row stages the controller's answers, builds a panel on them and compares what it shows.
    // A progress of -1 means that no file is being analysed.
    struct Case
    {
        const char* name;
        bool learning, learned, tooLow, noAudio, lowVariance;
        int progress;
        bool finished;
        int operation;
        const char *button, *title, *message;
        bool operationEnabled, targetsVisible;
    };
    // Several rows fix which state wins. Too little input is reported ahead of low variance. A
    // running file analysis hides the learned state, so operations are disabled although something
    // was learned. A progress of 100 still reads as running until finished is set. Percentages go
    // down to a multiple of five: 4 shows 0% and 37 shows 35%.
    const Case table[] = {
        { "idle", false, false, false, false, false, -1, false, -1, "LEARN", "READY TO LEARN",
          "Press \"Learn\" to analyze incoming audio", false, false },
        { "learning", true, false, false, false, false, -1, false, -1, "STOP", "ANALYZING...", "Press \"Stop\" anytime",
          false, false },
        { "learning, quiet", true, false, false, true, true, -1, false, -1, "STOP", "ANALYZING...",
          "Warning: Input too low", false, false },
        { "learning, steady", true, false, false, false, true, -1, false, -1, "STOP", "ANALYZING...",
          "Low variance detected", false, false },
        { "learned, too low", false, true, true, false, false, -1, false, 5, "LEARN", "NO AUDIO DETECTED",
          "Maybe a routing problem?", false, false },
        { "learned", false, true, false, false, false, -1, false, -1, "RE-LEARN", "LEARNED", "Ready for operation!", true,
          false },
        { "learned, operation", false, true, false, false, false, -1, false, 5, "RE-LEARN", "", "", true, true },
        { "learned, finished analysis", false, true, false, false, false, 100, true, -1, "RE-LEARN", "LEARNED",
          "Ready for operation!", true, false },
        { "analysing 0", false, true, false, false, false, 4, false, -1, "STOP", "ANALYZING FILE", "Progress 0%", false,
          false },
        { "analysing 37", false, false, false, false, false, 37, false, -1, "STOP", "ANALYZING FILE", "Progress 35%",
          false, false },
        { "analysing 100", false, false, false, false, false, 100, false, -1, "STOP", "ANALYZING FILE",
          "Progress 100%", false, false },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        // Declared before the panel and so destroyed after it: the panel holds on to the
        // controller it is given for as long as it lives.
        StagedController staged (processor.get());
        staged.learningNow = c.learning;
        staged.learned = c.learned;
        staged.tooLow = c.tooLow;
        staged.noAudioNow = c.noAudio;
        staged.lowVarianceNow = c.lowVariance;
        staged.progress = c.progress;
        staged.finished = c.finished;
        auto panel = makePanel (1.0f, &staged);
        panel->selectedOperation = c.operation;
        // The operation is assigned directly, so the layout and the status both have to be brought
        // up to date by hand, as choosing it would have done.
        panel->resized();
        panel->updateStatus();
        EXPECT_EQ (panel->learnButton.getButtonText(), c.button);
        EXPECT_EQ (panel->statusTitle.getText(), c.title);
        EXPECT_EQ (panel->statusMessage.getText(), c.message);
        EXPECT_EQ (panel->operationButton.isEnabled(), c.operationEnabled);
        EXPECT_EQ (panel->operationMarker.isEnabled(), c.operationEnabled);
        EXPECT_EQ (panel->targetToggles[0]->isVisible(), c.targetsVisible);
        EXPECT_EQ (panel->bandsCaption.isVisible(), c.targetsVisible);
        EXPECT_FALSE (panel->spinner.isVisible());
        // No row sets any other instance, so there is no target to choose for learning. The next
        // test stages one and finds the button enabled.
        EXPECT_EQ (panel->learnTargetButton.isEnabled(), false);
        // Saving depends on the learned flag alone: it stays possible while a file is being
        // analysed and even when the learned input was too low.
        EXPECT_EQ (panel->saveReferenceButton.isEnabled(), c.learned);
        // The row with too little input also has an operation selected but hides its controls, so
        // the options are checked only where the targets are visible.
        if (c.operation == SmartOperation::GenerateStartingPoint && c.targetsVisible)
        {
            // Starting point: no amount, no loudness; range knobs and the band targets but not HP/LP.
            EXPECT_TRUE (panel->fromSlider.isVisible());
            EXPECT_FALSE (panel->amountSlider.isVisible());
            EXPECT_FALSE (panel->matchLoudnessToggle.isVisible());
            EXPECT_TRUE (panel->targetToggles[6]->isEnabled());
        }
    }
}

// The busy count is switched by hand from 1 to 0, with one status update after each change, so
// both states are checked without a real computation and its timing.
TEST_F (SmartPanelTest, WhileAnOperationIsComputedTheSpinnerTurnsAndApplyAndCancelWait)
{
    StagedController staged (processor.get());
    staged.learned = true;
    // With another instance present the button for learn targets is enabled, and the check below
    // shows that a running computation doesn't disable it.
    staged.others = { "Other" };
    auto panel = makePanel (1.0f, &staged);
    panel->selectedOperation = SmartOperation::StaticDeresonate;
    // The caption is normally set when an operation is chosen; here the operation is assigned
    // directly, so the picture needs its text set too.
    panel->operationButton.setButtonText ("Static Deresonate");
    panel->resized();
    staged.busy = 1;
    panel->updateStatus();
    EXPECT_TRUE (panel->spinner.isVisible());
    // While a result is being computed the plot is drawn at half opacity, and it returns to full
    // opacity once the count is back at zero.
    EXPECT_NEAR (panel->plot.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (panel->applyButton.isEnabled());
    EXPECT_FALSE (panel->cancelButton.isEnabled());
    EXPECT_FALSE (panel->fromMarker.isEnabled());
    EXPECT_TRUE (panel->learnTargetButton.isEnabled());
    snapshot (*panel, "smart-panel-busy.png");

    staged.busy = 0;
    panel->updateStatus();
    EXPECT_FALSE (panel->spinner.isVisible());
    EXPECT_NEAR (panel->plot.getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (panel->applyButton.isEnabled());
    EXPECT_TRUE (panel->cancelButton.isEnabled());

    // The spinner's turn wraps at two pi.
    EXPECT_NEAR (Spinner::advance (6.27f), 6.27f + 0.18849556f - 6.2831855f, 1e-5);
    // From zero the result is one plain step, about three hundredths of a turn. The line above
    // crosses the end of the turn: 6.27 plus the step is 6.4585, and less two pi that leaves
    // 0.1753.
    EXPECT_NEAR (Spinner::advance (0.0f), 0.18849556f, 1e-7);
}

TEST_F (SmartPanelTest, AnOperationThatFailedSaysWhyAndOffersNothingToApply)
{
    // The reason handed to the controller and the text the panel must show for it. The user reads
    // the controller's wording, not the raw reason.
    struct Case
    {
        const char* why;
        const char* message;
    };
    for (const auto& c : { Case { "not enough memory to start a thread", VantrelTemplateLearnController::kShortOfMemoryForResultText },
                           Case { WorkerThread::kThreadLimitToStart, VantrelTemplateLearnController::kThreadLimitForResultText },
                           Case { "a thread could not be started: Operation not permitted",
                                  VantrelTemplateLearnController::kNoThreadForResultText } })
    {
        // The message has to fit its label at each scale, because fonts and label sizes are
        // rounded separately.
        for (const float scale : { 1.0f, 1.25f, 1.5f })
        {
            SCOPED_TRACE (juce::String (c.why) + " at " + juce::String (scale));
            StagedController staged (processor.get());
            staged.learned = true;
            auto panel = makePanel (scale, &staged);
            // The operation is chosen first and its failure reported afterwards, as it would
            // arrive from a computation. The panel takes notice at the next updateStatus().
            chooseOperation (*panel, SmartOperation::StaticMatch);
            staged.operationFailed (juce::Result::fail (c.why));
            panel->updateStatus();
            EXPECT_EQ (panel->statusTitle.getText(), "NOTHING TO APPLY");
            EXPECT_EQ (panel->statusMessage.getText(), juce::String (c.message));
            EXPECT_FALSE (panel->applyButton.isEnabled());
            // Cancelling stays possible after a failure, so the user has a way out of the panel
            // that keeps the state from before.
            EXPECT_TRUE (panel->cancelButton.isEnabled());

            // The reason is drawn whole (no glyph left out or cut to an ellipsis) inside its label,
            // and below the title's line.
            auto* look = dynamic_cast<SmartActionNakedLF*> (&panel->statusMessage.getLookAndFeel());
            // The glyphs come from the label's own look-and-feel, the one that paints it, so the
            // test measures the same arrangement that is drawn.
            ASSERT_NE (look, nullptr);
            auto glyphs = look->labelGlyphs (panel->statusMessage);
            juce::String drawn;
            // Spaces are left out on both sides of the comparison, because wrapping a line may
            // drop or move them. A letter that was cut, or an ellipsis that was added, still makes
            // the strings differ.
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                if (! glyphs.getGlyph (i).isWhitespace())
                    drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            EXPECT_EQ (drawn, juce::String (c.message).removeCharacters (" "));
            // A count of -1 takes in the glyphs from the first to the last.
            const auto inked = glyphs.getBoundingBox (0, -1, true);
            EXPECT_TRUE (panel->statusMessage.getLocalBounds().toFloat().contains (inked)) << inked.toString();
            // The ink must begin at least 10.5 scaled pixels below the middle of the title, which
            // is 13.125 pixels at 1.25. The glyph box is relative to the label, so the label's own
            // top is added first.
            EXPECT_GE (panel->statusMessage.getY() + inked.getY(),
                       (float) (panel->statusTitle.getY() + panel->statusTitle.getHeight() / 2) + 10.5f * scale)
                << "clear of the title's capitals";
            snapshot (*panel, "smart-panel-nothing-to-apply-" + juce::String (c.message).substring (0, 12).replace (" ", "-")
                                  + "-" + juce::String (scale) + ".png");
        }
    }
}

// The knobs are moved without notifications, so the marker and highlight positions checked here
// come from updateStatus() alone.
TEST_F (SmartPanelTest, RangeMarkersFollowTheKnobsAndMeetWhenCrossed)
{
    StagedController staged (processor.get());
    staged.learned = true;
    auto panel = makePanel (1.0f, &staged);
    panel->selectedOperation = SmartOperation::StaticDeresonate;
    auto& p = *panel;
    // The plot's axis is logarithmic from 9 Hz to 44000 Hz over its 340 pixels at scale 1, and the
    // result is truncated. 10 Hz lands at 4, 1000 Hz at 188 and 40000 Hz at 336.
    auto xOf = [&] (double f) { return (int) ((std::log10 (f) - std::log10 (9.0)) / (std::log10 (44000.0) - std::log10 (9.0)) * 340.0); };

    p.fromSlider.setValue (0.5, juce::dontSendNotification);
    p.toSlider.setValue (0.5, juce::dontSendNotification);
    p.updateStatus();
    const int xf = xOf (p.fromFrequency()), xt = xOf (p.toFrequency());
    // A marker is two pixels wide and straddles its frequency, so its left edge is one pixel
    // before it.
    EXPECT_EQ (p.fromMarker.getX(), p.plot.getX() + xf - 1);
    EXPECT_EQ (p.toMarker.getX(), p.plot.getX() + xt - 1);
    EXPECT_EQ (p.fromMarker.getWidth(), 2);
    EXPECT_EQ (p.fromMarker.getHeight(), p.plot.getHeight());
    // The highlight spans the chosen range.
    EXPECT_TRUE (p.inputLayer.tintEnabled);
    // Both insets count inwards from the layer's own edges: the left one is the FROM position
    // itself and the right one is what remains between TO and the width of 340.
    EXPECT_EQ (p.inputLayer.tintInsetLeft, xf);
    EXPECT_EQ (p.inputLayer.tintInsetRight, 340 - xt);

    // FROM above TO: both markers midway.
    p.fromSlider.setValue (1.0, juce::dontSendNotification);
    p.toSlider.setValue (0.0, juce::dontSendNotification);
    p.updateStatus();
    // The two knobs' ranges overlap, which is what lets FROM pass TO. If they did not, the case
    // below would test nothing, so the test stops here.
    ASSERT_GT (p.fromFrequency(), p.toFrequency());
    // The midpoint is taken between pixel positions, not between frequencies. For 10000 Hz and 500
    // Hz the positions are 280 and 160, and both markers meet at 220.
    const int mid = (xOf (p.fromFrequency()) + xOf (p.toFrequency())) / 2;
    EXPECT_EQ (p.fromMarker.getX(), p.plot.getX() + mid - 1);
    EXPECT_EQ (p.toMarker.getX(), p.fromMarker.getX());

    // No range knob in use: the whole width with fades of 16 pixels.
    p.selectedOperation = -1;
    p.updateStatus();
    EXPECT_EQ (p.referenceLayer.tintInsetLeft, 0);
    EXPECT_EQ (p.referenceLayer.tintInsetRight, 0);
    EXPECT_EQ (p.referenceLayer.tintFadeLeft, 16);
    EXPECT_EQ (p.referenceLayer.tintFadeRight, 16);
}

//==============================================================================
TEST_F (SmartPanelTest, LearnsThroughTheButtonAndOffersOperationsAfterwards)
{
    auto panel = makePanel();
    // The panel needs a window on the desktop, because the clicks below open a real popup menu
    // that is then looked up and pressed.
    ASSERT_TRUE (showInFront (*panel));
    open (*panel);
    panel->updateStatus();
    EXPECT_EQ (panel->statusTitle.getText(), "READY TO LEARN");

    processor->setEditorOpen (true); // the analyser runs only for an open editor
    click (panel->learnButton);
    EXPECT_TRUE (processor->getLearnController().isLearning());
    // The panel asks for fresh curves on each tick; the audio thread serves them.
    const auto pink = pinkNoise (16);
    // Thirty ticks of a tenth of a second feed three seconds of audio. In each tick the panel asks
    // first and the audio is rendered afterwards, so a curve asked for in one tick can be shown in
    // the next at the earliest.
    for (int tick = 0; tick < 30; ++tick)
    {
        processor->receiveRemoteValues(); // as the editor's tick does first
        panel->updateStatus();
        renderLooped (*processor, pink, 0.1);
    }
    // One more exchange after the loop, without rendering, collects what the last block of audio
    // produced before the layers are checked.
    processor->receiveRemoteValues();
    panel->updateStatus();
    EXPECT_TRUE (panel->spectrumLayer.isVisible());
    EXPECT_TRUE (panel->inputLayer.isVisible());
    EXPECT_EQ (panel->learnButton.getButtonText(), "STOP");
    EXPECT_EQ (panel->statusTitle.getText(), "ANALYZING...");
    snapshot (*panel, "smart-panel-learning.png");

    // The same button that started learning stops it. The controller changes at once; the caption
    // and the title follow with the next status update.
    click (panel->learnButton);
    EXPECT_FALSE (processor->getLearnController().isLearning());
    panel->updateStatus();
    EXPECT_EQ (panel->learnButton.getButtonText(), "RE-LEARN");
    EXPECT_EQ (panel->statusTitle.getText(), "LEARNED");
    EXPECT_TRUE (panel->inputLayer.isVisible());
    EXPECT_TRUE (panel->operationButton.isEnabled());

    // The operation menu: the match operations wait for a reference.
    click (panel->operationButton);
    // The menu opens and delivers its result through the message loop, so the test pumps messages
    // until the window appears, for at most 15 seconds.
    ASSERT_TRUE (pumpMessagesUntil ([] { return findOpenMenuWindow() != nullptr; }, 15000));
    if (auto* menu = findOpenMenuWindow())
    {
        snapshot (*menu, "smart-panel-operation-menu.png");
        EXPECT_GE (menu->getWidth(), panel->operationButton.getWidth()); // at least as wide as its button
    }
    ASSERT_TRUE (pressMenuItem ("Generate Starting Point"));
    // The menu's answer arrives later than the press. Waiting for the selection itself, not for
    // the menu to close, makes sure the panel has handled it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->selectedOperation == SmartOperation::GenerateStartingPoint; }, 15000));
    EXPECT_EQ (panel->operationButton.getButtonText(), "Generate Starting Point");
    // A menu built again after the choice, so that its tick can be checked as well. It is only
    // read here and never shown.
    const auto menu = panel->buildOperationMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text + (it.getItem().isEnabled ? "" : " [off]") + (it.getItem().isTicked ? " [x]" : ""));
    // One string holds order, enabled state and tick together. Both match operations are off
    // because nothing has been taken as a reference yet; the others need only the learned input.
    EXPECT_EQ (texts.joinIntoString ("|"),
               "None|Static Match (reference required) [off]|Dynamic Match (reference required) [off]|Static Deresonate|"
               "Dynamic Deresonate|Generate Starting Point [x]|Generate Multiband|Auto HP/LP");
    // The preview is computed in the background. APPLY is enabled only by a status update that
    // comes after the computation has ended.
    waitIdle();
    panel->updateStatus();
    EXPECT_TRUE (panel->applyButton.isEnabled());
    EXPECT_TRUE (panel->targetToggles[0]->isVisible());
    snapshot (*panel, "smart-panel-operation.png");
    // Takes the window away before the panel goes out of scope at the end of the test.
    panel->removeFromDesktop();
}

// Two further processors take part under names of their own. What the panel's choice of instances
// does is read from the learning state of all three controllers.
TEST_F (SmartPanelTest, LearnStopsEveryLearningInstanceAndStartsTheChosenOnes)
{
    auto other = makeLearningProcessor();
    auto third = makeLearningProcessor();
    other->makeUniqueInstanceName ("Drums", false);
    third->makeUniqueInstanceName ("Bass", false);
    auto panel = makePanel();
    open (*panel);

    // A right click on either learn button does nothing (its listeners hear of it).
    struct RightClicks : LearnButton::Listener
    {
        // Counts the calls, so the test can tell a right click that was reported and caused no
        // learning from one that was lost.
        void learnButtonRightClicked (LearnButton*) override { ++count; }
        int count = 0;
    } rightClicks;
    panel->learnButton.addRightClickListener (&rightClicks);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto centre = panel->learnButton.getLocalBounds().getCentre().toFloat();
    panel->learnButton.mouseDown (mouseEvent (panel->learnButton, centre, right));
    panel->learnButton.mouseUp (mouseEvent (panel->learnButton, centre, right));
    settle();
    EXPECT_EQ (rightClicks.count, 1);
    EXPECT_FALSE (processor->getLearnController().isLearning());
    // The listener is a local declared after the panel and so destroyed before it; removing it
    // leaves the button no pointer to a dead object.
    panel->learnButton.removeRightClickListener (&rightClicks);

    // No instance ticked yet but the list differs: ticking one instance starts only that one.
    panel->buildLearnInstanceMenu();
    EXPECT_FALSE (panel->learnAllInstances);
    // An entry's id is the base plus its position in this list. The position is looked up by name,
    // so the test doesn't depend on the order in which the instances are listed.
    const auto names = processor->getLearnController().getOtherInstanceNames();
    const int drums = names.indexOf ("Drums");
    ASSERT_GE (drums, 0);
    panel->referenceMenuResult (SmartActionComponent::menuLearnInstanceBase + drums);
    EXPECT_EQ (panel->selectedLearnInstances, juce::StringArray ("Drums"));
    // The panel's own instance learns along with the ticked one; Bass was not ticked and stays
    // idle.
    click (panel->learnButton);
    EXPECT_TRUE (processor->getLearnController().isLearning());
    EXPECT_TRUE (other->getLearnController().isLearning());
    EXPECT_FALSE (third->getLearnController().isLearning());

    // An instance started from its own panel also stops.
    third->getLearnController().startLearning();
    // Stopping is wider than starting: it reaches each instance that is learning, including Bass,
    // which is not among the ticked ones.
    click (panel->learnButton);
    for (auto* p : { processor.get(), other.get(), third.get() })
        EXPECT_FALSE (p->getLearnController().isLearning());

    // Select All, then ticking one clears it and leaves that one toggled off again.
    panel->referenceMenuResult (SmartActionComponent::menuLearnSelectAll);
    EXPECT_TRUE (panel->learnAllInstances);
    // The entry toggles its instance. Drums was ticked earlier, so choosing it now takes it out,
    // and the selection ends up empty instead of holding the remaining instances.
    panel->referenceMenuResult (SmartActionComponent::menuLearnInstanceBase + drums);
    EXPECT_FALSE (panel->learnAllInstances);
    EXPECT_TRUE (panel->selectedLearnInstances.isEmpty());
    // Out-of-range instance ids change nothing.
    panel->referenceMenuResult (SmartActionComponent::menuLearnInstanceBase + 99);
    EXPECT_TRUE (panel->selectedLearnInstances.isEmpty());
}

// One panel goes through the kinds of reference in turn. Later steps build on earlier ones: the
// files saved here fill the history that is opened further down, so the order of the steps
// matters.
TEST_F (SmartPanelTest, EachKindOfReferenceReachesTheButtonAndThePlot)
{
    auto other = makeLearningProcessor();
    other->makeUniqueInstanceName ("Vocal", false);
    // The other instance has to have learned something of its own, because its curve is what
    // becomes the reference when Vocal is chosen.
    learn (*other, pinkNoise (16), 3.0);
    learnPink (3.0);
    auto panel = makePanel();
    ASSERT_TRUE (showInFront (*panel));
    open (*panel);
    auto& c = processor->getLearnController();

    // Pink noise, picked from the open menu.
    click (panel->referenceButton);
    ASSERT_TRUE (pumpMessagesUntil ([] { return findOpenMenuWindow() != nullptr; }, 15000));
    if (auto* menu = findOpenMenuWindow())
        snapshot (*menu, "smart-panel-reference-menu.png");
    ASSERT_TRUE (pressMenuItem ("Pink Noise"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->referenceButton.getButtonText() == "Pink Noise"; }, 15000));
    // Pink noise counts as the flat reference. The learned input chosen next does not, so this
    // flag tells the two apart without comparing curves.
    EXPECT_TRUE (c.isReferenceFlat());
    EXPECT_TRUE (panel->referenceLayer.isVisible());
    // The panel raises this flag for the editor. No editor is running here to clear it, which is
    // why it is reset by hand before the display toggle is tested.
    EXPECT_TRUE (panel->referenceDisplayChanged);
    EXPECT_EQ (c.panelSettings["reference_name"], "Pink Noise");

    // The learned input.
    panel->referenceMenuResult (SmartActionComponent::menuUseLearnedAsReference);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Learned Input");
    EXPECT_FALSE (c.isReferenceFlat());

    // Another instance, through the submenu's list.
    panel->buildReferenceMenu();
    // Building the menu fills instanceNames, and the ids chosen below are positions in that list.
    // A result handled without building the menu first would be looked up in an old or empty list.
    const int j = panel->instanceNames.indexOf ("Vocal");
    ASSERT_GE (j, 0);
    panel->referenceMenuResult (SmartActionComponent::menuInstanceBase + j);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Vocal");
    panel->referenceMenuResult (SmartActionComponent::menuInstanceBase + 50);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Vocal");

    // A reference file written from the learned curve, then loaded; it enters the history.
    const auto folder = appData.folder().getChildFile ("curves");
    folder.createDirectory();
    // The chooser answers with the same path for the save and for the load that follows, so the
    // file read back is the one just written.
    desktop.nextFile = folder.getChildFile ("Kick.tirnelxeref");
    panel->referenceMenuResult (SmartActionComponent::menuSaveLearnedCurve);
    ASSERT_TRUE (desktop.nextFile.existsAsFile());
    panel->referenceMenuResult (SmartActionComponent::menuFromFile);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Kick");
    chooseOperation (*panel, SmartOperation::StaticMatch);
    waitIdle();
    // A few ticks of the editor carry the finished curves to the panel; the layers become visible
    // through updateStatus(), not through the menu choice.
    for (int tick = 0; tick < 3; ++tick)
    {
        processor->receiveRemoteValues(); // as the editor's tick does first
        panel->updateStatus();
    }
    EXPECT_TRUE (panel->referenceLayer.isVisible());
    EXPECT_TRUE (panel->operationLayer.isVisible());
    EXPECT_TRUE (panel->matchLoudnessToggle.isVisible());
    snapshot (*panel, "smart-panel-reference.png");

    // The active reference saved under a new name renames the button.
    desktop.nextFile = folder.getChildFile ("Saved.tirnelxeref");
    panel->referenceMenuResult (SmartActionComponent::menuSaveActiveReference);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Saved");

    // History: newest first; the entry opens again.
    panel->buildReferenceMenu();
    // The entries at 0 and 1 are read next, so a shorter list must end the test here.
    ASSERT_GE (panel->referenceHistoryFiles.size(), 2);
    // Saving the active reference put its file in front of Kick, which had entered when it was
    // loaded.
    EXPECT_EQ (panel->referenceHistoryFiles[0].getFileName(), "Saved.tirnelxeref");
    EXPECT_EQ (panel->referenceHistoryFiles[1].getFileName(), "Kick.tirnelxeref");
    panel->referenceMenuResult (SmartActionComponent::menuHistoryBase + 1);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Kick");

    // The reference becomes the learned input and is no reference any more.
    panel->referenceMenuResult (SmartActionComponent::menuReferenceAsLearned);
    // The curve is moved, not copied: after it has become the learned input the button falls back
    // to None and the layer is hidden.
    EXPECT_FALSE (c.hasReference());
    EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
    EXPECT_FALSE (panel->referenceLayer.isVisible());

    // Show on the main display toggles and asks the editor to reload.
    panel->referenceDisplayChanged = false;
    panel->referenceMenuResult (SmartActionComponent::menuShowOnMainDisplay);
    EXPECT_TRUE (panel->showReferenceOnMainDisplay);
    EXPECT_TRUE (panel->referenceDisplayChanged);
    panel->referenceMenuResult (SmartActionComponent::menuShowOnMainDisplay);
    EXPECT_FALSE (panel->showReferenceOnMainDisplay);

    // A file that cannot be read: an alert, nothing else changes.
    const auto broken = folder.getChildFile ("Broken.tirnelxeref");
    broken.replaceWithText ("not a curve");
    desktop.nextFile = broken;
    panel->referenceMenuResult (SmartActionComponent::menuFromFile);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
    // Exactly one message since the start of the test, so none of the steps before this one raised
    // an alert either.
    ASSERT_EQ (desktop.messages.size(), 1);
    EXPECT_TRUE (desktop.messages[0].startsWith ("ZEL Tirnel XE: "));
    EXPECT_TRUE (desktop.messages[0].endsWith ("\nBroken.tirnelxeref"));
    EXPECT_EQ (desktop.messageIcons, std::vector<juce::MessageBoxIconType> { juce::MessageBoxIconType::WarningIcon });

    // The proposed name of a learned curve drops the characters files cannot carry.
    processor->makeUniqueInstanceName ("A/B:C.1", false);
    // Records where the dialog would have started and never calls the answer back, so nothing is
    // written and the proposed name can be checked by itself.
    struct ProposalRecorder : RecordingDesktop
    {
        void chooseFile (bool, const juce::String&, const juce::File& start, const juce::String&,
                         std::function<void (const juce::File&)>) override
        {
            proposed = start;
        }
        juce::File proposed;
    } proposals;
    panel->referenceMenuResult (SmartActionComponent::menuSaveLearnedCurve);
    // The slash, the colon and the dot are dropped and nothing replaces them: A/B:C.1 becomes
    // ABC1. The proposal carries no extension.
    EXPECT_EQ (proposals.proposed.getFileName(), "ABC1");
    panel->removeFromDesktop();
}

// A reference file the disk has no room for: the alert keeps its words and the file's name and adds
// the write's own reason; no file is left behind.
TEST_F (SmartPanelTest, AReferenceFileThatCannotBeWrittenSaysWhy)
{
    learnPink (2.0);
    auto panel = makePanel();
    open (*panel);
    // Pink noise gives the panel an active reference beside the learned curve, so both save
    // entries in the loop have something to write.
    panel->referenceMenuResult (SmartActionComponent::menuPinkNoise);
    ASSERT_TRUE (processor->getLearnController().hasReference());
    const auto folder = appData.folder().getChildFile ("curves");
    ASSERT_TRUE (folder.createDirectory());
    for (const int item : { SmartActionComponent::menuSaveLearnedCurve, SmartActionComponent::menuSaveActiveReference })
    {
        SCOPED_TRACE (item);
        // Cleared for each entry, so the count of one below belongs to this write alone.
        desktop.messages.clear();
        desktop.nextFile = folder.getChildFile ("Full.tirnelxeref");
        {
            // The limit lasts only for this block. It is lifted before the checks, which
            // themselves may need to write test output.
            const ScopedFileSizeLimit full (16);
            panel->referenceMenuResult (item);
        }
        ASSERT_EQ (desktop.messages.size(), 1);
        // The alert has three lines' worth of content in this order: the fixed words, the file's
        // name and the system's own text for the error.
        EXPECT_TRUE (desktop.messages[0].contains ("Can't create file.\nFull.tirnelxeref\n")) << desktop.messages[0];
        EXPECT_TRUE (desktop.messages[0].contains (std::strerror (EFBIG))) << desktop.messages[0];
        // Even a part written before the limit was hit must be gone, or a later load would find a
        // damaged reference file.
        EXPECT_FALSE (desktop.nextFile.exists());
    }
}

TEST_F (SmartPanelTest, AudioFilesAreAnalysedAndCachedBesideTheFile)
{
    learnPink (2.0);
    auto panel = makePanel();
    open (*panel);
    auto& c = processor->getLearnController();
    auto& cache = processor->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex);

    // The preference flips through its menu item and is saved.
    const int before = cache.getIntValue();
    panel->referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles);
    // The starting value isn't assumed: one choice must change it, and a second follows if that
    // turned caching off. The rest of the test runs with the value 1 in either case.
    EXPECT_NE (cache.getIntValue(), before);
    if (cache.getIntValue() != 1)
        panel->referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles);
    ASSERT_EQ (cache.getIntValue(), 1);

    const auto folder = appData.folder().getChildFile ("audio");
    folder.createDirectory();
    // The name has a dot inside it to show that just the last extension is cut: the button reads
    // song.final and the cache file is song.final.tirnelxeref.
    const auto song = writePinkWave (folder.getChildFile ("song.final.wav"), 3.0);
    EXPECT_TRUE (panel->loadDialogPatterns().startsWith ("*.tirnelxeref;"));
    EXPECT_TRUE (panel->loadDialogPatterns().contains ("*.wav"));
    desktop.nextFile = song;
    panel->referenceMenuResult (SmartActionComponent::menuFromFile);
    EXPECT_NE (c.getAnalyzerProgress(), -1);
    // The analysis runs on its own thread, and its result is taken over by updateStatus(). That
    // call therefore sits inside the wait; pumping messages alone would not change the button.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        panel->updateStatus();
        return panel->referenceButton.getButtonText() == "song.final";
    }, 20000));
    const auto cached = folder.getChildFile ("song.final.tirnelxeref");
    EXPECT_TRUE (cached.existsAsFile());
    // Taking over the result also returns the progress to -1, which is how the panel's collection
    // is recognised here and in the tests below.
    EXPECT_EQ (c.getAnalyzerProgress(), -1);

    // A cache newer than the audio stands in for the analysis.
    cached.setLastModificationTime (song.getLastModificationTime() + juce::RelativeTime::seconds (10));
    c.resetReference();
    EXPECT_TRUE (panel->openReferenceFile (song));
    EXPECT_EQ (c.getAnalyzerProgress(), -1);
    // The reference was reset just before, so a curve that is not flat, with no analysis running,
    // can only have come from the cache file.
    EXPECT_FALSE (c.isReferenceFlat());

    // An outdated cache does not even replace the reference: the audio is analysed again. The
    // analysis publishes its blocks as it goes, from its own thread, so the reference is flat only
    // until its first block is in; a cache loaded instead would leave no analysis running.
    cached.setLastModificationTime (song.getLastModificationTime() - juce::RelativeTime::seconds (10));
    c.resetReference();
    EXPECT_TRUE (panel->openReferenceFile (song));
    // Read once, before the progress, because the analysis thread may publish a block at any
    // moment between two reads.
    const bool flat = c.isReferenceFlat();
    EXPECT_TRUE (flat || c.getAnalyzerProgress() >= 0);
    EXPECT_NE (c.getAnalyzerProgress(), -1);

    // LEARN during an analysis stops it and does not learn.
    click (panel->learnButton);
    EXPECT_FALSE (c.isLearning());
    // The click asks the analysis to stop; its thread ends a little later, so the finished state
    // is waited for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return c.isAnalyzerFinished(); }, 10000));
}

//==============================================================================
TEST_F (SmartPanelTest, AStoppedAnalysisIsNotCachedAsTheWholeFile)
{
    auto panel = makePanel();
    open (*panel);
    auto& c = processor->getLearnController();
    // Caching has to be on, or the missing cache file at the end would prove nothing about the
    // stop.
    if (processor->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue() != 1)
        panel->referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles);
    // No measured frame may be present yet, so the first one seen by the wait below comes from
    // this analysis.
    ASSERT_FALSE (c.getReferenceTriple().holdsMeasuredFrame());

    const auto folder = appData.folder().getChildFile ("audio");
    folder.createDirectory();
    // Twenty seconds of audio give the stop a good chance of arriving while part of the file is
    // still unread.
    const auto song = writePinkWave (folder.getChildFile ("long.wav"), 20.0);
    desktop.nextFile = song;
    panel->referenceMenuResult (SmartActionComponent::menuFromFile);
    // Stopped once it has measured something (or after its end: a stop then counts all the same).
    ASSERT_TRUE (pumpMessagesUntil ([&] { return c.getReferenceTriple().holdsMeasuredFrame(); }, 20000));
    c.stopAnalyzer();
    // Stopping and collecting are separate steps: the thread ends on request, and updateStatus()
    // then takes over what was measured and sets the progress to -1.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        panel->updateStatus();
        return c.getAnalyzerProgress() == -1;
    }, 20000));

    // What it measured is the reference, under the file's name; with no cache file written the
    // history stays as it was.
    EXPECT_EQ (panel->referenceButton.getButtonText(), "long");
    // A stopped analysis still yields a usable reference. What it doesn't yield is a cache file,
    // since that would later stand in for the whole recording.
    EXPECT_TRUE (c.hasReference());
    EXPECT_FALSE (folder.getChildFile ("long.tirnelxeref").exists());
    juce::String stored;
    processor->getStateManager().getConfigValue ("reference_history", "files", {}, stored);
    EXPECT_TRUE (stored.isEmpty()) << stored;
}

// The editor closed while a reference audio file is analysed: the panel of the editor opened again
// names the reference when the analysis is collected. Its cache file joins the history; without
// one the history stays as it was.
TEST_F (SmartPanelTest, AnAnalysisRunningWhenTheEditorClosesIsNamedByThePanelOpenedAgain)
{
    auto& c = processor->getLearnController();
    auto& sm = processor->getStateManager();
    const auto folder = appData.folder().getChildFile ("audio");
    folder.createDirectory();
    // Both settings of the cache preference, because the history records the cache file and not
    // the audio: with caching off there is nothing to add.
    for (const bool caching : { false, true })
    {
        SCOPED_TRACE (caching ? "caching" : "not caching");
        // Emptied for each round, so the stored list can be compared with exactly one path or with
        // nothing.
        sm.setConfigValue ("reference_history", "files", {});
        // Each round has an audio file of its own, so no cache file from another round can take
        // the place of the analysis.
        const auto song = writePinkWave (folder.getChildFile (caching ? "closing time.wav" : "opening time.wav"), 3.0);
        const auto expected = caching ? folder.getChildFile ("closing time.tirnelxeref").getFullPathName() : juce::String();
        {
            auto panel = makePanel();
            open (*panel);
            if (processor->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue()
                != (caching ? 1 : 0))
                panel->referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles);
            desktop.nextFile = song;
            panel->referenceMenuResult (SmartActionComponent::menuFromFile);
            // The panel is destroyed at the end of this block. The test needs an analysis not yet
            // collected at that point, and any progress other than -1 shows that.
            ASSERT_NE (c.getAnalyzerProgress(), -1);
        }
        auto panel = makePanel();
        open (*panel);
        // The new panel never started this analysis. It learns the file's name from what outlived
        // the first panel and sets its button when it collects the result.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            panel->updateStatus();
            return c.getAnalyzerProgress() == -1;
        }, 20000));
        EXPECT_EQ (panel->referenceButton.getButtonText(), song.getFileNameWithoutExtension());
        juce::String stored;
        sm.getConfigValue ("reference_history", "files", {}, stored);
        // With caching the entry is the path of the .tirnelxeref file beside the audio, not that
        // of the WAV.
        EXPECT_EQ (stored, expected);

        // A third panel has nothing left to collect: the name and the history stay.
        auto again = makePanel();
        open (*again);
        again->updateStatus();
        EXPECT_EQ (again->referenceButton.getButtonText(), song.getFileNameWithoutExtension());
        sm.getConfigValue ("reference_history", "files", {}, stored);
        EXPECT_EQ (stored, expected);
    }
}

// The panel first gets a reference and a history, then is offered two files that are refused only
// after their analysis has begun. Everything set up before must be found unchanged after each.
TEST_F (SmartPanelTest, AnAudioFileThatGivesNoReferenceLeavesTheReferenceItsNameAndTheHistory)
{
    learnPink (2.0);
    auto panel = makePanel();
    open (*panel);
    auto& c = processor->getLearnController();
    auto& cache = processor->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex);
    if (cache.getIntValue() != 1)
        panel->referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles);
    ASSERT_EQ (cache.getIntValue(), 1);

    // The reference the user has, and a history entry made before.
    panel->referenceMenuResult (SmartActionComponent::menuUseLearnedAsReference);
    ASSERT_EQ (panel->referenceButton.getButtonText(), "Learned Input");
    ASSERT_FALSE (c.isReferenceFlat());
    const auto folder = appData.folder().getChildFile ("audio");
    folder.createDirectory();
    const auto earlier = writePinkWave (folder.getChildFile ("earlier.wav"), 0.5);
    // Written straight into the stored setting, so the history has a known content that no panel
    // action has produced.
    processor->getStateManager().setConfigValue ("reference_history", "files", earlier.getFullPathName());
    const auto storedHistory = [this] {
        juce::String stored;
        processor->getStateManager().getConfigValue ("reference_history", "files", {}, stored);
        return stored;
    };

    struct Case
    {
        const char* name;
        double seconds;
        float gain;
        const char* why;
    };
    // One file is long enough but all zeros through its gain of 0; the other has full level but
    // lasts a hundredth of a second. Each must be refused for its own reason.
    const Case refused[] { { "silent", 2.0, 0.0f, "silent" }, { "blip", 0.01, 1.0f, "too short" } };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        const auto file = folder.getChildFile (juce::String (r.name) + ".wav");
        writePinkWave (file, r.seconds, r.gain);
        desktop.messages.clear();
        desktop.nextFile = file;
        panel->referenceMenuResult (SmartActionComponent::menuFromFile);
        // The refusal comes at the end of the analysis, so it also passes through updateStatus(),
        // which returns the progress to -1 just as a success does.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            panel->updateStatus();
            return c.getAnalyzerProgress() == -1;
        }, 20000));

        EXPECT_EQ (panel->referenceButton.getButtonText(), "Learned Input");
        // The stored name counts as well as the button, since a panel opened later would restore
        // its caption from it.
        EXPECT_EQ (c.panelSettings["reference_name"], "Learned Input");
        EXPECT_FALSE (c.isReferenceFlat());
        EXPECT_TRUE (panel->referenceLayer.isVisible());
        EXPECT_EQ (storedHistory(), earlier.getFullPathName());
        EXPECT_FALSE (folder.getChildFile (juce::String (r.name) + ".tirnelxeref").exists());
        // updateStatus() ran many times during the wait, yet the refusal is reported once.
        ASSERT_EQ (desktop.messages.size(), 1);
        EXPECT_TRUE (desktop.messages[0].contains (r.why)) << desktop.messages[0];
        EXPECT_TRUE (desktop.messages[0].endsWith ("\n" + file.getFileName())) << desktop.messages[0];
    }
}

// A reference file whose analysis thread cannot start (no room for its stack): the alert says so
// and names the file once, on its last line. Exit 0: so (in a child whose address space is limited).
TEST_F (SmartPanelTest, AnAnalysisWhoseThreadCannotStartNamesTheFileOnce)
{
    if (test::kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, instead of forking a process that may already have threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    auto panel = makePanel();
    open (*panel);
    const auto file = writePinkWave (appData.folder().getChildFile ("unstarted.wav"), 0.5);
    desktop.nextFile = file;
    // The block runs in a child process, so the limit of 1 GiB and the refusal of new threads end
    // with it. Only the exit code comes back: 0 if the single alert gives the reason, ends with
    // the file's name and has that name in one place. The alert is printed first, so a failure can
    // be read in the output. Leaving through _Exit skips destructors, which could otherwise run
    // under the limits.
    EXPECT_EXIT (
        {
            test::limitAddressSpace (std::size_t (1) << 30);
            test::denyNewThreads (true);
            panel->referenceMenuResult (SmartActionComponent::menuFromFile);
            test::denyNewThreads (false);
            const auto name = file.getFileName();
            const auto alert = desktop.messages.size() == 1 ? desktop.messages[0] : juce::String();
            std::fprintf (stderr, "%s\n", alert.toRawUTF8());
            std::_Exit (alert.contains ("the analysis thread could not be started") && alert.endsWith ("\n" + name)
                                && alert.indexOf (name) == alert.lastIndexOf (name)
                            ? 0
                            : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (SmartPanelTest, AFileTheReadersRefuseShowsTheirOwnReason)
{
    auto panel = makePanel();
    open (*panel);
    const auto folder = appData.folder().getChildFile ("refused");
    folder.createDirectory();

    // An AIFF of 32767 bits per sample, a WAV whose 'smpl' chunk claims 2 GB, and the same WAV again
    // with a broken cache file beside it that is newer than the audio.
    const auto aiff = aiffClaimingBits (32767);
    const auto bits = folder.getChildFile ("bits.aiff");
    bits.replaceWithData (aiff.getData(), aiff.getSize());
    // The claimed size, 0x7FFFFFF0, is the 2147483632 bytes that the expected message quotes.
    const auto wav = wavWithLyingChunk ("smpl", 0x7FFFFFF0u);
    const auto smpl = folder.getChildFile ("smpl.wav");
    smpl.replaceWithData (wav.getData(), wav.getSize());
    const auto cached = folder.getChildFile ("cached.wav");
    cached.replaceWithData (wav.getData(), wav.getSize());
    const auto brokenCache = folder.getChildFile ("cached.tirnelxeref");
    brokenCache.replaceWithText ("not a curve");
    // Being newer, the broken cache is not passed over as outdated. The reason expected in the end
    // is still the one for the audio file, so a cache that can't be read must not hide it.
    brokenCache.setLastModificationTime (cached.getLastModificationTime() + juce::RelativeTime::seconds (10));

    // Reference files the guarded reader refuses before parsing: a FIFO and one over the size limit.
    const auto fifo = folder.getChildFile ("pipe.tirnelxeref");
    // Opening a FIFO for reading waits until something opens it for writing, so a reader that did
    // not check the kind of file first would hang the test here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = folder.getChildFile ("large.tirnelxeref");
    // One byte over the limit is the smallest size that must be refused.
    large.replaceWithText (juce::String::repeatedString (" ", (int) kMaximumReferenceFileBytes + 1));

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    const Case cases[] { { bits, "32767 bits per sample" },
                         { smpl, "'smpl' chunk claims 2147483632 bytes" },
                         { cached, "'smpl' chunk claims 2147483632 bytes" },
                         { fifo, "is not a regular file" },
                         { large, "is larger than 1048576 bytes" } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.file.getFileName());
        desktop.messages.clear();
        desktop.nextFile = k.file;
        panel->referenceMenuResult (SmartActionComponent::menuFromFile);
        ASSERT_EQ (desktop.messages.size(), 1);
        EXPECT_TRUE (desktop.messages[0].contains (k.reason)) << desktop.messages[0];
        // The general text must not take the place of the specific reason.
        EXPECT_FALSE (desktop.messages[0].contains ("Invalid file format")) << desktop.messages[0];
        EXPECT_TRUE (desktop.messages[0].endsWith ("\n" + k.file.getFileName())) << desktop.messages[0];
        EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
    }
}

TEST_F (SmartPanelTest, ApplyIsOneUndoStepFromTheStateBeforeOpening)
{
    ClosedCounter closed;
    // The helper returns the parameters and the undo text from before the panel opened, and a
    // panel already previewing. The counter is declared first, so it outlives the panel that
    // reports its closing to it.
    const auto [original, undoBefore, panel] = openPreviewingAStartingPoint (closed);
    auto& sm = processor->getStateManager();
    chooseOperation (*panel, SmartOperation::GenerateMultiband);
    waitIdle();
    const auto preview = parameterValues (sm);
    EXPECT_NE (preview, original);
    // Two previews have changed the parameters by now and the undo text is still the old one:
    // previews are not recorded.
    EXPECT_EQ (sm.getUndoText(), undoBefore);

    click (panel->applyButton);
    EXPECT_EQ (closed.closed, 1);
    EXPECT_EQ (parameterValues (sm), preview);
    // Recording has to be on again after APPLY, or the user's next edits would never reach the
    // undo history.
    EXPECT_TRUE (sm.recordingEnabled.load());
    EXPECT_FALSE (panel->isSavedStateHeld());
    // A single undo passes over both previews, the starting point and the multiband, and lands on
    // the state from before the opening.
    ASSERT_TRUE (sm.undo());
    EXPECT_EQ (parameterValues (sm), original);
    EXPECT_EQ (sm.getUndoText(), undoBefore);
}

TEST_F (SmartPanelTest, ApplyWithoutAPreviewLeavesNoEmptyUndoStep)
{
    learnPink (2.0);
    auto& sm = processor->getStateManager();
    const auto undoBefore = sm.getUndoText();
    auto panel = makePanel();
    open (*panel);
    // A match needs a reference: nothing is posted, so nothing was previewed.
    chooseOperation (*panel, SmartOperation::StaticMatch);
    // A count of zero shows that choosing the operation started no computation, so the panel has
    // no result when it is applied.
    EXPECT_EQ (processor->getLearnController().busy.load(), 0);
    panel->applyOperation();
    EXPECT_EQ (sm.getUndoText(), undoBefore);
    EXPECT_TRUE (sm.recordingEnabled.load());
}

TEST_F (SmartPanelTest, CancelAndNoneReturnToTheStateBeforeOpeningWithoutHistory)
{
    ClosedCounter closed;
    const auto [original, undoBefore, panel] = openPreviewingAStartingPoint (closed);
    auto& sm = processor->getStateManager();
    // Choosing None takes the preview back but leaves the panel open, so another operation can be
    // previewed from the same original state.
    panel->referenceMenuResult (SmartActionComponent::menuOperationNone);
    EXPECT_EQ (parameterValues (sm), original);
    EXPECT_FALSE (panel->applyButton.isEnabled());
    EXPECT_EQ (panel->operationButton.getButtonText(), "None");
    // None is stored as -1, so a panel opened later starts without an operation.
    EXPECT_EQ (processor->getLearnController().panelSettings["selectedOperation"], "-1");

    chooseOperation (*panel, SmartOperation::GenerateMultiband);
    waitIdle();
    click (panel->cancelButton);
    EXPECT_EQ (closed.closed, 1);
    // The second preview is undone to the original as well, not to the first preview, and neither
    // leaves a trace in the undo text.
    EXPECT_EQ (parameterValues (sm), original);
    EXPECT_EQ (sm.getUndoText(), undoBefore);
    EXPECT_TRUE (sm.recordingEnabled.load());
}

TEST_F (SmartPanelTest, KnobChangesWithoutADragSaveAtOnceAndDragsSaveWhenTheyEnd)
{
    auto panel = makePanel();
    // A reference to the controller's own settings, so each check sees what the panel has stored
    // by then.
    auto& values = processor->getLearnController().panelSettings;
    // Restoring writes nothing back.
    EXPECT_FALSE (values.containsKey ("OP_PARAM_AMOUNT"));
    // A typed value (the text box sets the value with a notification, no drag).
    panel->amountSlider.setValue (panel->amountSlider.getValueFromText ("-12.5"), juce::sendNotificationSync);
    EXPECT_EQ (values["OP_PARAM_AMOUNT"], "-12.5");
    // During a drag nothing is saved until it ends.
    panel->amountSlider.mouseButtonDown = true;
    // The notification arrives as for a typed value; the pressed mouse button is what holds the
    // saving back.
    panel->amountSlider.setValue (panel->amountSlider.getValueFromText ("40"), juce::sendNotificationSync);
    EXPECT_EQ (values["OP_PARAM_AMOUNT"], "-12.5");
    panel->amountSlider.mouseButtonDown = false;
    // The end of the drag is reported by hand, after the button is released, and the value set in
    // the meantime is saved now.
    panel->sliderDragEnded (&panel->amountSlider);
    EXPECT_EQ (values["OP_PARAM_AMOUNT"], "40");
    // Binding the knob again keeps its position.
    panel->amountSlider.bindParameter (panel->amountSlider.parameter, 0);
    EXPECT_NEAR (panel->amountPercent(), 40.0, 1e-3);
}

TEST_F (SmartPanelTest, ThePostedOptionsCarryTheKnobsAndOnlyTheTargetsTheOperationUses)
{
    learnPink (2.0);
    auto panel = makePanel();
    panel->matchLoudnessToggle.setToggleState (true, juce::dontSendNotification);
    // With all nine ticked, a zero in the options can only come from the operation's mask.
    for (auto* t : panel->targetToggles)
        t->setToggleState (true, juce::dontSendNotification);
    const auto o = panel->makeOptions (SmartOperation::StaticDeresonate);
    // The options are positions in one array: FROM and TO in hertz at 0 and 1, the amount at 2 as
    // a fraction (30 percent gives 0.3), loudness matching at 3 and the nine targets from 4 to 12.
    EXPECT_NEAR (o[0], panel->fromFrequency(), 1e-9);
    EXPECT_NEAR (o[1], panel->toFrequency(), 1e-9);
    EXPECT_NEAR (o[2], 0.3, 1e-6);
    EXPECT_EQ (o[3], 1.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (o[(size_t) (4 + i)], i < 6 ? 1.0 : 0.0) << i; // WB, HP and LP masked
    EXPECT_EQ (o[13], 0.0);
    // No operation: no mask at all.
    const auto none = panel->makeOptions (-1);
    // With no operation the first target is zero although its toggle is on.
    EXPECT_EQ (none[4], 0.0);
}

//==============================================================================
TEST_F (SmartPanelTest, AnEditorReopenedWithThePanelOpenStillCancelsToTheStateBeforeOpening)
{
    learnPink();
    auto& sm = processor->getStateManager();
    const auto original = parameterValues (sm);
    {
        auto first = makePanel();
        open (*first);
        chooseOperation (*first, SmartOperation::GenerateStartingPoint);
        waitIdle();
        // The preview must really have changed something; otherwise the return to the original at
        // the end would prove nothing.
        ASSERT_NE (parameterValues (sm), original);
    } // the editor window closes with the panel open
    // The flag lives in the processor and survives the panel. It tells the next opening that a
    // state from before is already held.
    ASSERT_TRUE (processor->getSmartPanelOpenFlag());

    auto second = makePanel();
    EXPECT_EQ (second->selectedOperation, SmartOperation::GenerateStartingPoint);
    // This second opening must keep the state held since the first one. Capturing again would take
    // the previewed parameters for the original, and CANCEL would then return to the preview.
    open (*second); // the new editor repeats the opening steps
    waitIdle();
    second->cancelOperation();
    EXPECT_EQ (parameterValues (sm), original);

    // The next opening captures afresh.
    processor->set (ProductParams::bandGain, 3.0);
    const auto now = parameterValues (sm);
    // The cancel above ended the first session, so this opening takes the changed band gain as its
    // starting point, and the cancel that follows returns to it.
    open (*second);
    waitIdle();
    second->cancelOperation();
    EXPECT_EQ (parameterValues (sm), now);
}

TEST_F (SmartPanelTest, HistoryEntriesAreTheOnesTheMenuShowed)
{
    learnPink (2.0);
    auto& c = processor->getLearnController();
    const auto folder = appData.folder().getChildFile ("h");
    folder.createDirectory();
    juce::StringArray paths;
    for (auto* name : { "A", "B", "C" })
    {
        const auto f = folder.getChildFile (juce::String (name) + ".tirnelxeref");
        ASSERT_TRUE (c.saveLearnedAsReferenceFile (f).wasOk());
        paths.add (f.getFullPathName());
    }
    auto& sm = processor->getStateManager();
    // Paths are stored in one string, separated by a vertical bar. A is listed twice on purpose:
    // the menu shows it once.
    sm.setConfigValue ("reference_history", "files", paths[0] + "|" + paths[1] + "|" + paths[0] + "|" + paths[2]);

    auto panel = makePanel();
    const auto menu = panel->buildReferenceMenu();
    juce::StringArray shown;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID >= SmartActionComponent::menuHistoryBase && it.getItem().itemID < 3000)
            shown.add (it.getItem().text);
    EXPECT_EQ (shown, juce::StringArray ({ "A", "B", "C" }));
    // Ids count through the list as shown, without the repeated A: position 2 is C, while in the
    // stored string it would be A again.
    panel->referenceMenuResult (SmartActionComponent::menuHistoryBase + 2);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "C");
    // One past the end of the three entries: the choice is ignored and the button keeps C.
    panel->referenceMenuResult (SmartActionComponent::menuHistoryBase + 3);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "C");

    // A vanished file is dropped from the list when chosen.
    panel->buildReferenceMenu();
    const auto gone = panel->referenceHistoryFiles[1];
    ASSERT_TRUE (gone.deleteFile());
    // The position is looked up in the panel's own list, which still holds the deleted file
    // because the menu was built before the deletion.
    const int index = panel->referenceHistoryFiles.indexOf (gone);
    panel->referenceMenuResult (SmartActionComponent::menuHistoryBase + index);
    juce::String stored;
    sm.getConfigValue ("reference_history", "files", {}, stored);
    EXPECT_FALSE (stored.contains (gone.getFullPathName()));
    // Dropping the missing file leaves the other entries in place.
    EXPECT_TRUE (stored.contains (paths[2]));

    // The list keeps at most 16 files.
    for (int i = 0; i < 20; ++i)
    {
        // Twenty further files on top of those already listed. With the newest in front and 16
        // kept, n19 down to n4 remain and the older ones fall off the end.
        const auto f = folder.getChildFile ("n" + juce::String (i) + ".tirnelxeref");
        ASSERT_TRUE (c.saveLearnedAsReferenceFile (f).wasOk());
        panel->addToReferenceHistory (f);
    }
    panel->buildReferenceMenu();
    EXPECT_EQ (panel->referenceHistoryFiles.size(), 16);
    EXPECT_EQ (panel->referenceHistoryFiles[0].getFileName(), "n19.tirnelxeref");
}

TEST_F (SmartPanelTest, MenuResultsOutsideTheirListsChangeNothing)
{
    auto panel = makePanel();
    open (*panel);
    auto& sm = processor->getStateManager();
    const auto original = parameterValues (sm);
    // The ids cover a menu closed without a choice (0), a negative number, values between the
    // ranges in use and positions far beyond the lists. Each must leave the operation, the
    // reference and the parameters as they were.
    for (const int id : { 0, 1, 6, 999, 1000 + 77, 2000 + 77, 2999, 5004, 5000 + 77, 5999, 6001, 7000, 7004, 8001,
                          8002 + 77, 9000, -5 })
    {
        SCOPED_TRACE (id);
        panel->referenceMenuResult (id);
        EXPECT_EQ (panel->selectedOperation, -1);
        EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
        EXPECT_EQ (parameterValues (sm), original);
    }
    // Closes the session that open() began, so the state it held is given up before the panel is
    // destroyed.
    panel->cancelOperation();
}
} // namespace vantrel::test
