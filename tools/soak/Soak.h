// The random-automation soak: seeded sessions of the product processor at random sample rates,
// bus widths and sample types, with random parameter changes before every block through the three
// roads a value takes (the host adapter, the state manager, the editor) and now and then a pasted
// state code, at random block sizes. Every output sample must be finite and within a bound worked
// out from the settings in force (see outputBound in Soak.cpp); the band structure's guard must
// never have to step in. A failure is reported with the seed, the session and every parameter
// change of that session, so it can be replayed with the same seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>

namespace vantrel
{
class VantrelTirnelXEAudioProcessor;
}

namespace vantrel::soak
{
struct SoakOptions
{
    std::uint64_t seed = 1;
    std::int64_t blocks = 20000;
    bool progress = false; // a line per session on the log
    // Sessions before this one are drawn but not run (each session runs on its own seed), so a
    // failure late in a run replays in the time of its own session; blocks keep their numbers.
    std::int64_t firstSession = 1;
    // A stop signal's number once one came (0 until then): the run ends before its next block.
    const std::atomic<int>* stop = nullptr;
};

struct SoakSummary
{
    bool passed = true;
    std::int64_t blocks = 0, sessions = 0, frames = 0, changes = 0;
    double largestRatio = 0.0; // largest output peak over its bound
    int stoppedBySignal = 0;   // the run was stopped by this signal before its end
};

// Runs the soak; writes the failure report (or nothing) to log. onSession, where given, is called
// with each session's processor once it is prepared, before its first block (tests attach probes).
using SessionHook = std::function<void (VantrelTirnelXEAudioProcessor&)>;
SoakSummary runSoak (const SoakOptions& options, std::ostream& log, const SessionHook& onSession = {});
} // namespace vantrel::soak
