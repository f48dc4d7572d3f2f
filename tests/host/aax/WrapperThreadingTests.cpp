// Instances of the wrapper come and go on two threads while a third renders another one: nothing
// is shared unguarded between them (run under ThreadSanitizer and AddressSanitizer too).
#include "tests/host/aax/WrapperTestSupport.h"

#include <atomic>
#include <thread>

namespace vantrel::test
{
namespace
{
class WrapperThreadingTest : public AppDataTest
{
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
} // namespace
} // namespace vantrel::test
