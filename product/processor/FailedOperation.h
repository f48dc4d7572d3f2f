// The operation a failure's banner reports. A failure is said together with its operation, so that
// its banner goes when that operation next succeeds, whatever the text said.
#pragma once

namespace vantrel
{
enum class FailedOperation
{
    none,           // stands until its banner is closed
    preparation,    // the processing's preparation
    analyser,       // the analyser's data for the rate
    learning,       // learning of the live input
    smartOperation, // a smart operation's computation
};
} // namespace vantrel
