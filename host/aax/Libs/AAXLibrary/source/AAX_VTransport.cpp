/*
 * Reads the host's transport through two interface versions queried from the same host object. The
 * getters pass the addresses of the caller's variables straight to the host and return its result
 * code. When the needed version is missing, the variables are left untouched, so a caller has to
 * check the result before using them.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VTransport.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

// Either query may fail without affecting the other.
AAX_VTransport::AAX_VTransport (IACFUnknown* host)
{
    version1 = queryVersion<AAX_IACFTransport> (host, IID_AAX_IACFTransport);
    version2 = queryVersion<AAX_IACFTransport_V2> (host, IID_AAX_IACFTransport_V2);
}

AAX_VTransport::~AAX_VTransport()
{
    acfRelease (version2);
    acfRelease (version1);
}

// A missing version 1 is reported as a null object, a missing version 2 as unimplemented, so the
// caller can tell them apart. Both macros expand to a full return statement.
#define V1(call) return version1 != nullptr ? version1->call : AAX_ERROR_NULL_OBJECT
#define V2(call) return version2 != nullptr ? version2->call : AAX_ERROR_UNIMPLEMENTED
AAX_Result AAX_VTransport::tempo (double& out) const { V1 (tempo (&out)); }
AAX_Result AAX_VTransport::meter (std::int32_t& n, std::int32_t& d) const { V1 (meter (&n, &d)); }
AAX_Result AAX_VTransport::isPlaying (bool& out) const { V1 (isPlaying (&out)); }
AAX_Result AAX_VTransport::tickPosition (std::int64_t& out) const { V1 (tickPosition (&out)); }
AAX_Result AAX_VTransport::loopPosition (bool& looping, std::int64_t& start, std::int64_t& end) const
{
    V1 (loopPosition (&looping, &start, &end));
}
AAX_Result AAX_VTransport::samplePosition (std::int64_t& out) const { V1 (samplePosition (&out)); }
AAX_Result AAX_VTransport::tickPositionAt (std::int64_t& out, std::int64_t sample) const { V1 (tickPositionAt (&out, sample)); }
AAX_Result AAX_VTransport::operation10 (std::intptr_t a) { V1 (operation10 (a)); }
AAX_Result AAX_VTransport::operation11 (std::intptr_t a) { V1 (operation11 (a)); }
AAX_Result AAX_VTransport::operation12 (std::intptr_t a) { V1 (operation12 (a)); }
AAX_Result AAX_VTransport::stoppedSamplePosition (std::int64_t& out) const { V2 (stoppedSamplePosition (&out)); }
AAX_Result AAX_VTransport::timeCodeInfo (std::int32_t& rate, std::int32_t& offset) const { V2 (timeCodeInfo (&rate, &offset)); }
AAX_Result AAX_VTransport::operation15 (std::intptr_t a) { V2 (operation15 (a)); }
AAX_Result AAX_VTransport::operation16 (std::intptr_t a) { V2 (operation16 (a)); }
#undef V2
#undef V1
