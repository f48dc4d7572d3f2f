// The guarded reader itself: any bytes give a tree or an error, and every tree it gives can be
// written by JUCE in every format the system uses and read back.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/GuardedXml.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    const auto read = parseGuardedXml (reinterpret_cast<const char*> (data), size);
    fuzz::require (read.ok() == (read.root != nullptr), "a result is a tree or an error");
    fuzz::require (read.ok() || read.error.isNotEmpty(), "a refusal says why");
    if (! read.ok())
        return 0;

    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), configurationTextFormat() })
    {
        const auto text = read.root->toString (format);
        const auto again = parseGuardedXml (text);
        fuzz::require (again.ok(), "what the reader accepts, JUCE writes readably");
        fuzz::require (again.root->getTagName() == read.root->getTagName(), "the root survives a round trip");
    }
    return 0;
}
