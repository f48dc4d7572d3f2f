// The checked audio road: any bytes as a WAV, AIFF, FLAC or Ogg file are refused with a reason or
// opened with no more frames than they hold, and those frames read without fault.
#include "analysis/CheckedAudioFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    vantrel::fuzz::setUpOnce();
    return vantrel::fuzzCheckedAudioBytes (data, size);
}
