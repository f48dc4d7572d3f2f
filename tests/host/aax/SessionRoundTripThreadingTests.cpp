// Sessions saved, restored and saved again as a host does it, through the built module, with audio
// on its own thread and the message loop run between the steps: whichever chunks come back in
// whichever order, the host's parameter values, their texts and the controls-state chunk stay those
// of the first session, and the host's value of every parameter is the processor's, also where the
// blocks after a restore hold values to new limits and the idling host hears of it from the
// module's own message loop.
#include "tests/host/aax/WrapperTestSupport.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "tests/gui/framework/GuiTestSupport.h"

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <chrono>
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

// The built module as a host loads it. The module keeps a JUCE of its own, whose message loop runs
// only where the host's main thread idles (the tests that say so): elsewhere what the host holds
// must not wait for the module's delivery ticks.
std::unique_ptr<aaxhost::LoadedPlugin> loadBuiltModule()
{
    std::string error;
    auto plugin = aaxhost::LoadedPlugin::load (TIRNEL_AAX_PLUGIN_PATH, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

std::unique_ptr<aaxhost::HostedInstance> insertFrom (const aaxhost::LoadedPlugin& plugin)
{
    aaxhost::InstanceConfig config;
    config.sampleRate = 48000.0f;
    config.inputStemFormat = config.outputStemFormat = stereoStem;
    std::string error;
    auto instance = aaxhost::HostedInstance::create (plugin, config, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// A host runs a few blocks on its audio thread, then its message loop runs what came meanwhile.
void runAsAHost (aaxhost::HostedInstance& instance)
{
    const auto input = noiseSignal (2, kBlock, 7);
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, kBlock);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int block = 0; block < 8; ++block)
            instance.process (ins, outs, kBlock);
    });
    audio.join();
    EXPECT_TRUE (pumpMessagesPast (2 * deliveryIntervalMs));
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
const ChunkOrder& stateAlone = chunkOrders[3];

std::unique_ptr<aaxhost::HostedInstance> restoredFrom (const aaxhost::LoadedPlugin& plugin, const aaxhost::SavedSession& saved,
                                                      const ChunkOrder& order)
{
    const auto chosen = chunksInOrder (saved, order);
    EXPECT_EQ (chosen.chunks.size(), order.chunks.size());
    auto instance = insertFrom (plugin);
    if (instance == nullptr)
        return nullptr;
    EXPECT_EQ (instance->restoreSession (chosen), AAX_SUCCESS);
    runAsAHost (*instance);
    return instance;
}

// A host user's session: every parameter in the host's order moved by a gesture to a value drawn
// from the seed, a stepped one to one of its steps, the master bypass off. Values come before the
// parameters that limit them (a band's Q before its type, attacks before the quality).
std::vector<std::pair<std::string, double>> sessionOfSeed (aaxhost::HostedInstance& instance, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::vector<std::pair<std::string, double>> values;
    for (const auto& id : instance.session().parameterIds())
    {
        AAX_IParameter* p = nullptr;
        EXPECT_EQ (instance.session().parameters()->findParameter (id.c_str(), &p), AAX_SUCCESS) << id;
        double value = 0.0;
        if (id == "MasterBypassID" || p == nullptr)
            value = 0.0;
        else if (p->type() == AAX_eParameterType_Discrete && p->stepCount() >= 2)
            value = p->normalisedFromStep (std::uniform_int_distribution<std::int32_t> (0, p->stepCount() - 1) (random));
        else
            value = std::uniform_real_distribution<double> (0.0, 1.0) (random);
        values.emplace_back (id, value);
    }
    return values;
}

class SessionRoundTripTest : public AppDataTest, public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P (SessionRoundTripTest, TwoGenerationsOfSavingAndRestoringKeepEveryValueTextAndControlsChunk)
{
    const auto plugin = loadBuiltModule();
    ASSERT_NE (plugin, nullptr);
    auto original = insertFrom (*plugin);
    ASSERT_NE (original, nullptr);
    const auto ids = original->session().parameterIds();
    ASSERT_EQ (ids.size(), 139u);
    for (const auto& [id, value] : sessionOfSeed (*original, GetParam()))
        EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
    runAsAHost (*original);
    const auto first = viewOf (*original);
    ASSERT_EQ (first.ids, ids);
    ASSERT_FALSE (first.controls.empty());
    EXPECT_EQ (countHostDisagreements (first), 0);

    for (const auto& firstOrder : chunkOrders)
    {
        SCOPED_TRACE (std::string ("first restore: ") + firstOrder.what);
        auto restored = restoredFrom (*plugin, first.session, firstOrder);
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
            auto again = restoredFrom (*plugin, second.session, *secondOrder);
            ASSERT_NE (again, nullptr);
            const auto third = viewOf (*again);
            EXPECT_EQ (countHostDisagreements (third), 0);
            EXPECT_EQ (countDifferences (first, third), 0);
            EXPECT_EQ (third.controls, first.controls);
        }
    }
}

// An instance that has processed audio takes a state restore once its audio has stopped: the
// processor's hooks run at once, so the host holds the processor's values without a delivery tick
// (the host's main thread never idles here), also once blocks have run again.
class SessionRestoredAfterAudioTest : public AppDataTest, public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P (SessionRestoredAfterAudioTest, AStateRestoreIntoAnInstanceThatProcessedAudioLeavesTheHostHoldingTheProcessorsValues)
{
    const auto plugin = loadBuiltModule();
    ASSERT_NE (plugin, nullptr);
    auto original = insertFrom (*plugin);
    ASSERT_NE (original, nullptr);
    for (const auto& [id, value] : sessionOfSeed (*original, GetParam()))
        EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
    runAsAHost (*original);
    const auto first = viewOf (*original);
    auto restored = insertFrom (*plugin);
    ASSERT_NE (restored, nullptr);
    runAsAHost (*restored);
    std::this_thread::sleep_for (std::chrono::microseconds (2 * minimumQuietMicroseconds));
    EXPECT_EQ (restored->restoreSession (chunksInOrder (first.session, stateAlone)), AAX_SUCCESS);
    runAsAHost (*restored);
    const auto second = viewOf (*restored);
    EXPECT_EQ (countHostDisagreements (second), 0);
    EXPECT_EQ (countDifferences (first, second), 0);
}

INSTANTIATE_TEST_SUITE_P (Seeds, SessionRestoredAfterAudioTest, ::testing::Range (std::uint32_t (1), std::uint32_t (6)));

// Whether the host's value of every parameter is the processor's.
bool hostHoldsProcessorValues (aaxhost::HostedInstance& instance, const std::vector<std::string>& ids)
{
    for (const auto& id : ids)
    {
        AAX_IParameter* p = nullptr;
        if (instance.session().parameters()->findParameter (id.c_str(), &p) != AAX_SUCCESS || p == nullptr
            || float (p->normalisedValue()) != float (instance.session().normalised (id)))
            return false;
    }
    return true;
}

// A host plays `count` blocks on its audio thread while its main thread idles.
void playWhileIdling (aaxhost::HostedInstance& instance, int count)
{
    const auto input = noiseSignal (2, kBlock, 7);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, kBlock);
        const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
        for (int block = 0; block < count; ++block)
            instance.process (ins, outs, kBlock);
        done = true;
    });
    EXPECT_TRUE (instance.idleUntil ([&] { return done.load(); }, 15000));
    audio.join();
}

// A host restores a session between two blocks of an instance whose audio flows: the blocks that
// follow run the processor's hooks, which hold some values to new limits, and the host's main
// thread, idling between its calls, runs the module's message loop, whose delivery tick tells the
// host. Once the audio has stopped long enough for the module to count it stopped, the host holds
// every value the processor holds.
class SessionRestoredWhileAudioFlowsTest : public AppDataTest, public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P (SessionRestoredWhileAudioFlowsTest, TheIdlingHostIsToldEveryValueTheBlocksHeld)
{
    const auto plugin = loadBuiltModule();
    ASSERT_NE (plugin, nullptr);
    auto original = insertFrom (*plugin);
    ASSERT_NE (original, nullptr);
    for (const auto& [id, value] : sessionOfSeed (*original, GetParam()))
        EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
    runAsAHost (*original);
    const auto first = viewOf (*original);
    auto restored = insertFrom (*plugin);
    ASSERT_NE (restored, nullptr);

    playWhileIdling (*restored, 8);
    EXPECT_EQ (restored->restoreSession (chunksInOrder (first.session, stateAlone)), AAX_SUCCESS);
    playWhileIdling (*restored, 8);
    const auto stoppedAt = std::chrono::steady_clock::now();
    const auto quiet = std::chrono::microseconds (2 * minimumQuietMicroseconds);
    const auto ids = restored->session().parameterIds();
    EXPECT_TRUE (restored->idleUntil (
        [&] { return std::chrono::steady_clock::now() - stoppedAt >= quiet && hostHoldsProcessorValues (*restored, ids); },
        15000));
    const auto second = viewOf (*restored);
    EXPECT_EQ (countHostDisagreements (second), 0);
    EXPECT_EQ (countDifferences (first, second), 0);
}

INSTANTIATE_TEST_SUITE_P (Seeds, SessionRestoredWhileAudioFlowsTest, ::testing::Range (std::uint32_t (1), std::uint32_t (6)));

// Guards the table's reach: among its seeds, a band's Q beyond the shelves' range is set before the
// band turns into a shelf, and an attack below 0.1 ms is set before the quality turns to Insane and
// to Insane- (the default quality holds attacks at 0.1 ms and more).
class SessionSeedsTest : public AppDataTest
{
};

TEST_F (SessionSeedsTest, TheSeedsSetValuesBeforeTheParametersThatLimitThem)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    const auto textOf = [&] (const std::string& id, double value) {
        AAX_CString text;
        instance->session().parameters()->parameterTextFromValue (id.c_str(), value, &text, 32);
        return text.std();
    };
    const auto qualityId = hostIdNamed (*instance, "Quality");
    ASSERT_FALSE (qualityId.empty());
    int shelvedQs = 0;
    std::set<std::string> fineQualities;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        std::map<std::string, std::pair<size_t, double>> set;
        const auto values = sessionOfSeed (*instance, seed);
        for (size_t i = 0; i < values.size(); ++i)
            set[values[i].first] = { i, values[i].second };
        const auto quality = textOf (qualityId, set[qualityId].second);
        for (int band = 1; band <= 6; ++band)
        {
            const auto prefix = "Band " + std::to_string (band);
            const auto attack = hostIdNamed (*instance, prefix + " Attack");
            const auto q = hostIdNamed (*instance, prefix + " Q");
            const auto type = hostIdNamed (*instance, prefix + " Type");
            ASSERT_FALSE (attack.empty() || q.empty() || type.empty()) << prefix;
            if ((quality == "Insane" || quality == "Insane-") && set[attack].first < set[qualityId].first
                && std::stod (textOf (attack, set[attack].second)) < 0.1)
                fineQualities.insert (quality);
            if (set[q].first < set[type].first && textOf (type, set[type].second) != "Bell"
                && std::stod (textOf (q, set[q].second)) > 1.6)
                ++shelvedQs;
        }
    }
    EXPECT_GE (shelvedQs, 1);
    EXPECT_EQ (fineQualities, (std::set<std::string> { "Insane", "Insane-" }));
}

// One ctest case per seed: the cases spread over the jobs.
INSTANTIATE_TEST_SUITE_P (Seeds, SessionRoundTripTest, ::testing::Range (std::uint32_t (1), std::uint32_t (21)));

// What the module tests cannot see: in the test process the wrapper's delivery tick runs, as it
// does in a host that shares its message loop with the plug-in. The seeds' values come while an
// audio thread processes blocks, as automation from another host thread or as gestures on the
// main thread; once the blocks have dispatched them all and a tick has run, the host holds the
// processor's value of every parameter.
enum class Road
{
    automationFromAnotherThread,
    gesturesWhileBlocksRun
};

class SessionWhileAudioRunsTest : public AppDataTest, public ::testing::WithParamInterface<Road>
{
};

TEST_P (SessionWhileAudioRunsTest, TheHostFollowsEveryValueTheProcessorTook)
{
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& own = dynamic_cast<vantrel::VantrelAudioProcessor&> (wrapperOf (*instance).getPluginInstance());
        const auto values = sessionOfSeed (*instance, seed);
        const auto input = noiseSignal (2, 64, 7);
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> out (2, 64);
            const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
            float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
            while (! stop.load())
            {
                instance->process (ins, outs, 64);
                ++blocks;
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return blocks.load() > 0; }, 15000));
        if (GetParam() == Road::automationFromAnotherThread)
        {
            std::atomic<bool> sent { false };
            std::thread host ([&] {
                for (const auto& [id, value] : values)
                    instance->session().parameters()->updateParameterNormalised (id.c_str(), value, 1);
                sent = true;
            });
            EXPECT_TRUE (pumpMessagesUntil ([&] { return sent.load(); }, 15000));
            host.join();
        }
        else
        {
            for (size_t i = 0; i < values.size(); ++i)
            {
                EXPECT_EQ (instance->session().gesture (values[i].first, values[i].second), AAX_SUCCESS);
                if (i % 16 == 0)
                    pumpMessagesFor (1);
            }
        }
        stop = true;
        audio.join();
        // The blocks dispatch what is pending a few parameters at a time: the host's audio goes on
        // here until they have taken every value.
        for (int more = 0; more < 1000 && own.getStateManager().paramManager->hasDspChanges(); ++more)
            renderThrough (*instance, input, 64);
        EXPECT_FALSE (own.getStateManager().paramManager->hasDspChanges());
        EXPECT_TRUE (pumpMessagesPast (2 * deliveryIntervalMs));
        EXPECT_EQ (countHostDisagreements (viewOf (*instance)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Roads, SessionWhileAudioRunsTest,
                          ::testing::Values (Road::automationFromAnotherThread, Road::gesturesWhileBlocksRun),
                          [] (const auto& info) {
                              return std::string (info.param == Road::automationFromAnotherThread ? "AutomationFromAnotherThread"
                                                                                                 : "GesturesWhileBlocksRun");
                          });

// In the test process, an instance restored from its controls chunk alone while no audio runs: the
// delivery tick lets the processor take every value, and the host then holds the processor's.
class SessionWhileAudioIsQuietTest : public AppDataTest
{
};

TEST_F (SessionWhileAudioIsQuietTest, AControlsChunkAloneIsTakenAndFollowedOnTheTick)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto original = insertInstance();
        ASSERT_NE (original, nullptr);
        for (const auto& [id, value] : sessionOfSeed (*original, seed))
            EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
        const auto first = viewOf (*original);
        auto restored = insertInstance();
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->restoreSession (chunksInOrder (first.session, controlsAlone)), AAX_SUCCESS);
        EXPECT_TRUE (pumpMessagesPast (2 * deliveryIntervalMs));
        const auto second = viewOf (*restored);
        EXPECT_EQ (countHostDisagreements (second), 0);
        EXPECT_EQ (countDifferences (first, second), 0);
    }
}

// Controls chunks of two sessions restored one after the other on the main thread while blocks run
// back to back and another host thread automates Band 1 Gain: once audio has stopped and the
// delivery ticks have run, the processor and the host hold the last session (but the automated
// gain), whatever hooks the blocks ran in the middle of a chunk.
TEST_F (SessionWhileAudioIsQuietTest, ControlsChunksRestoredWhileBlocksRunLeaveTheLastSession)
{
    aaxhost::SavedSession sessions[2];
    HostView views[2];
    for (std::uint32_t s = 0; s < 2; ++s)
    {
        auto original = insertInstance();
        ASSERT_NE (original, nullptr);
        for (const auto& [id, value] : sessionOfSeed (*original, 7 + s))
            EXPECT_EQ (original->session().gesture (id, value), AAX_SUCCESS) << id;
        views[s] = viewOf (*original);
        sessions[s] = chunksInOrder (views[s].session, controlsAlone);
    }
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& own = dynamic_cast<vantrel::VantrelAudioProcessor&> (wrapperOf (*instance).getPluginInstance());
        const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
        ASSERT_FALSE (gainId.empty());
        const auto input = noiseSignal (2, 64, 7);
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> out (2, 64);
            const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
            float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
            while (! stop.load())
            {
                instance->process (ins, outs, 64);
                ++blocks;
                std::this_thread::yield();
            }
        });
        std::thread automation ([&] {
            std::mt19937 random (std::uint32_t (round + 1));
            while (! stop.load())
            {
                instance->session().parameters()->updateParameterNormalised (
                    gainId.c_str(), std::uniform_real_distribution<double> (0.0, 1.0) (random), 1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return blocks.load() > 0; }, 15000));
        constexpr int restores = 20;
        for (int r = 0; r < restores; ++r)
        {
            EXPECT_EQ (instance->restoreSession (sessions[r % 2]), AAX_SUCCESS);
            pumpMessagesFor (2);
        }
        stop = true;
        audio.join();
        automation.join();
        // Audio has stopped: the delivery ticks let the processor take what waits, and the host follows.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return own.hasAudioStopped() && ! own.getStateManager().paramManager->hasDspChanges(); },
                                        15000));
        EXPECT_TRUE (pumpMessagesPast (2 * deliveryIntervalMs));

        const auto& last = views[(restores - 1) % 2];
        const auto now = viewOf (*instance);
        int differing = 0;
        for (size_t i = 0; i < last.ids.size() && i < now.ids.size(); ++i)
            if (last.ids[i] != gainId && float (now.processorValues[i]) != float (last.hostValues[i]) && ++differing <= 5)
                ADD_FAILURE() << "host id " << last.ids[i] << " (" << last.names[i] << "): session " << last.processorTexts[i]
                              << ", processor " << now.processorTexts[i];
        EXPECT_EQ (differing, 0);
        EXPECT_EQ (countHostDisagreements (now), 0);
    }
}

// The state blob's XML text inside a saved 'juce' chunk.
std::string stateTextOf (const aaxhost::ChunkRecord& record)
{
    constexpr std::size_t frame = AAX_ChunkHeaderSize + 8;
    if (record.size() <= frame)
        return {};
    return std::string (reinterpret_cast<const char*> (record.data() + frame), record.size() - frame - 1);
}

// A processor value the state chunk it saves holds, by the parameter's state name.
double savedValueOf (aaxhost::HostedInstance& instance, const char* stateName)
{
    AAX_Result result = -1;
    const auto saved = chunksInOrder (instance.saveSession (result), stateAlone);
    EXPECT_EQ (result, AAX_SUCCESS);
    if (saved.chunks.empty())
        return -1.0;
    const auto xml = juce::parseXML (juce::String (stateTextOf (saved.chunks.front())));
    const auto* values = xml != nullptr ? xml->getChildByName ("values") : nullptr;
    return values != nullptr && values->hasAttribute (stateName) ? values->getDoubleAttribute (stateName) : -1.0;
}

// A session saved before 1.3.0 knew fewer choices of four parameters; the host recorded their
// positions on that grid. Restored through the built module into a fresh instance and into one that
// processed audio, the processor plays the session's choice, and every value the host gets (after
// the restore, from the module's delivery ticks while it idles and blocks run, and as the texts of
// its positions) is on the old grid; a host write of the old grid's top selects the old top choice.
// A session of the current version takes the old grid away again.
class LegacySessionTest : public AppDataTest
{
};

TEST_F (LegacySessionTest, ASessionSavedBefore130KeepsTheHostOnTheOldGridOfItsChoices)
{
    struct Case
    {
        const char *name, *stateName, *choice;
        int oldCount;
    };
    const Case cases[] {
        { "Quality", "qualityParam", "Insane", 3 },
        { "Channels", "channelsParam", "Right", 7 },
        { "Analyzer Mode", "analyzerModeParam", "Analyzer: SC", 4 },
        { "Sidechain Mode", "sidechainModeParam", "Ext SC", 2 },
    };
    const auto plugin = loadBuiltModule();
    ASSERT_NE (plugin, nullptr);
    auto original = insertFrom (*plugin);
    ASSERT_NE (original, nullptr);
    auto& e = *original->session().parameters();
    const auto textAt = [] (aaxhost::HostedInstance& instance, const std::string& id, double position) {
        AAX_CString text;
        instance.session().parameters()->parameterTextFromValue (id.c_str(), position, &text, 32);
        return text.std();
    };
    std::vector<std::string> ids;
    std::vector<juce::StringArray> choices;
    for (const auto& c : cases)
    {
        ids.push_back (hostIdNamed (*original, c.name));
        ASSERT_FALSE (ids.back().empty()) << c.name;
        double position = -1.0;
        ASSERT_EQ (e.parameterValueFromText (ids.back().c_str(), &position, AAX_CString (c.choice)), AAX_SUCCESS);
        EXPECT_EQ (original->session().gesture (ids.back(), position), AAX_SUCCESS);
        EXPECT_EQ (textAt (*original, ids.back(), original->session().normalised (ids.back())), c.choice);
        // The choices in today's order: the old ones come first.
        juce::StringArray list;
        for (int step = 0; step <= 64; ++step)
            if (const auto text = textAt (*original, ids.back(), double (step) / 64.0); ! list.contains (text))
                list.add (text);
        choices.push_back (list);
    }
    runAsAHost (*original);
    AAX_Result result = -1;
    const auto current = chunksInOrder (original->saveSession (result), stateAlone);
    ASSERT_EQ (result, AAX_SUCCESS);
    ASSERT_EQ (current.chunks.size(), 1u);
    auto legacy = current;
    {
        auto& bytes = legacy.chunks.front();
        const std::string from = "version=\"2.1.6\"", to = "version=\"1.2.9\"";
        const auto at = stateTextOf (bytes).find (from);
        ASSERT_NE (at, std::string::npos);
        std::copy (to.begin(), to.end(), bytes.begin() + std::ptrdiff_t (AAX_ChunkHeaderSize + 8 + at));
    }

    for (const bool processedAudio : { false, true })
    {
        SCOPED_TRACE (processedAudio ? "an instance that processed audio" : "a fresh instance");
        auto restored = insertFrom (*plugin);
        ASSERT_NE (restored, nullptr);
        if (processedAudio)
        {
            runAsAHost (*restored);
            std::this_thread::sleep_for (std::chrono::microseconds (2 * minimumQuietMicroseconds));
        }
        ASSERT_EQ (restored->restoreSession (legacy), AAX_SUCCESS);
        restored->idleUntil ([] { return false; }, 100);
        playWhileIdling (*restored, 8);
        restored->idleUntil ([] { return false; }, 100);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.name);
            const auto& id = ids[i];
            AAX_IParameter* hostParameter = nullptr;
            ASSERT_EQ (restored->session().parameters()->findParameter (id.c_str(), &hostParameter), AAX_SUCCESS);
            const double oldGrid = double (choices[i].indexOf (c.choice)) / double (c.oldCount - 1);
            EXPECT_NEAR (hostParameter->normalisedValue(), oldGrid, 1e-6);
            EXPECT_NEAR (restored->session().normalised (id), oldGrid, 1e-6);
            EXPECT_EQ (textAt (*restored, id, hostParameter->normalisedValue()), c.choice);
            EXPECT_EQ (savedValueOf (*restored, c.stateName), choices[i].indexOf (c.choice));

            // The host's top position is the old top choice.
            EXPECT_EQ (restored->session().gesture (id, 1.0), AAX_SUCCESS);
            restored->idleUntil ([] { return false; }, 2 * deliveryIntervalMs);
            EXPECT_EQ (savedValueOf (*restored, c.stateName), c.oldCount - 1);
            EXPECT_DOUBLE_EQ (hostParameter->normalisedValue(), 1.0);
            EXPECT_EQ (textAt (*restored, id, hostParameter->normalisedValue()), choices[i][c.oldCount - 1].toStdString());
        }
        EXPECT_EQ (countHostDisagreements (viewOf (*restored)), 0);

        // A current session: today's grid again.
        ASSERT_EQ (restored->restoreSession (current), AAX_SUCCESS);
        restored->idleUntil ([] { return false; }, 2 * deliveryIntervalMs);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            SCOPED_TRACE (cases[i].name);
            AAX_IParameter* hostParameter = nullptr;
            ASSERT_EQ (restored->session().parameters()->findParameter (ids[i].c_str(), &hostParameter), AAX_SUCCESS);
            EXPECT_DOUBLE_EQ (hostParameter->normalisedValue(), original->session().normalised (ids[i]));
            EXPECT_EQ (textAt (*restored, ids[i], hostParameter->normalisedValue()), cases[i].choice);
        }
    }
}

// An old session restored and saved again by this version: its controls chunk keeps the host's
// positions on the old grid (automation written then addresses it), so the state chunk beside it
// must keep that grid too. Reopened in a fresh instance from either chunk alone or both in either
// order, every old choice of the four parameters plays and the host shows it, for every version
// before 1.3.0.
TEST_F (LegacySessionTest, AnOldSessionSavedAgainReopensOnItsChoicesInEveryChunkOrder)
{
    struct Case
    {
        const char *name, *stateName;
        int oldCount;
    };
    const Case cases[] {
        { "Quality", "qualityParam", 3 },
        { "Channels", "channelsParam", 7 },
        { "Analyzer Mode", "analyzerModeParam", 4 },
        { "Sidechain Mode", "sidechainModeParam", 2 },
    };
    const char* versions[] { "0.9.9", "1.0.0", "1.1.5", "1.2.0", "1.2.9" };
    const ChunkOrder reopenings[] {
        stateAlone,
        { "state, then controls", { juceChunkId, controlsStateChunkId } },
        { "controls, then state", { controlsStateChunkId, juceChunkId } },
    };
    const auto plugin = loadBuiltModule();
    ASSERT_NE (plugin, nullptr);
    auto original = insertFrom (*plugin);
    ASSERT_NE (original, nullptr);
    const auto textAt = [] (aaxhost::HostedInstance& instance, const std::string& id, double position) {
        AAX_CString text;
        instance.session().parameters()->parameterTextFromValue (id.c_str(), position, &text, 32);
        return text.std();
    };
    std::vector<std::string> ids;
    std::vector<juce::StringArray> choices; // today's order: the old choices come first
    for (const auto& c : cases)
    {
        ids.push_back (hostIdNamed (*original, c.name));
        ASSERT_FALSE (ids.back().empty()) << c.name;
        juce::StringArray list;
        for (int step = 0; step <= 64; ++step)
            if (const auto text = textAt (*original, ids.back(), double (step) / 64.0); ! list.contains (text))
                list.add (text);
        choices.push_back (list);
    }

    // Session k holds old choice k of each parameter (k modulo its old count): every old choice in seven.
    for (int k = 0; k < 7; ++k)
    {
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            double position = -1.0;
            const auto& choice = choices[i][k % cases[i].oldCount];
            ASSERT_EQ (original->session().parameters()->parameterValueFromText (ids[i].c_str(), &position,
                                                                                 AAX_CString (choice.toRawUTF8())),
                       AAX_SUCCESS);
            EXPECT_EQ (original->session().gesture (ids[i], position), AAX_SUCCESS);
        }
        original->idleUntil ([] { return false; }, 2 * deliveryIntervalMs);
        AAX_Result result = -1;
        const auto current = chunksInOrder (original->saveSession (result), stateAlone);
        ASSERT_EQ (result, AAX_SUCCESS);
        ASSERT_EQ (current.chunks.size(), 1u);

        for (const auto* version : versions)
        {
            auto legacy = current;
            {
                auto& bytes = legacy.chunks.front();
                const std::string from = "version=\"2.1.6\"", to = std::string ("version=\"") + version + "\"";
                const auto at = stateTextOf (bytes).find (from);
                ASSERT_NE (at, std::string::npos);
                ASSERT_EQ (from.size(), to.size());
                std::copy (to.begin(), to.end(), bytes.begin() + std::ptrdiff_t (AAX_ChunkHeaderSize + 8 + at));
            }
            auto first = insertFrom (*plugin);
            ASSERT_NE (first, nullptr);
            ASSERT_EQ (first->restoreSession (legacy), AAX_SUCCESS);
            first->idleUntil ([] { return false; }, 2 * deliveryIntervalMs);
            const auto resaved = first->saveSession (result);
            ASSERT_EQ (result, AAX_SUCCESS);

            for (const auto& order : reopenings)
            {
                auto reopened = insertFrom (*plugin);
                ASSERT_NE (reopened, nullptr);
                ASSERT_EQ (reopened->restoreSession (chunksInOrder (resaved, order)), AAX_SUCCESS);
                reopened->idleUntil ([] { return false; }, 2 * deliveryIntervalMs);
                for (size_t i = 0; i < std::size (cases); ++i)
                {
                    const int choice = k % cases[i].oldCount;
                    AAX_IParameter* hostParameter = nullptr;
                    ASSERT_EQ (reopened->session().parameters()->findParameter (ids[i].c_str(), &hostParameter), AAX_SUCCESS);
                    const auto shown = textAt (*reopened, ids[i], hostParameter->normalisedValue());
                    const auto played = savedValueOf (*reopened, cases[i].stateName);
                    EXPECT_TRUE (played == choice && shown == choices[i][choice].toStdString())
                        << version << ", " << order.what << ", " << cases[i].name << " " << choices[i][choice]
                        << ": plays choice " << played << ", the host shows " << shown;
                }
            }
        }
    }
}

} // namespace
} // namespace vantrel::test
