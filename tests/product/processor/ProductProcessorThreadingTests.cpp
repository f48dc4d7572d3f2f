// Processors built and destroyed on several threads at once, as hosts that load sessions in
// parallel do: the registry, the configuration file, the shared typefaces and the per-thread
// wrapper announcement must hold up. Run under ThreadSanitizer in CI.
#include "product/processor/TirnelProcessor.h"

#include "product/processor/ProductAnalysis.h"

#include "product/processor/ProductParameterTable.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel
{
namespace
{
constexpr int threadCount = 4;
constexpr int instancesPerThread = 3;
} // namespace

class ProductProcessorThreadingTests : public test::AppDataTest
{
};

TEST_F (ProductProcessorThreadingTests, ConcurrentConstructionAndDestructionIsClean)
{
    const auto registeredBefore = [] {
        const juce::ScopedLock lock (instanceRegistryLock());
        return instanceRegistry().size();
    }();

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([t, &failures] {
            // Every other thread builds as the AAX wrapper: the announcement is per thread.
            const bool aax = (t % 2) == 1;
            std::vector<std::unique_ptr<juce::AudioProcessor>> live;
            for (int i = 0; i < instancesPerThread; ++i)
            {
                if (aax)
                    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
                live.emplace_back (createPluginFilter());
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

                auto* p = dynamic_cast<VantrelTirnelXEAudioProcessor*> (live.back().get());
                if (p == nullptr || p->getStateManager().hasHostOrder != aax
                    || p->getStateManager().getNumParameters() != ProductParams::count)
                    ++failures;
                // Names are unique while the instances live together.
                (void) p->getInstanceName();
                // One instance of each thread goes again at once; the others stay for a while.
                if (i == 1)
                    live.pop_back();
            }
            live.clear();
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    const juce::ScopedLock lock (instanceRegistryLock());
    EXPECT_EQ (instanceRegistry().size(), registeredBefore);
}

TEST_F (ProductProcessorThreadingTests, ConcurrentInstancesGetDistinctNames)
{
    std::vector<std::unique_ptr<juce::AudioProcessor>> processors ((size_t) threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([t, &processors] { processors[(size_t) t].reset (createPluginFilter()); });
    for (auto& thread : threads)
        thread.join();

    juce::StringArray names;
    for (auto& p : processors)
    {
        auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (p.get());
        ASSERT_NE (product, nullptr);
        names.addIfNotAlreadyThere (product->getInstanceName());
    }
    EXPECT_EQ (names.size(), threadCount);
}

// Offers made back to back while the audio side keeps taking sets in: an offer can land inside an
// adoption, after it took the offered set and before it retired the old one. Every set must still
// be freed exactly once (the leak check of the sanitizer build counts them; ThreadSanitizer watches
// the slots).
TEST_F (ProductProcessorThreadingTests, AnalysisSetsOfferedDuringAdoptionAreAllFreed)
{
    test::ProductTestProcessor processor;
    dsp::DspEngine engine;
    ProductDspState state;
    ProductHookContext context { processor, engine, state };
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        while (! done.load())
            adoptAnalysisData (context);
    });
    constexpr int rounds = 40;
    for (int i = 0; i < rounds; ++i)
    {
        auto first = makeAnalysisData (44100.0);
        auto second = makeAnalysisData (44100.0);
        offerAnalysisData (state, std::move (first));
        offerAnalysisData (state, std::move (second));
    }
    while (state.offeredAnalysis.load() != nullptr)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_NE (state.analysis, nullptr);
    freeAnalysisData (context);
    EXPECT_EQ (state.analysis, nullptr);
    EXPECT_EQ (state.retiredAnalysis.load(), nullptr);
}
} // namespace vantrel
