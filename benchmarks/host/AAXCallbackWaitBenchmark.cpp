// How long the AAX wrapper's audio callback waits for another thread: an audio thread processes
// blocks of 64 or 1024 frames of a steady sine at 48 kHz, paced as a host paces them (one every
// 1.33 ms or 21.3 ms), while the message thread restores 50 random sessions through the state
// chunk and takes 2 000 host values, one a millisecond (every fourth inside a gesture), with the
// message loop run between them. The callback's wait is the time it takes the audio thread to
// enter the processor's callback lock (entered and left just before the block), which the callback
// holds for its block. Reports the longest and the 99.9th-percentile wait and block, the blocks
// that waited longer than a block lasts, the blocks that came out silent, and the longest block of
// a quiet phase before.
#include "host/aax/wrapper/EffectDescription.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"
#include "tools/aaxhost/HostedInstance.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own message-loop step (exported by juce_events; modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;
constexpr float kRate = 48000.0f;
constexpr int kSessions = 50;
constexpr int kHostValues = 2000;
constexpr int kMostQuietBlocks = 200;
constexpr AAX_EStemFormat kStereo = 0x00010002;

std::unique_ptr<aaxhost::HostedInstance> insert()
{
    const auto procedures = vantrel::aax::productProcedures();
    aaxhost::InstanceProcedures p;
    p.createEffectParameters = procedures.createEffectParameters;
    p.process = procedures.processProcedure;
    p.sideChainField = true;
    aaxhost::InstanceConfig config;
    config.sampleRate = kRate;
    config.inputStemFormat = config.outputStemFormat = kStereo;
    std::string error;
    return aaxhost::HostedInstance::create (p, config, error);
}

// The host ids a user moves: the bands' and the wide band's settings, band types among them (they
// hold the Qs). Settings that restart the processing or its latency (quality, lookahead, split,
// channels, side chain, dry mix, output) are left alone: after such a restart the processor's own
// delay gives silent blocks that are none of the wrapper's doing.
std::vector<std::string> movableIds (aaxhost::HostedInstance& instance)
{
    std::vector<std::string> ids;
    for (const auto& id : instance.session().parameterIds())
    {
        AAX_CString text;
        instance.session().parameters()->parameterName (id.c_str(), &text);
        const juce::String name (text.std());
        const bool moved = name.startsWith ("Band ") || name.startsWith ("Wide Band ");
        const bool restarts = name.contains ("Lookahead") || name.contains ("Split") || name.endsWith (" Active")
                              || name.endsWith (" Dyn") || name.endsWith (" Selected");
        if (moved && ! restarts)
            ids.push_back (id);
    }
    return ids;
}

// Sessions with every parameter at a random value, saved as the state chunk alone.
std::vector<aaxhost::SavedSession> randomSessions (std::mt19937& random)
{
    auto maker = insert();
    std::vector<aaxhost::SavedSession> sessions;
    if (maker == nullptr)
        return sessions;
    const auto ids = movableIds (*maker);
    std::uniform_real_distribution<double> value (0.0, 1.0);
    for (int s = 0; s < kSessions; ++s)
    {
        for (const auto& id : ids)
            maker->session().gesture (id, value (random));
        AAX_Result result = AAX_SUCCESS;
        aaxhost::SavedSession session;
        session.chunks.push_back (maker->session().saveChunk (AAXClasses::juceChunkId, result));
        if (result == AAX_SUCCESS)
            sessions.push_back (std::move (session));
    }
    return sessions;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[size_t (fraction * double (values.size() - 1))];
}

// Random sessions from the seed and an instance to restore them into; false (the run skipped) when
// either could not be made.
bool prepareRun (benchmark::State& state, std::uint32_t seed, std::mt19937& random, std::vector<aaxhost::SavedSession>& sessions,
                 std::unique_ptr<aaxhost::HostedInstance>& instance)
{
    random.seed (seed);
    sessions = randomSessions (random);
    instance = insert();
    if (instance != nullptr && sessions.size() == size_t (kSessions))
        return true;
    state.SkipWithError ("no instance or no sessions");
    return false;
}

// A 750 Hz sine: a whole number of cycles in either block size, so every block is alike.
juce::AudioBuffer<float> sineBlock (int blockSize)
{
    juce::AudioBuffer<float> in (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            in.setSample (ch, i, 0.25f * float (std::sin (2.0 * juce::MathConstants<double>::pi * 750.0 * i / kRate)));
    return in;
}

void runMessageLoopBriefly()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void callbackWaitWhileTheMessageThreadRestoresAndAutomates (benchmark::State& state)
{
    std::mt19937 random;
    std::vector<aaxhost::SavedSession> sessions;
    std::unique_ptr<aaxhost::HostedInstance> instance;
    if (! prepareRun (state, 64, random, sessions, instance))
        return;
    auto& wrapper = *dynamic_cast<AAXClasses::JuceAAX_Processor*> (instance->session().parameters());
    const auto ids = movableIds (*instance);
    auto& lock = wrapper.getPluginInstance().getCallbackLock();
    const int blockSize = int (state.range (0));
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / double (kRate)));
    // Half a second of quiet blocks, at most 200.
    const int quietBlocks = std::max (16, std::min (kMostQuietBlocks, int (0.5 * kRate / blockSize)));

    for (auto _ : state)
    {
        std::vector<double> waits, blocks;
        std::vector<char> silent;
        waits.reserve (1 << 16);
        blocks.reserve (1 << 16);
        silent.reserve (1 << 16);
        std::atomic<bool> stop { false };
        std::atomic<int> blocksRun { 0 };
        std::thread audio ([&] {
            const auto in = sineBlock (blockSize);
            juce::AudioBuffer<float> out (2, blockSize);
            const float* ins[] = { in.getReadPointer (0), in.getReadPointer (1) };
            float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
            auto next = Clock::now();
            while (! stop.load())
            {
                std::this_thread::sleep_until (next);
                next += period;
                const auto start = Clock::now();
                // The lock the callback takes, entered and left here first: the time to enter it
                // is the callback's wait. Left before the block, so that the callback meets the
                // wrapper's own hand-over as a host's block does.
                lock.enter();
                lock.exit();
                const auto entered = Clock::now();
                instance->process (ins, outs, blockSize);
                const auto done = Clock::now();
                if (waits.size() < waits.capacity())
                {
                    waits.push_back (std::chrono::duration<double, std::micro> (entered - start).count());
                    blocks.push_back (std::chrono::duration<double, std::micro> (done - start).count());
                    silent.push_back (out.getMagnitude (0, blockSize) == 0.0f ? 1 : 0);
                }
                ++blocksRun;
            }
        });
        // A quiet phase first: what a block takes with nothing else going on.
        while (blocksRun.load() < quietBlocks)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        auto* effect = instance->session().parameters();
        std::uniform_int_distribution<size_t> which (0, ids.size() - 1);
        std::uniform_real_distribution<double> value (0.0, 1.0);
        for (int v = 0; v < kHostValues; ++v)
        {
            const auto& id = ids[which (random)];
            if (v % 4 == 0)
                instance->session().gesture (id, value (random));
            else
                effect->updateParameterNormalised (id.c_str(), value (random), 1);
            if (v % (kHostValues / kSessions) == 0)
                instance->restoreSession (sessions[size_t (v / (kHostValues / kSessions))]);
            runMessageLoopBriefly();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        stop = true;
        audio.join();

        const double blockMicros = std::chrono::duration<double, std::micro> (period).count();
        const auto quiet = std::min (waits.size(), size_t (quietBlocks));
        const std::vector<double> quietBlocks (blocks.begin(), blocks.begin() + std::ptrdiff_t (quiet));
        waits.erase (waits.begin(), waits.begin() + std::ptrdiff_t (quiet));
        blocks.erase (blocks.begin(), blocks.begin() + std::ptrdiff_t (quiet));
        silent.erase (silent.begin(), silent.begin() + std::ptrdiff_t (quiet));
        state.counters["blocks"] = double (waits.size());
        state.counters["wait_max_us"] = percentile (waits, 1.0);
        state.counters["wait_p999_us"] = percentile (waits, 0.999);
        state.counters["waits_over_a_block"] = double (std::count_if (waits.begin(), waits.end(), [&] (double w) { return w > blockMicros; }));
        state.counters["silent_blocks"] = double (std::count (silent.begin(), silent.end(), 1));
        state.counters["block_max_us"] = percentile (blocks, 1.0);
        state.counters["block_p999_us"] = percentile (blocks, 0.999);
        state.counters["quiet_block_max_us"] = percentile (quietBlocks, 1.0);
    }
}
BENCHMARK (callbackWaitWhileTheMessageThreadRestoresAndAutomates)->Arg (64)->Arg (1024)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond)->UseRealTime();

// Offline bounces that start as a state restore comes, after audio has stopped for 250 ms: blocks
// back to back, beginning 0 to 4.5 ms after the restore (in steps of 0.5 ms, one bounce each), so
// that some begin while the restore's hooks run. Reports the bounces' silent blocks and their
// longest block (which includes a wait for the hook in hand). A few silent 64-frame blocks a
// repetition are the processor's own (the wrapper's zeros were counted apart: none): one comes as
// well when the restore ends before the bounce.
void silentBlocksOfBouncesThatStartWithARestore (benchmark::State& state)
{
    std::mt19937 random;
    std::vector<aaxhost::SavedSession> sessions;
    std::unique_ptr<aaxhost::HostedInstance> instance;
    if (! prepareRun (state, 65, random, sessions, instance))
        return;
    const int blockSize = int (state.range (0));
    constexpr int bounces = 10, blocksPerBounce = 100;
    const auto in = sineBlock (blockSize);
    juce::AudioBuffer<float> out (2, blockSize);
    const float* ins[] = { in.getReadPointer (0), in.getReadPointer (1) };
    float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
    int session = 0;
    for (auto _ : state)
    {
        int silent = 0;
        double longest = 0.0;
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            const auto stopped = Clock::now() + std::chrono::milliseconds (250);
            while (Clock::now() < stopped)
            {
                runMessageLoopBriefly();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            std::atomic<bool> go { false };
            std::thread offline ([&] {
                while (! go.load())
                    std::this_thread::yield();
                std::this_thread::sleep_for (std::chrono::microseconds (500 * bounce));
                for (int block = 0; block < blocksPerBounce; ++block)
                {
                    const auto start = Clock::now();
                    instance->process (ins, outs, blockSize);
                    longest = std::max (longest, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
                    silent += out.getMagnitude (0, blockSize) == 0.0f ? 1 : 0;
                }
            });
            go = true;
            instance->restoreSession (sessions[size_t (session++ % kSessions)]);
            offline.join();
        }
        state.counters["blocks"] = double (bounces * blocksPerBounce);
        state.counters["silent_blocks"] = double (silent);
        state.counters["block_max_us"] = longest;
    }
}
BENCHMARK (silentBlocksOfBouncesThatStartWithARestore)->Arg (64)->Arg (1024)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

// JUCE ends here, before the program's static objects go.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const vantrel::bench::ScratchAppData appData;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
