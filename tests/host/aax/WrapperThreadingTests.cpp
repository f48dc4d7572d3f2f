// Instances of the wrapper come and go on two threads while a third renders another one: nothing
// is shared unguarded between them (run under ThreadSanitizer and AddressSanitizer too). Blocks,
// host values, restores, gestures and side-chain switches meet on their threads: no block gives
// silence for the processor's hooks or a switch of its buses in waiting, the host follows what the
// processor holds, and gestures reach it in order.
// The host's idle call runs the message loop on the message thread alone.
#include "tests/framework/processor/TestProcessor.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/host/aax/WrapperTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::test
{
namespace
{
class WrapperThreadingTest : public AppDataTest
{
};

// An instance of the wrapper around the framework's test processor, whose hook a test can hold up.
std::unique_ptr<aaxhost::HostedInstance> insertTestProcessor()
{
    aaxhost::InstanceProcedures p;
    p.createEffectParameters = reinterpret_cast<const void*> (
        +[]() { return AAXClasses::JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new TestProcessor(); }); });
    p.process = vantrel::aax::productProcedures().processProcedure;
    aaxhost::InstanceConfig config;
    config.sampleRate = 48000.0f;
    config.inputStemFormat = config.outputStemFormat = stereoStem;
    std::string error;
    auto instance = aaxhost::HostedInstance::create (p, config, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// A latch with a bounded wait: a test whose other side never comes fails instead of hanging.
struct Latch
{
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            opened = true;
        }
        changed.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (5), [this] { return opened; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

TEST_F (WrapperThreadingTest, InstancesComeAndGoOnTwoThreadsWhileAThirdRenders)
{
    auto rendered = insertInstance();
    ASSERT_NE (rendered, nullptr);
    const auto gainId = hostIdNamed (*rendered, "Band 1 Gain");
    const auto input = noiseSignal (2, 256, 9);
    std::atomic<bool> stop { false };
    std::atomic<int> made { 0 };
    std::atomic<bool> renderedFinite { true };

    std::thread renderer ([&] {
        juce::AudioBuffer<float> out (2, 256);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int block = 0; ! stop.load() || block < 50; ++block)
        {
            rendered->process (ins, outs, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (out.getSample (ch, i)))
                        renderedFinite = false;
        }
    });
    const auto churn = [&] (std::int64_t seed) {
        juce::Random random (seed);
        for (int round = 0; round < 6; ++round)
        {
            auto instance = insertInstance (random.nextBool() ? stereoStem : monoStem);
            if (instance == nullptr)
                continue;
            instance->session().gesture (gainId, random.nextDouble());
            AAX_Result result = -1;
            const auto saved = instance->saveSession (result);
            EXPECT_EQ (result, AAX_SUCCESS);
            EXPECT_EQ (instance->restoreSession (saved), AAX_SUCCESS);
            ++made;
        }
    };
    std::thread first (churn, 1), second (churn, 2);
    first.join();
    second.join();
    stop = true;
    renderer.join();

    EXPECT_EQ (made.load(), 12);
    EXPECT_TRUE (renderedFinite.load());
    EXPECT_EQ (AAXClasses::JuceAAX_Processor::activeWrappers().size(), 1u);
}
TEST_F (WrapperThreadingTest, TheHostHearsOfTheProcessorsChangesOnItsMainThreadOnly)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
    const auto frequencyId = hostIdNamed (*instance, "Band 1 Frequency");
    ASSERT_FALSE (gainId.empty() || frequencyId.empty());
    auto* gain = wrapper.parameterForId (gainId.c_str());
    const auto input = noiseSignal (2, 256, 4);

    // Host automation plays back on the main thread while audio runs on another; the processor's
    // own dispatch there and a gesture made on a third thread must wait for the main thread.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int block = 0; ! stop.load() || block < 40; ++block)
            instance->process (ins, outs, 256);
    });
    std::thread editorLike ([&] {
        gain->beginChangeGesture();
        gain->setValueNotifyingHost (0.625f);
        gain->endChangeGesture();
    });
    juce::Random random (3);
    for (int i = 0; i < 400; ++i)
    {
        instance->session().parameters()->updateParameterNormalised (frequencyId.c_str(), random.nextDouble(), 1);
        if (i % 20 == 0)
            wrapper.deliverQueuedHostChanges();
    }
    editorLike.join();
    stop = true;
    audio.join();

    const auto before = instance->host().automation.size();
    wrapper.deliverQueuedHostChanges();
    EXPECT_TRUE (instance->host().offThreadCalls().empty()) << instance->host().offThreadCalls().front();

    // The gesture arrived whole, in order, as the same gesture made on the main thread does.
    const auto heardBy = [&] (aaxhost::HostedInstance& i) {
        std::vector<std::string> heard;
        for (const auto& event : i.host().automation)
            if (event.id == gainId && event.kind != "register")
                heard.push_back (event.kind + " " + std::to_string (event.value));
        return heard;
    };
    auto direct = insertInstance();
    auto* directGain = wrapperOf (*direct).parameterForId (gainId.c_str());
    directGain->beginChangeGesture();
    directGain->setValueNotifyingHost (0.625f);
    directGain->endChangeGesture();
    ASSERT_FALSE (heardBy (*direct).empty());
    EXPECT_EQ (heardBy (*instance), heardBy (*direct));
    EXPECT_DOUBLE_EQ (instance->session().normalised (gainId), 0.625);
    // Nothing is left queued.
    wrapper.deliverQueuedHostChanges();
    EXPECT_GE (instance->host().automation.size(), before);
    const auto settled = instance->host().automation.size();
    wrapper.deliverQueuedHostChanges();
    EXPECT_EQ (instance->host().automation.size(), settled);
}

// A latency that a block's hook changes (fixed latency turned off by the host while audio flows) is
// written into the processor's reported latency on the message thread, where the host's side reads
// it: JUCE's listeners hear of it there, and the host's signal latency follows.
TEST_F (WrapperThreadingTest, ALatencyABlocksHookChangesIsReportedOnTheMainThread)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    auto& processor = wrapper.getPluginInstance();
    const auto fixedId = hostIdNamed (*instance, "Fixed Latency");
    ASSERT_FALSE (fixedId.empty());

    struct LatencyHeard final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (std::this_thread::get_id());
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } heard;
    processor.addListener (&heard);

    const int before = instance->latency();
    const auto input = noiseSignal (2, 256, 5);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        while (! stop.load())
        {
            instance->process (ins, outs, 256);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return blocks.load() > 10; }, 10000));
    instance->session().parameters()->updateParameterNormalised (fixedId.c_str(), 0.0, 1);
    const bool reported = pumpMessagesUntil ([&] { return instance->latency() != before; }, 10000);
    stop = true;
    audio.join();
    processor.removeListener (&heard);

    EXPECT_TRUE (reported) << "the host's latency stayed at " << before;
    EXPECT_EQ (instance->latency(), processor.getLatencySamples());
    ASSERT_FALSE (heard.threads.empty());
    const auto main = std::this_thread::get_id();
    EXPECT_EQ (std::count (heard.threads.begin(), heard.threads.end(), main), (std::ptrdiff_t) heard.threads.size())
        << "JUCE's listeners heard of the latency on another thread than the main thread";
    EXPECT_TRUE (instance->host().offThreadCalls().empty()) << instance->host().offThreadCalls().front();
}

TEST_F (WrapperThreadingTest, GesturesFromTheAudioThreadReachTheHostInTheOrderTheyWereMade)
{
    // Steps on one parameter, the ticks between them the host's deliveries: touch, release, or a value.
    struct Step
    {
        char kind; // 't', 'r' or 's'
        float value = 0.0f;
    };
    struct Case
    {
        const char* what;
        std::vector<std::vector<Step>> ticks;
    };
    const Case cases[] {
        { "a release and a new touch in one tick", { { { 't' }, { 's', 0.25f } }, { { 'r' }, { 't' }, { 's', 0.75f } }, { { 'r' } } } },
        { "a release, a touch and its release in one tick", { { { 't' }, { 's', 0.25f } }, { { 'r' }, { 't' }, { 'r' } } } },
        { "a release and a touch with nothing set", { { { 't' } }, { { 'r' }, { 't' } }, { { 's', 0.5f }, { 'r' } } } },
        { "a whole gesture in one tick", { { { 't' }, { 's', 0.5f }, { 'r' } } } },
        { "a release and a touch in ticks of their own", { { { 't' }, { 's', 0.25f } }, { { 'r' } }, { { 't' }, { 's', 0.75f } }, { { 'r' } } } },
    };
    const auto heard = [] (aaxhost::HostedInstance& instance, const std::string& id) {
        std::vector<std::string> events;
        for (const auto& event : instance.host().automation)
            if (event.id == id && event.kind != "register")
                events.push_back (event.kind + (event.kind == "touch" || event.kind == "release" ? "" : " " + std::to_string (event.value)));
        return events;
    };
    const auto make = [] (juce::AudioProcessorParameter& p, const Step& step) {
        if (step.kind == 't')
            p.beginChangeGesture();
        else if (step.kind == 'r')
            p.endChangeGesture();
        else
            p.setValueNotifyingHost (step.value);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto queued = insertInstance();
        auto direct = insertInstance();
        ASSERT_TRUE (queued && direct);
        const auto gainId = hostIdNamed (*queued, "Band 1 Gain");
        auto& wrapper = wrapperOf (*queued);
        auto* gain = wrapper.parameterForId (gainId.c_str());
        auto* directGain = wrapperOf (*direct).parameterForId (gainId.c_str());
        for (const auto& tick : c.ticks)
        {
            std::thread audio ([&] {
                for (const auto& step : tick)
                    make (*gain, step);
            });
            audio.join();
            wrapper.deliverQueuedHostChanges();
            // The same steps made on the message thread reach the host at once.
            for (const auto& step : tick)
                make (*directGain, step);
        }
        EXPECT_TRUE (queued->host().offThreadCalls().empty());
        EXPECT_EQ (heard (*queued, gainId), heard (*direct, gainId));
        EXPECT_EQ (queued->host().touchedParameters.count (gainId), 0u);
    }
}

namespace wrapper_threading_tests
{
// The wrapper's clock, in microseconds, as the tests set it.
std::atomic<std::int64_t> testNow { 1000000 };
std::int64_t testClock()
{
    return testNow.load();
}

int silentBlocks (const juce::AudioBuffer<float>& output, int blockSize)
{
    int silent = 0;
    for (int start = 0; start + blockSize <= output.getNumSamples(); start += blockSize)
        silent += output.getMagnitude (start, blockSize) == 0.0f ? 1 : 0;
    return silent;
}

// The test processor in the wrapper, on the tests' clock.
std::unique_ptr<aaxhost::HostedInstance> insertOnTestClock()
{
    auto instance = insertTestProcessor();
    if (instance != nullptr)
        wrapperOf (*instance).useTimeSource (&testClock);
    return instance;
}

TestProcessor& testProcessorOf (aaxhost::HostedInstance& instance)
{
    return dynamic_cast<TestProcessor&> (wrapperOf (instance).getPluginInstance());
}
} // namespace wrapper_threading_tests
using namespace wrapper_threading_tests;

// A host plays long buffers in real time: a block every period of the wrapper's clock, and between
// two blocks the message loop runs whole delivery ticks while host values and gestures come on the
// message thread. A hook held up on the message thread lets the next block in meanwhile; no block
// may give silence.
TEST_F (WrapperThreadingTest, BlocksPacedAsAHostPacesLongBuffersAreNeverSilentWhileHostValuesAndGesturesArrive)
{
    for (const int blockSize : { 1024, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto instance = insertOnTestClock();
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        auto& processor = testProcessorOf (*instance);
        const auto ids = instance->session().parameterIds();
        const auto gainId = ids[size_t (TestParams::gain)];
        const auto frequencyId = ids[size_t (TestParams::frequency)];
        auto* frequency = wrapper.parameterForId (frequencyId.c_str());
        const auto period = std::int64_t (blockSize) * 1000000 / 48000;
        constexpr int blocks = 8;
        const auto input = sineSignal (2, blockSize * blocks, 1000.0 / 48000.0);
        juce::AudioBuffer<float> output (2, blockSize * blocks);
        const auto renderBlock = [&] (int block) {
            const float* ins[] = { input.getReadPointer (0, block * blockSize), input.getReadPointer (1, block * blockSize) };
            float* outs[] = { output.getWritePointer (0, block * blockSize), output.getWritePointer (1, block * blockSize) };
            instance->process (ins, outs, blockSize);
        };
        renderBlock (0);
        int heldOnMessageThread = 0;
        for (int block = 1; block < blocks; ++block)
        {
            EXPECT_TRUE (pumpMessagesPast (3 * AAXClasses::deliveryIntervalMs));
            testNow += period;
            // The next block comes while the value's hooks run, or once the value is handed over.
            Latch blockMayCome, blockReturned;
            processor.hook = [&] (std::int32_t) {
                if (! juce::MessageManager::existsAndIsCurrentThread())
                    return;
                ++heldOnMessageThread;
                blockMayCome.open();
                blockReturned.waitOpen();
            };
            std::thread audio ([&] {
                blockMayCome.waitOpen();
                renderBlock (block);
                blockReturned.open();
            });
            if (block % 2 == 0)
            {
                EXPECT_EQ (instance->session().gesture (gainId, 0.1 * block), AAX_SUCCESS);
            }
            else
            {
                frequency->beginChangeGesture();
                frequency->setValueNotifyingHost (0.1f * float (block));
                frequency->endChangeGesture();
            }
            blockMayCome.open();
            audio.join();
            processor.hook = nullptr;
        }
        EXPECT_EQ (silentBlocks (output, blockSize), 0) << heldOnMessageThread << " hooks ran on the message thread";
        EXPECT_EQ (heldOnMessageThread, 0);
        EXPECT_FLOAT_EQ (processor.seenPosition[size_t (TestParams::frequency)].load(), 0.7f);
    }
}

// An offline bounce begins while the message thread runs the hooks of a state restore that came
// while no audio ran: blocks come back to back, and the first one finds a hook in hand (held up
// here). None of them gives silence, and the restored values reach the processing.
TEST_F (WrapperThreadingTest, AnOfflineRunThatStartsWhileARestoresHooksRunIsNeverSilent)
{
    auto instance = insertOnTestClock();
    ASSERT_NE (instance, nullptr);
    auto& processor = testProcessorOf (*instance);
    const auto ids = instance->session().parameterIds();
    AAX_Result result = -1;
    aaxhost::SavedSession state;
    state.chunks.push_back (instance->session().saveChunk (AAXClasses::juceChunkId, result));
    ASSERT_EQ (result, AAX_SUCCESS);
    constexpr int blockSize = 512, blocks = 200;
    const auto input = sineSignal (2, blockSize * blocks, 1000.0 / 48000.0);
    renderThrough (*instance, input, blockSize);
    // The values move away from the state's, and audio stops for long.
    for (const auto& id : { ids[size_t (TestParams::gain)], ids[size_t (TestParams::frequency)], ids[size_t (TestParams::attack)] })
        EXPECT_EQ (instance->session().gesture (id, 0.9), AAX_SUCCESS);
    testNow += 10 * AAXClasses::minimumQuietMicroseconds;
    EXPECT_TRUE (pumpMessagesPast (3 * AAXClasses::deliveryIntervalMs));
    const auto gainBeforeRestore = processor.getStateManager().getParameter (TestParams::gain).getNormalisedValue();

    Latch hookEntered;
    std::atomic<int> onMessageThread { 0 };
    processor.hook = [&] (std::int32_t) {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (onMessageThread++ == 0)
        {
            hookEntered.open();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    };
    juce::AudioBuffer<float> output;
    std::thread bounce ([&] {
        hookEntered.waitOpen();
        output = renderThrough (*instance, input, blockSize);
    });
    EXPECT_EQ (instance->restoreSession (state), AAX_SUCCESS);
    bounce.join();
    processor.hook = nullptr;

    ASSERT_GE (onMessageThread.load(), 1);
    EXPECT_EQ (silentBlocks (output, blockSize), 0);
    EXPECT_FALSE (processor.getStateManager().paramManager->hasDspChanges());
    EXPECT_NE (processor.getStateManager().getParameter (TestParams::gain).getNormalisedValue(), gainBeforeRestore);
    EXPECT_FLOAT_EQ (processor.seenPosition[size_t (TestParams::gain)].load(),
                     processor.getStateManager().getParameter (TestParams::gain).getNormalisedValue());
}

// Blocks that give zeros before any processing (a suspended processor) are no audio: a host value
// on the message thread meanwhile runs its hooks at once, and the host follows.
TEST_F (WrapperThreadingTest, BlocksOfASuspendedProcessorDoNotHoldUpTheHooksOfAHostValue)
{
    auto instance = insertOnTestClock();
    ASSERT_NE (instance, nullptr);
    auto& processor = testProcessorOf (*instance);
    const auto gainId = instance->session().parameterIds()[size_t (TestParams::gain)];
    const auto input = sineSignal (2, 64, 1000.0 / 48000.0);
    renderThrough (*instance, input, 64);
    processor.suspendProcessing (true);
    for (int block = 0; block < 200; ++block)
    {
        testNow += 1333;
        EXPECT_EQ (renderThrough (*instance, input, 64).getMagnitude (0, 64), 0.0f);
    }
    processor.takeRecorded();
    EXPECT_EQ (instance->session().parameters()->updateParameterNormalised (gainId.c_str(), 0.3, 1), AAX_SUCCESS);
    const auto dispatched = processor.takeRecorded();
    EXPECT_NE (std::find (dispatched.begin(), dispatched.end(), TestParams::gain), dispatched.end());
    EXPECT_FLOAT_EQ (processor.seenPosition[size_t (TestParams::gain)].load(), 0.3f);
    processor.suspendProcessing (false);
}

// The host's value of a parameter the processor limits follows it while audio flows, whatever other
// host values keep arriving: 64-frame blocks every 19 ms of the wrapper's clock, delivery ticks every
// 20 ms, and values for other parameters every millisecond, or none (then only the delivery tick
// can tell the host).
TEST_F (WrapperThreadingTest, TheHostFollowsALimitedValueWhileOtherValuesArriveEveryMillisecond)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> automated;
    };
    const Case cases[] {
        { "other bands' gains and frequencies", { "Band 1 Gain", "Band 4 Frequency", "Band 5 Gain" } },
        { "another band's type among them", { "Band 1 Gain", "Band 5 Type", "Band 4 Frequency" } },
        { "no other values", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        wrapper.useTimeSource (&testClock);
        auto* effect = instance->session().parameters();
        const auto qId = hostIdNamed (*instance, "Band 2 Q");
        const auto typeId = hostIdNamed (*instance, "Band 2 Type");
        std::vector<std::string> automated;
        for (const auto* name : c.automated)
            automated.push_back (hostIdNamed (*instance, name));
        ASSERT_FALSE (qId.empty() || typeId.empty());
        const auto input = noiseSignal (2, 64, 8);
        AAX_IParameter* hostQ = nullptr;
        ASSERT_EQ (effect->findParameter (qId.c_str(), &hostQ), AAX_SUCCESS);
        const auto followed = [&] { return float (hostQ->normalisedValue()) == float (instance->session().normalised (qId)); };

        // The type's hook moves the Q's limit in the next block (every 19 ms); the host follows
        // with the next host value on the main thread, at the latest with the next delivery tick
        // (every 20 ms), and never waits for the Q's own hook to come round in the blocks'
        // rotation (one parameter every 32 samples: over a second for all of them).
        const int boundMs = 19 + AAXClasses::deliveryIntervalMs;
        int laggingMs = 0, longestLagMs = 0;
        juce::Random random (5);
        for (int ms = 0; ms < 3000; ++ms)
        {
            testNow += 1000;
            if (ms == 100)
            {
                EXPECT_EQ (instance->session().gesture (qId, 0.99), AAX_SUCCESS);
            }
            if (ms == 110)
            {
                EXPECT_EQ (instance->session().gesture (typeId, 0.0), AAX_SUCCESS);
            }
            if (! automated.empty())
                effect->updateParameterNormalised (automated[size_t (ms) % automated.size()].c_str(), random.nextDouble(), 1);
            if (ms % 19 == 0)
                renderThrough (*instance, input, 64);
            if (ms % AAXClasses::deliveryIntervalMs == 0)
                wrapper.deliverQueuedHostChanges();
            laggingMs = followed() ? 0 : laggingMs + 1;
            longestLagMs = std::max (longestLagMs, laggingMs);
        }
        EXPECT_TRUE (followed()) << "the host holds " << hostQ->normalisedValue() << ", the processor " << instance->session().normalised (qId);
        EXPECT_LE (longestLagMs, boundMs);
        RecordProperty ("longest_lag_ms_case_" + std::to_string (&c - cases), longestLagMs);
        EXPECT_LT (instance->session().normalised (qId), 0.99) << "the shelf holds the Q";
    }
}

TEST_F (WrapperThreadingTest, AGestureTouchedOnAnotherThreadAndReleasedOnTheMessageThreadReachesTheHostInOrder)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
    auto* gain = wrapper.parameterForId (gainId.c_str());
    ASSERT_NE (gain, nullptr);

    // Touched on the audio thread, released on the message thread before the next delivery.
    std::thread audio ([&] { gain->beginChangeGesture(); });
    audio.join();
    gain->setValueNotifyingHost (0.7f);
    gain->endChangeGesture();
    wrapper.deliverQueuedHostChanges();
    // Each value set is a touch and a release of its own, inside the gesture's.
    std::vector<std::string> heard;
    int depth = 0, deepest = 0;
    bool releasedUntouched = false;
    for (const auto& event : instance->host().automation)
        if (event.id == gainId && (event.kind == "touch" || event.kind == "release"))
        {
            heard.push_back (event.kind);
            depth += event.kind == "touch" ? 1 : -1;
            releasedUntouched = releasedUntouched || depth < 0;
            deepest = std::max (deepest, depth);
        }
    EXPECT_FALSE (releasedUntouched) << ::testing::PrintToString (heard);
    EXPECT_EQ (depth, 0) << ::testing::PrintToString (heard);
    EXPECT_EQ (deepest, 2) << ::testing::PrintToString (heard);
    EXPECT_EQ (instance->host().touchedParameters.count (gainId), 0u);

    // The processor moves the value without telling anyone (as a limit does): the host follows.
    auto& own = dynamic_cast<vantrel::VantrelAudioProcessor&> (wrapper.getPluginInstance());
    const auto index = dynamic_cast<vantrel::VantrelAudioProcessorParameter&> (*gain).getProductParameterIndex();
    own.getStateManager().getParameter (index).setNormalisedValue (1, 0, 0.25f);
    const auto input = noiseSignal (2, 64, 6);
    renderThrough (*instance, input, 64);
    wrapper.deliverQueuedHostChanges();
    AAX_IParameter* hostGain = nullptr;
    ASSERT_EQ (instance->session().parameters()->findParameter (gainId.c_str(), &hostGain), AAX_SUCCESS);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (float (hostGain->normalisedValue()), 0.25f);
    EXPECT_TRUE (instance->host().offThreadCalls().empty());
}

TEST_F (WrapperThreadingTest, HostValuesForOneParameterFromTwoThreadsAreNeverWrittenBackToTheHost)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
    ASSERT_FALSE (gainId.empty());
    auto* effect = instance->session().parameters();

    // Two host threads hand the same parameter values at once, each value its own; the processor's
    // notification of each is its echo, never a change of the processor's own.
    constexpr int valuesPerThread = 20000;
    for (int round = 0; round < 3; ++round)
    {
        std::atomic<int> ready { 0 };
        const auto host = [&] (int thread) {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < valuesPerThread; ++i)
                effect->updateParameterNormalised (gainId.c_str(), (2.0 * i + thread) / (2.0 * valuesPerThread), 1);
        };
        std::thread first (host, 0), second (host, 1);
        first.join();
        second.join();
        wrapper.deliverQueuedHostChanges();
    }
    int writes = 0;
    for (const auto& event : instance->host().automation)
        writes += event.id == gainId && event.kind == "set" ? 1 : 0;
    EXPECT_EQ (writes, 0);
}
// Whether a thread sleeps (here: waits for a lock), by its state in /proc.
bool threadSleeps (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string text;
    std::getline (stat, text);
    const auto name = text.rfind (')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// More host threads hand one parameter a value at once than the wrapper keeps echo marks: the first
// is held inside its notification until every other one waits for its own, so the values past the
// marks go unrecognised. A newer value from another thread afterwards stays in the processor and the
// host, and none of the echoes reaches the host as automation.
TEST_F (WrapperThreadingTest, MoreHostThreadsAtOnceThanEchoMarksNeitherLoseANewerValueNorWriteAutomation)
{
    struct HoldFirst final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (holdNext.exchange (false))
            {
                entered.open();
                EXPECT_TRUE (released.waitOpen());
            }
        }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<bool> holdNext { true };
        Latch entered, released;
    };
    for (const int threads : { 5, 8 })
    {
        SCOPED_TRACE (std::to_string (threads) + " host threads");
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
        ASSERT_FALSE (gainId.empty());
        auto* effect = instance->session().parameters();
        auto* gain = wrapper.parameterForId (gainId.c_str());
        HoldFirst hold;
        gain->addListener (&hold);

        const auto write = [&] (double value) { effect->updateParameterNormalised (gainId.c_str(), value, 1); };
        std::vector<std::thread> hosts;
        hosts.emplace_back (write, 0.2);
        EXPECT_TRUE (hold.entered.waitOpen());
        std::vector<std::atomic<pid_t>> ids (size_t (threads - 1));
        for (int t = 1; t < threads; ++t)
            hosts.emplace_back ([&, t] {
                ids[size_t (t - 1)] = pid_t (syscall (SYS_gettid));
                write (0.2 + 0.05 * t);
            });
        // Each waits for the notification lock, its mark (if any) taken.
        for (auto& id : ids)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            while ((id.load() == 0 || ! threadSleeps (id.load())) && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            EXPECT_TRUE (id.load() != 0 && threadSleeps (id.load()));
        }
        hold.released.open();
        for (auto& host : hosts)
            host.join();

        std::thread (write, 0.9).join();
        wrapper.deliverQueuedHostChanges();
        AAX_IParameter* hostParameter = nullptr;
        ASSERT_EQ (effect->findParameter (gainId.c_str(), &hostParameter), AAX_SUCCESS);
        EXPECT_FLOAT_EQ (gain->getValue(), 0.9f);
        EXPECT_FLOAT_EQ (float (hostParameter->normalisedValue()), 0.9f);
        // Touches, sets and releases are what a host records; the current value it only shows.
        int written = 0;
        for (const auto& event : instance->host().automation)
            written += event.id == gainId && (event.kind == "set" || event.kind == "touch" || event.kind == "release") ? 1 : 0;
        EXPECT_EQ (written, 0);
        gain->removeListener (&hold);
    }
}

// Whole gestures made off the message thread, many of them and on several threads at once, before
// one delivery: the host hears each touch before its release and never more releases than touches.
TEST_F (WrapperThreadingTest, GesturesFromSeveralThreadsInOneTickReachTheHostTouchBeforeRelease)
{
    struct Case
    {
        const char* what;
        int threads, gesturesPerThread;
    };
    const Case cases[] { { "two whole gestures on one thread", 1, 2 }, { "300 gestures on three threads", 3, 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
        auto* gain = wrapper.parameterForId (gainId.c_str());
        ASSERT_NE (gain, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t)
            threads.emplace_back ([&, t] {
                for (int g = 0; g < c.gesturesPerThread; ++g)
                {
                    gain->beginChangeGesture();
                    gain->setValueNotifyingHost (0.25f + 0.25f * float (t));
                    gain->endChangeGesture();
                }
            });
        for (auto& t : threads)
            t.join();
        wrapper.deliverQueuedHostChanges();
        std::vector<std::string> heard;
        int depth = 0, lowest = 0, touches = 0;
        for (const auto& event : instance->host().automation)
            if (event.id == gainId && (event.kind == "touch" || event.kind == "release"))
            {
                heard.push_back (event.kind);
                touches += event.kind == "touch" ? 1 : 0;
                depth += event.kind == "touch" ? 1 : -1;
                lowest = std::min (lowest, depth);
            }
        EXPECT_GE (touches, 1);
        EXPECT_EQ (lowest, 0) << ::testing::PrintToString (heard);
        EXPECT_EQ (depth, 0) << ::testing::PrintToString (heard);
        EXPECT_EQ (instance->host().touchedParameters.count (gainId), 0u);
        AAX_IParameter* hostGain = nullptr;
        ASSERT_EQ (instance->session().parameters()->findParameter (gainId.c_str(), &hostGain), AAX_SUCCESS);
        EXPECT_FLOAT_EQ (float (hostGain->normalisedValue()), gain->getValue());
    }
}

// The host's idle call runs what the message loop holds on the message thread only: a wake-up from
// another host thread runs nothing there, and the stand-in refuses to idle off its main thread.
TEST_F (WrapperThreadingTest, ATimerWakeUpRunsTheMessageLoopOnTheMessageThreadOnly)
{
    auto instance = insertTestProcessor();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (pumpMessagesQueuedSoFar());
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    std::thread other ([&] {
        EXPECT_EQ (instance->session().parameters()->timerWakeup(), AAX_SUCCESS);
        EXPECT_FALSE (instance->idle());
    });
    other.join();
    EXPECT_FALSE (ran->load());
    EXPECT_TRUE (instance->idleUntil ([&] { return ran->load(); }, 15000));
}

// The host switches the side chain while blocks run on its audio thread: by its notifications on the
// main thread, and by giving the side chain in some blocks and not in others (which the main
// thread's idle calls then switch). The blocks and the switch share nothing unguarded (run under
// ThreadSanitizer), and every block either processes or, while a switch is pending, gives zeros.
TEST_F (WrapperThreadingTest, TheSideChainSwitchesWhileBlocksRun)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    constexpr int block = 128;
    const auto input = sineSignal (2, block, 1.0 / 64.0);
    const auto side = sineSignal (1, block, 1.0 / 32.0);
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, block);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int b = 0; ! stop.load() || b < 40; ++b)
        {
            // The side chain comes and goes every 16 blocks.
            instance->process (ins, outs, block, (b / 16) % 2 == 0 ? side.getReadPointer (0) : nullptr);
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (out.getMagnitude (ch, 0, block)))
                    finite = false;
            ++blocks;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        instance->notify (round % 2 == 0 ? AAXClasses::notificationSideChainConnected
                                         : AAXClasses::notificationSideChainDisconnected);
        for (int idle = 0; idle < 3; ++idle)
        {
            instance->idle();
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }
    stop = true;
    audio.join();
    // What the last blocks asked for is switched by the next idle call.
    instance->idle();
    EXPECT_FALSE (wrapper.isSidechainChangePending());
    EXPECT_TRUE (finite.load());
    EXPECT_GE (blocks.load(), 40);
}
// The host gives and takes away the side chain unannounced while blocks of 32 frames at 192 kHz
// come, paced in real time with the host idling every millisecond, or back to back with no idle at
// all (an offline bounce). Every block is a block: the processor counts each one as begun, so no
// GUI-side client takes the callback lock as if audio had stopped. No block gives zeros for the
// switch but one that overlaps the idle call making it (the message thread changes the buses
// there; how many such blocks come depends on the machine, in a release build 0 to 3 in 12 switches).
TEST_F (WrapperThreadingTest, ASideChainSwitchSilencesNoBlocksPacedOrBackToBack)
{
    constexpr int block = 32;
    constexpr double rate = 192000.0;
    constexpr int blocksPerSwitch = 64, switches = 12, warmUp = 256;
    for (const bool paced : { true, false })
    {
        SCOPED_TRACE (paced ? "paced, idling every millisecond" : "back to back, no idle");
        auto instance = insertInstance (stereoStem, float (rate));
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        auto* processor = dynamic_cast<VantrelAudioProcessor*> (&wrapper.getPluginInstance());
        ASSERT_NE (processor, nullptr);
        const auto input = sineSignal (2, block, 1.0 / 32.0);
        const auto side = sineSignal (1, block, 1.0 / 16.0);
        // Odd while the host's main thread is inside an idle call.
        std::atomic<int> idleGeneration { 0 };
        std::atomic<bool> audioDone { false };
        std::atomic<int> zeroBlocks { 0 }, zeroBlocksBesideAnIdle { 0 }, sent { 0 };
        std::atomic<std::uint64_t> counted { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> out (2, block);
            const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
            float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
            const auto period = std::chrono::nanoseconds (std::int64_t (block * 1.0e9 / rate));
            for (int b = 0; b < warmUp; ++b)
                instance->process (ins, outs, block);
            const auto before = processor->blocksSoFar();
            auto next = std::chrono::steady_clock::now();
            for (int b = 0; b < switches * blocksPerSwitch; ++b)
            {
                if (paced)
                {
                    next += period;
                    std::this_thread::sleep_until (next);
                }
                const int generationBefore = idleGeneration.load();
                instance->process (ins, outs, block, (b / blocksPerSwitch) % 2 == 0 ? side.getReadPointer (0) : nullptr);
                const bool besideAnIdle = generationBefore % 2 != 0 || idleGeneration.load() != generationBefore;
                ++sent;
                if (out.getMagnitude (0, block) == 0.0f && out.getMagnitude (1, block) == 0.0f)
                    ++(besideAnIdle ? zeroBlocksBesideAnIdle : zeroBlocks);
            }
            counted = processor->blocksSoFar() - before;
            audioDone = true;
        });
        while (paced && ! audioDone.load())
        {
            ++idleGeneration;
            instance->idle();
            ++idleGeneration;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        audio.join();

        EXPECT_EQ (counted.load(), std::uint64_t (sent.load()));
        EXPECT_EQ (zeroBlocks.load(), 0) << "of " << sent.load() << " blocks (" << zeroBlocksBesideAnIdle.load()
                                         << " more beside an idle call)";
        // What the last blocks asked for (the side chain taken away) is made by the next idle call.
        instance->idle();
        EXPECT_FALSE (wrapper.isSidechainChangePending());
        EXPECT_FALSE (wrapper.isSidechainEnabled());
    }
}

} // namespace
} // namespace vantrel::test
