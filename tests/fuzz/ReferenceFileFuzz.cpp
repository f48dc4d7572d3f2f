// Reference-curve files: any bytes give a complete, finite reference or one of the fixed errors.
#include "analysis/ReferenceFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    vantrel::fuzz::setUpOnce();
    return vantrel::fuzzReferenceFileBytes (data, size);
}
