// Reference curves from audio files: real WAV, FLAC and Ogg Vorbis decodes, the same curves for the
// same audio in any lossless format and as learned live, progress, and the files that are refused or
// end early.
#include "tests/analysis/LearnTestSupport.h"
#include "analysis/ReferenceFile.h"
#include "analysis/CheckedAudioFile.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
class AudioFileAnalysisTest : public AppDataTest
{
protected:
    juce::File folder = makeUniqueTemporaryFolder ("analysis");
    ~AudioFileAnalysisTest() override { folder.deleteRecursively(); }

    // Writes the channels (each the same length) with the format, 24-bit where the format has bits.
    juce::File write (juce::AudioFormat& format, const juce::String& name, const std::vector<std::vector<double>>& channels,
                      double rate = kLearnRate, int qualityIndex = 0)
    {
        auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned) channels.size(), 24, {}, qualityIndex));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();
        const int n = (int) channels[0].size();
        juce::AudioBuffer<float> buffer ((int) channels.size(), n);
        for (int c = 0; c < (int) channels.size(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (float) channels[(size_t) c][(size_t) i]);
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
        return file;
    }

    // Runs an analysis to its end; returns the progress values seen on the way.
    static std::vector<int> analyse (VantrelTemplateLearnController& c, const juce::File& file)
    {
        std::vector<int> seen;
        EXPECT_TRUE (c.analyzeAudioFile (file)) << c.getAnalyzerMessage();
        for (int i = 0; i < 20000 && ! c.isAnalyzerFinished(); ++i)
        {
            const int p = c.getAnalyzerProgress();
            if (seen.empty() || seen.back() != p)
                seen.push_back (p);
            juce::Thread::sleep (1);
        }
        seen.push_back (c.getAnalyzerProgress());
        EXPECT_TRUE (c.finishAnalyzer (true));
        EXPECT_EQ (c.getAnalyzerProgress(), -1);
        return seen;
    }

    static std::vector<double> looped (const std::vector<double>& period, double seconds)
    {
        std::vector<double> out ((size_t) (seconds * kLearnRate));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = period[i % period.size()];
        return out;
    }
};

void expectSameCurves (const CurveTriple& a, const CurveTriple& b, double tolerance, double lowHz, double highHz, const char* what)
{
    const auto& grid = learnFrequencyGrid();
    for (int i = 0; i < kLearnPointCount; ++i)
    {
        if (grid[(size_t) i] < lowHz || grid[(size_t) i] > highHz)
            continue;
        EXPECT_NEAR (a.average[(size_t) i], b.average[(size_t) i], tolerance) << what << " average at " << grid[(size_t) i];
        EXPECT_NEAR (a.gatedMean[(size_t) i], b.gatedMean[(size_t) i], tolerance) << what << " gated at " << grid[(size_t) i];
        EXPECT_NEAR (a.upperLevel[(size_t) i], b.upperLevel[(size_t) i], tolerance) << what << " upper at " << grid[(size_t) i];
    }
}

// The average and gated-mean curves flat around their own means between the limits (pink noise on
// the constant relative width grid). The upper level is not: a narrow band holds few bins, its frame
// levels scatter more, and its 95th percentile sits further above its mean.
void expectFlat (const CurveTriple& t, double tolerance, double lowHz, double highHz, const char* what)
{
    const auto& grid = learnFrequencyGrid();
    for (const auto* curve : { &t.average, &t.gatedMean })
    {
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < kLearnPointCount; ++i)
            if (grid[(size_t) i] >= lowHz && grid[(size_t) i] <= highHz)
            {
                sum += (*curve)[(size_t) i];
                ++count;
            }
        for (int i = 0; i < kLearnPointCount; ++i)
            if (grid[(size_t) i] >= lowHz && grid[(size_t) i] <= highHz)
            {
                EXPECT_NEAR ((*curve)[(size_t) i], sum / count, tolerance) << what << " at " << grid[(size_t) i];
            }
    }
}
} // namespace

TEST_F (AudioFileAnalysisTest, WavAndFlacGiveIdenticalCurvesAndProgressRunsTo100)
{
    const auto noise = looped (pinkNoise(), 6.0);
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto wavFile = write (wav, "noise.wav", { noise, noise });
    const auto flacFile = write (flac, "noise.flac", { noise, noise });

    VantrelTemplateLearnController c (nullptr, {});
    EXPECT_EQ (c.getAnalyzerProgress(), -1);
    EXPECT_FALSE (c.isAnalyzerFinished());
    const auto progress = analyse (c, wavFile);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_EQ (progress.back(), 100);
    EXPECT_TRUE (c.hasReference());
    EXPECT_FALSE (c.isReferenceFlat());
    const auto fromWav = c.getReferenceTriple();

    analyse (c, flacFile);
    const auto fromFlac = c.getReferenceTriple();
    EXPECT_EQ (fromWav.average, fromFlac.average);
    EXPECT_EQ (fromWav.gatedMean, fromFlac.gatedMean);
    EXPECT_EQ (fromWav.upperLevel, fromFlac.upperLevel);
    EXPECT_EQ (c.getAnalyzerMessage(), "");

    // Pink noise: flat on the grid, as when learned.
    expectFlat (fromWav, 1.0, 40.0, 16000.0, "pink");
}

TEST_F (AudioFileAnalysisTest, MonoFileFeedsBothChannelsAndOggDecodesClose)
{
    const auto noise = looped (pinkNoise(), 4.0);
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    VantrelTemplateLearnController c (nullptr, {});
    analyse (c, write (wav, "stereo.wav", { noise, noise }));
    const auto stereo = c.getReferenceTriple();
    analyse (c, write (wav, "mono.wav", { noise }));
    const auto mono = c.getReferenceTriple();
    EXPECT_EQ (stereo.gatedMean, mono.gatedMean);
    EXPECT_EQ (stereo.upperLevel, mono.upperLevel);

    // A lossy codec at its highest quality: within 1 dB where it keeps the signal.
    analyse (c, write (ogg, "noise.ogg", { noise, noise }, kLearnRate, ogg.getQualityOptions().size() - 1));
    expectSameCurves (stereo, c.getReferenceTriple(), 1.0, 40.0, 12000.0, "ogg");
}

TEST_F (AudioFileAnalysisTest, FileAnalysisMatchesLiveLearning)
{
    const auto period = pinkNoise();
    const double seconds = 8.0;
    juce::WavAudioFormat wav;
    // 24-bit file samples against the double stream: a difference far below the curves' resolution.
    const auto file = write (wav, "live.wav", { looped (period, seconds), looped (period, seconds) });
    VantrelTemplateLearnController c (nullptr, {});
    analyse (c, file);

    auto p = makeLearningProcessor();
    learn (*p, period, seconds);
    // The live tap runs the analyser's hops after each sub-block of at most 32 samples, the file
    // analysis after every sample, and learning starts from a reset that keeps the analyser's
    // current (silent) frame: a handful of the ~800 hops see other frames. On stationary noise
    // that moves a band by far less than 0.25 dB; the edges of the grid, with one or two bins per
    // band, are left out.
    expectSameCurves (c.getReferenceTriple(), p->getLearnController().getLearnedCurves(), 0.25, 40.0, 16000.0, "live");
}

TEST_F (AudioFileAnalysisTest, ProgressAfterEachBlockOfAShortFile)
{
    juce::WavAudioFormat wav;
    const auto noise = pinkNoise (13);
    const auto file = write (wav, "short.wav", { std::vector<double> (noise.begin(), noise.begin() + 5000) });
    VantrelTemplateLearnController c (nullptr, {});
    CheckedAudio audio;
    ASSERT_TRUE (openCheckedAudioFile (file, audio).wasOk());
    VantrelTemplateLearnController::AnalyzerThread analysis (c, std::move (audio.reader), audio.framesPresent, false);
    std::vector<int> seen;
    analysis.blockPublished = [&seen] (int percent) { seen.push_back (percent); };
    EXPECT_EQ (analysis.progress.load(), 0);
    ASSERT_EQ (analysis.prepare(), juce::String());
    analysis.run(); // on this thread: blocks of 2048, 2048 and 904 frames
    EXPECT_EQ (seen, (std::vector<int> { 0, 40, 81 }));
    EXPECT_EQ (analysis.progress.load(), 100);
    EXPECT_EQ (analysis.framesAnalysed.load(), 5000);
    EXPECT_TRUE (c.hasReference());
}

TEST_F (AudioFileAnalysisTest, RefusedFilesSayWhyAndChangeNothing)
{
    juce::WavAudioFormat wav;
    const auto noise = looped (pinkNoise (14), 0.5);
    const auto good = write (wav, "good.wav", { noise, noise });
    VantrelTemplateLearnController c (nullptr, {});

    // A WAV under a name no format claims.
    const auto text = folder.getChildFile ("audio.txt");
    ASSERT_TRUE (good.copyFileTo (text));
    EXPECT_FALSE (c.analyzeAudioFile (text));
    EXPECT_TRUE (c.getAnalyzerMessage().isNotEmpty());

    EXPECT_FALSE (c.analyzeAudioFile (folder.getChildFile ("missing.wav")));
    EXPECT_TRUE (c.getAnalyzerMessage().isNotEmpty());

    // Not audio at all.
    const auto junk = folder.getChildFile ("junk.wav");
    junk.replaceWithText ("this is no audio file");
    EXPECT_FALSE (c.analyzeAudioFile (junk));
    EXPECT_TRUE (c.getAnalyzerMessage().contains ("junk.wav"));

    // A header claiming 40 MHz.
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    auto* header = static_cast<unsigned char*> (bytes.getData());
    const char tag[] = "fmt ";
    const auto fmt = (size_t) (std::search (header, header + 200, tag, tag + 4) - header);
    ASSERT_LT (fmt, 190u);
    const unsigned char rate[] { 0x00, 0x5A, 0x62, 0x02 }; // little-endian 40 MHz
    std::copy (std::begin (rate), std::end (rate), header + fmt + 12);
    const auto fast = folder.getChildFile ("fast.wav");
    fast.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_FALSE (c.analyzeAudioFile (fast));
    EXPECT_TRUE (c.getAnalyzerMessage().contains ("sample rate")) << c.getAnalyzerMessage();

    EXPECT_FALSE (c.hasReference());
    EXPECT_EQ (c.getAnalyzerProgress(), -1);
}

TEST_F (AudioFileAnalysisTest, EmptyFileEndsAtOnceAndTruncatedFileGivesWhatWasRead)
{
    juce::WavAudioFormat wav;
    VantrelTemplateLearnController c (nullptr, {});
    analyse (c, write (wav, "empty.wav", { std::vector<double> {}, std::vector<double> {} }));
    EXPECT_FALSE (c.hasReference());

    const auto noise = looped (pinkNoise (16), 3.0);
    const auto whole = write (wav, "whole.wav", { noise, noise });
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto cut = folder.getChildFile ("cut.wav");
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    analyse (c, cut);
    EXPECT_TRUE (c.hasReference());
    EXPECT_TRUE (c.getAnalyzerMessage().contains ("ended early")) << c.getAnalyzerMessage();
    // What was read is pink noise: flat, not pulled down by the padding.
    const auto r = c.getReferenceTriple();
    expectFlat (r, 1.0, 60.0, 16000.0, "cut");
}

TEST_F (AudioFileAnalysisTest, FilesWithoutACompleteFrameAreRefusedAndTheReferenceStays)
{
    juce::WavAudioFormat wav;
    const auto noise = looped (pinkNoise (16), 1.0);
    const auto first = [&noise] (int n) { return std::vector<double> (noise.begin(), noise.begin() + n); };
    // A file cut inside its audio: the header announces 1 s, 3000 frames are there.
    juce::MemoryBlock bytes;
    write (wav, "whole.wav", { noise }).loadFileAsData (bytes);
    const auto truncated = folder.getChildFile ("truncated.wav");
    truncated.replaceWithData (bytes.getData(), bytes.getSize() - (size_t) (noise.size() - 3000) * 3);
    // Silence announced for 2 s and cut after 1 s: more than a frame was read, and it is silent.
    juce::MemoryBlock silence;
    write (wav, "silence.wav", { std::vector<double> (96000, 0.0) }).loadFileAsData (silence);
    const auto silentCut = folder.getChildFile ("silent-cut.wav");
    silentCut.replaceWithData (silence.getData(), silence.getSize() - (size_t) 48000 * 3);

    struct Case
    {
        const char* name;
        juce::File file;
        const char* message;
    };
    const Case refused[] {
        { "silent", write (wav, "silent.wav", { std::vector<double> (96000, 0.0) }), "the file is silent" },
        { "10 ms", write (wav, "10ms.wav", { first (480) }),
          "too short to analyse: it lasts 480 samples (10 ms) and needs at least 5760 samples (120 ms) at 48000 Hz" },
        { "one hop short", write (wav, "short.wav", { first (5759) }), "too short to analyse" },
        { "44.1 kHz", write (wav, "short44.wav", { first (5119) }, 44100.0), "needs at least 5120 samples (116 ms) at 44100 Hz" },
        { "truncated", truncated, "ended early, after 3000 samples (62 ms), before one complete analysis frame" },
        { "silent, cut", silentCut, "the file ended early, after 48000 samples (1000 ms), and what could be read is silent" },
    };
    VantrelTemplateLearnController c (nullptr, {});
    c.resetReference();
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        analyse (c, r.file);
        EXPECT_TRUE (c.getAnalyzerMessage().contains (r.message)) << c.getAnalyzerMessage();
        EXPECT_FALSE (c.getAnalyzerMessage().contains ("holds the")) << c.getAnalyzerMessage();
        EXPECT_TRUE (c.wasAnalysisRefused());
        // The flat reference the user had is still there.
        EXPECT_TRUE (c.hasReference());
        EXPECT_TRUE (c.isReferenceFlat());
        EXPECT_EQ (c.getReferenceTriple().gatedMean[20], VantrelTemplateLearnController::kFlatReferenceDb);
    }

    // One frame is enough: exactly the length the message names.
    for (const double rate : { 48000.0, 44100.0 })
    {
        analyse (c, write (wav, "enough" + juce::String (rate) + ".wav", { first (analysis::samplesBeforeFirstStatisticsFrame (rate)) }, rate));
        EXPECT_EQ (c.getAnalyzerMessage(), "") << rate;
        EXPECT_FALSE (c.wasAnalysisRefused()) << rate;
        EXPECT_FALSE (c.isReferenceFlat()) << rate;
        EXPECT_TRUE (c.getReferenceTriple().holdsMeasuredFrame()) << rate;
    }
    // Stopped before a frame was measured: refused too, and the message says it was stopped.
    c.resetReference();
    ASSERT_TRUE (c.analyzeAudioFile (refused[0].file));
    c.stopAnalyzer();
    for (int i = 0; i < 20000 && ! c.isAnalyzerFinished(); ++i)
        juce::Thread::sleep (1);
    EXPECT_TRUE (c.finishAnalyzer (true));
    EXPECT_TRUE (c.wasAnalysisRefused());
    EXPECT_TRUE (c.getAnalyzerMessage().startsWith ("the analysis was stopped")) << c.getAnalyzerMessage();
    EXPECT_TRUE (c.isReferenceFlat());

    // Without a reference before, there is none after.
    VantrelTemplateLearnController fresh (nullptr, {});
    analyse (fresh, refused[0].file);
    EXPECT_FALSE (fresh.hasReference());

    // A reference file whose curves hold no measured level is refused as well.
    c.resetReference();
    const auto empty = folder.getChildFile ("empty.tirnelxeref");
    ASSERT_TRUE (writeReferenceFile (empty, learnFrequencyGrid(), CurveTriple::filled (kNoLevelDb)));
    juce::String error;
    EXPECT_FALSE (c.loadReferenceFile (empty, error));
    EXPECT_TRUE (error.contains ("no measured level")) << error;
    EXPECT_TRUE (c.isReferenceFlat());
}

TEST_F (AudioFileAnalysisTest, StoppingEndsTheRunAndANewAnalysisReplacesTheOld)
{
    juce::WavAudioFormat wav;
    const auto noise = looped (pinkNoise(), 20.0);
    const auto file = write (wav, "long.wav", { noise, noise });
    VantrelTemplateLearnController c (nullptr, {});
    ASSERT_TRUE (c.analyzeAudioFile (file));
    ASSERT_TRUE (c.analyzeAudioFile (file)); // the first one is stopped and replaced
    c.stopAnalyzer();
    for (int i = 0; i < 5000 && ! c.isAnalyzerFinished(); ++i)
        juce::Thread::sleep (1);
    EXPECT_TRUE (c.isAnalyzerFinished());
    EXPECT_EQ (c.getAnalyzerProgress(), 100);
    EXPECT_TRUE (c.finishAnalyzer (false));
    EXPECT_TRUE (c.finishAnalyzer (true));
    EXPECT_FALSE (c.finishAnalyzer (true));
}
} // namespace vantrel::test
