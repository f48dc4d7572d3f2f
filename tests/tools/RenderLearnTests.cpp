// The render host's learning road end to end with the real product: the learned-curve table, a
// saved reference that loads back, references from reference files and audio files, "Auto HP/LP"
// printed and applied, the level panel of the plot, and the refusals with their messages.
#include "analysis/ReferenceFile.h"
#include "product/processor/TemplateLearnController.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/analysis/LearnTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/HostileAudioFiles.h"
#include "tests/tools/RenderStandIns.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/LearnSession.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <sstream>

namespace vantrel::render
{
namespace
{
// Each call of the returned factory makes a new processor, so no run sees settings left by an
// earlier one. createPluginFilter returns a raw pointer that the caller owns, and the unique_ptr
// takes it over at once.
ProcessorFactory productFactory()
{
    return [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
}

// Tests pass bare names such as out.wav to the tool and look the results up with dir.getChildFile,
// so a run's files and the checks on them meet in the folder of the base fixture.
class RenderLearnTest : public RenderFolderTest
{
protected:
    ToolRun run (const juce::StringArray& args) { return runWith (args, productFactory()); }

    // Empty lines are dropped, so an index counts printed lines only. On empty output, lines
    // (text)[0] is still valid: a juce::StringArray gives an empty string for an index out of
    // range, and the check on it fails without a crash.
    static juce::StringArray lines (const std::string& text)
    {
        juce::StringArray l;
        l.addLines (juce::String (text));
        l.removeEmptyStrings();
        return l;
    }
};
} // namespace

TEST_F (RenderLearnTest, LearnPrintsTheCurvesAndSavesAReferenceThatLoadsBack)
{
    const auto r = run ({ "--demo", "3", "out.wav", "--learn", "--save-reference", "demo.tirnelxeref" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;
    const auto table = lines (r.out);
    // One heading line plus one row per point of the learning grid. ASSERT, because the checks
    // below index into the rows.
    ASSERT_EQ (table.size(), 1 + kLearnPointCount) << r.out;
    EXPECT_TRUE (table[0].contains ("freq_hz") && table[0].contains ("average_db") && table[0].contains ("gated_mean_db")
                 && table[0].contains ("upper_level_db"));
    // The columns are padded with spaces, and each extra space gives an empty token. With those
    // removed the indices are fixed: 0 frequency, 1 average, 2 gated mean, 3 upper level.
    juce::StringArray first;
    first.addTokens (table[1], " ", "");
    first.removeEmptyStrings();
    ASSERT_EQ (first.size(), 4);
    // Compared as text, so this pins both the first grid frequency and its two printed decimals.
    EXPECT_EQ (first[0], "9.29");
    // A gated mean of -100 dB or lower would mean that practically nothing of the demo signal was
    // learned.
    EXPECT_GT (first[2].getDoubleValue(), -100.0);

    // A controller of its own, given no processor, so the values checked below can come only from
    // the saved file and not from the run that wrote it.
    VantrelTemplateLearnController c (nullptr, {});
    juce::String error;
    ASSERT_TRUE (c.loadReferenceFile (dir.getChildFile ("demo.tirnelxeref"), error)) << error;
    // The table (two decimals) and the file (six digits) hold the same learned curve.
    EXPECT_NEAR (c.getReferenceTriple().gatedMean[0], first[2].getDoubleValue(), 0.0051);
    // Rounding to two decimals moves a value by at most 0.005, and the other 0.0001 covers the
    // rounding in the file. A value of -41.2349 printed as -41.23 is 0.0049 away and passes;
    // -41.25 would be 0.0151 away and fail.
    EXPECT_NEAR (c.getReferenceTriple().average[0], first[1].getDoubleValue(), 0.0051);

    // The same demo learns the same curves: the saved files are identical.
    ASSERT_EQ (run ({ "--demo", "3", "again.wav", "--save-reference", "again.tirnelxeref" }).exitCode, kExitOk);
    // The second run has no --learn, so this also shows that --save-reference starts the learning
    // pass by itself. A time stamp or the name of the output in the file would break the byte
    // comparison.
    EXPECT_TRUE (dir.getChildFile ("demo.tirnelxeref").hasIdenticalContentTo (dir.getChildFile ("again.tirnelxeref")));
}

TEST_F (RenderLearnTest, SmartAutoHpLpPrintsItsResultAndRendersWithIt)
{
    // The same demo without an operation is the baseline for the sample comparison below.
    const auto plain = run ({ "--demo", "3", "plain.wav" });
    ASSERT_EQ (plain.exitCode, kExitOk) << plain.err;
    // The name is given in lower case on purpose: the operation is found whatever the case of its
    // letters.
    const auto r = run ({ "--demo", "3", "smart.wav", "--smart", "auto hp/lp", "--targets", "HP,LP", "--plot", "smart.png" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;
    // The settings element comes first and on a single line, and the readable report follows it.
    // That is why the start and the end of the element can both be checked on this one string.
    const auto text = lines (r.out)[0];
    EXPECT_TRUE (text.startsWith ("<ZELTirnelXE hpActive_master=\"On\" hpType_master=\"")) << text;
    EXPECT_TRUE (juce::String (r.out).contains ("high-pass: ")) << r.out;
    EXPECT_TRUE (text.contains ("lpActive_master=\"On\""));
    EXPECT_TRUE (text.endsWith ("/>"));
    // The filters it switched on change the output.
    const auto a = readWav (dir.getChildFile ("plain.wav"));
    const auto b = readWav (dir.getChildFile ("smart.wav"));
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    // The largest sample difference in the first channel. The limit of 1.0e-4 is 80 dB below full
    // scale, so an output that was rendered without the filters, and is equal to the plain one,
    // fails.
    double difference = 0.0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        difference = std::max (difference, (double) std::abs (a.getSample (0, i) - b.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-4);

    // The plot gains the level panel under the response.
    const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("smart.png"));
    // 500 pixels of response and 320 of level panel. An image that could not be loaded has height
    // 0 and fails here too.
    EXPECT_EQ (image.getHeight(), 500 + 320);
}

TEST_F (RenderLearnTest, EveryOperationRunsOnARealFile)
{
    // A real file as input, and a reference rendered from it through three bands.
    ASSERT_EQ (run ({ "--demo", "4", "input.wav" }).exitCode, kExitOk);
    // The gain of 6 at 200 Hz and the gain of -6 at 3000 Hz give the reference another tone than
    // the input, so the matching operations have a difference to work on.
    const auto ref = run ({ "input.wav", "reference.wav", "--set", "bandActive_1=On", "--set", "bandFreq_1=200", "--set",
                            "bandGain_1=6", "--set", "bandActive_3=On", "--set", "bandFreq_3=3000", "--set", "bandGain_3=-6" });
    ASSERT_EQ (ref.exitCode, kExitOk) << ref.err;
    // The lambda returns a value, and ASSERT_EQ can be used only in functions returning void, so
    // the check inside is an EXPECT. The render is plain: the same input with no settings and no
    // operation.
    const auto plain = readWav ([&] {
        EXPECT_EQ (run ({ "input.wav", "plain.wav" }).exitCode, kExitOk);
        return dir.getChildFile ("plain.wav");
    }());
    // The list comes from the product code, so an operation added there is tested here without a
    // change to this test.
    for (const auto& name : smartOperationNames())
    {
        // An empty entry names no operation and cannot be given to --smart.
        if (name.isEmpty())
            continue;
        SCOPED_TRACE (name.toStdString());
        // Amount, range and targets are given to every operation, including those that may have no
        // use for one of them: the options must be accepted with each name. Bands V and VI are
        // left out for the check further down.
        juce::StringArray args { "input.wav", "out.wav", "--smart", name, "--amount", "80", "--range", "30-18000",
                                 "--targets", "I,II,III,IV,WB,HP,LP", "--plot", "out.png" };
        // Operations with "Match" in their name cannot run without a reference. The others run
        // without one here, which shows that they do not ask for it.
        if (name.contains ("Match"))
            args.addArray ({ "--reference", "reference.wav", "--match-loudness" });
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, kExitOk) << r.err;
        const auto out = lines (r.out);
        ASSERT_GE (out.size(), 2) << r.out;
        // parseXML returns null for text that is not well formed, so this checks that the first
        // line is a complete element by itself before its attributes are read.
        const auto element = juce::parseXML (out[0]);
        ASSERT_NE (element, nullptr) << out[0];
        // The report under the settings opens with the operation's own name, which shows that the
        // name was not mistaken for another one.
        EXPECT_EQ (out[1], name + ":");
        // Bands V and VI were not targets: the operations that set bands leave them off.
        if (element->hasAttribute ("bandActive_5"))
        {
            // Operations that set no bands print no band attributes, hence the condition. Where
            // the attribute exists, band V must be off, because it was not among the targets.
            EXPECT_EQ (element->getStringAttribute ("bandActive_5"), "Off");
        }
        const auto rendered = readWav (dir.getChildFile ("out.wav"));
        // ASSERT, since the loop below reads both buffers up to the length of the plain one.
        ASSERT_EQ (rendered.getNumSamples(), plain.getNumSamples());
        double difference = 0.0;
        for (int i = 0; i < plain.getNumSamples(); ++i)
            difference = std::max (difference, (double) std::abs (plain.getSample (0, i) - rendered.getSample (0, i)));
        // An operation that reports a result but does not apply it would leave the output equal to
        // the plain render and fail here.
        EXPECT_GT (difference, 1.0e-4);
        EXPECT_TRUE (dir.getChildFile ("out.png").existsAsFile());
    }

    // "Static Match" lists the bands that rebuild the reference's three.
    const auto match = run ({ "input.wav", "match.wav", "--smart", "Static Match", "--reference", "reference.wav",
                              "--targets", "I,II,III,IV,V,VI" });
    ASSERT_EQ (match.exitCode, kExitOk) << match.err;
    EXPECT_TRUE (juce::String (match.out).contains ("band 1: ")) << match.out;
    // HP is not among the targets of this run, and the report still lists the high-pass, as off.
    EXPECT_TRUE (juce::String (match.out).contains ("high-pass: off")) << match.out;

    // Without --targets the panel's defaults: every band and the wide band, neither filter.
    const auto defaults = run ({ "input.wav", "match.wav", "--smart", "Static Match", "--reference", "reference.wav" });
    ASSERT_EQ (defaults.exitCode, kExitOk) << defaults.err;
    const auto element = juce::parseXML (lines (defaults.out)[0]);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("hpActive_master"), "Off");
    EXPECT_EQ (element->getStringAttribute ("lpActive_master"), "Off");
    // The attribute of the sixth band shows that the default targets reach up to the last band.
    EXPECT_TRUE (element->hasAttribute ("bandType_6"));
}

TEST_F (RenderLearnTest, AMonoFileLearnsAndMatchesInTheDefaultChannelModeAsAStereoOneDoes)
{
    // Pink noise in one channel and in two, and a reference made from it through three bands.
    const auto pink = test::pinkNoise (17);
    // Four seconds at 48 kHz in each buffer, long enough for many analysis frames.
    juce::AudioBuffer<float> mono (1, 4 * 48000), stereo (2, 4 * 48000);
    for (int i = 0; i < mono.getNumSamples(); ++i)
    {
        // The index wraps round, so the noise may be shorter than the four seconds. All three
        // channels get the same sample, which leaves the channel count as the only difference
        // between the two inputs.
        const auto x = (float) pink[(size_t) i % pink.size()];
        mono.setSample (0, i, x);
        stereo.setSample (0, i, x);
        stereo.setSample (1, i, x);
    }
    writeWav ("mono.wav", mono, 48000.0);
    writeWav ("stereo.wav", stereo, 48000.0);
    // The reference is made from the stereo file alone, so both inputs are later matched against
    // the same target.
    ASSERT_EQ (run ({ "stereo.wav", "reference.wav", "--set", "bandActive_1=On", "--set", "bandFreq_1=200", "--set", "bandGain_1=6",
                      "--set", "bandActive_3=On", "--set", "bandFreq_3=3000", "--set", "bandGain_3=-6" })
                   .exitCode,
               kExitOk);

    // The learned gated-mean column of a file.
    const auto learned = [this] (const juce::String& file) {
        // The file goes through the product at its default settings and its curve is read back
        // from the printed table. EXPECT is used because the lambda returns a value, so a failed
        // run still returns, possibly with too few values.
        const auto r = run ({ file, "learned.wav", "--learn" });
        EXPECT_EQ (r.exitCode, kExitOk) << r.err;
        std::vector<double> gated;
        for (const auto& line : lines (r.out))
        {
            juce::StringArray columns;
            columns.addTokens (line, " ", "");
            columns.removeEmptyStrings();
            // Keeps the rows of four columns other than the heading and drops anything else that
            // is printed.
            if (columns.size() == 4 && columns[0] != "freq_hz")
                gated.push_back (columns[2].getDoubleValue());
        }
        EXPECT_EQ ((int) gated.size(), kLearnPointCount);
        return gated;
    };
    // Learned once and shared by both calls of mismatch, which must come later because its lambda
    // reads this curve.
    const auto reference = learned ("reference.wav");
    // The matched file against the reference: rms of the difference over 40 Hz..16 kHz, the level
    // offset removed.
    const auto mismatch = [&] (const juce::String& input) {
        // Each call writes matched.wav again and learns from it directly afterwards, so the two
        // inputs cannot be mixed up. No targets are given: the default ones apply.
        const auto r = run ({ input, "matched.wav", "--smart", "Static Match", "--reference", "reference.wav" });
        EXPECT_EQ (r.exitCode, kExitOk) << r.err;
        const auto matched = learned ("matched.wav");
        const auto& grid = learnFrequencyGrid();
        std::vector<double> d;
        // The second condition guards against a short list from a learning run that failed, which
        // the EXPECTs in learned report without stopping.
        for (int i = 0; i < kLearnPointCount && i < (int) matched.size(); ++i)
            if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
                d.push_back (matched[(size_t) i] - reference[(size_t) i]);
        // Taking off the mean removes a plain level difference and leaves the error in shape.
        // Differences of 2, 3 and 4 dB have the mean 3 and give sqrt (2 / 3), about 0.82; a
        // constant 3 dB gives 0.
        double mean = 0.0, sum = 0.0;
        for (const double v : d)
            mean += v / (double) d.size();
        for (const double v : d)
            sum += (v - mean) * (v - mean);
        return std::sqrt (sum / (double) d.size());
    };
    const double fromStereo = mismatch ("stereo.wav");
    const double fromMono = mismatch ("mono.wav");
    EXPECT_LT (fromStereo, 1.0);
    EXPECT_LT (fromMono, 1.0);
    // Both limits above could hold while mono and stereo behave differently. This one ties them
    // together: their errors may differ by at most 0.2 dB.
    EXPECT_NEAR (fromMono, fromStereo, 0.2);
}

TEST_F (RenderLearnTest, ReferencesWithoutACompleteFrameAreRefusedForEveryOperation)
{
    // A fixed seed, so each run of the test analyses the same samples.
    juce::Random random (5);
    // nextFloat gives 0 up to but not including 1, so the samples lie between -0.1 and 0.1:
    // clearly not silence, and far from clipping.
    const auto noise = [&random] (int channels, int n) {
        juce::AudioBuffer<float> b (channels, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
        return b;
    };
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    writeWav ("silent.wav", silence, 48000.0);
    // 4800 samples at 48 kHz are 100 ms, under the 5760 samples (120 ms) of one analysis frame.
    writeWav ("short.wav", noise (2, 4800), 48000.0);
    // A file cut inside its audio: 3000 of its announced 48000 frames are there (24-bit stereo).
    juce::MemoryBlock bytes;
    writeWav ("whole.wav", noise (2, 48000), 48000.0).loadFileAsData (bytes);
    // A frame of 24-bit stereo takes 6 bytes, so 45000 frames or 270000 bytes are cut from the end
    // while the header still announces 48000. The announced length would be enough; only reading
    // shows the end after 3000 samples, which are 62.5 ms and are printed as 62.
    dir.getChildFile ("truncated.wav").replaceWithData (bytes.getData(), bytes.getSize() - (48000 - 3000) * 6);
    // A folder whose name ends like an audio file: the extension must not decide what it is taken
    // for.
    ASSERT_TRUE (dir.getChildFile ("folder.wav").createDirectory());

    struct Case
    {
        const char* reference;
        const char* message;
    };
    const Case cases[] {
        { "silent.wav", "silent.wav: the file is silent" },
        { "short.wav", "short.wav: the file is too short to analyse: it lasts 4800 samples (100 ms) and needs at least 5760 samples (120 ms)" },
        { "truncated.wav", "truncated.wav: the file ended early, after 3000 samples (62 ms), before one complete analysis frame" },
        { "folder.wav", "folder.wav is a folder" },
    };
    // Every operation is tried, also those that do not match anything: a reference that was named
    // must be usable even if the operation would not read it.
    for (const auto& name : smartOperationNames())
    {
        if (name.isEmpty())
            continue;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (name + " against " + c.reference);
            const auto r = run ({ "--demo", "1", "out.wav", "--smart", name, "--reference", c.reference });
            EXPECT_EQ (r.exitCode, kExitFailure);
            EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
            EXPECT_EQ (r.err.find ("holds the"), std::string::npos) << r.err;
            // The file is there, so the message must give the real reason and not claim that it is
            // missing.
            EXPECT_EQ (r.err.find ("cannot find"), std::string::npos) << r.err;
            EXPECT_EQ (r.out, "");
            // The refusal comes before the output is opened. The four cases share the name
            // out.wav, so a file left by one of them would also show up in the next.
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        }
    }
}

TEST_F (RenderLearnTest, AReferenceRecordingNeverFinalisedIsAnalysedAsOneWithAnUnknownLength)
{
    juce::Random random (11);
    juce::AudioBuffer<float> noise (2, 96000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
    juce::AudioBuffer<float> mono (1, noise.getNumSamples());
    // The first channel of the same noise. All variants therefore have 96000 samples per channel,
    // and one expected message fits them all.
    mono.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());
    // The data size 0xFFFFFFFF; RIFF and data sizes 0 as a recorder leaves them after a crash; and
    // both 0xFFFFFFFF as a streaming writer leaves them, in 16-bit mono at 8 kHz, where that many
    // bytes would pass for more than any recording lasts.
    struct Variant
    {
        // The fill byte is written to all four bytes of a size field: 0xFF gives 0xFFFFFFFF and
        // 0x00 gives 0. With riffToo the RIFF size is overwritten as well. The samples are held by
        // reference, so the buffers must outlive the list.
        const char* name;
        std::uint8_t fill;
        bool riffToo;
        double rate;
        const juce::AudioBuffer<float>& samples;
        int bits;
    };
    for (const auto& v : { Variant { "unknown.wav", 0xFF, false, 48000.0, noise, 24 },
                           Variant { "unfinalised.wav", 0x00, true, 48000.0, noise, 24 },
                           Variant { "streamed-8k.wav", 0xFF, true, 8000.0, mono, 16 } })
    {
        SCOPED_TRACE (v.name);
        juce::MemoryBlock bytes;
        writeWav (v.name, v.samples, v.rate, v.bits).loadFileAsData (bytes);
        const auto* begin = static_cast<const char*> (bytes.getData());
        static constexpr char kData[] = "data";
        // The array also holds the terminating zero, so the search ends at kData + 4. The position
        // is searched for, not assumed, because other chunks may come before the data.
        const auto* found = std::search (begin, begin + bytes.getSize(), kData, kData + 4);
        ASSERT_NE (found, begin + bytes.getSize());
        // The size follows the four letters of the chunk name. With "data" found at byte 36, the
        // size is in bytes 40 to 43.
        const auto dataSize = (size_t) (found - begin) + 4;
        for (size_t i = 0; i < 4; ++i)
        {
            bytes[dataSize + i] = (char) v.fill;
            // The RIFF size is in bytes 4 to 7, directly after the four letters "RIFF".
            if (v.riffToo)
                bytes[4 + i] = (char) v.fill;
        }
        dir.getChildFile (v.name).replaceWithData (bytes.getData(), bytes.getSize());
        // The broken file is the reference and not the input, so the length of the render does not
        // depend on it.
        const auto r = run ({ "--demo", "1", "out.wav", "--reference", v.name });
        ASSERT_EQ (r.exitCode, kExitOk) << r.err;
        // Every sample was read: nothing ended early.
        EXPECT_NE (r.err.find ("warning: reference: the length was not written in its header (a recording never finalised): "
                               "the reference holds all 96000 samples"),
                   std::string::npos) << r.err;
        EXPECT_EQ (r.err.find ("ended early"), std::string::npos) << r.err;
    }
}

// The reference is saved after the audio. A failure there must give a failing exit code and still
// tell the user that the WAV is usable.
TEST_F (RenderLearnTest, SaveReferenceFailuresSayWhyAndThatTheOutputWasWritten)
{
    juce::AudioBuffer<float> quiet (2, 48000);
    quiet.clear();
    writeWav ("silent.wav", quiet, 48000.0);
    // Opening a FIFO for writing normally blocks until someone reads from it. The target has to be
    // recognised before it is opened, or the run would hang here.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("pipe.tirnelxeref").getFullPathName().toRawUTF8(), 0600), 0);
    struct Case
    {
        const char* input;
        const char* target;
        const char* reason;
    };
    // The first case fails because of what was learned, the second because of where it should go.
    // Both messages must start with the same text and the full path of the target.
    const Case cases[] {
        { "silent.wav", "x.tirnelxeref", VantrelTemplateLearnController::kInputTooQuietText },
        { "--demo", "pipe.tirnelxeref", "pipe.tirnelxeref\" is not a regular file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        // Removes the output of the case before, so that the check for its existence speaks of
        // this run.
        dir.getChildFile ("out.wav").deleteFile();
        // --demo needs its length as a second argument, while a file name stands alone. The table
        // can thus hold one string for each input.
        const auto input = juce::String (c.input) == "--demo" ? juce::StringArray { "--demo", "1" } : juce::StringArray { c.input };
        auto args = input;
        args.addArray (juce::StringArray { "out.wav", "--learn", "--save-reference", c.target });
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, kExitFailure);
        const auto target = dir.getChildFile (c.target).getFullPathName();
        EXPECT_NE (r.err.find (("cannot save the learned curves to " + target + ": ").toStdString()), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (c.reason), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (("the output " + dir.getChildFile ("out.wav").getFullPathName() + " was written, the reference was not")
                                   .toStdString()),
                   std::string::npos)
            << r.err;
        EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile());
        // A failed save must not leave an empty or partial reference that a later run could load.
        EXPECT_FALSE (dir.getChildFile ("x.tirnelxeref").exists());
    }
}

TEST_F (RenderLearnTest, AnInputTooShortToLearnSaysHowLongItMustBe)
{
    juce::Random random (9);
    // The generator is captured by reference and runs on from file to file, so the three files
    // hold different noise. At 48 kHz, 480 samples are 10 ms, 4800 are 100 ms and 5760 are 120 ms.
    const auto noiseFile = [&] (const juce::String& name, int n) {
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, random.nextFloat() * 0.2f - 0.1f);
        writeWav (name, b, 48000.0);
    };
    noiseFile ("10ms.wav", 480);
    noiseFile ("100ms.wav", 4800);
    noiseFile ("enough.wav", 5760);
    for (const char* file : { "10ms.wav", "100ms.wav" })
    {
        SCOPED_TRACE (file);
        // An operation cannot work without learned curves, so a short input is an error here. With
        // --learn further down it is a warning, and the failed save is what makes the run fail.
        auto r = run ({ file, "out.wav", "--smart", "Static Deresonate" });
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("\"Static Deresonate\": the input is too short to learn: it lasts "), std::string::npos) << r.err;
        EXPECT_NE (r.err.find ("needs at least 5760 samples (120 ms) at 48000 Hz for one analysis frame"), std::string::npos) << r.err;
        // The input holds clear noise; blaming its level would send the user after the wrong
        // cause.
        EXPECT_EQ (r.err.find ("quiet"), std::string::npos) << r.err;

        r = run ({ file, "out.wav", "--learn", "--save-reference", "x.tirnelxeref" });
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("warning: the input is too short to learn"), std::string::npos) << r.err;
        EXPECT_NE (r.err.find ("cannot save the learned curves"), std::string::npos) << r.err;
    }
    EXPECT_NE (run ({ "10ms.wav", "out.wav", "--smart", "Auto HP/LP" }).err.find ("lasts 480 samples (10 ms)"), std::string::npos);
    // One analysis frame is enough to learn from.
    const auto r = run ({ "enough.wav", "out.wav", "--smart", "Static Deresonate" });
    // 5760 samples are exactly the stated minimum, so this guards the limit against being one
    // sample too strict.
    EXPECT_EQ (r.exitCode, kExitOk) << r.err;
}

namespace render_learn_tests
{
// The product whose analyser never finds room: every block of 64 KB is taken while it is made.
class ProcessorWithoutRoomForItsAnalyser final : public VantrelTirnelXEAudioProcessor
{
public:
    void prepareDisplayData() override
    {
        // The guard takes the free blocks for as long as it lives, that is until the base class
        // call returns or throws. The rest of the run has its memory back, so only the analyser
        // goes without.
        const test::NoBlockOf noRoom (std::size_t (64) << 10);
        VantrelTirnelXEAudioProcessor::prepareDisplayData();
    }
};
// An allocation of the learning pass fails (its processing stands in for the pass's buffers).
class ProcessorShortOfMemoryWhileLearning final : public VantrelTirnelXEAudioProcessor
{
public:
    // Throws only while the learner is at work. Blocks of an ordinary render go to the base class,
    // so the failure belongs to the learning pass.
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override
    {
        // findLearnController may return null, and the block is then processed as usual.
        if (auto* learner = findLearnController (*this); learner != nullptr && learner->isLearning())
            throw std::bad_alloc();
        VantrelTirnelXEAudioProcessor::processBlockDouble (buffer, midi, bypassed);
    }
};
} // namespace render_learn_tests

// Memory that runs out anywhere in the run, or for the processor itself, ends it with exit 1 and a
// message that names memory (not an abort, nor the exception's name), writing nothing.
TEST_F (RenderLearnTest, MemoryThatRunsOutInTheLearningPassOrForTheProcessorIsSaid)
{
    // In this style the child starts the test program afresh and runs this test up to its own
    // death statement, so it does not inherit a copy of a process that may have other threads. The
    // files are therefore written again in the child.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    juce::Random random (5);
    juce::AudioBuffer<float> noise (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
    writeWav ("loud.wav", noise, 48000.0);
    struct Case
    {
        const char* what;
        juce::StringArray args;
        ProcessorFactory factory;
    };
    // In the first case memory fails in the middle of the run, in the second before there is a
    // processor at all. Both must end in the same message.
    const Case cases[] = {
        { "the learning pass", { "loud.wav", "out.wav", "--smart", "Auto HP/LP" },
          [] { return std::make_unique<render_learn_tests::ProcessorShortOfMemoryWhileLearning>(); } },
        { "the processor", { "loud.wav", "out.wav" }, []() -> std::unique_ptr<juce::AudioProcessor> { throw std::bad_alloc(); } },
    };
    // The child turns its checks into its exit code: 0 only if the run failed, named memory, did
    // not show the exception's name and left no output. It copies the messages to std::cerr so
    // that a failing case shows them, and leaves through _Exit, without running destructors.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A child: an escaping bad_alloc would end the test program.
        EXPECT_EXIT (
            {
                const auto r = runWith (c.args, c.factory);
                std::cerr << r.err;
                const bool said = r.err.find ("tirnel-render: error: not enough memory") != std::string::npos
                                  && r.err.find ("bad_alloc") == std::string::npos;
                std::_Exit (r.exitCode == kExitFailure && said && ! dir.getChildFile ("out.wav").exists() ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

// Learning, and an operation that learns first, without room for the analyser end with exit 1 and
// say that memory ran short, never with a table of silence or "too quiet" for a loud input.
TEST_F (RenderLearnTest, LearningWithoutRoomForTheAnalyserFailsSayingSo)
{
    // Sanitizers reserve a huge range of addresses for their own records, so a limit on the
    // address space would stop them and not the analyser.
    if (test::kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    juce::Random random (3);
    juce::AudioBuffer<float> noise (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
    writeWav ("loud.wav", noise, 48000.0);
    // --learn would print a table and --smart would work from one. Both go through the learning
    // pass, so both must report the lack of memory.
    for (const juce::StringArray& args : { juce::StringArray { "loud.wav", "out.wav", "--learn" },
                                           juce::StringArray { "loud.wav", "out.wav", "--smart", "Auto HP/LP" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        // A child: the address space is limited while the analyser is made.
        EXPECT_EXIT (
            {
                const auto r = runWith (args, [] { return std::make_unique<render_learn_tests::ProcessorWithoutRoomForItsAnalyser>(); });
                std::cerr << r.err;
                const bool said = r.err.find ("Not enough memory for the analyser: nothing was learned.") != std::string::npos
                                  && r.err.find ("quiet") == std::string::npos;
                std::_Exit (r.exitCode == kExitFailure && said ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

TEST_F (RenderLearnTest, ReferencesFromFilesAndTheirFailures)
{
    juce::AudioBuffer<float> noise (2, 48000);
    juce::Random random (3);
    // The second channel copies the first, so the reference is the same on both sides.
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() * 0.2f - 0.1f), noise.setSample (1, i, noise.getSample (0, i));
    writeWav ("ref.wav", noise, 48000.0);
    auto r = run ({ "--demo", "2", "out.wav", "--reference", "ref.wav", "--plot", "ref.png" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;
    // A reference without problems adds no warning or note to the error stream.
    EXPECT_EQ (r.err, "");

    // Well-formed XML with the wrong root element: the refusal has to come from checking the
    // contents, not from a parsing error.
    dir.getChildFile ("bad.tirnelxeref").replaceWithText ("<Curves/>");
    r = run ({ "--demo", "2", "out.wav", "--reference", "bad.tirnelxeref" });
    EXPECT_EQ (r.exitCode, kExitFailure);
    EXPECT_NE (r.err.find ("Invalid file format"), std::string::npos) << r.err;

    r = run ({ "--demo", "2", "out.wav", "--reference", "missing.wav" });
    EXPECT_EQ (r.exitCode, kExitFailure);
    EXPECT_NE (r.err.find ("cannot find"), std::string::npos) << r.err;

    dir.getChildFile ("junk.wav").replaceWithText ("no audio");
    // --info renders nothing, and yet the reference is opened and checked.
    r = run ({ "--info", "--reference", "junk.wav" });
    EXPECT_EQ (r.exitCode, kExitFailure);
    EXPECT_NE (r.err.find ("junk.wav"), std::string::npos) << r.err;
}

TEST_F (RenderLearnTest, LearningOptionsNeedARenderAndTheProduct)
{
    struct Case
    {
        juce::StringArray args;
        int exit;
        const char* message;
    };
    // Arguments that are wrong in themselves give kExitUsage. "Static Match" without a reference
    // is spelled correctly but cannot be carried out, so it gives kExitFailure. The ranges fail
    // for two reasons, one being reversed and the other starting at 5; "5x" must not be read as 5,
    // and "HP,hp" counts as the same target twice.
    const Case cases[] {
        { { "--learn", "--info" }, kExitUsage, "--learn needs something to render" },
        { { "--smart", "Auto HP/LP", "--info" }, kExitUsage, "--smart needs something to render" },
        { { "--demo", "1", "o.wav", "--smart", "Louder" }, kExitUsage, "--smart needs one of \"Static Match\"" },
        { { "--demo", "1", "o.wav", "--save-reference", "x.txt" }, kExitUsage, "ending in .tirnelxeref" },
        { { "--demo", "1", "o.wav", "--smart", "Static Match" }, kExitFailure, "needs a reference" },
        { { "--demo", "1", "o.wav", "--amount", "50" }, kExitUsage, "need --smart NAME" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--range", "500-100" }, kExitUsage, "--range needs LOW-HIGH" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--range", "5-100" }, kExitUsage, "--range needs LOW-HIGH" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--amount", "150" }, kExitUsage, "--amount needs a percentage" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--amount", "5x" }, kExitUsage, "--amount needs a percentage" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--targets", "I,VII" }, kExitUsage, "unknown target \"VII\"" },
        { { "--demo", "1", "o.wav", "--smart", "Auto HP/LP", "--targets", "HP,hp" }, kExitUsage, "named twice" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exit) << c.args.joinIntoString (" ");
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
    }
    // A processor that is not the product has no learning controller. The run must say so and
    // fail, not render as if --learn had not been given.
    const auto generic = runWith ({ "--demo", "1", "o.wav", "--learn" },
                                  [] { return std::unique_ptr<juce::AudioProcessor> (new test::GainDelayStandIn()); });
    EXPECT_EQ (generic.exitCode, kExitFailure);
    EXPECT_NE (generic.err.find ("need the Tirnel XE processor"), std::string::npos) << generic.err;
}
} // namespace vantrel::render

namespace vantrel::render
{
namespace
{
// The bytes of every file in the folder, to show a refused run changed none (as strings: JUCE's
// comparison of two empty memory blocks hands memcmp a null pointer).
std::map<juce::String, std::string> contentsOf (const juce::File& folder)
{
    std::map<juce::String, std::string> contents;
    // Regular files and FIFOs directly in the folder are taken, without going into subfolders. The
    // map sorts by name, so two snapshots compare equal whatever order the folder is read in.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
    {
        struct stat info;
        // The entry is made before anything is read, so a file that cannot or must not be read
        // still counts by its name, and a new or missing one changes the map.
        auto& bytes = contents[f.getFileName()]; // a FIFO is listed, never read
        juce::MemoryBlock data;
        // The order of the conditions matters. stat follows links, so a link to /dev/zero shows up
        // as a device and is not loaded; loading it would not come to an end, and loading a FIFO
        // would wait for a writer.
        if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && f.loadFileAsData (data)
            && data.getSize() > 0)
            bytes.assign (static_cast<const char*> (data.getData()), data.getSize());
    }
    return contents;
}

// An error stream that raises a signal once the text written to it holds a trigger: a user who
// presses Ctrl-C while a progress line names that step.
class SignalOnText final : public std::stringbuf
{
public:
    SignalOnText (std::string triggerText, int signalToRaise) : trigger (std::move (triggerText)), signal (signalToRaise) {}

protected:
    // The text is stored first and searched afterwards, and the search covers everything written
    // so far. A trigger that arrives in pieces, such as "rendering " and then "100%", is therefore
    // found.
    std::streamsize xsputn (const char* s, std::streamsize n) override
    {
        const auto written = std::stringbuf::xsputn (s, n);
        if (! raised && str().find (trigger) != std::string::npos)
        {
            // Set before the signal is raised, so that text written from then on cannot raise it a
            // second time.
            raised = true;
            std::raise (signal);
        }
        return written;
    }

private:
    std::string trigger;
    int signal;
    bool raised = false;
};
} // namespace

TEST_F (RenderLearnTest, HostileReferenceFilesAreRefusedAndChangeNothing)
{
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // 100000 elements opened inside each other and not closed. A parser that calls itself for each
    // level could use up the stack, so the depth has to be refused early.
    dir.getChildFile ("deep.tirnelxeref")
        .replaceWithText (head + "<Reference>" + juce::String::repeatedString ("<Entry>", 100000) + "</Reference>");
    dir.getChildFile ("instruction.tirnelxeref").replaceWithText (head + "<Reference><Entry>1<?x y?></Entry></Reference>");
    // Reading from a FIFO without a writer would wait for ever, so the type of the file must be
    // checked before it is opened.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("pipe.tirnelxeref").getFullPathName().toRawUTF8(), 0600), 0);
    // 1048577 spaces, one byte more than the accepted 1048576.
    dir.getChildFile ("large.tirnelxeref").replaceWithText (juce::String::repeatedString (" ", (1 << 20) + 1));
    // The link has an ordinary name but leads to a device that gives bytes without end, so a limit
    // that trusts the reported size would not help.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (dir.getChildFile ("device.tirnelxeref"), false));
    // A WAV whose 'bext' chunk claims 4 GB, and an AIFF of 32767 bits per sample.
    const auto wav = test::wavWithLyingChunk ("bext", 0xFFFFFF00u);
    dir.getChildFile ("bext.wav").replaceWithData (wav.getData(), wav.getSize());
    const auto aiff = test::aiffClaimingBits (32767);
    dir.getChildFile ("bits.aiff").replaceWithData (aiff.getData(), aiff.getSize());

    const std::pair<const char*, const char*> cases[] {
        { "deep.tirnelxeref", "Invalid file format" },
        { "instruction.tirnelxeref", "Invalid file format" },
        { "pipe.tirnelxeref", "pipe.tirnelxeref\" is not a regular file" },
        { "large.tirnelxeref", "large.tirnelxeref\" is larger than 1048576 bytes" },
        { "device.tirnelxeref", "device.tirnelxeref\" is not a regular file" },
        { "bext.wav", "'bext' chunk claims 4294967040 bytes" },
        { "bits.aiff", "32767 bits per sample" },
    };
    // Taken after all the files are made and before the first run. One snapshot serves every case,
    // because no case may change the folder.
    const auto before = contentsOf (dir);
    for (const auto& [reference, reason] : cases)
    {
        SCOPED_TRACE (reference);
        const auto r = run ({ "--demo", "1", "out.wav", "--reference", reference });
        EXPECT_EQ (r.exitCode, kExitFailure) << r.err;
        EXPECT_NE (r.err.find (reason), std::string::npos) << r.err;
        EXPECT_EQ (contentsOf (dir), before) << "nothing written, nothing changed";
    }
}

TEST_F (RenderLearnTest, SignalsStopTheLearningPassAndTheReferenceAnalysis)
{
    juce::AudioBuffer<float> noise (2, 48000 * 4);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
    writeWav ("long.wav", noise, 48000.0);
    const auto before = contentsOf (dir);
    struct Case
    {
        juce::StringArray args;
        const char* step; // the progress line during which the signal comes
        int signal;
    };
    const Case cases[] {
        { { "--demo", "3", "out.wav", "--smart", "Auto HP/LP" }, "learning", SIGINT },
        { { "--demo", "3", "out.wav", "--smart", "Auto HP/LP" }, "learning", SIGHUP },
        { { "--demo", "3", "out.wav", "--reference", "long.wav" }, "analysing reference", SIGTERM },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step + std::string (" ") + std::to_string (c.signal));
        // Must exist before the tool writes its first line: by default these signals end the
        // process, and the raise inside the stream would take the test program with it.
        const StopSignals routed;
        SignalOnText errBuffer (c.step, c.signal);
        std::ostream err (&errBuffer);
        std::ostringstream out;
        // The tool is called directly and not through runWith, because the test has to supply the
        // error stream that raises the signal.
        const int code = runRenderTool (c.args, productFactory(), out, err, RunEnvironment { true });
        // The shell's convention for a program ended by a signal: 130 for SIGINT, 129 for SIGHUP
        // and 143 for SIGTERM.
        EXPECT_EQ (code, 128 + c.signal) << errBuffer.str();
        EXPECT_NE (errBuffer.str().find ("stopped by signal"), std::string::npos) << errBuffer.str();
        EXPECT_EQ (contentsOf (dir), before) << "no output, no temporary file";
    }
}
// A signal as the render's last block goes out (its progress line at 100 %): the WAV is whole and
// kept, the run stops before the next stage (the saved reference, a smart operation's plot) with
// 128 + the signal and says what it wrote and what not.
TEST_F (RenderLearnTest, ASignalAfterTheAudioStopsBeforeTheNextOutputAndKeepsTheWav)
{
    const auto wav = dir.getChildFile ("out.wav").getFullPathName().toStdString();
    struct Case
    {
        juce::StringArray args;
        std::string notWritten;
        int signal;
    };
    // Each case has a different output due after the WAV. The message must name that one with its
    // full path, so the text is built here from the test's folder.
    const Case cases[] {
        { { "--demo", "3", "out.wav", "--save-reference", "in.tirnelxeref" },
          "the reference " + dir.getChildFile ("in.tirnelxeref").getFullPathName().toStdString(), SIGTERM },
        { { "--demo", "3", "out.wav", "--smart", "Auto HP/LP", "--plot", "curves.png" },
          "the plot " + dir.getChildFile ("curves.png").getFullPathName().toStdString(), SIGHUP },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const StopSignals routed;
        // The trigger is the last progress line of the render, so at this point the audio is
        // finished and the next stage has not begun.
        SignalOnText errBuffer ("rendering 100%", c.signal);
        std::ostream err (&errBuffer);
        std::ostringstream out;
        const int code = runRenderTool (c.args, productFactory(), out, err, RunEnvironment { true });
        EXPECT_EQ (code, 128 + c.signal) << errBuffer.str();
        EXPECT_NE (errBuffer.str().find ("stopped by signal " + std::to_string (c.signal) + "; the output " + wav
                                         + " was written, " + c.notWritten + " was not"),
                   std::string::npos)
            << errBuffer.str();
        // All three seconds at 48 kHz, 144000 samples: the signal did not cut the file short.
        EXPECT_EQ (readWav (dir.getChildFile ("out.wav")).getNumSamples(), 3 * 48000);
        EXPECT_EQ (filesIn().joinIntoString (", "), "out.wav") << "nothing else, no temporary file";
        // The next case must find the folder without an output, so that what it finds afterwards
        // is its own.
        dir.getChildFile ("out.wav").deleteFile();
    }
}

// The settings file is reported once per name in a process: each case runs in a fresh folder.
class RenderSettingsFileTest : public RenderLearnTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (RenderSettingsFileTest, AnUnreadableSettingsFileIsReportedAndLeftAsItIs)
{
    // True puts a folder where the settings file should be; false puts a file there whose XML is
    // broken off.
    const bool folder = GetParam();
    const auto settings = appData.makerFolder().getChildFile ("ZEL Tirnel XE.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    // The subfolder makes the folder non-empty and serves as the mark that it was neither deleted
    // nor replaced. Creating it also creates the folder around it.
    if (folder)
        ASSERT_TRUE (settings.getChildFile ("inside").createDirectory());
    else
        ASSERT_TRUE (settings.replaceWithText ("<Vantrel><unclosed"));
    const auto r = run ({ "--demo", "1", "out.wav" });
    // Settings that cannot be read cost a warning, not the render.
    EXPECT_EQ (r.exitCode, kExitOk) << r.err;
    EXPECT_NE (r.err.find ("tirnel-render: warning: The settings file \"ZEL Tirnel XE.conf\" could not be read"),
               std::string::npos)
        << r.err;
    // The user's data must survive: the run may not overwrite the unreadable file with fresh
    // defaults.
    EXPECT_TRUE (folder ? settings.getChildFile ("inside").isDirectory() : settings.loadFileAsString() == "<Vantrel><unclosed")
        << "left as it is";
}

// Bool gives false and true, so there are two tests, each with a fixture of its own.
INSTANTIATE_TEST_SUITE_P (GarbageOrFolder, RenderSettingsFileTest, ::testing::Bool());
} // namespace vantrel::render
