// Fuzz target: track names the host sends with its 'AXtn' notification, as the product's instance
// in the stand-in host receives them. Names that are not strict UTF-8 of sane length are refused,
// the others taken, and nothing is read or written outside the host's string.
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"
#include "framework/processor/GuardedXml.h"
#include "tests/fuzz/AaxFuzzInstance.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    // The host's string holds the bytes up to the first zero byte, as a C string does.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const AAX_CString name (bytes.c_str());
    const auto length = std::strlen (bytes.c_str());
    const bool acceptable = length <= AAXClasses::maximumHostTextBytes && vantrel::isValidUtf8 (bytes.c_str(), length);

    const auto result = vantrel::fuzz::aaxInstance().notify (AAXClasses::notificationTrackName, &name, sizeof (name));
    vantrel::fuzz::require (result == (acceptable ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT), "a name was judged wrongly");

    juce::String read;
    vantrel::fuzz::require (AAXClasses::readHostText (&name, read) == acceptable, "the reader disagrees");
    if (acceptable)
        vantrel::fuzz::require (std::strcmp (read.toRawUTF8(), bytes.c_str()) == 0, "a name did not read back byte for byte");
    return 0;
}
