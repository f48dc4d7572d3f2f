// Small audio files that lie in their headers, as the readers' refusals are tested with them: a
// WAV whose metadata chunk claims more than it holds and an AIFF of an impossible sample size.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantrel::test
{
// A stereo 16-bit WAV header (RIFF size 0) followed by a chunk `id` claiming `claimed` bytes, of
// which 700 are there.
inline juce::MemoryBlock wavWithLyingChunk (const char* id, std::uint32_t claimed)
{
    juce::MemoryOutputStream wav;
    wav.write ("RIFF\0\0\0\0WAVEfmt ", 16);
    for (const int v : { 16, 0x00020001, 48000, 192000, 0x00100004 })
        wav.writeInt (v);
    wav.write (id, 4);
    wav.writeInt ((int) claimed);
    wav.writeRepeatedByte (0, 700);
    return wav.getMemoryBlock();
}

// A 48 kHz stereo AIFF claiming `bits` bits per sample, with 4000 bytes of sound.
inline juce::MemoryBlock aiffClaimingBits (int bits)
{
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM\0\0\0\0AIFFCOMM", 16);
    aiff.writeIntBigEndian (18);
    aiff.writeShortBigEndian (2);
    aiff.writeIntBigEndian (1000);
    aiff.writeShortBigEndian ((short) bits);
    aiff.write ("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10); // 48000 Hz
    aiff.write ("SSND", 4);
    aiff.writeIntBigEndian (8 + 4000);
    aiff.writeRepeatedByte (0, 8 + 4000);
    return aiff.getMemoryBlock();
}
} // namespace vantrel::test
