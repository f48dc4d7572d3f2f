// The checked audio road: honest files of every format open with all their frames; headers that
// lie about chunk sizes, sample sizes or lengths are refused with their reason or cut to the frames
// really there; nothing but a regular file is opened; a stop ends the reads.
#include "analysis/CheckedAudioFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace vantrel::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kFrames = 96000; // two seconds

// Each test gets its own temporary folder, so files saved under the same names in different tests
// can't meet. The tests keep their CheckedAudio objects as locals of the test body, which go
// before the fixture does, so the readers are gone when the destructor deletes the folder.
class CheckedAudioFileTest : public ::testing::Test
{
protected:
    juce::File folder = makeUniqueTemporaryFolder ("checked-audio");
    ~CheckedAudioFileTest() override { folder.deleteRecursively(); }

    // Two seconds of a stereo sine, 24-bit where the format has bits.
    juce::MemoryBlock encode (juce::AudioFormat& format)
    {
        // The phase moves 0.05 radians a frame, a period of about 126 frames, so any 1000 frames
        // hold several full swings close to the 0.5 peak. That is why the tests can ask for a
        // magnitude above 0.3 wherever they read. The channel number shifts the phase, so the two
        // channels differ.
        juce::AudioBuffer<float> sine (2, kFrames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kFrames; ++i)
                sine.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i + ch));
        juce::MemoryBlock bytes;
        {
            // The writer owns the stream once it has been created. Both must be destroyed before
            // the block is returned, because the writer completes the headers and the stream trims
            // the block to its real size only then; hence the inner scope.
            auto* stream = new juce::MemoryOutputStream (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, kRate, 2, 24, {}, 0));
            EXPECT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (sine, 0, kFrames);
        }
        return bytes;
    }

    juce::File save (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Scans byte by byte and returns the offset of the tag itself, or npos when it is absent. The
    // first match wins unless last is set, which keeps scanning to the end. The tag needs at least
    // four characters. Writing the bound as i + 4 <= size keeps blocks shorter than four bytes
    // from wrapping round.
    static size_t find (const juce::MemoryBlock& bytes, const char* tag, bool last = false)
    {
        const auto* b = static_cast<const char*> (bytes.getData());
        size_t found = std::string::npos;
        for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (b + i, tag, 4) == 0)
            {
                found = i;
                if (! last)
                    break;
            }
        return found;
    }
};

// The RIFF header (sizes 0) and the format chunk of a PCM WAV.
void writeRiffAndFormat (juce::MemoryOutputStream& out, int channels, int rate, int bits)
{
    // Writes 36 bytes in all, so the next chunk starts at offset 36. The RIFF size at offset 4 is
    // only a placeholder, which both callers overwrite once the whole length is known.
    out.write ("RIFF", 4);
    out.writeInt (0);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    // Bytes per second, then bytes per frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
}

// A WAV of 16-bit stereo: a format chunk, the extra chunk given (id, claimed length, bytes present)
// and 1000 frames of data, the extra chunk before or after them.
juce::MemoryBlock wavWithChunk (const char* id, std::uint32_t claimed, size_t present, bool afterData = false)
{
    juce::MemoryOutputStream out;
    writeRiffAndFormat (out, 2, 48000, 16);
    // The claimed length and the bytes really written are independent, which is what lets a case
    // lie about its chunk while the rest of the file stays well formed.
    const auto extra = [&] {
        out.write (id, 4);
        out.writeInt ((int) claimed);
        out.writeRepeatedByte (0, present);
    };
    if (! afterData)
        extra();
    out.write ("data", 4);
    // 4000 bytes are 1000 frames of 2 channels at 2 bytes. Every byte is 1, so every sample reads
    // as 0x0101, which is 257.
    out.writeInt (4000);
    out.writeRepeatedByte (1, 4000);
    if (afterData)
        extra();
    auto bytes = out.getMemoryBlock();
    // The RIFF size counts everything after its own first 8 bytes and is stored low byte first. It
    // tells the truth even when the extra chunk lies, so a refusal comes from the chunk and not
    // from the RIFF header.
    const auto riffLength = (std::uint32_t) (bytes.getSize() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + (size_t) i] = (char) ((riffLength >> (8 * i)) & 0xFF);
    return bytes;
}
} // namespace

TEST_F (CheckedAudioFileTest, HonestFilesOfEveryFormatOpenWithAllTheirFrames)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<juce::AudioFormat*, const char*> formats[] { { &wav, "a.wav" }, { &aiff, "a.aiff" },
                                                                 { &flac, "a.flac" }, { &ogg, "a.ogg" } };
    for (const auto& [format, name] : formats)
    {
        SCOPED_TRACE (name);
        CheckedAudio audio;
        const auto opened = openCheckedAudioFile (save (name, encode (*format)), audio);
        ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        // The claimed count is what the headers say and the present count is what the file really
        // holds. For an honest file both equal the frames that were encoded; the later tests drive
        // them apart.
        EXPECT_EQ (audio.framesClaimed, kFrames);
        EXPECT_EQ (audio.framesPresent, kFrames);
        EXPECT_EQ (audio.reader->numChannels, 2u);
        EXPECT_EQ (audio.reader->sampleRate, kRate);
        juce::AudioBuffer<float> tail (2, 1000);
        // Reads frames 95000 to 95999, since a reader that opened well could still run out before
        // the end.
        ASSERT_TRUE (audio.reader->read (&tail, 0, 1000, kFrames - 1000, true, true));
        EXPECT_GT (tail.getMagnitude (0, 1000), 0.3f) << "the audio is there to its last frame";
    }
}

TEST_F (CheckedAudioFileTest, FlacBehindAnId3TagOpensAndATagPastTheEndIsRefused)
{
    juce::FlacAudioFormat flac;
    const auto stream = encode (flac);
    // Builds a ten-byte ID3 header, the padding and then the FLAC stream. Only the last of the
    // four size bytes is set, and each of those carries seven bits, so sizeByte must stay below
    // 128. With 100 and 100 the stream starts at byte 110, just where the tag says; with 120 and
    // 100 the tag points 20 bytes into the stream.
    const auto tagged = [&stream] (std::uint8_t sizeByte, size_t padding) {
        juce::MemoryOutputStream out;
        const std::uint8_t header[10] { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, sizeByte };
        out.write (header, 10);
        out.writeRepeatedByte (0, padding);
        out << stream;
        return out.getMemoryBlock();
    };
    CheckedAudio audio;
    auto opened = openCheckedAudioFile (save ("tagged.flac", tagged (100, 100)), audio);
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
    EXPECT_EQ (audio.framesPresent, kFrames);
    juce::AudioBuffer<float> tail (2, 1000);
    ASSERT_TRUE (audio.reader->read (&tail, 0, 1000, kFrames - 1000, true, true));
    EXPECT_GT (tail.getMagnitude (0, 1000), 0.3f);

    // A tag whose size does not lead to the stream is no FLAC file.
    opened = openCheckedAudioFile (save ("lying.flac", tagged (120, 100)), audio);
    EXPECT_TRUE (opened.failed());
    EXPECT_TRUE (opened.getErrorMessage().contains ("not an audio file in a supported format")) << opened.getErrorMessage();
}

TEST_F (CheckedAudioFileTest, LyingChunksAndSampleSizesAreRefusedWithTheirReason)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto aiffBytes = encode (aiff);
    const auto flacBytes = encode (flac);
    const auto oggBytes = encode (ogg);
    // Takes the block by value, so each case damages its own copy and the encoded originals stay
    // whole for the cases after it.
    const auto patched = [] (juce::MemoryBlock bytes, size_t at, std::initializer_list<std::uint8_t> values) {
        for (const auto v : values)
            bytes[at++] = (char) v;
        return bytes;
    };
    // Skips the chunk's id and size, which leaves the offset at the channel count. The frame count
    // follows in four bytes, so the sample size sits at comm + 6. AIFF stores numbers high byte
    // first, so 0x7F, 0xFF is 32767.
    const auto comm = find (aiffBytes, "COMM") + 8;
    // The last page is the one whose position gives the length of the stream. That position is
    // eight bytes, low byte first, six bytes into the page: 00 10 A5 D4 E8 is 0xE8D4A51000, or
    // 10^12.
    const auto lastPage = find (oggBytes, "OggS", true);

    struct Case
    {
        const char* name;
        const char* file;
        juce::MemoryBlock bytes;
        const char* reason;
    };
    // Most rows claim more than the file holds, but the 2 MB LIST really has all its 2097152
    // bytes, so only a limit on the chunk's own size can refuse it. The FLAC row patches the three
    // length bytes after the "fLaC" mark and the block's type byte, claiming 8388607 bytes. The
    // reasons are matched as parts of the message, so rewording a message means changing them
    // here.
    const Case cases[] {
        { "bext claims 4 GB", "bext.wav", wavWithChunk ("bext", 0xFFFFFF00u, 602), "'bext' chunk claims 4294967040 bytes" },
        { "cue claims 2 GB", "cue.wav", wavWithChunk ("cue ", 0x7FFFFFF0u, 28), "'cue ' chunk claims" },
        { "smpl claims more than the file", "smpl.wav", wavWithChunk ("smpl", 100000, 60), "'smpl' chunk claims 100000 bytes" },
        { "LIST of 2 MB", "list.wav", wavWithChunk ("LIST", 2u << 20, 2u << 20), "more than such a chunk can hold" },
        { "LIST after the data claims 4 GB", "tail.wav", wavWithChunk ("LIST", 0xFFFFFFF0u, 40, true), "'LIST' chunk claims" },
        { "AIFF of 32767 bits", "bits.aiff", patched (aiffBytes, comm + 6, { 0x7F, 0xFF }), "32767 bits per sample" },
        { "AIFF without channels", "none.aiff", patched (aiffBytes, comm, { 0, 0 }), "channel count (0)" },
        { "FLAC metadata past the end", "meta.flac", patched (flacBytes, 5, { 0x7F, 0xFF, 0xFF }), "metadata block claims" },
        { "Ogg page claims 10^12 samples", "long.ogg", patched (oggBytes, lastPage + 6, { 0x00, 0x10, 0xA5, 0xD4, 0xE8, 0, 0, 0 }),
          "Ogg page claims 1000000000000 samples" },
        { "text", "text.wav", [] { juce::MemoryBlock b; b.append ("hello, this is no audio", 23); return b; }(),
          "not an audio file in a supported format" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CheckedAudio audio;
        const auto file = save (c.file, c.bytes);
        const auto opened = openCheckedAudioFile (file, audio);
        EXPECT_TRUE (opened.failed());
        // A refusal must leave no reader behind, so a caller can't go on with a half-opened file.
        EXPECT_EQ (audio.reader, nullptr);
        EXPECT_TRUE (opened.getErrorMessage().startsWith (file.getFullPathName())
                     || opened.getErrorMessage().contains (file.getFullPathName()))
            << opened.getErrorMessage();
        EXPECT_TRUE (opened.getErrorMessage().contains (c.reason)) << opened.getErrorMessage();
    }
}

TEST_F (CheckedAudioFileTest, LengthClaimsBeyondTheDataAreCutToWhatTheFileHolds)
{
    juce::FlacAudioFormat flac;
    const auto bytes = encode (flac);
    // The stream information's 36-bit total, at bit 4 of its byte 13.
    const auto claiming = [&bytes] (std::uint64_t total) {
        auto b = bytes;
        const size_t at = 8 + 13;
        // The high four bits of this byte belong to the sample size and must survive, or the file
        // would be damaged in more than its length. The total's top four bits go into the low half
        // and the other 32 follow high byte first: 8000000000 is 0x1DCD65000, stored as 1 and then
        // DC D6 50 00.
        b[at] = (char) ((b[at] & 0xF0) | (int) ((total >> 32) & 15));
        for (int i = 0; i < 4; ++i)
            b[at + 1 + (size_t) i] = (char) ((total >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    for (const std::uint64_t total : { (std::uint64_t) 1000000000, (std::uint64_t) 8000000000, (std::uint64_t) 0xFFFFFFFFFull })
    {
        SCOPED_TRACE (total);
        CheckedAudio audio;
        const auto opened = openCheckedAudioFile (save ("claims.flac", claiming (total)), audio);
        // Two outcomes are accepted for a huge total: a refusal that names the impossible length,
        // or an opened file that keeps the claim but counts only the frames present. Any other
        // reason for a refusal fails the test.
        if (opened.failed())
        {
            EXPECT_TRUE (opened.getErrorMessage().contains ("impossible length")) << opened.getErrorMessage();
            continue;
        }
        EXPECT_EQ (audio.framesClaimed, (std::int64_t) total);
        EXPECT_EQ (audio.framesPresent, kFrames);
    }

    // A WAV whose data chunk claims 4 GB holds its 1000 frames.
    auto wav = wavWithChunk ("JUNK", 4, 4);
    // The JUNK chunk takes 12 bytes after the 36 of the header, so this is 48 and the size field
    // starts at 52. The unfinalised files below have the same layout and reuse this offset.
    const auto data = find (wav, "data");
    for (int i = 0; i < 4; ++i)
        wav[data + 4 + (size_t) i] = (char) 0xFF;
    CheckedAudio audio;
    const auto opened = openCheckedAudioFile (save ("long.wav", wav), audio);
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
    EXPECT_EQ (audio.framesPresent, 1000);
    EXPECT_GT (audio.framesClaimed, 1000);

    // A recording never finalised: RIFF and data sizes 0. Its samples run to the end of the file,
    // read as for a data size of 0xFFFFFFFF; a RIFF size of 0 alone still reaches the data.
    const auto claimedUnknown = audio.framesClaimed;
    struct Case
    {
        const char* name;
        bool dataSizeZero;
        std::int64_t claimed;
    };
    // The first row must claim just what the 0xFFFFFFFF file claimed. The second leaves the data
    // size at 4000, so its claim stays exact at 1000 frames although the RIFF size is 0.
    for (const auto& c : { Case { "RIFF and data sizes 0", true, claimedUnknown }, Case { "RIFF size 0", false, 1000 } })
    {
        SCOPED_TRACE (c.name);
        auto unfinalised = wavWithChunk ("JUNK", 4, 4);
        for (int i = 0; i < 4; ++i)
        {
            unfinalised[4 + (size_t) i] = 0;
            if (c.dataSizeZero)
                unfinalised[data + 4 + (size_t) i] = 0;
        }
        CheckedAudio zero;
        const auto openedZero = openCheckedAudioFile (save ("unfinalised.wav", unfinalised), zero);
        ASSERT_TRUE (openedZero.wasOk()) << openedZero.getErrorMessage();
        EXPECT_EQ (zero.framesPresent, 1000);
        EXPECT_EQ (zero.framesClaimed, c.claimed);
        juce::AudioBuffer<float> samples (2, 1000);
        // Cleared first, so that a read which delivers nothing leaves zeros and can't match by
        // leftover memory.
        samples.clear();
        ASSERT_TRUE (zero.reader->read (&samples, 0, 1000, 0, true, true));
        // The first and last frames hold the repeated 0x0101 samples, so an offset into the header
        // or a short read would show here.
        for (const int i : { 0, 999 })
            EXPECT_EQ (samples.getSample (1, i), 257.0f / 32768.0f) << i;
    }
}

namespace checked_audio_file_tests
{
// A mono recording as a recorder that never finalised it leaves it: a data size of unwritten (0
// after a crash, 0xFFFFFFFF from a streaming writer) and, unless riffSizeWritten, a RIFF size of
// the same, with its frames behind. Sample i is sampleValue (i, bits).
int sampleValue (int i, int bits)
{
    // 16 bits: the first bytes are no chunk name; 8 bits: unsigned around 128.
    return bits == 16 ? (i % 200) * 100 - 10000 : 96 + i % 64;
}

// The header is 44 bytes and the frames run from there to the end of the file, with no pad byte
// even when their byte count is odd. The data size is always the unwritten value; riffSizeWritten
// decides only whether the RIFF size is true.
juce::MemoryBlock neverFinalisedWav (int rate, int bits, int frames, bool riffSizeWritten, std::uint32_t unwritten = 0)
{
    juce::MemoryOutputStream out;
    writeRiffAndFormat (out, 1, rate, bits);
    out.write ("data", 4);
    out.writeInt ((int) unwritten);
    for (int i = 0; i < frames; ++i)
        bits == 16 ? (void) out.writeShort ((short) sampleValue (i, bits)) : (void) out.writeByte ((char) sampleValue (i, bits));
    auto bytes = out.getMemoryBlock();
    const auto riffLength = riffSizeWritten ? (std::uint32_t) (bytes.getSize() - 8) : unwritten;
    for (int i = 0; i < 4; ++i)
        bytes[4 + (size_t) i] = (char) ((riffLength >> (8 * i)) & 0xFF);
    return bytes;
}
} // namespace checked_audio_file_tests

// Never-finalised recordings at every rate, low ones too (where an unknown length of 0xFFFFFFFF
// bytes would pass for more than any recording lasts), with sizes of 0 or 0xFFFFFFFF, and with the
// RIFF size written but the data size 0: each is of unknown length, holds its frames and is read
// to its end.
TEST_F (CheckedAudioFileTest, NeverFinalisedRecordingsAtAnyRateAreReadToTheirEnd)
{
    using namespace checked_audio_file_tests;
    struct Case
    {
        int rate, bits;
        bool riffSizeWritten;
        std::uint32_t unwritten = 0;
    };
    constexpr std::uint32_t kStreamed = 0xFFFFFFFFu;
    // The rows mix rates, sample sizes and both marks because the same 0xFFFFFFFF bytes last very
    // different times: about 149 hours at 8000 Hz and 8 bits, but about 12 hours at 48000 Hz and
    // 16 bits.
    const Case cases[] = { { 8000, 16, false },  { 11025, 16, false }, { 22050, 8, false },
                           { 24000, 8, false },  { 48000, 16, false }, { 8000, 16, true },
                           { 44100, 16, true },  { 22050, 8, true },
                           { 8000, 16, false, kStreamed },  { 8000, 8, false, kStreamed },
                           { 11025, 16, false, kStreamed }, { 11025, 8, false, kStreamed },
                           { 48000, 16, false, kStreamed }, { 48000, 8, false, kStreamed } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bits) + " bits"
                      + (c.riffSizeWritten ? ", RIFF size written" : "") + (c.unwritten != 0 ? ", sizes 0xFFFFFFFF" : ""));
        // Half a second and one frame more: 8000 Hz gives 4001 frames, which at 8 bits is an odd
        // number of bytes, while 22050 Hz gives 11026.
        const int frames = c.rate / 2 + 1; // an odd count of 8-bit bytes too
        CheckedAudio audio;
        const auto opened = openCheckedAudioFile (
            save ("never-finalised.wav", neverFinalisedWav (c.rate, c.bits, frames, c.riffSizeWritten, c.unwritten)), audio);
        EXPECT_TRUE (opened.wasOk()) << opened.getErrorMessage();
        if (opened.failed())
            continue; // every row says how it fares
        EXPECT_TRUE (audio.lengthUnknown);
        EXPECT_GT (audio.framesClaimed, frames); // no claim
        EXPECT_EQ (audio.framesPresent, frames);
        // The reader's own length must be cut too, since code that loops up to lengthInSamples
        // would otherwise run on to the claimed end.
        EXPECT_EQ (audio.reader->lengthInSamples, frames);
        juce::AudioBuffer<float> samples (1, frames);
        samples.clear();
        ASSERT_TRUE (audio.reader->read (&samples, 0, frames, 0, true, true));
        // Turns the stored value into the float the reader should give: 8-bit samples are
        // unsigned, so 96 becomes (96 - 128) / 128 = -0.25. Dividing by a power of two is exact
        // here, which allows the comparison with ==.
        const float scale = c.bits == 16 ? 32768.0f : 128.0f;
        const int offset = c.bits == 16 ? 0 : 128;
        // Mismatches are counted, so a wrong file gives one failure rather than thousands.
        int wrong = 0;
        for (int i = 0; i < frames; ++i)
            wrong += samples.getSample (0, i) == (float) (sampleValue (i, c.bits) - offset) / scale ? 0 : 1;
        EXPECT_EQ (wrong, 0);
    }

    // An empty data chunk followed by a real chunk is what it says: no frames.
    auto empty = neverFinalisedWav (48000, 16, 0, true);
    // A LIST chunk of four bytes, its size low byte first. The length 12 is passed because the
    // literal contains zero bytes. This real chunk after the data is what sets the file apart from
    // a recording whose data size was never written.
    empty.append ("LIST\4\0\0\0INFO", 12);
    const auto riffLength = (std::uint32_t) (empty.getSize() - 8);
    // The RIFF size has to be written again because the append made the file longer: 44 + 12 - 8 =
    // 48.
    for (int i = 0; i < 4; ++i)
        empty[4 + (size_t) i] = (char) ((riffLength >> (8 * i)) & 0xFF);
    CheckedAudio audio;
    const auto opened = openCheckedAudioFile (save ("empty.wav", empty), audio);
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
    EXPECT_EQ (audio.framesClaimed, 0);
    EXPECT_EQ (audio.framesPresent, 0);
    EXPECT_FALSE (audio.lengthUnknown);
}

TEST_F (CheckedAudioFileTest, OnlyRegularFilesAreOpened)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    // Opening a pipe for reading blocks until something writes to it, and nothing does here. The
    // kind of file must therefore be found out before it is opened, or this test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    struct Case
    {
        juce::File file;
        const char* reason;
    };
    // Both the folder and the pipe carry an audio extension, so the name can't be what refuses
    // them. The rows hold only paths, which is why the folder can be created after the table.
    const Case cases[] { { fifo, "is not a regular file" },
                         { juce::File ("/dev/zero"), "is not a regular file" },
                         { folder.getChildFile ("folder.wav"), "is a folder" },
                         { folder.getChildFile ("missing.wav"), "no such file" } };
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory());
    for (const auto& c : cases)
    {
        CheckedAudio audio;
        const auto opened = openCheckedAudioFile (c.file, audio);
        EXPECT_TRUE (opened.failed()) << c.file.getFullPathName();
        EXPECT_TRUE (opened.getErrorMessage().contains (c.reason)) << opened.getErrorMessage();
    }
}

TEST_F (CheckedAudioFileTest, AStopEndsTheReadsAtOnce)
{
    juce::WavAudioFormat wav;
    std::atomic<bool> stop { false };
    CheckedAudio audio;
    // The callback refers to stop, which is declared before audio and so outlives the reader that
    // asks it. The reader goes on asking after the open, as the second read below shows.
    ASSERT_TRUE (openCheckedAudioFile (save ("a.wav", encode (wav)), audio, [&stop] { return stop.load(); }).wasOk());
    juce::AudioBuffer<float> block (2, 4096);
    ASSERT_TRUE (audio.reader->read (&block, 0, 4096, 0, true, true));
    EXPECT_GT (block.getMagnitude (0, 4096), 0.3f);
    stop = true;
    // The result is ignored on purpose, as what counts is the buffer. It still holds the audio of
    // the first read, so the silence checked next shows that the stopped read cleared it and
    // didn't just leave it alone.
    audio.reader->read (&block, 0, 4096, 4096, true, true);
    EXPECT_EQ (block.getMagnitude (0, 4096), 0.0f) << "nothing more is read from the file";
}

TEST (CheckedAudioFuzzEntry, SurvivesTruncationsOfEveryFormat)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AiffAudioFormat aiff;
    juce::AudioBuffer<float> noise (1, 3000);
    // A fixed seed gives the same noise, and so the same cuts, on each run, which makes a failure
    // repeatable.
    juce::Random random (3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);
    for (juce::AudioFormat* format : std::initializer_list<juce::AudioFormat*> { &flac, &ogg, &aiff })
    {
        juce::MemoryBlock bytes;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
        }
        // The step grows with the cut: 0 to 8 byte by byte, then 10, 12, 14, 16, 19 and on by
        // about an eighth. Headers are thus cut at nearly every byte while the audio behind them
        // takes few rounds. A cut of 0 passes an empty input, and each input must return 0 whether
        // or not it opens.
        for (size_t cut = 0; cut <= bytes.getSize(); cut += 1 + cut / 8)
            EXPECT_EQ (fuzzCheckedAudioBytes (static_cast<const std::uint8_t*> (bytes.getData()), cut), 0);
    }
}
} // namespace vantrel::test
