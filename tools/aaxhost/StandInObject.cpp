/*
 * Keeps one process-wide atomic count, raised and lowered as host objects are constructed and
 * destroyed.
 */
#include "tools/aaxhost/StandInObject.h"

namespace aaxhost
{
namespace
{
std::atomic<std::int64_t> liveObjects { 0 };
}

std::int64_t liveHostObjects() noexcept { return liveObjects.load(); }
void countHostObject (int delta) noexcept { liveObjects.fetch_add (delta); }
} // namespace aaxhost
