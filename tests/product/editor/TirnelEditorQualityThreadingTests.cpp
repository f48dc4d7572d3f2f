// "Set quality for all instances" with several processors: every open instance gets the caller's
// quality code, while one processor is busy on an audio thread, one's host waits on its parameter
// change for a thread that needs the instance registry, and one closes during the walk.
#include "tests/product/editor/EditorInputTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;

// A host that, told of a parameter change, asks another thread for this instance's name (which
// reads the registry) and waits for the answer with a time-out; and may close another instance.
class WaitingHost : public juce::AudioProcessorListener
{
public:
    explicit WaitingHost (VantrelAudioProcessor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index != quality)
            return;
        ++notifications;
        if (closeOnFirstChange != nullptr)
            closeOnFirstChange->reset();
        askers.emplace_back ([this] {
            (void) processor.getInstanceName();
            answered.signal();
        });
        if (! answered.wait (3000))
            timedOut = true; // the asker finishes once the caller lets go of the registry
    }
    void joinAskers()
    {
        for (auto& t : askers)
            t.join();
        askers.clear();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    VantrelAudioProcessor& processor;
    std::unique_ptr<ProductTestProcessor>* closeOnFirstChange = nullptr;
    std::atomic<int> notifications { 0 };
    std::atomic<bool> timedOut { false };
    juce::WaitableEvent answered;
    std::vector<std::thread> askers;
};

class QualityForAllInstances : public EditorInputTest
{
};

TEST_F (QualityForAllInstances, EveryOpenInstanceGetsTheCallersQualityWithoutDeadlock)
{
    auto busy = std::make_unique<ProductTestProcessor>();
    auto waiting = std::make_unique<ProductTestProcessor>();
    auto closing = std::make_unique<ProductTestProcessor>();
    for (auto* p : { (ProductTestProcessor*) &processor, busy.get(), waiting.get(), closing.get() })
        p->set (quality, 0.0);
    processor.set (quality, 3.0); // "Precise"

    WaitingHost host (*waiting);
    host.closeOnFirstChange = &closing;
    waiting->addListener (&host);

    // An audio thread of the busy instance: holds its processing lock in bursts and reads the
    // registry meanwhile, as a block that names the instance would.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const juce::ScopedLock lock (busy->getCallbackLock());
            (void) busy->getInstanceName();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    {
        auto e = open();
        Editor::qualityMenuResult (10, e.get());
    }
    host.joinAskers();
    stop = true;
    audio.join();

    EXPECT_FALSE (host.timedOut.load()) << "the registry was held while the host was told";
    EXPECT_EQ (host.notifications.load(), 1);
    EXPECT_EQ (closing, nullptr);
    for (auto* p : { (ProductTestProcessor*) &processor, busy.get(), waiting.get() })
    {
        p->flushAll();
        EXPECT_EQ (p->param (quality).getIntValue(), 3);
    }
    waiting->removeListener (&host);
}
} // namespace
} // namespace vantrel::test
