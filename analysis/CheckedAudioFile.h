// The one road by which audio files from outside are opened. The header of a WAV (RIFF, RF64),
// AIFF (AIFC), FLAC or Ogg Vorbis file is checked against the file's size and sane limits before
// JUCE's reader sees it: every chunk, metadata block and page must lie inside the file, the counts
// it gives must be possible, and the frames really present are found from the data itself. Reads go
// through a stream that ends at the file's end and at a stop request, so no reader can run on.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel
{
// Headers beyond these are refused.
constexpr int kMaximumAudioFileChannels = 256;
constexpr double kMaximumAudioFileSeconds = 48.0 * 3600.0;
// Metadata chunks JUCE copies into memory (bext, smpl, cue, LIST, ...): real ones are far smaller.
constexpr std::int64_t kMaximumAudioMetadataChunkBytes = 1 << 20;

struct CheckedAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String formatName;       // "WAV", "AIFF", "FLAC" or "Ogg Vorbis"
    bool uncompressed = false;     // WAV and AIFF
    std::int64_t framesClaimed = 0; // what the header says
    std::int64_t framesPresent = 0; // what the file holds: read no further than this
    // The header gives no length (a recording never finalised): framesClaimed is no claim, and
    // the frames present are all the recording holds.
    bool lengthUnknown = false;
};

// Asked before every read of the file; true ends the file there (a stop signal, a thread's exit).
using AudioReadStop = std::function<bool()>;

// The file's extension must be one of these formats'; its content decides the decoder. Only a
// regular file is opened (a FIFO or a device is refused without a read). Messages name the file.
juce::Result openCheckedAudioFile (const juce::File& file, CheckedAudio& out, AudioReadStop stop = {});
// The same over bytes from elsewhere; name is used in the messages.
juce::Result openCheckedAudioStream (std::unique_ptr<juce::InputStream> in, const juce::String& name, CheckedAudio& out,
                                     AudioReadStop stop = {});

// "*.wav;*.aiff;..." for the formats this road opens.
juce::String checkedAudioFileWildcard();

// Fuzzing entry: arbitrary bytes through the road and, when it accepts them, a read of every frame.
int fuzzCheckedAudioBytes (const std::uint8_t* data, std::size_t size);
} // namespace vantrel
