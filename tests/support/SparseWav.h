// Long audio files for the memory tests that take no room on the disk.
#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel::test
{
// A stereo 16-bit WAV of `seconds` at `rate`: the header, then a hole to the claimed end.
inline juce::File writeSparseWav (const juce::File& wav, std::uint32_t rate, std::uint32_t seconds)
{
    constexpr std::uint32_t channels = 2, bytesPerFrame = 2 * channels;
    const std::uint64_t dataBytes = (std::uint64_t) seconds * rate * bytesPerFrame;
    EXPECT_LT (dataBytes + 36, 0xffffffffull);
    juce::MemoryOutputStream header;
    const auto u32 = [&] (std::uint32_t v) { header.writeInt ((int) v); };
    const auto u16 = [&] (std::uint16_t v) { header.writeShort ((short) v); };
    header.write ("RIFF", 4);
    u32 ((std::uint32_t) (dataBytes + 36));
    header.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (1);
    u16 ((std::uint16_t) channels);
    u32 (rate);
    u32 (rate * bytesPerFrame);
    u16 ((std::uint16_t) bytesPerFrame);
    u16 (16);
    header.write ("data", 4);
    u32 ((std::uint32_t) dataBytes);
    EXPECT_TRUE (wav.replaceWithData (header.getData(), header.getDataSize()));
    EXPECT_EQ (::truncate (wav.getFullPathName().toRawUTF8(), (off_t) (header.getDataSize() + dataBytes)), 0);
    return wav;
}
} // namespace vantrel::test
