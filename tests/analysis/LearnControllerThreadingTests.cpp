// The learn thread and the analysis thread under load: postings faster than operations collapse into
// the last, destruction during an operation or an analysis is clean and applies nothing after, and
// two instances import each other's learned data while both learn on their own audio threads; a
// close on an operation that never returns waits only its time.
// Run under ThreadSanitizer in CI.
#include "LearnTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantrel::test
{
namespace
{
// A controller whose operation records what it ran and can be held at a gate.
class RecordingController : public VantrelTemplateLearnController
{
public:
    RecordingController() : VantrelTemplateLearnController (nullptr, {}) {}
    ~RecordingController() override { stopLearnThread(); }

    void runSmartOperation (int operation, const SmartOperationOptions& options) override
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            started.push_back ({ operation, options[0] });
            changed.notify_all();
            changed.wait (lock, [this] { return open || threadShouldExit(); });
        }
        // Work that notices the exit request, as the writers do between their steps.
        for (int i = 0; i < workSteps && ! threadShouldExit(); ++i)
            juce::Thread::sleep (1);
        if (threadShouldExit())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        applied.push_back ({ operation, options[0] });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        open = true;
        changed.notify_all();
    }
    void waitForStarts (size_t n)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this, n] { return started.size() >= n; });
    }
    std::vector<std::pair<int, double>> appliedCopy()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return applied;
    }
    // Wakes a gate wait after an exit request (the condition variable does not see the flag).
    void nudge() { changed.notify_all(); }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int workSteps = 0;
    std::vector<std::pair<int, double>> started, applied;
};

// An operation that never returns by itself, held inside its controller; after its first step it
// reads nothing of the controller.
struct Stuck
{
    std::atomic<bool> inside { false }, release { false };
};

class StuckController : public VantrelTemplateLearnController
{
public:
    explicit StuckController (std::shared_ptr<Stuck> s) : VantrelTemplateLearnController (nullptr, {}), stuck (std::move (s)) {}

    void runSmartOperation (int, const SmartOperationOptions&) override
    {
        const auto s = stuck;
        s->inside = true;
        while (! s->release.load())
            juce::Thread::sleep (1);
    }

private:
    const std::shared_ptr<Stuck> stuck;
};

SmartOperationOptions optionsWith (double first)
{
    SmartOperationOptions o {};
    o[0] = first;
    return o;
}

} // namespace

class LearnControllerThreadingTest : public AppDataTest
{
};

TEST_F (LearnControllerThreadingTest, PostingsDuringAnOperationCollapseIntoTheLast)
{
    RecordingController c;
    c.postOperation (7, optionsWith (1));
    c.waitForStarts (1);
    for (int i = 2; i <= 6; ++i)
    {
        c.postOperation (7, optionsWith (i));
        EXPECT_EQ (c.busy.load(), 1);
    }
    // busy stays set from the first operation to the end of the last posting: a watcher that sees
    // it clear sees both applied (a panel's buttons come on only when nothing is left to run).
    std::atomic<bool> watching { false }, clearedEarly { false };
    std::thread watcher ([&c, &watching, &clearedEarly] {
        watching = true;
        while (c.busy.load() != 0)
            ;
        clearedEarly = c.appliedCopy().size() < 2;
    });
    while (! watching.load())
        std::this_thread::yield();
    c.release();
    watcher.join();
    EXPECT_FALSE (clearedEarly.load());
    const auto applied = c.appliedCopy();
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_EQ (applied[0].second, 1);
    EXPECT_EQ (applied[1].second, 6);
    EXPECT_EQ (c.busy.load(), 0);

    // A posting from many threads at once: each is a complete option record.
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back ([&c, t] {
            for (int i = 0; i < 50; ++i)
                c.postOperation (7, optionsWith (100 + t));
        });
    for (auto& p : posters)
        p.join();
    EXPECT_TRUE (waitUntil ([&c] { return c.busy.load() == 0; }));
    for (const auto& a : c.appliedCopy())
        EXPECT_TRUE (a.second == 1 || a.second == 6 || (a.second >= 100 && a.second < 104));
}

TEST_F (LearnControllerThreadingTest, DestructionDuringAnOperationWaitsAndAppliesNothing)
{
    auto c = std::make_unique<RecordingController>();
    c->workSteps = 200;
    c->release();
    c->postOperation (7, optionsWith (1));
    c->waitForStarts (1);
    const auto t0 = juce::Time::getMillisecondCounter();
    c.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, (juce::uint32) LearnController::kStopTimeoutMilliseconds);

    // Held at the gate when the owner goes.
    auto held = std::make_unique<RecordingController>();
    held->postOperation (7, optionsWith (2));
    held->waitForStarts (1);
    held->signalThreadShouldExit();
    held->nudge();
    EXPECT_TRUE (held->stopLearnThread());
    EXPECT_TRUE (held->appliedCopy().empty());
    held.reset();

    // Never started: only leaves the registry.
    auto idle = std::make_unique<RecordingController>();
    idle.reset();
}

TEST_F (LearnControllerThreadingTest, ClosingOnAnOperationThatNeverReturnsWaitsOnlyItsTime)
{
    const int threadsBefore = WorkerThread::getRunningCount();
    auto stuck = std::make_shared<Stuck>();
    auto c = std::make_unique<StuckController> (stuck);
    c->postOperation (7, optionsWith (1));
    ASSERT_TRUE (waitUntil ([&stuck] { return stuck->inside.load(); }));

    std::atomic<bool> returned { false };
    bool ended = true;
    std::thread closer ([&] {
        ended = c->stopLearnThread (100);
        returned = true;
    });
    const bool bounded = waitUntil ([&returned] { return returned.load(); });
    stuck->release = ! bounded; // an unbounded wait ends only with the operation
    closer.join();
    EXPECT_TRUE (bounded) << "the close waited for the operation";
    EXPECT_FALSE (ended);

    // The owner goes while the operation runs; when it returns, the thread ends touching nothing
    // of it (AddressSanitizer watches).
    c.reset();
    stuck->release = true;
    EXPECT_TRUE (waitUntil ([threadsBefore] { return WorkerThread::getRunningCount() == threadsBefore; }));
}

TEST_F (LearnControllerThreadingTest, ProcessorDestroyedWhileItsOperationRuns)
{
    for (int round = 0; round < 3; ++round)
    {
        auto p = makeProductProcessor();
        auto& c = p->getLearnController();
        learn (*p, pinkNoise (14), 1.0);
        SmartOperationOptions o {};
        o[SmartOption::firstTarget + SmartTarget::highPass] = 1.0;
        for (int i = 0; i < 5; ++i)
        {
            o[0] = i;
            c.postOperation (SmartOperation::AutoHpLp, o);
        }
        p.reset();
    }
}

TEST_F (LearnControllerThreadingTest, ControllerDestroyedDuringFileAnalysis)
{
    const auto folder = makeUniqueTemporaryFolder ("analysis-threading");
    const auto file = folder.getChildFile ("noise.wav");
    {
        const auto noise = pinkNoise (16);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), kLearnRate, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, (int) noise.size());
        for (int i = 0; i < (int) noise.size(); ++i)
            buffer.setSample (0, i, (float) noise[(size_t) i]), buffer.setSample (1, i, (float) noise[(size_t) i]);
        for (int k = 0; k < 10; ++k)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    for (int round = 0; round < 3; ++round)
    {
        auto c = std::make_unique<VantrelTemplateLearnController> (nullptr, VantrelTemplateLearnController::LearnAudioProbe {});
        ASSERT_TRUE (c->analyzeAudioFile (file));
        std::thread reader ([&c] {
            double curve[kLearnPointCount];
            for (int i = 0; i < 200; ++i)
                c->getReferenceCurves (curve);
        });
        reader.join();
        c.reset();
    }
    folder.deleteRecursively();
}

TEST_F (LearnControllerThreadingTest, ImportingFromAnInstanceThatGoesIsSafe)
{
    auto a = makeProductProcessor();
    for (int round = 0; round < 3; ++round)
    {
        auto b = makeProductProcessor();
        learn (*b, pinkNoise (14), 0.5);
        const auto name = b->getInstanceName();
        std::atomic<bool> stop { false };
        std::atomic<int> attempts { 0 };
        std::thread importer ([&] {
            auto& c = a->getLearnController();
            while (! stop)
            {
                (void) c.importInstanceLearnData (name);
                (void) c.hasPluginInstanceLearnData (name);
                ++attempts;
            }
        });
        while (attempts.load() < 5)
            juce::Thread::yield();
        b.reset();
        const int after = attempts.load();
        while (attempts.load() < after + 5)
            juce::Thread::yield();
        stop = true;
        importer.join();
        EXPECT_FALSE (a->getLearnController().importInstanceLearnData (name));
        EXPECT_FALSE (a->getLearnController().hasPluginInstanceLearnData (name));
    }
}

TEST_F (LearnControllerThreadingTest, TwoInstancesImportEachOthersDataWhileBothLearn)
{
    auto a = makeLearningProcessor();
    auto b = makeLearningProcessor();
    const auto noise = pinkNoise (15);
    std::atomic<bool> stop { false };

    // Each host audio thread processes under the callback lock, as a wrapper does.
    const auto audio = [&stop, &noise] (ProductTestProcessor& p) {
        juce::AudioBuffer<double> io (3, kLearnHostBlock);
        juce::MidiBuffer midi;
        size_t at = 0;
        while (! stop)
        {
            for (int i = 0; i < kLearnHostBlock; ++i)
            {
                io.setSample (0, i, noise[at]);
                io.setSample (1, i, noise[at]);
                io.setSample (2, i, 0.0);
                at = (at + 1) % noise.size();
            }
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (io, midi);
        }
    };
    a->getLearnController().startLearning();
    b->getLearnController().startLearning();
    std::thread audioA (audio, std::ref (*a)), audioB (audio, std::ref (*b));

    std::atomic<int> imports { 0 };
    const auto importer = [&imports] (ProductTestProcessor& self, ProductTestProcessor& other) {
        auto& c = self.getLearnController();
        const auto otherName = other.getInstanceName();
        for (int i = 0; i < 40; ++i)
        {
            if (c.importInstanceLearnData (otherName))
                ++imports;
            (void) c.hasPluginInstanceLearnData (otherName);
            (void) c.getOtherInstanceNames();
            double curve[kLearnPointCount];
            c.getReferenceCurves (curve);
            juce::Thread::sleep (1);
        }
    };
    std::thread importA (importer, std::ref (*a), std::ref (*b)), importB (importer, std::ref (*b), std::ref (*a));
    importA.join();
    importB.join();
    stop = true;
    audioA.join();
    audioB.join();

    EXPECT_EQ (imports.load(), 80);
    EXPECT_TRUE (a->getLearnController().hasReference());
    EXPECT_TRUE (a->getLearnController().hasPluginInstanceLearnData (b->getInstanceName()));
    EXPECT_FALSE (a->getLearnController().getOtherInstanceNames().contains (a->getInstanceName()));
    EXPECT_TRUE (a->getLearnController().getOtherInstanceNames().contains (b->getInstanceName()));
    EXPECT_FALSE (a->getLearnController().importInstanceLearnData ("no such instance"));
}
} // namespace vantrel::test
