// Instances of the wrapper come and go on two threads while a third renders another one: nothing
// is shared unguarded between them (run under ThreadSanitizer and AddressSanitizer too).
#include "tests/framework/processor/TestProcessor.h"
#include "tests/host/aax/WrapperTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

TEST_F (WrapperThreadingTest, TheAudioCallbackCompletesWhileAHookOnTheMessageThreadIsHeldUp)
{
    auto instance = insertTestProcessor();
    ASSERT_NE (instance, nullptr);
    auto& processor = dynamic_cast<TestProcessor&> (wrapperOf (*instance).getPluginInstance());
    const auto gainId = instance->session().parameterIds().front();

    // The host value comes while no audio flows, so its hook may run on the message thread; there
    // it is held up until an audio callback has returned.
    Latch hookEntered, callbackReturned;
    std::atomic<bool> heldOnMessageThread { false }, callbackWaited { false };
    processor.hook = [&] (std::int32_t index) {
        if (index != TestParams::gain || ! juce::MessageManager::existsAndIsCurrentThread())
            return;
        heldOnMessageThread = true;
        hookEntered.open();
        if (! callbackReturned.waitOpen())
            callbackWaited = true;
    };
    const auto input = noiseSignal (2, 64, 5);
    juce::AudioBuffer<float> output (2, 64);
    std::thread audio ([&] {
        hookEntered.waitOpen();
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { output.getWritePointer (0), output.getWritePointer (1) };
        instance->process (ins, outs, 64);
        callbackReturned.open();
    });
    EXPECT_EQ (instance->session().parameters()->updateParameterNormalised (gainId.c_str(), 0.3, 1), AAX_SUCCESS);
    audio.join();
    processor.hook = nullptr;

    ASSERT_TRUE (heldOnMessageThread.load());
    EXPECT_FALSE (callbackWaited.load()) << "the audio callback waited for the hook on the message thread";
    // The block that came meanwhile gave silence; the value reached the processor, and the blocks
    // after it are processed.
    EXPECT_EQ (output.getMagnitude (0, 64), 0.0f);
    EXPECT_FLOAT_EQ (processor.seenPosition[size_t (TestParams::gain)].load(), 0.3f);
    const auto later = renderThrough (*instance, input, 64);
    EXPECT_FLOAT_EQ (later.getSample (0, 10), 2.0f * input.getSample (0, 10) + 0.25f);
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
} // namespace
} // namespace vantrel::test
