// The run-time checks behind the wide vector code.
#include "dsp/base/Lanes4.h"

namespace vantrel::dsp
{

// Asks the processor for its vector extensions; builds without wide lanes answer false.
bool processorHasAvx() noexcept
{
#if defined(VANTREL_HAS_LANES4)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

bool processorHasAvx2() noexcept
{
#if defined(VANTREL_HAS_LANES4) && ! defined(VANTREL_BASELINE_LANES)
    // Must precede the query, since the constant below runs this during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

const bool kWideLanesAvailable = processorHasAvx2();

} // namespace vantrel::dsp
