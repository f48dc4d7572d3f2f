// Header checks for the four formats, and the stream every audio reader reads through.
#include "analysis/CheckedAudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantrel
{
namespace
{
// Chunks, blocks or pages walked at most: a real file has a handful of chunks and one page per
// few kilobytes of audio; a file of nothing but tiny pages stops the walk here.
constexpr int kMaximumChunks = 4096;
constexpr std::int64_t kMaximumOggPages = 1 << 22;

std::uint16_t le16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t le32 (const std::uint8_t* p) { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint64_t le64 (const std::uint8_t* p) { return (std::uint64_t) le32 (p) | ((std::uint64_t) le32 (p + 4) << 32); }
std::uint16_t be16 (const std::uint8_t* p) { return (std::uint16_t) ((p[0] << 8) | p[1]); }
std::uint32_t be32 (const std::uint8_t* p) { return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3]; }

juce::String fourCc (const std::uint8_t* p)
{
    juce::String s;
    for (int i = 0; i < 4; ++i)
        s << (p[i] >= 0x20 && p[i] < 0x7F ? juce::String::charToString ((juce::juce_wchar) p[i]) : juce::String ("?"));
    return "'" + s + "'";
}

// A regular file read with pread: the size is the one seen at opening, so a file that grows
// meanwhile (or a device) cannot feed a reader without end.
class FileDescriptorStream final : public juce::InputStream
{
public:
    FileDescriptorStream (int descriptor, std::int64_t bytes) : fd (descriptor), size (bytes) {}
    ~FileDescriptorStream() override { ::close (fd); }
    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit<juce::int64> (0, size, p);
        return position == p;
    }
    int read (void* dest, int bytes) override
    {
        auto wanted = (std::int64_t) juce::jmax (0, bytes);
        wanted = std::min (wanted, size - position);
        std::int64_t got = 0;
        while (got < wanted)
        {
            const auto n = ::pread (fd, static_cast<char*> (dest) + got, (size_t) (wanted - got), (off_t) (position + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        position += got;
        return (int) got;
    }

private:
    int fd;
    std::int64_t size;
    std::int64_t position = 0;
};

// Four header bytes the reader is shown in place of the file's own (a size field the header check
// settled). Unused while offset is negative.
struct HeaderPatch
{
    std::int64_t offset = -1;
    std::uint8_t bytes[4] {};
};
using HeaderPatches = std::array<HeaderPatch, 2>;

// What every reader reads through: ends at the length given and once a stop is asked for.
class CheckedStream final : public juce::InputStream
{
public:
    CheckedStream (std::shared_ptr<juce::InputStream> s, std::int64_t bytes, AudioReadStop stopQuery,
                   const HeaderPatches& headerPatches = {})
        : source (std::move (s)), size (bytes), stop (std::move (stopQuery)), patches (headerPatches) {}
    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size || stopped(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit<juce::int64> (0, size, p);
        return position == p;
    }
    int read (void* dest, int bytes) override
    {
        if (bytes <= 0 || stopped())
            return 0;
        const auto wanted = (int) std::min<std::int64_t> (bytes, size - position);
        if (wanted <= 0 || ! source->setPosition (position))
            return 0;
        const int got = juce::jmax (0, source->read (dest, wanted));
        for (const auto& patch : patches)
            for (int i = 0; patch.offset >= 0 && i < 4; ++i)
                if (const auto at = patch.offset + i - position; at >= 0 && at < got)
                    static_cast<std::uint8_t*> (dest)[at] = patch.bytes[i];
        position += got;
        return got;
    }

private:
    bool stopped() const { return stop && stop(); }
    std::shared_ptr<juce::InputStream> source;
    std::int64_t size;
    AudioReadStop stop;
    HeaderPatches patches;
    std::int64_t position = 0;
};

bool readAt (juce::InputStream& in, std::int64_t at, void* dest, int bytes)
{
    return at >= 0 && in.setPosition (at) && in.read (dest, bytes) == bytes;
}

enum class Kind
{
    wav,
    aiff,
    flac,
    ogg
};

struct Header
{
    Kind kind = Kind::wav;
    double rate = 0.0;
    int channels = 0;
    std::int64_t claimed = 0;
    bool lengthUnknown = false; // claimed is no claim: the data runs to the end of the file
    std::int64_t present = 0;
    std::int64_t start = 0; // where the format's own bytes begin (after an ID3 tag)
    HeaderPatches patches;  // what the reader is shown instead of the file's bytes
};

HeaderPatch le32Patch (std::int64_t offset, std::uint32_t value)
{
    HeaderPatch p;
    p.offset = offset;
    for (int i = 0; i < 4; ++i)
        p.bytes[i] = (std::uint8_t) (value >> (8 * i));
    return p;
}

// The checks every format shares once its header is read.
juce::String describeImpossible (const Header& h)
{
    if (! std::isfinite (h.rate) || h.rate <= 0.0)
        return "the header claims an impossible sample rate";
    if (h.channels < 1 || h.channels > kMaximumAudioFileChannels)
        return "the header claims an impossible channel count (" + juce::String (h.channels) + ")";
    if (h.claimed < 0 || (! h.lengthUnknown && (double) h.claimed > kMaximumAudioFileSeconds * std::max (h.rate, 1.0)))
        return "the header claims an impossible length (" + juce::String (h.claimed) + " frames)";
    return {};
}

bool isPadding (const std::uint8_t* id)
{
    return std::memcmp (id, "JUNK", 4) == 0 || std::memcmp (id, "junk", 4) == 0 || std::memcmp (id, "PAD ", 4) == 0
           || std::memcmp (id, "FLLR", 4) == 0 || std::memcmp (id, "filr", 4) == 0;
}

juce::String chunkTooLarge (const std::uint8_t* id, std::uint64_t length, std::int64_t fileBytes)
{
    return "the " + fourCc (id) + " chunk claims " + juce::String ((juce::int64) length) + " bytes"
           + ((std::int64_t) length > fileBytes ? ", more than the file's " + juce::String (fileBytes)
                                                : ", more than such a chunk can hold");
}

// Whether the bytes at position begin a chunk that fits in the file: four printable characters
// and a length that ends within it.
bool chunkFollows (juce::InputStream& in, std::int64_t position, std::int64_t fileBytes)
{
    std::uint8_t chunk[8];
    if (position + 8 > fileBytes || ! readAt (in, position, chunk, 8))
        return false;
    for (int i = 0; i < 4; ++i)
        if (chunk[i] < 0x20 || chunk[i] >= 0x7F)
            return false;
    return (std::int64_t) le32 (chunk + 4) <= fileBytes - position - 8;
}

juce::String checkWav (juce::InputStream& in, std::int64_t fileBytes, Header& h)
{
    std::uint8_t head[12];
    if (! readAt (in, 0, head, 12))
        return "the file is too short for a WAV header";
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    // A RIFF size of 0 would end the reader's walk before the first chunk: it reads on to the end.
    const bool unfinalised = ! rf64 && le32 (head + 4) == 0;
    if (unfinalised)
        h.patches[0] = le32Patch (4, 0xFFFFFFFFu);
    std::uint64_t ds64DataBytes = 0;
    bool haveFormat = false, haveData = false;
    int bytesPerFrame = 0;
    std::int64_t position = 12;
    for (int i = 0; i < kMaximumChunks && position + 8 <= fileBytes; ++i)
    {
        std::uint8_t chunk[8];
        if (! readAt (in, position, chunk, 8))
            break;
        std::uint64_t length = le32 (chunk + 4);
        const auto body = position + 8;
        if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                return "the data chunk comes before the format chunk";
            if (rf64 && length == 0xFFFFFFFFu)
                length = ds64DataBytes;
            // A recording never finalised (after a crash) leaves the data size at 0 with the
            // samples behind it, and mostly the RIFF size too; a streaming writer leaves both at
            // 0xFFFFFFFF. Either is read as a data chunk of unknown length running to the end of
            // the file. Where only the data size is 0, it is taken for such a recording when what
            // follows is no chunk: an empty data chunk followed by real chunks stays empty. The
            // reader is shown the bytes there are, so that its length is no claim either
            // (0xFFFFFFFF bytes at a low rate would pass for more than any recording lasts).
            const bool sizeLeftOpen = length == 0xFFFFFFFFu
                                      || (length == 0 && fileBytes > body && (unfinalised || ! chunkFollows (in, body, fileBytes)));
            if (! rf64 && sizeLeftOpen)
            {
                length = 0xFFFFFFFFu;
                h.lengthUnknown = true;
                h.patches[1] = le32Patch (position + 4, (std::uint32_t) std::min<std::int64_t> (fileBytes - body, 0xFFFFFFFF));
            }
            // A recording cut short keeps its header's length: what is there is used.
            const auto available = std::min<std::uint64_t> (length, (std::uint64_t) (fileBytes - body));
            h.claimed = (std::int64_t) std::min<std::uint64_t> (length / (std::uint64_t) bytesPerFrame, (std::uint64_t) INT64_MAX / 2);
            h.present = (std::int64_t) (available / (std::uint64_t) bytesPerFrame);
            haveData = true;
            if (length > available)
                break; // cut short: nothing follows
            // JUCE reads the chunks after the data too (a 'LIST' often comes last): they are checked alike.
            position = body + (std::int64_t) length + (std::int64_t) (length & 1);
            continue;
        }
        if ((std::int64_t) length > fileBytes - body)
            return chunkTooLarge (chunk, length, fileBytes);
        if (! isPadding (chunk) && (std::int64_t) length > kMaximumAudioMetadataChunkBytes)
            return chunkTooLarge (chunk, length, fileBytes);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            std::uint8_t f[40] {};
            if (length < 16 || ! readAt (in, body, f, (int) std::min<std::uint64_t> (length, 40)))
                return "the format chunk is too short";
            auto tag = le16 (f);
            h.channels = le16 (f + 2);
            h.rate = (double) le32 (f + 4);
            const int bits = le16 (f + 14);
            if (tag == 0xFFFE)
            {
                if (length < 40)
                    return "the extensible format chunk is too short";
                tag = le16 (f + 24);
            }
            if (tag != 1 && tag != 3)
                return "the WAV sample format " + juce::String (tag) + " is not supported";
            if (tag == 3 ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return "the header claims " + juce::String (bits) + " bits per sample";
            if (h.channels < 1 || h.channels > kMaximumAudioFileChannels)
                return "the header claims an impossible channel count (" + juce::String (h.channels) + ")";
            bytesPerFrame = h.channels * bits / 8;
            haveFormat = true;
        }
        else if (rf64 && std::memcmp (chunk, "ds64", 4) == 0)
        {
            std::uint8_t d[16];
            if (length < 16 || ! readAt (in, body, d, 16))
                return "the ds64 chunk is too short";
            ds64DataBytes = le64 (d + 8);
        }
        position = body + (std::int64_t) length + (std::int64_t) (length & 1);
    }
    if (! haveFormat)
        return "the file has no format chunk";
    if (! haveData)
        return "the file has no data chunk";
    return {};
}

double extendedToDouble (const std::uint8_t* p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    if (exponent == 0x7FFF)
        return std::numeric_limits<double>::infinity();
    const double v = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -v : v;
}

juce::String checkAiff (juce::InputStream& in, std::int64_t fileBytes, Header& h)
{
    std::uint8_t head[12];
    if (! readAt (in, 0, head, 12))
        return "the file is too short for an AIFF header";
    const bool aifc = std::memcmp (head + 8, "AIFC", 4) == 0;
    bool haveCommon = false, haveSound = false;
    int bytesPerFrame = 0;
    std::int64_t position = 12;
    for (int i = 0; i < kMaximumChunks && position + 8 <= fileBytes; ++i)
    {
        std::uint8_t chunk[8];
        if (! readAt (in, position, chunk, 8))
            break;
        const std::uint64_t length = be32 (chunk + 4);
        const auto body = position + 8;
        if (std::memcmp (chunk, "SSND", 4) == 0)
        {
            if (! haveCommon)
                return "the sound chunk comes before the common chunk";
            std::uint8_t s[8];
            if (! readAt (in, body, s, 8))
                return "the sound chunk is cut short";
            const auto start = body + 8 + (std::int64_t) be32 (s);
            const auto end = std::min<std::int64_t> (fileBytes, body + (std::int64_t) length);
            h.present = std::min (h.claimed, std::max<std::int64_t> (0, end - start) / bytesPerFrame);
            haveSound = true;
            if ((std::int64_t) length > fileBytes - body)
                break; // cut short: nothing follows
        }
        else
        {
            if ((std::int64_t) length > fileBytes - body || (std::int64_t) length > kMaximumAudioMetadataChunkBytes)
                return chunkTooLarge (chunk, length, fileBytes);
            if (std::memcmp (chunk, "COMM", 4) == 0)
            {
                std::uint8_t c[22] {};
                if (length < 18 || ! readAt (in, body, c, aifc && length >= 22 ? 22 : 18))
                    return "the common chunk is too short";
                h.channels = be16 (c);
                h.claimed = be32 (c + 2);
                const int bits = be16 (c + 6);
                h.rate = extendedToDouble (c + 8);
                if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                    return "the header claims " + juce::String (bits) + " bits per sample";
                if (aifc)
                {
                    if (length < 22)
                        return "the common chunk is too short";
                    const char* supported[] { "NONE", "twos", "sowt", "fl32", "FL32" };
                    bool known = false;
                    for (const auto* s : supported)
                        known |= std::memcmp (c + 18, s, 4) == 0;
                    if (! known)
                        return "the AIFF-C compression " + fourCc (c + 18) + " is not supported";
                }
                if (h.channels < 1 || h.channels > kMaximumAudioFileChannels)
                    return "the header claims an impossible channel count (" + juce::String (h.channels) + ")";
                bytesPerFrame = h.channels * bits / 8;
                haveCommon = true;
            }
        }
        position = body + (std::int64_t) length + (std::int64_t) (length & 1);
    }
    if (! haveCommon)
        return "the file has no common chunk";
    if (! haveSound)
        h.present = 0;
    return {};
}

std::uint8_t crc8 (const std::uint8_t* p, size_t n)
{
    std::uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The samples up to the end of the FLAC frame whose header starts at p (limit bytes readable),
// or -1 when no valid frame header of this stream starts there.
std::int64_t flacFrameEnd (const std::uint8_t* p, size_t limit, int channels, int fixedBlock)
{
    if (limit < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
        return -1;
    const bool variable = (p[1] & 1) != 0;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15, assignment = p[3] >> 4, sizeCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || assignment > 10 || sizeCode == 3 || (p[3] & 1) != 0)
        return -1;
    if ((assignment < 8 ? assignment + 1 : 2) != channels)
        return -1;
    size_t at = 4;
    // The frame or sample number, coded as UTF-8 is (up to seven bytes).
    const int lead = p[at];
    int extra = 0;
    std::uint64_t number = 0;
    if ((lead & 0x80) == 0)
        number = (std::uint64_t) lead;
    else
    {
        int mask = 0x40;
        while ((lead & mask) != 0 && extra < 6)
        {
            ++extra;
            mask >>= 1;
        }
        if (extra == 0 || (lead & mask) != 0)
            return -1;
        number = (std::uint64_t) (lead & (mask - 1));
    }
    ++at;
    for (int i = 0; i < extra; ++i, ++at)
    {
        if (at >= limit || (p[at] & 0xC0) != 0x80)
            return -1;
        number = (number << 6) | (std::uint64_t) (p[at] & 0x3F);
    }
    int block = 0;
    if (blockCode == 1)
        block = 192;
    else if (blockCode <= 5)
        block = 576 << (blockCode - 2);
    else if (blockCode == 6)
    {
        if (at >= limit)
            return -1;
        block = p[at++] + 1;
    }
    else if (blockCode == 7)
    {
        if (at + 1 >= limit)
            return -1;
        block = be16 (p + at) + 1;
        at += 2;
    }
    else
        block = 256 << (blockCode - 8);
    if (rateCode == 12)
        at += 1;
    else if (rateCode == 13 || rateCode == 14)
        at += 2;
    if (at >= limit || crc8 (p, at) != p[at])
        return -1;
    const auto first = variable ? number : number * (std::uint64_t) std::max (fixedBlock, 1);
    if (first > (std::uint64_t) INT64_MAX / 4)
        return -1;
    return (std::int64_t) first + block;
}

juce::String checkFlac (juce::InputStream& in, std::int64_t fileBytes, Header& h)
{
    std::int64_t position = h.start + 4;
    bool haveInfo = false, last = false;
    int maxBlock = 0;
    for (int i = 0; i < kMaximumChunks && ! last; ++i)
    {
        std::uint8_t block[4];
        if (! readAt (in, position, block, 4))
            return "the metadata is cut short";
        last = (block[0] & 0x80) != 0;
        const int type = block[0] & 0x7F;
        const std::int64_t length = ((std::int64_t) block[1] << 16) | (block[2] << 8) | block[3];
        if (length > fileBytes - position - 4)
            return "a metadata block claims " + juce::String (length) + " bytes, more than the file's " + juce::String (fileBytes);
        if (i == 0 && type != 0)
            return "the stream information does not come first";
        if (type == 0)
        {
            std::uint8_t s[34];
            if (length < 34 || ! readAt (in, position + 4, s, 34))
                return "the stream information is too short";
            const int minBlock = be16 (s);
            maxBlock = be16 (s + 2);
            h.rate = (double) ((s[10] << 12) | (s[11] << 4) | (s[12] >> 4));
            h.channels = ((s[12] >> 1) & 7) + 1;
            const int bits = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            h.claimed = ((std::int64_t) (s[13] & 15) << 32) | (std::int64_t) be32 (s + 14);
            if (maxBlock < 16 || minBlock > maxBlock)
                return "the stream information claims impossible block sizes";
            if (bits < 4 || bits > 32)
                return "the header claims " + juce::String (bits) + " bits per sample";
            haveInfo = true;
        }
        position += 4 + length;
    }
    if (! haveInfo || ! last)
        return "the metadata never ends";

    // The frames are counted by their headers, and the last one tells where the audio ends; no
    // more than the frames found can hold is believed, whatever the headers claim.
    constexpr std::int64_t kPiece = 1 << 20, kOverlap = 32;
    std::vector<std::uint8_t> bytes;
    std::int64_t frames = 0, lastEnd = 0;
    for (auto from = position; from < fileBytes; from += kPiece)
    {
        const auto n = std::min (kPiece + kOverlap, fileBytes - from);
        bytes.resize ((size_t) n);
        if (! readAt (in, from, bytes.data(), (int) n))
            return "the file cannot be read";
        const auto own = std::min (kPiece, n);
        for (std::int64_t at = 0; at < own; ++at)
            if (bytes[(size_t) at] == 0xFF)
                if (const auto end = flacFrameEnd (bytes.data() + at, (size_t) (n - at), h.channels, maxBlock); end > 0)
                {
                    ++frames;
                    lastEnd = end;
                }
    }
    h.present = std::min (lastEnd, frames * maxBlock);
    if (h.claimed > 0)
        h.present = std::min (h.present, h.claimed);
    return {};
}

// Taggers put an ID3v2 tag in front of FLAC streams, and the decoder skips it: the position of
// "fLaC" after the tag, or 0 when the file is no such stream.
std::int64_t flacAfterId3Tag (juce::InputStream& in, std::int64_t fileBytes, const std::uint8_t* magic)
{
    if (std::memcmp (magic, "ID3", 3) != 0 || magic[3] == 0xFF || magic[4] == 0xFF)
        return 0;
    std::int64_t size = 0;
    for (int i = 6; i < 10; ++i)
    {
        if (magic[i] >= 0x80) // the size is stored seven bits a byte
            return 0;
        size = (size << 7) | magic[i];
    }
    const auto start = 10 + size + ((magic[5] & 0x10) != 0 ? 10 : 0);
    std::uint8_t id[4];
    return start + 4 <= fileBytes && readAt (in, start, id, 4) && std::memcmp (id, "fLaC", 4) == 0 ? start : 0;
}

juce::String checkOgg (juce::InputStream& in, std::int64_t fileBytes, Header& h)
{
    std::int64_t position = 0, lastGranule = 0;
    std::uint32_t serial = 0;
    int longBlock = 0;
    bool audioPages = false;
    for (std::int64_t page = 0; page < kMaximumOggPages && position + 27 <= fileBytes; ++page)
    {
        std::uint8_t head[27 + 255];
        if (! readAt (in, position, head, 27) || std::memcmp (head, "OggS", 4) != 0 || head[4] != 0)
        {
            if (page == 0)
                return "the file does not start with an Ogg page";
            break; // what follows is not a page: the stream ends here
        }
        const int segments = head[26];
        if (! readAt (in, position + 27, head + 27, segments))
            break;
        std::int64_t body = 0, packet = 0;
        int packetsEnding = 0;
        for (int s = 0; s < segments; ++s)
        {
            body += head[27 + s];
            packet += head[27 + s];
            if (head[27 + s] < 255)
            {
                packetsEnding += packet > 0 ? 1 : 0; // an empty packet decodes to nothing
                packet = 0;
            }
        }
        const auto bodyAt = position + 27 + segments;
        if (bodyAt + body > fileBytes)
            break; // a page cut short
        const auto granule = (std::int64_t) le64 (head + 6);
        const auto pageSerial = le32 (head + 14);
        if (page == 0)
        {
            serial = pageSerial;
            std::uint8_t id[30];
            if (body < 30 || ! readAt (in, bodyAt, id, 30) || id[0] != 1 || std::memcmp (id + 1, "vorbis", 6) != 0)
                return "the Ogg stream is not Vorbis";
            h.channels = id[11];
            h.rate = (double) le32 (id + 12);
            const int shortBlock = 1 << (id[28] & 15);
            longBlock = 1 << (id[28] >> 4);
            if (shortBlock < 64 || longBlock > 8192 || shortBlock > longBlock)
                return "the Vorbis header claims impossible block sizes";
        }
        else if (pageSerial == serial && granule != -1)
        {
            // A page adds at most half a long block's samples for each packet that ends on it.
            if (granule < lastGranule || granule - lastGranule > (std::int64_t) packetsEnding * (longBlock / 2))
                return "an Ogg page claims " + juce::String (granule) + " samples, more than its packets can hold";
            lastGranule = granule;
            audioPages = true;
        }
        position = bodyAt + body;
    }
    h.claimed = h.present = audioPages ? lastGranule : 0;
    return {};
}

std::unique_ptr<juce::AudioFormat> formatFor (Kind kind)
{
    switch (kind)
    {
        case Kind::wav: return std::make_unique<juce::WavAudioFormat>();
        case Kind::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Kind::flac: return std::make_unique<juce::FlacAudioFormat>();
        case Kind::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    return nullptr;
}

juce::String kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::wav: return "WAV";
        case Kind::aiff: return "AIFF";
        case Kind::flac: return "FLAC";
        case Kind::ogg: return "Ogg Vorbis";
    }
    return {};
}
} // namespace

juce::String checkedAudioFileWildcard()
{
    juce::StringArray patterns;
    for (const auto kind : { Kind::wav, Kind::aiff, Kind::flac, Kind::ogg })
        for (const auto& extension : formatFor (kind)->getFileExtensions())
            patterns.addIfNotAlreadyThere ("*" + extension);
    return patterns.joinIntoString (";");
}

juce::Result openCheckedAudioStream (std::unique_ptr<juce::InputStream> input, const juce::String& name, CheckedAudio& out,
                                     AudioReadStop stop)
{
    out = {};
    const auto refuse = [&name] (const juce::String& why) { return juce::Result::fail (name + ": " + why); };
    if (input == nullptr)
        return refuse ("cannot be read");
    const std::shared_ptr<juce::InputStream> source (std::move (input));
    const auto fileBytes = source->getTotalLength();
    std::uint8_t magic[12] {};
    if (fileBytes < 12 || ! readAt (*source, 0, magic, 12))
        return juce::Result::fail ("cannot read " + name + ": not an audio file in a supported format ("
                                   + checkedAudioFileWildcard() + ")");

    Header h;
    if ((std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0) && std::memcmp (magic + 8, "WAVE", 4) == 0)
        h.kind = Kind::wav;
    else if (std::memcmp (magic, "FORM", 4) == 0 && (std::memcmp (magic + 8, "AIFF", 4) == 0 || std::memcmp (magic + 8, "AIFC", 4) == 0))
        h.kind = Kind::aiff;
    else if (std::memcmp (magic, "fLaC", 4) == 0)
        h.kind = Kind::flac;
    else if (std::memcmp (magic, "OggS", 4) == 0)
        h.kind = Kind::ogg;
    else if (const auto start = flacAfterId3Tag (*source, fileBytes, magic); start > 0)
    {
        h.kind = Kind::flac;
        h.start = start;
    }
    else
        return juce::Result::fail ("cannot read " + name + ": not an audio file in a supported format ("
                                   + checkedAudioFileWildcard() + ")");

    juce::String problem;
    switch (h.kind)
    {
        case Kind::wav: problem = checkWav (*source, fileBytes, h); break;
        case Kind::aiff: problem = checkAiff (*source, fileBytes, h); break;
        case Kind::flac: problem = checkFlac (*source, fileBytes, h); break;
        case Kind::ogg: problem = checkOgg (*source, fileBytes, h); break;
    }
    if (problem.isEmpty())
        problem = describeImpossible (h);
    if (problem.isNotEmpty())
        return refuse ("not a readable " + kindName (h.kind) + " file: " + problem);

    const auto format = formatFor (h.kind);
    std::unique_ptr<juce::AudioFormatReader> reader (
        format->createReaderFor (new CheckedStream (source, fileBytes, std::move (stop), h.patches), true));
    if (reader == nullptr)
        return refuse ("not a readable " + kindName (h.kind) + " file");
    // The reader read the same header; anything else means it saw another stream than the one checked.
    if ((int) reader->numChannels != h.channels || reader->lengthInSamples < 0)
        return refuse ("not a readable " + kindName (h.kind) + " file: the decoder disagrees with its header");

    out.reader = std::move (reader);
    out.formatName = kindName (h.kind);
    out.uncompressed = h.kind == Kind::wav || h.kind == Kind::aiff;
    // The header's claim (JUCE's FLAC reader keeps only 32 bits of it; an Ogg stream's length is
    // the reader's own count of its pages).
    const std::int64_t readerLength = out.reader->lengthInSamples;
    out.framesClaimed = h.kind == Kind::ogg ? readerLength : std::max (h.claimed, readerLength);
    out.framesPresent = std::min ({ h.present, readerLength, out.framesClaimed });
    out.lengthUnknown = h.lengthUnknown;
    return juce::Result::ok();
}

juce::Result openCheckedAudioFile (const juce::File& file, CheckedAudio& out, AudioReadStop stop)
{
    out = {};
    const auto name = file.getFullPathName();
    if (name.isEmpty())
        return juce::Result::fail ("no file name");
    // Looked at before anything is opened: a device or a FIFO is never opened at all.
    struct stat info;
    if (::stat (name.toRawUTF8(), &info) != 0)
        return juce::Result::fail (errno == ENOENT ? name + ": no such file"
                                                   : name + ": cannot be examined: " + juce::String (std::strerror (errno)));
    if (S_ISDIR (info.st_mode))
        return juce::Result::fail (name + " is a folder, not an audio file");
    if (! S_ISREG (info.st_mode))
        return juce::Result::fail (name + " is not a regular file");
    if (! file.hasFileExtension (checkedAudioFileWildcard().removeCharacters ("*")))
        return juce::Result::fail ("cannot read " + name + ": not an audio file in a supported format ("
                                   + checkedAudioFileWildcard() + ")");

    // Non-blocking, so a FIFO put in the file's place meanwhile cannot hang the open.
    const int fd = ::open (name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail (name + ": cannot be opened: " + juce::String (std::strerror (errno)));
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return juce::Result::fail (name + " is not a regular file");
    }
    return openCheckedAudioStream (std::make_unique<FileDescriptorStream> (fd, (std::int64_t) info.st_size), name, out,
                                   std::move (stop));
}

int fuzzCheckedAudioBytes (const std::uint8_t* data, std::size_t size)
{
    CheckedAudio audio;
    const auto opened = openCheckedAudioStream (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz", audio);
    if (opened.failed())
    {
        if (opened.getErrorMessage().isEmpty() || audio.reader != nullptr)
            __builtin_trap();
        return 0;
    }
    if (audio.framesPresent < 0 || audio.framesPresent > audio.framesClaimed)
        __builtin_trap();
    // The frames present are read in blocks as the hosts read them (the first million: a header
    // may still give a small file some minutes of frames, which only costs the fuzzer time).
    constexpr int kBlock = 4096;
    const auto frames = std::min<std::int64_t> (audio.framesPresent, 1 << 20);
    juce::AudioBuffer<float> block ((int) audio.reader->numChannels, kBlock);
    for (std::int64_t at = 0; at < frames; at += kBlock)
    {
        const int n = (int) std::min<std::int64_t> (kBlock, frames - at);
        audio.reader->read (&block, 0, n, at, true, true);
    }
    return 0;
}
} // namespace vantrel
