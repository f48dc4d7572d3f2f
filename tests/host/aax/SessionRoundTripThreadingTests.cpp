// Sessions saved, restored and saved again as a host does it, with audio on its own thread and the
// message loop run between the steps: whichever chunks come back in whichever order, the host's
// parameter values, their texts and the controls-state chunk stay those of the first session, and
// the host's value of every parameter is the processor's.
#include "tests/host/aax/WrapperTestSupport.h"

#include "tests/gui/framework/GuiTestSupport.h"

#include <map>
#include <thread>

namespace vantrel::test
{
namespace
{
using namespace AAXClasses;
constexpr int kBlock = 512;

// What the host holds of an instance, and what the processor holds beside it.
struct HostView
{
    std::vector<std::string> ids, names;
    std::vector<double> hostValues;      // the host parameters' own values (what 'elck' saves)
    std::vector<std::string> hostTexts;  // the host's value texts
    std::vector<double> processorValues; // the processor's normalised values
    std::vector<std::string> processorTexts;
    aaxhost::ChunkRecord controls;
    aaxhost::SavedSession session;
};

// A host runs a few blocks on its audio thread, then its message loop delivers what the instance
// queued meanwhile.
void runAsAHost (aaxhost::HostedInstance& instance)
{
    const auto input = noiseSignal (2, kBlock, 7);
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, kBlock);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int block = 0; block < 4; ++block)
            instance.process (ins, outs, kBlock);
    });
    audio.join();
    auto& wrapper = wrapperOf (instance);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! wrapper.hasQueuedHostChanges(); }, 15000));
    EXPECT_TRUE (pumpMessagesQueuedSoFar());
}

HostView viewOf (aaxhost::HostedInstance& instance)
{
    HostView view;
    auto& session = instance.session();
    auto* e = session.parameters();
    view.ids = session.parameterIds();
    for (const auto& id : view.ids)
    {
        AAX_IParameter* p = nullptr;
        EXPECT_EQ (e->findParameter (id.c_str(), &p), AAX_SUCCESS) << id;
        view.hostValues.push_back (p != nullptr ? p->normalisedValue() : -1.0);
        AAX_CString name;
        e->parameterName (id.c_str(), &name);
        view.names.push_back (name.std());
        view.hostTexts.push_back (session.valueText (id));
        view.processorValues.push_back (session.normalised (id));
        AAX_CString text;
        e->parameterTextFromValue (id.c_str(), view.processorValues.back(), &text, 32);
        view.processorTexts.push_back (text.std());
    }
    AAX_Result result = -1;
    view.session = instance.saveSession (result);
    EXPECT_EQ (result, AAX_SUCCESS);
    const auto controls = chunksInOrder (view.session, { "controls", { controlsStateChunkId } });
    if (! controls.chunks.empty())
        view.controls = controls.chunks.front();
    return view;
}

// The host's value of every parameter is the processor's (the master bypass lives in the host's
// bypass field and the processor's own parameter alike).
int countHostDisagreements (const HostView& view)
{
    int differing = 0;
    for (size_t i = 0; i < view.ids.size(); ++i)
        if (float (view.hostValues[i]) != float (view.processorValues[i]) && ++differing <= 5)
            ADD_FAILURE() << "host id " << view.ids[i] << " (" << view.names[i] << "): the host holds "
                          << view.hostValues[i] << ", the processor " << view.processorValues[i];
    return differing;
}

int countDifferences (const HostView& first, const HostView& later)
{
    int differing = 0;
    for (size_t i = 0; i < first.ids.size() && i < later.ids.size(); ++i)
    {
        const bool same = first.hostValues[i] == later.hostValues[i] && first.hostTexts[i] == later.hostTexts[i]
                          && first.processorValues[i] == later.processorValues[i]
                          && first.processorTexts[i] == later.processorTexts[i];
        if (! same && ++differing <= 5)
            ADD_FAILURE() << "host id " << first.ids[i] << " (" << first.names[i] << "): saved " << first.processorValues[i]
                          << " (" << first.processorTexts[i] << "), restored " << later.processorValues[i] << " ("
                          << later.processorTexts[i] << "), host " << later.hostValues[i] << " (" << later.hostTexts[i] << ")";
    }
    return differing;
}

const ChunkOrder chunkOrders[] {
    { "controls, then state", { controlsStateChunkId, juceChunkId } },
    { "state, then controls", { juceChunkId, controlsStateChunkId } },
    { "controls alone", { controlsStateChunkId } },
    { "state alone", { juceChunkId } },
};

const ChunkOrder& controlsAlone = chunkOrders[2];

std::unique_ptr<aaxhost::HostedInstance> restoredFrom (const aaxhost::SavedSession& saved, const ChunkOrder& order)
{
    const auto chosen = chunksInOrder (saved, order);
    EXPECT_EQ (chosen.chunks.size(), order.chunks.size());
    auto instance = insertInstance();
    if (instance == nullptr)
        return nullptr;
    EXPECT_EQ (instance->restoreSession (chosen), AAX_SUCCESS);
    runAsAHost (*instance);
    return instance;
}

class SessionRoundTripTest : public AppDataTest, public ::testing::WithParamInterface<std::int64_t>
{
};

TEST_P (SessionRoundTripTest, TwoGenerationsOfSavingAndRestoringKeepEveryValueTextAndControlsChunk)
{
    auto original = insertInstance();
    ASSERT_NE (original, nullptr);
    juce::Random random (GetParam());
    const auto ids = original->session().parameterIds();
    ASSERT_EQ (ids.size(), 139u);
    // Every value at random, then shelves with a Q beyond the shelves' range on some bands: the
    // processor snaps or limits values the host asks for, and the table holds such values.
    std::vector<std::pair<std::string, double>> asked;
    for (const auto& id : ids)
        if (id != "MasterBypassID")
            asked.emplace_back (id, random.nextDouble());
    for (int band = 1; band <= 6; ++band)
    {
        if (band != 1 + int (GetParam() % 6) && random.nextBool())
            continue;
        const auto prefix = "Band " + std::to_string (band);
        asked.emplace_back (hostIdNamed (*original, prefix + " Type"), random.nextBool() ? 0.0 : 1.0);
        asked.emplace_back (hostIdNamed (*original, prefix + " Q"), 0.7 + 0.3 * random.nextDouble());
    }
    std::map<std::string, double> lastAsked;
    for (const auto& [id, value] : asked)
    {
        EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
        lastAsked[id] = value;
    }
    runAsAHost (*original);
    const auto first = viewOf (*original);
    ASSERT_EQ (first.ids, ids);
    ASSERT_FALSE (first.controls.empty());
    EXPECT_EQ (countHostDisagreements (first), 0);
    // Guards the table's reach: the processor did not keep some value as the host asked it.
    int adjusted = 0;
    for (size_t i = 0; i < ids.size(); ++i)
        adjusted += lastAsked.count (ids[i]) != 0 && float (first.processorValues[i]) != float (lastAsked[ids[i]]) ? 1 : 0;
    EXPECT_GE (adjusted, 1);

    for (const auto& firstOrder : chunkOrders)
    {
        SCOPED_TRACE (std::string ("first restore: ") + firstOrder.what);
        auto restored = restoredFrom (first.session, firstOrder);
        ASSERT_NE (restored, nullptr);
        const auto second = viewOf (*restored);
        EXPECT_EQ (countHostDisagreements (second), 0);
        EXPECT_EQ (countDifferences (first, second), 0);
        EXPECT_EQ (second.controls, first.controls);
        // The second generation comes back the same way, and from the controls chunk alone, which
        // holds nothing but the host's values.
        std::vector<const ChunkOrder*> secondOrders { &firstOrder };
        if (&firstOrder != &controlsAlone)
            secondOrders.push_back (&controlsAlone);
        for (const auto* secondOrder : secondOrders)
        {
            SCOPED_TRACE (std::string ("second restore: ") + secondOrder->what);
            auto again = restoredFrom (second.session, *secondOrder);
            ASSERT_NE (again, nullptr);
            const auto third = viewOf (*again);
            EXPECT_EQ (countHostDisagreements (third), 0);
            EXPECT_EQ (countDifferences (first, third), 0);
            EXPECT_EQ (third.controls, first.controls);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, SessionRoundTripTest, ::testing::Values (1, 2, 3, 4, 5));
} // namespace
} // namespace vantrel::test
