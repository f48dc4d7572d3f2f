// The host blob road on the product processor: setStateInformation with any bytes (half of the
// inputs framed as a blob of ours, so the fuzzer reaches the XML at once), then the host saving
// the session again, which must always work.
#include "product/processor/TirnelProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    static const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    juce::MemoryBlock blob;
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryOutputStream out (blob, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) size);
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }
    else
    {
        blob.append (data, size);
    }

    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    fuzz::require (saved.getSize() >= 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "the blob is written");
    return 0;
}
