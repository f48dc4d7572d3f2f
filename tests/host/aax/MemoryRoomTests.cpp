// The host's calls short of memory: a registration or an instance that cannot be made fails with
// the component model's memory result (or, for an instance, none and a trace saying why), and
// nothing is thrown back into the host.
#include "host/aax/wrapper/EffectDescription.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "host/aax/wrapper/MemoryRoom.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tools/aaxhost/HostedInstance.h"

#include <new>

namespace vantrel::test
{
namespace memory_room_tests
{
using namespace AAXClasses;

AAX_Result describeProduct (AAX_VCollection& collection)
{
    return vantrel::aax::buildEffectDescription (collection);
}

class MemoryRoomTest : public AAXHostTest
{
protected:
    void SetUp() override { startHost(); }

    bool traced (const std::string& text) const
    {
        for (const auto& t : traces())
            if (t.find (text) != std::string::npos)
                return true;
        return false;
    }

    ScopedAppDataFolder appData;
};

// Processors that run out of memory at one of the host's calls.
struct UnmadeProcessor final : StubProcessor
{
    UnmadeProcessor() { throw std::bad_alloc(); }
};
struct StateShortOfMemory final : StubProcessor
{
    void setStateInformation (const void*, int) override { throw std::bad_alloc(); }
};
struct PreparationShortOfMemory final : StubProcessor
{
    void prepareToPlay (double, int) override { throw std::bad_alloc(); }
};

std::vector<std::uint8_t> stateChunk()
{
    // The processor's frame around a text: magic, length, text, zero byte.
    const std::string text = "<state/>";
    std::vector<std::uint8_t> blob { 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        blob.push_back (std::uint8_t (text.size() >> (8 * i)));
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return aaxhost::makeChunkRecord (juceChunkId, blob);
}

TEST_F (MemoryRoomTest, AnInstanceThatRunsShortAtAHostCallFailsSayingSoAndThrowsNothingBack)
{
    struct Case
    {
        const char* what;
        const void* create;
        bool withChunk;
        std::string error;
    };
    const Case cases[] {
        { "the processor cannot be made",
          reinterpret_cast<const void*> (+[] { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new UnmadeProcessor(); }); }),
          false, "the plug-in made no instance" },
        { "its state runs short",
          reinterpret_cast<const void*> (+[] { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new StateShortOfMemory(); }); }),
          true, "the instance refused a chunk (the plug-in ran out of memory)" },
        { "its preparation runs short",
          reinterpret_cast<const void*> (+[] { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new PreparationShortOfMemory(); }); }),
          false, "the instance did not initialise (the plug-in ran out of memory)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        aaxhost::InstanceProcedures p;
        p.createEffectParameters = c.create;
        p.process = vantrel::aax::productProcedures().processProcedure;
        aaxhost::HostedInstance::EarlySetup early;
        if (c.withChunk)
            early.chunks.push_back (stateChunk());
        std::string error;
        std::unique_ptr<aaxhost::HostedInstance> instance;
        EXPECT_NO_THROW (instance = aaxhost::HostedInstance::create (p, aaxhost::InstanceConfig(), error, early));
        EXPECT_EQ (instance, nullptr);
        EXPECT_EQ (error, c.error);
        // The type of the next processor JUCE makes is not left at the wrapper's.
        EXPECT_EQ (juce::AudioProcessor::wrapperType_Undefined, StubProcessor().wrapperType);
    }
    EXPECT_TRUE (traced (instanceShortOfMemoryTrace));
}

// In a child whose address space has `headroom` left: exit 0 when the registration and an instance
// end as they should there (made with ample room, refused for memory without), 2 otherwise.
constexpr std::size_t kAmpleRoom = std::size_t (64) << 20;

[[noreturn]] void registerAndInsertAndExit (IACFUnknown* host, const std::vector<std::string>& traces, std::size_t headroom)
{
    const bool ample = headroom >= kAmpleRoom;
    limitAddressSpace (headroom);
    IACFPluginDefinition* definition = nullptr;
    const auto registered = AAXRegisterPlugin (host, &definition, &describeProduct);
    if (registered != (ample ? AAX_SUCCESS : ACF_E_OUTOFMEMORY))
        std::_Exit (2);
    const auto tracesBefore = traces.size();
    auto* instance = JuceAAX_Processor::Create();
    if (ample != (instance != nullptr))
        std::_Exit (2);
    // With nothing left the host may find no room to record the trace.
    const bool roomForTheTrace = headroom >= (std::size_t (1) << 20);
    if (! ample && roomForTheTrace
        && (traces.size() == tracesBefore || traces.back().find (instanceShortOfMemoryTrace) == std::string::npos))
        std::_Exit (2);
    std::_Exit (0);
}

TEST_F (MemoryRoomTest, ARegistrationOrAnInstanceWithoutRoomIsRefusedForMemoryAndMadeWithIt)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const std::size_t headroom : { std::size_t (0), std::size_t (1) << 20, vantrel::aax::instanceRoom / 2, kAmpleRoom })
    {
        SCOPED_TRACE (headroom);
        EXPECT_EXIT (registerAndInsertAndExit (hostUnknown(), traces(), headroom), ::testing::ExitedWithCode (0), "");
    }
}
} // namespace memory_room_tests
} // namespace vantrel::test
