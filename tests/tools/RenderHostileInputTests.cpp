// The render host against lying audio files, signals and a processor that makes non-finite
// samples: what is really in a file is rendered with a warning, impossible rates and channel
// counts are refused with a clear message, a stop leaves no temporary file behind and exits
// non-zero (a signal ignored from the start stays ignored), and non-finite output is an error.
#include "tests/tools/RenderStandIns.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/OfflineRenderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <limits>
#include <sstream>
#include <string>

namespace vantrel::render
{
namespace
{
// A plain PCM WAV: the 44-byte header claiming dataBytes of data (and a RIFF size to match, unless
// riffBytes is given), then presentFrames of a ramp.
juce::File writeRawWav (const juce::File& file, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                        std::uint32_t dataBytes, int presentFrames, std::int64_t riffBytes = -1)
{
    juce::MemoryOutputStream out;
    // The cast wraps like the header's 16-bit field: 2 channels of 16 bits give 4, but 65535
    // channels give 131070, stored as 65534.
    const auto bytesPerFrame = (std::uint16_t) (channels * bits / 8);
    out.write ("RIFF", 4);
    // 36 is the 44-byte header less the RIFF id and its size field, so dataBytes of 4000 gives
    // 4036. The sum is unsigned and wraps: 0xFFFFFFFF gives 35. riffBytes is 64 bits wide so that
    // 0xFFFFFFFF can be asked for and still differ from the default of -1.
    out.writeInt ((int) (riffBytes >= 0 ? (std::uint32_t) riffBytes : 36u + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * bytesPerFrame));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // Samples are written as 16 bits whatever `bits` says, so callers pass 16. The ramp peaks at
    // 199 * 100 = 19900, inside the 16-bit range. With 0 channels the inner loop writes nothing
    // and the file is only its header.
    for (int i = 0; i < presentFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.writeShort ((short) ((i % 200) * 100));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

class RenderHostileInputTest : public RenderFolderTest
{
protected:
    ToolRun runStandIn (const juce::StringArray& args, std::function<void (juce::AudioBuffer<float>&)> afterBlock = {})
    {
        // The factory holds its own copy of the hook and hands it to each processor it makes. A
        // hook that captures by reference still changes the test's own variables, which is how the
        // tests below count blocks.
        return runWith (args, [afterBlock] {
            auto p = std::make_unique<test::GainDelayStandIn> (0);
            p->afterBlock = afterBlock;
            return p;
        });
    }
};
} // namespace

TEST_F (RenderHostileInputTest, LyingFilesRenderWhatIsThereOrAreRefusedClearly)
{
    struct Case
    {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        // The header's claim and the frames really written are set apart on purpose: 20000 bytes
        // of 16-bit mono claim 10000 frames where only 9000 follow.
        std::uint32_t claimedBytes;
        int presentFrames;
        int exitCode;
        const char* message;  // in err
        int framesOut;        // in the output, when written
        // Left at -1, the RIFF size is worked out from claimedBytes; the two rows for recordings
        // never finalised set it themselves.
        std::int64_t riffBytes = -1;
    };
    // In the rows refused for their rate the sizes are honest (1000 frames of 4 bytes are 4000),
    // so only the rate can be the cause. 768000 Hz, the upper limit itself, is accepted.
    const Case cases[] = {
        // A data size of 0xFFFFFFFF gives no length, and nor do the sizes a recording never
        // finalised leaves (0 after a crash, 0xFFFFFFFF from a streaming writer): every frame is
        // rendered, at low rates too, with a warning that says so.
        { "data chunk claims 4 GB", 48000, 2, 0xFFFFFFFFu, 9000, kExitOk, "the length was not written in its header", 9000 },
        { "RIFF and data sizes 0", 48000, 2, 0, 9000, kExitOk,
          "the length was not written in its header (a recording never finalised); rendering the 9000 frames the file holds",
          9000, 0 },
        { "RIFF and data sizes 0xFFFFFFFF at 8 kHz", 8000, 1, 0xFFFFFFFFu, 4000, kExitOk,
          "the length was not written in its header (a recording never finalised); rendering the 4000 frames the file holds",
          4000, 0xFFFFFFFF },
        { "data chunk claims a little more", 48000, 1, 20000, 9000, kExitOk, "holds 9000", 9000 },
        { "header without data", 48000, 2, 4000, 0, kExitFailure, "holds no audio", 0 },
        { "rate 268435456 Hz", 268435456u, 2, 4000, 1000, kExitFailure, "sample rate of 268435456 Hz", 0 },
        { "rate 4000 Hz", 4000, 2, 4000, 1000, kExitFailure, "only 8000 to 768000 Hz", 0 },
        { "rate 768000 Hz", 768000, 1, 2000, 1000, kExitOk, "", 1000 },
        { "honest file", 44100, 2, 4000, 1000, kExitOk, "", 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An output left by the previous row would make the check for a missing file fail, so each
        // row starts without one.
        dir.getChildFile ("out.wav").deleteFile();
        writeRawWav (dir.getChildFile ("in.wav"), c.rate, c.channels, 16, c.claimedBytes, c.presentFrames, c.riffBytes);
        const auto r = runStandIn ({ "in.wav", "out.wav" });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        // An empty message is found at position 0, so the rows with "" ask nothing of err here.
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        // 4294967295 is what -1 looks like as an unsigned 32-bit number; it must not reach the
        // user as a channel count.
        EXPECT_EQ (r.err.find ("4294967295 channels"), std::string::npos) << r.err;
        if (c.exitCode == kExitOk)
            EXPECT_EQ (readWav (dir.getChildFile ("out.wav")).getNumSamples(), c.framesOut);
        else
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderHostileInputTest, ImpossibleChannelCountsAreRefusedWithoutNonsenseNumbers)
{
    // Both ends of the 16-bit field. The casts give the list a single element type, without which
    // the loop would not compile.
    for (const std::uint16_t channels : { (std::uint16_t) 0, (std::uint16_t) 65535 })
    {
        SCOPED_TRACE (channels);
        writeRawWav (dir.getChildFile ("in.wav"), 48000, channels, 16, 4000, 10);
        const auto r = runStandIn ({ "in.wav", "out.wav" });
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("tirnel-render: error: "), std::string::npos);
        EXPECT_EQ (r.err.find ("4294967295"), std::string::npos) << r.err;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderHostileInputTest, SignalsStopTheRenderAndLeaveNothingBehind)
{
    // Three seconds are 144000 frames, 563 blocks of 256, so a signal at block 20 comes long
    // before the render could finish by itself.
    writeWav ("in.wav", impulse (2, 48000 * 3), 48000.0);
    const auto before = filesIn();
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) // a closed terminal hangs up
    {
        SCOPED_TRACE (signal);
        // Must exist before the signal is raised: the default action of each of these three would
        // end the test process itself. It is made anew for each signal.
        const StopSignals routed;
        int blocks = 0;
        const auto r = runStandIn ({ "--block", "256", "in.wav", "out.wav" }, [&] (juce::AudioBuffer<float>&) {
            // Equality, not >=, so that the signal is raised once even if more blocks follow.
            // std::raise returns only after the handler has run on this thread.
            if (++blocks == 20)
                std::raise (signal); // as if the user pressed Ctrl-C or the system asked to stop
        });
        // The shell's convention for a process ended by a signal: SIGHUP (1) gives 129, SIGINT (2)
        // gives 130, SIGTERM (15) gives 143.
        EXPECT_EQ (r.exitCode, 128 + signal);
        EXPECT_NE (r.err.find ("stopped by signal"), std::string::npos) << r.err;
        // The margin above 20 allows a few blocks after the signal, yet is far from the 563 of a
        // full render.
        EXPECT_LT (blocks, 30) << "the render stops at the next block";
        EXPECT_EQ (filesIn(), before) << "left behind: " << filesIn().joinIntoString (", ");
    }
}

// Started under nohup (SIGHUP ignored) or in the background by a shell without job control (SIGINT
// ignored): the ignored signal stays ignored and the render goes on to its output; the others
// still stop it.
TEST_F (RenderHostileInputTest, ASignalIgnoredWhenTheRunStartsStaysIgnored)
{
    writeWav ("in.wav", impulse (2, 48000), 48000.0);
    struct Case
    {
        int ignored, raised, exitCode;
    };
    // The first two rows raise the very signal that is ignored and expect a full render. The third
    // ignores one and raises another, showing that ignoring SIGHUP does not shield the run from
    // SIGTERM.
    const Case cases[] { { SIGHUP, SIGHUP, kExitOk }, { SIGINT, SIGINT, kExitOk }, { SIGHUP, SIGTERM, 128 + SIGTERM } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ignored " + std::to_string (c.ignored) + ", raised " + std::to_string (c.raised));
        // `previous` keeps the action found here so that it can be put back after the run;
        // otherwise the ignored signal would stay ignored for the following rows and tests.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ASSERT_EQ (::sigaction (c.ignored, &ignore, &previous), 0);
        // Declared outside the braces because the result is checked after the signal routing has
        // ended.
        ToolRun r;
        {
            // Made after the signal was set to ignored, since that is the state the run must find
            // at its start. The braces end it before the earlier action is restored, so the two
            // are undone in reverse order.
            const StopSignals routed;
            int blocks = 0;
            r = runStandIn ({ "--block", "256", "in.wav", "out.wav" }, [&] (juce::AudioBuffer<float>&) {
                if (++blocks == 20)
                    std::raise (c.raised);
            });
        }
        ::sigaction (c.ignored, &previous, nullptr);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        const auto out = dir.getChildFile ("out.wav");
        if (c.exitCode == kExitOk)
            EXPECT_EQ (readWav (out).getNumSamples(), 48000) << "the whole render";
        else
            EXPECT_FALSE (out.exists());
        // The last row expects no output, so the file rendered by the row before it has to go.
        out.deleteFile();
    }
}

// A signal that comes while an input is opened: once the stop is set the open's reads give
// nothing, and the run ends as the signal asks, not with the file's "not readable". The signal is
// raised at the run's first line on err: the warning about the main input's header, written
// before the sidechain is opened.
TEST_F (RenderHostileInputTest, ASignalWhileAnInputOpensEndsTheRunAsTheSignalAsks)
{
    writeRawWav (dir.getChildFile ("in.wav"), 48000, 2, 16, 0, 4000, 0); // never finalised: a warning
    writeWav ("side.wav", impulse (2, 4000), 48000.0);
    const auto before = filesIn();
    // A string buffer that raises SIGTERM just before it takes its first text. The text is still
    // stored afterwards, so the test can read everything the run said.
    struct RaisingBuffer final : std::stringbuf
    {
        void raiseOnce()
        {
            if (! raised)
                std::raise (SIGTERM);
            raised = true;
        }
        // A stream may hand text over in runs, through xsputn, or character by character, through
        // overflow when the buffer has no room. Both are covered so that the first write raises
        // the signal whichever way it comes.
        std::streamsize xsputn (const char* text, std::streamsize n) override
        {
            raiseOnce();
            return std::stringbuf::xsputn (text, n);
        }
        int_type overflow (int_type c) override
        {
            raiseOnce();
            return std::stringbuf::overflow (c);
        }
        // Keeps later writes from raising again, and lets the test prove that the signal was
        // really sent: without a warning on err nothing would be raised.
        bool raised = false;
    } buffer;
    std::ostream err (&buffer);
    std::ostringstream out;
    const StopSignals routed;
    // Called directly, not through runStandIn, which has no way to take the test's own err stream.
    const int code = runRenderTool ({ "in.wav", "--sidechain", "side.wav", "out.wav" },
                                    [] { return std::make_unique<test::GainDelayStandIn> (0); }, out, err);
    const auto said = buffer.str();
    EXPECT_TRUE (buffer.raised);
    EXPECT_EQ (code, 128 + SIGTERM) << said;
    EXPECT_NE (said.find ("stopped by signal " + std::to_string (SIGTERM)), std::string::npos) << said;
    // The stop must be the reason given: a line about the sidechain would blame a file that is
    // perfectly readable.
    EXPECT_EQ (said.find ("sidechain:"), std::string::npos) << said;
    EXPECT_EQ (filesIn(), before);
}

TEST_F (RenderHostileInputTest, NonFiniteOutputIsCountedAndAnError)
{
    writeWav ("in.wav", impulse (2, 4096), 48000.0);
    struct Case
    {
        const char* name;
        float value;
        int exitCode;
    };
    // The finite row writes to the same places, so the failure of the other two comes from the
    // value and not from the hook.
    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), kExitFailure },
        { "infinity", std::numeric_limits<float>::infinity(), kExitFailure },
        { "finite", 0.5f, kExitOk },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dir.getChildFile ("out.wav").deleteFile();
        const auto r = runStandIn ({ "--block", "512", "in.wav", "out.wav" }, [&] (juce::AudioBuffer<float>& b) {
            // One sample per channel in each block: 4096 frames in blocks of 512 make 8 blocks,
            // and 8 * 2 gives the 16 samples the message must count. Changing the length or the
            // block size changes that number.
            b.setSample (0, 3, c.value);
            b.setSample (1, 7, c.value);
        });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        if (c.exitCode != kExitOk)
        {
            EXPECT_NE (r.err.find ("produced 16 output samples that are not finite"), std::string::npos) << r.err;
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        }
    }
}
TEST_F (RenderHostileInputTest, AnOutputThatIsAnInputUnderAnyNameIsRefused)
{
    writeWav ("in.wav", impulse (2, 4800), 48000.0);
    writeWav ("other.wav", impulse (2, 4800, 7), 48000.0);
    dir.getChildFile ("ref.tirnelxeref").replaceWithText ("<Reference/>");
    // The target is relative and is resolved from the link's own folder, so it means the in.wav
    // beside it.
    ASSERT_EQ (::symlink ("in.wav", dir.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    // A hard link has no target to follow: it is a second name of the same file, which comparing
    // resolved paths cannot show.
    ASSERT_EQ (::link (dir.getChildFile ("in.wav").getFullPathName().toRawUTF8(),
                       dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("other.wav", dir.getChildFile ("other-link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("in.wav", dir.getChildFile ("link.png").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::link (dir.getChildFile ("ref.tirnelxeref").getFullPathName().toRawUTF8(),
                       dir.getChildFile ("hard.tirnelxeref").getFullPathName().toRawUTF8()), 0);
    // The bytes as they were before any run, to compare with after each one.
    juce::MemoryBlock input, other, reference;
    dir.getChildFile ("in.wav").loadFileAsData (input);
    dir.getChildFile ("other.wav").loadFileAsData (other);
    dir.getChildFile ("ref.tirnelxeref").loadFileAsData (reference);

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] {
        { { "in.wav", "link.wav" }, "would overwrite the input" },
        { { "in.wav", "hard.wav" }, "would overwrite the input" },
        { { "in.wav", "./sub/../in.wav" }, "would overwrite the input" },
        { { "in.wav", "other.wav", "--reference", "other.wav" }, "would overwrite the reference" },
        { { "in.wav", "other-link.wav", "--reference", "other.wav" }, "would overwrite the reference" },
        { { "in.wav", "out.wav", "--sidechain", "other.wav", "--plot", "link.png" }, "would overwrite the input" },
        { { "in.wav", "out.wav", "--learn", "--reference", "ref.tirnelxeref", "--save-reference", "hard.tirnelxeref" },
          "would overwrite the reference" },
    };
    // "./sub/../in.wav" only resolves if sub exists, so the folder is made before the runs, and
    // before the file list is taken.
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory());
    const auto before = filesIn();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = runStandIn (c.args);
        EXPECT_EQ (r.exitCode, kExitFailure) << r.err;
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        EXPECT_EQ (filesIn(), before);
        // Read again for each row, because a file overwritten in place would leave the list of
        // names unchanged.
        juce::MemoryBlock inputNow, otherNow, referenceNow;
        dir.getChildFile ("in.wav").loadFileAsData (inputNow);
        dir.getChildFile ("other.wav").loadFileAsData (otherNow);
        dir.getChildFile ("ref.tirnelxeref").loadFileAsData (referenceNow);
        EXPECT_EQ (inputNow, input);
        EXPECT_EQ (otherNow, other);
        EXPECT_EQ (referenceNow, reference);
    }
}

TEST_F (RenderHostileInputTest, HostileInputFilesAreRefusedAtOnce)
{
    // A WAV whose metadata chunk claims far more than the file, and one whose format is no PCM.
    const auto wavWith = [] (const char* id, std::uint32_t length, std::uint16_t bits) {
        juce::MemoryOutputStream out;
        // The length is given because the literal holds zero bytes, at which a plain C string
        // would end.
        out.write ("RIFF\0\0\0\0WAVEfmt ", 16);
        // The format chunk as little-endian ints, some packing two 16-bit fields. 0x00020001 is
        // format 1 (PCM) with 2 channels; the last holds the frame size low and the bits high, so
        // 16 bits give 0x00100004 and 12 bits 0x000C0003.
        for (const int v : { 16, 0x00020001, 48000, 48000 * 2 * bits / 8, (bits << 16) | (2 * bits / 8) })
            out.writeInt (v);
        out.write (id, 4);
        // Only 100 bytes follow, whatever length is claimed; the whole file is 4152 bytes.
        out.writeInt ((int) length);
        out.writeRepeatedByte (0, 100);
        out.write ("data", 4);
        out.writeInt (4000);
        out.writeRepeatedByte (0, 4000);
        return out.getMemoryBlock();
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    };
    // The claims lie far past the file's end, and two of them would be negative as signed 32-bit
    // numbers; 0xFFFFFFF0 must be reported as 4294967280. The JUNK row claims nothing, leaving the
    // 12 bits as the thing to refuse.
    const Case cases[] {
        { "bext.wav", wavWith ("bext", 0xFFFFFFF0u, 16), "'bext' chunk claims 4294967280 bytes" },
        { "cue.wav", wavWith ("cue ", 0x10000000u, 16), "'cue ' chunk claims" },
        { "smpl.wav", wavWith ("smpl", 0x80000000u, 16), "'smpl' chunk claims" },
        { "bits.wav", wavWith ("JUNK", 0, 12), "12 bits per sample" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dir.getChildFile (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // Taken after the hostile file is written, so that the file itself does not count as
        // something left behind.
        const auto before = filesIn();
        // Each file is tried both as the main input and as the sidechain of a demo signal, and
        // must be refused with the same message either way.
        for (const bool asSidechain : { false, true })
        {
            const auto r = asSidechain ? runStandIn ({ "--demo", "1", "out.wav", "--sidechain", c.name })
                                       : runStandIn ({ c.name, "out.wav" });
            EXPECT_EQ (r.exitCode, kExitFailure) << r.err;
            EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
            EXPECT_EQ (filesIn(), before);
        }
    }
}
} // namespace vantrel::render
