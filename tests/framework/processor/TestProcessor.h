// The processor the framework tests run: the test product's parameters on the processor base, a
// block loop cut into 32-sample sub-blocks as the product's is, and a parameter-changed hook that
// records what it saw into fixed storage (so a block allocates nothing). Recording fakes for the
// host side: a listener, a host environment and a play head.
#pragma once

#include "framework/processor/HostEnvironment.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "tests/support/TestProduct.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace vantrel::test
{
class TestProcessor : public VantrelAudioProcessor
{
public:
    static constexpr int kMaxRecorded = 4096;

    explicit TestProcessor (const std::vector<std::int32_t>& hostOrder = {}, bool stereo = true)
        : VantrelAudioProcessor (stereo ? stereoBuses() : monoBuses(), createTestParamManager(), hostOrder)
    {
    }

    static BusesProperties stereoBuses()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }
    static BusesProperties monoBuses()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::mono(), true);
    }

    // As the host wrapper does it: the rate and block size, then preparation.
    void prepare (double rate, int blockSize)
    {
        setRateAndBufferSizeDetails (rate, blockSize);
        prepareToPlay (rate, blockSize);
    }

    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed) override
    {
        lastBypassed = bypassed;
        ++blocks;
        if (onBlock)
            onBlock (buffer);
        dispatchParameterChanges();
        const int n = buffer.getNumSamples();
        for (int start = 0; start < n; start += kSubBlockSamples)
        {
            const int length = juce::jmin (kSubBlockSamples, n - start);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                auto* x = buffer.getWritePointer (c, start);
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] * 2.0 + 0.25; // a recognisable change of the signal
            }
            dispatchParameterChangesOnAudioThread (length);
        }
    }

    void parameterChanged (std::int32_t index) override
    {
        const int k = recordedCount.load();
        if (k < kMaxRecorded)
        {
            recorded[(size_t) k] = index;
            recordedCount = k + 1;
        }
        seenPosition[(size_t) index] = getStateManager().getParameter (index).getNormalisedValue();
        if (hook)
            hook (index);
    }

    std::vector<std::int32_t> takeRecorded()
    {
        std::vector<std::int32_t> out (recorded.begin(), recorded.begin() + recordedCount.load());
        recordedCount = 0;
        return out;
    }

    using VantrelAudioProcessor::setRoundRobinCounter;

    std::array<std::int32_t, kMaxRecorded> recorded {};
    std::atomic<int> recordedCount { 0 };
    std::array<std::atomic<float>, TestParams::count> seenPosition {};
    std::function<void (std::int32_t)> hook;
    std::function<void (juce::AudioBuffer<double>&)> onBlock;
    bool lastBypassed = false;
    int blocks = 0;
};

// Records what the processor tells its listeners (the host wrapper's view).
struct RecordingListener : juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
    };
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock lock (mutex);
        values.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        const juce::ScopedLock lock (mutex);
        ++changes;
        if (details.latencyChanged)
            ++latencyChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        gestures.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        gestures.push_back ("end " + std::to_string (index));
    }

    juce::CriticalSection mutex;
    std::vector<Change> values;
    std::vector<std::string> gestures;
    int changes = 0;
    int latencyChanges = 0;
};

// A host of the tests' choosing.
struct FakeHostEnvironment : HostEnvironment
{
    juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor&) const override { return wrapper; }
    bool isReaper() const override { return reaper; }
    bool isLogic() const override { return logic; }
    bool isRenderingOffline (const juce::AudioProcessor&) const override { return offline; }
    juce::ReaperExtensions::ApiTable& getReaperApiTable() const override { return *table; }

    juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined;
    bool reaper = false, logic = false, offline = false;
    std::unique_ptr<juce::ReaperExtensions::ApiTable> table = std::make_unique<juce::ReaperExtensions::ApiTable>();
};

// Installs a fake host for its lifetime.
struct ScopedFakeHost
{
    ScopedFakeHost() : host (std::make_shared<FakeHostEnvironment>()) { setHostEnvironmentOverride (host); }
    ~ScopedFakeHost() { setHostEnvironmentOverride (nullptr); }
    FakeHostEnvironment* operator->() const { return host.get(); }
    std::shared_ptr<FakeHostEnvironment> host;
};
} // namespace vantrel::test
