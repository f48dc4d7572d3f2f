// The product processor as the host wrapper meets it: construction through the factory, the host
// parameter order per wrapper type, the buses, the snap lists in the configuration, editors, the
// learn-thread stop, the accepted bus layouts, the legacy plug-in identifiers and state restore.
#include "product/processor/TirnelProcessor.h"

#include "product/editor/TirnelEditor.h"

#include "dsp/spectrum/RealFft.h"
#include "framework/processor/HostEnvironment.h"
#include "product/processor/BusLayouts.h"
#include "product/processor/PluginIdentifiers.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductSnapLists.h"
#include "product/processor/ProductStateRestore.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace vantrel
{
namespace
{
using Set = juce::AudioChannelSet;
using Processor = VantrelTirnelXEAudioProcessor;

// Goes through the same factory function a plug-in wrapper calls and returns the product's own
// type, so that tests can reach its members. The factory hands over ownership, which passes from
// the first pointer to the returned one. The result is null if the factory built some other type.
std::unique_ptr<Processor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    return std::unique_ptr<Processor> (dynamic_cast<Processor*> (p.release()));
}

// Announces a wrapper type for the processors this thread creates, as the AAX wrapper does, and
// takes the announcement back afterwards.
struct ScopedWrapperAnnouncement
{
    // Must be alive while the processor is being constructed, because JUCE reads the announced
    // type in the processor's constructor. Announcing it afterwards has no effect on an existing
    // processor.
    explicit ScopedWrapperAnnouncement (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }
    ~ScopedWrapperAnnouncement()
    {
        // Without this, a later test on the same thread could build its processor under a wrapper
        // type that it never asked for.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};

// Reports every processor as loaded by the AAX wrapper.
class AaxHost : public HostEnvironment
{
public:
    juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor&) const override
    {
        return juce::AudioProcessor::wrapperType_AAX;
    }
};

// Replaces the answer of the host environment and leaves the JUCE announcement alone. The tests
// declare it before their processors, so it is destroyed after them and a processor sees the same
// host for its whole life.
struct ScopedAaxHost
{
    ScopedAaxHost() { setHostEnvironmentOverride (std::make_shared<AaxHost>()); }
    ~ScopedAaxHost() { setHostEnvironmentOverride (nullptr); }
};

// A blob as the framework writes it, around the given XML text.
juce::MemoryBlock makeBlob (const juce::String& xml)
{
    // The layout is a four-byte mark, the text length as a little-endian int, the UTF-8 text and a
    // closing zero. "<ZELTirnelXE/>" has 14 bytes, so its blob is 4 + 4 + 14 + 1 = 23 bytes long.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    const auto text = xml.toRawUTF8();
    // Counts bytes, not characters, and leaves out the closing zero that is written after the
    // text.
    const auto n = (int) strlen (text);
    out.writeInt (n);
    out.write (text, (size_t) n);
    out.writeByte (0);
    return block;
}

// Reads the recorded setting from the live state. The fallback "absent" can't be mistaken for a
// recorded "0" or "1", so tests can tell a missing attribute from one that was written.
juce::String steppedAttributeOf (Processor& p)
{
    return p.getStateParamElement().getStringAttribute (ProductStateRestore::steppedAttribute, "absent");
}

void restore (Processor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The stepped setting is one atomic shared by the whole process. It is read when the guard is made
// and put back when the guard goes, also when an assertion ends the test early, so the order of
// tests doesn't matter.
struct SteppedFlagGuard
{
    bool saved = aaxSteppedForceOldBehavior.load();
    ~SteppedFlagGuard() { aaxSteppedForceOldBehavior = saved; }
};
} // namespace

class ProductProcessorTests : public test::AppDataTest
{
};

//==============================================================================
TEST_F (ProductProcessorTests, FactoryBuildsTheProductWithItsParametersBusesAndDefaultPreset)
{
    auto p = makeProcessor();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "ZEL Tirnel XE");
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getStateManager().getNumParameters(), ProductParams::count);
    EXPECT_EQ (p->getParameters().size(), ProductParams::count);
    // The host's programs are the preset slots: 25 factory and 60 user presets.
    EXPECT_EQ (p->getNumPrograms(), 85);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default");
    // The processor has a usable rate before prepareToPlay, and the engines checked at the end of
    // the test wait at the same one.
    EXPECT_EQ (p->getCurrentSampleRate(), 44100.0);
    EXPECT_TRUE (instanceRegistry().count (p.get()) == 1);

    // "Default" is applied: every parameter stands at slot 0's value.
    const auto& slot = p->getStateManager().paramManager->currentSlot();
    for (std::int32_t i = 0; i < ProductParams::count; ++i)
        EXPECT_NEAR (p->getStateManager().getParameter (i).getValue(), slot.values[(size_t) i], 1e-9) << i;

    // The counts are asserted because the lines below dereference the buses. The sidechain is the
    // second input, mono by default and enabled from the start.
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p->getBus (true, 1)->getCurrentLayout(), Set::mono());
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (p->getBus (true, 1)->isEnabled());

    // The engine waits at the construction rate.
    EXPECT_EQ (p->getEngine().stereo.sampleRate, 44100.0);
    EXPECT_EQ (p->getEngine().mono.sampleRate, 44100.0);
}

// Checks what the processor answers before it has seen a block, when nothing measured from audio
// can be reported yet and an editor may already be asking.
TEST_F (ProductProcessorTests, DataBeforeAnyBlockReportsStereoWithSidechainAndNoAnalyser)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getData (ProductDataId::SidechainPresent), juce::var (true));
    EXPECT_EQ (p->getData (ProductDataId::MainBusMono), juce::var (false));
    EXPECT_EQ (p->getData (ProductDataId::HostBypassed), juce::var (false));
    // 3 is the position of "Analyzer: Off" in that parameter's choices, which the "Default" preset
    // selects.
    EXPECT_EQ ((int) p->getData (ProductDataId::AnalyzerMode), 3);
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid());
    // An id below or above the known range answers with a void value. The same goes for a banner
    // when none is pending.
    EXPECT_TRUE (p->getData (-1).isVoid());
    EXPECT_TRUE (p->getData (26).isVoid());
}

TEST_F (ProductProcessorTests, HostOrderFollowsTheAnnouncedWrapperType)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool aaxOrder;
    };
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_Undefined, false },
        { juce::AudioProcessor::wrapperType_VST3, false },
        { juce::AudioProcessor::wrapperType_AAX, true },
    };
    for (const auto& c : cases)
    {
        // Declared outside the inner block so that the processor outlives the announcement: the
        // checks below show that it keeps the type it was built with after the announcement has
        // been withdrawn.
        std::unique_ptr<Processor> p;
        {
            const ScopedWrapperAnnouncement announce (c.wrapper);
            p = makeProcessor();
        }
        EXPECT_EQ (p->wrapperType, c.wrapper);
        auto& state = p->getStateManager();
        EXPECT_EQ (state.hasHostOrder, c.aaxOrder);
        const auto& params = p->getParameters();
        for (int h = 0; h < ProductParams::count; ++h)
        {
            auto* adapter = dynamic_cast<VantrelAudioProcessorParameter*> (params[h]);
            ASSERT_NE (adapter, nullptr);
            // The host's list is in host order, and each adapter names the product parameter
            // behind it. Without the AAX order the two numbers are equal; with it, position h must
            // carry aaxParameterOrder[h].
            const auto expected = c.aaxOrder ? aaxParameterOrder[(size_t) h] : h;
            EXPECT_EQ (adapter->getProductParameterIndex(), expected) << "host position " << h;
        }
        if (c.aaxOrder)
        {
            EXPECT_EQ (state.parameterAtHostPosition (9), 11);
        }
    }
    // The announcement was taken back: the next processor is no AAX one.
    EXPECT_TRUE (Processor::hostParameterOrderFor (announcedWrapperType()).empty());
}

TEST_F (ProductProcessorTests, FirstConstructionWritesASnapEntryForEveryContinuousParameter)
{
    {
        // The first processor is built and destroyed before the second exists. The second
        // therefore meets a configuration that already has snap entries, and what is checked below
        // is the state after reading them back.
        auto first = makeProcessor();
    }
    auto p = makeProcessor();
    auto& state = p->getStateManager();
    int continuous = 0;
    for (std::int32_t i = 0; i < state.getNumParameters(); ++i)
    {
        auto& parameter = state.getParameter (i);
        // A parameter with steps is a switch or a choice and has no snap list, so no entry is
        // asked of it.
        if (parameter.getNumSteps() != 0)
            continue;
        ++continuous;
        juce::String text;
        EXPECT_TRUE (state.getConfigValue ("snap", parameter.getId(), {}, text)) << parameter.getId();
        EXPECT_TRUE (text.isNotEmpty()) << parameter.getId();
        const auto list = parameter.getSnapValues();
        ASSERT_NE (list, nullptr);
        EXPECT_FALSE (list->empty()) << parameter.getId();
    }
    // Guards against a loop that skipped everything and so passed without checking a single entry.
    EXPECT_GT (continuous, 0);
}

TEST_F (ProductProcessorTests, SnapSectionEntriesReplaceTheBuiltInListsAndAreKept)
{
    const auto gainIndex = ProductParams::bandIndex (0, ProductParams::bandGain);
    {
        // Writes the user's list through a processor of its own. The lists are looked at in the
        // next processor, since this one had built its own before the entry changed.
        auto first = makeProcessor();
        first->getStateManager().setConfigValue ("snap", "bandGain_1", "-6,0,6");
    }
    auto p = makeProcessor();
    auto& state = p->getStateManager();
    // A half-dB grid from -18 to 18 would hold 36 / 0.5 + 1 = 73 values. The user's three, with
    // the two range ends added, make at most five, so the size alone tells the two lists apart.
    const auto list = state.getParameter (gainIndex).getSnapValues();
    ASSERT_NE (list, nullptr);
    // The user's three values (the range ends may join them), not the built-in half-dB grid.
    EXPECT_LE (list->size(), 5u);
    for (double v : { -6.0, 0.0, 6.0 })
        EXPECT_NE (std::find (list->begin(), list->end(), v), list->end()) << v;

    juce::String stored;
    ASSERT_TRUE (state.getConfigValue ("snap", "bandGain_1", {}, stored));
    EXPECT_EQ (stored, "-6,0,6"); // the user's text is never overwritten
}

TEST_F (ProductProcessorTests, TwoProcessorsHaveTheirOwnRegistryEntriesAndNames)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    EXPECT_NE (a->getInstanceName(), b->getInstanceName());
    // Kept only as a key for the lookup after the processor is gone; it must not be dereferenced.
    auto* bAddress = b.get();
    b.reset();
    // The registry is shared between instances, so it is read under its lock. The lock is taken
    // after b is destroyed, because removing the entry is part of that destruction.
    const juce::ScopedLock lock (instanceRegistryLock());
    EXPECT_EQ (instanceRegistry().count (a.get()), 1u);
    EXPECT_EQ (instanceRegistry().count (bAddress), 0u);
}

TEST_F (ProductProcessorTests, SmartPanelFlagOutlivesTheEditor)
{
    auto p = makeProcessor();
    {
        // JUCE hands the new editor to the caller, so the test owns it. It also has to tell the
        // processor before the editor is deleted, as a wrapper would.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        auto* productEditor = dynamic_cast<VantrelTirnelXEAudioProcessorEditor*> (editor.get());
        ASSERT_NE (productEditor, nullptr);
        // Compares addresses, not values: the editor works on the processor's own flag. That is
        // why a change made through one editor is still there for the next.
        ASSERT_EQ (productEditor->smartPanelOpen, &p->getSmartPanelOpenFlag());
        EXPECT_FALSE (*productEditor->smartPanelOpen);
        EXPECT_TRUE (p->isEditorOpen());
        *productEditor->smartPanelOpen = true; // the panel opens
        // Comes before the end of the scope deletes the editor. Until it is called, the processor
        // counts its editor as open and createEditorIfNeeded() would return the old one.
        p->editorBeingDeleted (editor.get());
    }
    EXPECT_FALSE (p->isEditorOpen());
    std::unique_ptr<juce::AudioProcessorEditor> again (p->createEditorIfNeeded());
    auto* productEditor = dynamic_cast<VantrelTirnelXEAudioProcessorEditor*> (again.get());
    ASSERT_NE (productEditor, nullptr);
    EXPECT_TRUE (*productEditor->smartPanelOpen);
    p->editorBeingDeleted (again.get());
}

TEST_F (ProductProcessorTests, StoppingTheLearnThreadWaitsForTheRunningOperation)
{
    // An operation that ignores the exit request until it is done, like a smart operation.
    WorkerThread operation ("learn");
    // Atomic because the worker thread sets them while the test thread reads them.
    std::atomic<bool> started { false }, finished { false };
    ASSERT_TRUE (operation
                     .start ([&started, &finished] (WorkerThread::Control& control) {
                         started = true;
                         for (int i = 0; i < 20; ++i)
                             juce::Thread::sleep (2);
                         finished = true;
                         // Stays in the thread until the exit request arrives, so the operation
                         // ends through stop() and not by running out of work.
                         while (! control.wait (-1))
                         {
                         }
                     })
                     .wasOk());
    // Without this wait, stop() could arrive before the operation had begun, and the test would
    // say nothing about a running one.
    while (! started)
        juce::Thread::yield();
    // The operation sleeps at least 20 * 2 = 40 ms without looking at the request. A true result
    // together with finished shows that stop() waited for that work and did not cut it short.
    EXPECT_TRUE (operation.stop (LearnController::kStopTimeoutMilliseconds));
    EXPECT_TRUE (finished);
    EXPECT_FALSE (operation.isRunning());

    // A thread that never ran: nothing to wait for.
    WorkerThread idle ("learn");
    EXPECT_TRUE (idle.stop (LearnController::kStopTimeoutMilliseconds));
    EXPECT_FALSE (idle.isRunning());
}

TEST_F (ProductProcessorTests, BlocksRunTheEnginesWithTheReportedLatency)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    EXPECT_EQ (p->getEngine().stereo.sampleRate, 48000.0);
    const int latency = p->getLatencySamples();
    EXPECT_GT (latency, 0);
    // The tail is the latency expressed in seconds: at 48 kHz, 480 samples would be 0.01 s.
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), latency / 48000.0);

    // "Default" through the factory-made processor: the impulse comes out whole, delayed by the latency.
    const int n = 4096, at = 10;
    // Three channels: two of the main bus and one of the mono sidechain, which stays silent here.
    juce::AudioBuffer<double> io (3, n);
    io.clear();
    io.setSample (0, at, 1.0);
    io.setSample (1, at, 1.0);
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += 64)
    {
        // The view points into io's memory, so each block is processed in place and the output
        // collects in io. 4096 / 64 makes 64 blocks, with no remainder.
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, start, 64);
        p->processBlock (view, midi);
    }
    for (int c = 0; c < 2; ++c)
    {
        // Finds the largest magnitude; on a tie the earliest sample stays. The impulse went in at
        // 10, so it must come out at 10 + latency, which has to lie inside the 4096 samples.
        int peak = 0;
        for (int i = 1; i < n; ++i)
            if (std::abs (io.getSample (c, i)) > std::abs (io.getSample (c, peak)))
                peak = i;
        EXPECT_EQ (peak, at + latency) << "channel " << c;
        // Compared with its sign, so an inverted impulse would fail although its magnitude fits.
        EXPECT_GT (io.getSample (c, peak), 0.5);
    }
    EXPECT_FALSE (p->isHostBypassed());
    // A silent sidechain still counts as present, because presence follows the bus and not the
    // signal.
    EXPECT_TRUE (p->isSidechainPresent());
    EXPECT_FALSE (p->isMainBusMono());
    p->releaseResources();
}

//==============================================================================
// The analyser's FFT is planned once in the process at a rate, by the first analyser made there (a
// preparation makes none for an instance no editor reads, which keeps its start-up and heap small),
// and never again: not by the displays or learning that come later, a reset of the analyser, a
// second preparation or another processor (FFTW ends the process where its planning finds no
// memory, which no caller can catch). The rate is one no other case uses.
TEST_F (ProductProcessorTests, TheAnalysersFftIsPlannedOnceAProcessAndNeverAgain)
{
    constexpr double rate = 50000.0;
    // The counter runs for the whole process and other tests may have raised it, so only
    // differences from this reading mean anything.
    const int before = analysis::realFftPlansMade();
    auto p = makeProcessor();
    p->prepareToPlay (rate, 256);
    ASSERT_FALSE (p->isShortOfMemory());
    EXPECT_EQ (analysis::realFftPlansMade(), before) << "the preparation planned";
    // One round of what makes an analyser necessary: a reset, learning switched on, one block
    // processed while it is on, then learning off again.
    const auto drawAndLearn = [] (Processor& q) {
        q.sendData (ProductCommandId::ResetAnalyzer, {}); // as an opening editor's analyser does
        q.sendData (ProductCommandId::Learning, true);
        juce::AudioBuffer<float> io (3, 256);
        io.clear();
        juce::MidiBuffer midi;
        q.processBlock (io, midi);
        q.sendData (ProductCommandId::Learning, false);
    };
    drawAndLearn (*p);
    // Taken after the first round and used as the baseline for the rest. At most one plan may have
    // been added up to here.
    const int planned = analysis::realFftPlansMade();
    EXPECT_LE (planned, before + 1) << "the displays and learning planned more than the analyser's length";
    // The second preparation keeps the rate and changes only the block size, which must not bring
    // about a new plan.
    p->releaseResources();
    p->prepareToPlay (rate, 512);
    drawAndLearn (*p);
    // The first processor is destroyed before the second is made, so an unchanged count shows that
    // the plan belongs to the process and not to an instance.
    p.reset();
    auto q = makeProcessor();
    q->prepareToPlay (rate, 256);
    drawAndLearn (*q);
    EXPECT_EQ (analysis::realFftPlansMade(), planned) << "planned again at a rate planned before";
    EXPECT_TRUE (q->getData (ProductDataId::PendingBanner).isVoid()) << "no failure";
}

TEST (ProductBusLayouts, AcceptsMonoOrStereoWithAnOptionalSidechain)
{
    const auto disabled = Set::disabled();
    // One layout question with its answer. sc is used only when inputBuses is 2; with 1 the layout
    // gets no sidechain bus at all, which is a different case from a disabled one.
    struct Case
    {
        Set in, out;
        int inputBuses; // 1: no sidechain bus; 2: with sidechain layout sc
        Set sc;
        bool accepted;
    };
    // The accepted rows share two rules: main input and output are the same, mono or stereo, and
    // the sidechain is disabled or no wider than the main bus. So a mono main bus refuses a stereo
    // sidechain, while a stereo one takes mono or stereo.
    const Case cases[] {
        { Set::mono(), Set::mono(), 1, disabled, true },
        { Set::mono(), Set::mono(), 2, disabled, true },
        { Set::mono(), Set::mono(), 2, Set::mono(), true },
        { Set::mono(), Set::mono(), 2, Set::stereo(), false },
        { Set::stereo(), Set::stereo(), 1, disabled, true },
        { Set::stereo(), Set::stereo(), 2, disabled, true },
        { Set::stereo(), Set::stereo(), 2, Set::mono(), true },
        { Set::stereo(), Set::stereo(), 2, Set::stereo(), true },
        { Set::stereo(), Set::stereo(), 2, Set::create5point1(), false },
        { Set::mono(), Set::stereo(), 2, Set::mono(), false },
        { Set::stereo(), Set::mono(), 2, Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), 2, Set::mono(), false },
        { disabled, Set::stereo(), 2, Set::mono(), false },
        { Set::stereo(), disabled, 2, Set::mono(), false },
    };
    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The order of the buses carries their meaning: the main input first, the sidechain
        // second.
        layout.inputBuses.add (c.in);
        if (c.inputBuses == 2)
            layout.inputBuses.add (c.sc);
        layout.outputBuses.add (c.out);
        const auto description = c.in.getDescription() + " -> " + c.out.getDescription() + " sc "
                                 + (c.inputBuses == 2 ? c.sc.getDescription() : juce::String ("none"));
        EXPECT_EQ (isProductBusesLayoutSupported (layout), c.accepted) << description;
        // JUCE asks the processor only about layouts with its own number of buses.
        if (c.inputBuses == 2)
        {
            EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.accepted) << description;
        }
    }
}

TEST (ProductBusLayouts, HostCanSwitchTheProcessorToMonoAndDisableTheSidechain)
{
    auto p = makeProcessor();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.inputBuses.add (Set::disabled());
    mono.outputBuses.add (Set::mono());
    // The layout has to be accepted before prepareToPlay, since the checks that follow read what
    // the prepared processor made of it.
    ASSERT_TRUE (p->setBusesLayout (mono));
    p->prepareToPlay (44100.0, 32);
    EXPECT_TRUE (p->isMainBusMono());
    EXPECT_FALSE (p->isSidechainPresent());
    EXPECT_EQ (p->getData (ProductDataId::MainBusMono), juce::var (true));
    p->releaseResources();
}

TEST (ProductPluginIdentifiers, LegacyCodesPerMainLayout)
{
    struct Case
    {
        int in, out;
        bool audioSuite;
        std::int32_t expected;
    };
    // The last byte follows the main layout: 0x61 for 4 in and 2 out, 0x62 for stereo, 0x63 for
    // mono and 0x60 for any other row here. AudioSuite changes only the second byte, from 0x63 to
    // 0x79: stereo gives 0x6A636162, or 0x6A796162 in AudioSuite.
    const Case cases[] {
        { 2, 2, false, 0x6A636162 /* 'jcab' */ }, { 2, 2, true, 0x6A796162 /* 'jyab' */ },
        { 1, 1, false, 0x6A636163 /* 'jcac' */ }, { 1, 1, true, 0x6A796163 /* 'jyac' */ },
        { 4, 2, false, 0x6A636161 /* 'jcaa' */ }, { 4, 2, true, 0x6A796161 /* 'jyaa' */ },
        { 1, 2, false, 0x6A636160 },              { 2, 1, true, 0x6A796160 },
        { 6, 6, false, 0x6A636160 },              { 0, 0, false, 0x6A636160 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (legacyAaxPluginId (c.in, c.out, c.audioSuite), c.expected) << c.in << " in, " << c.out << " out";

    auto p = makeProcessor();
    // The same codes reached through channel sets. Only the number of channels counts:
    // quadraphonic has four, so with a stereo output it gives the code of the 4 in, 2 out row.
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::stereo(), Set::stereo(), false), 0x6A636162);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::mono(), Set::mono(), true), 0x6A796163);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::quadraphonic(), Set::stereo(), false), 0x6A636161);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), false), 0x6A636160);
}

//==============================================================================
TEST (ProductStateRestoreRules, SteppedSettingIsRecordedAndAChangeReported)
{
    struct Case
    {
        const char* stored; // nullptr: attribute absent
        bool forceOld;
        bool warns;
        const char* recorded;
    };
    // A warning needs a recorded value that differs from the setting in force. "0" with the old
    // behaviour forced warns and records "1"; an absent attribute has nothing to differ from, so
    // it is recorded without a warning.
    const Case cases[] {
        { nullptr, false, false, "0" }, { nullptr, true, false, "1" }, { "0", false, false, "0" },
        { "0", true, true, "1" },       { "1", true, false, "1" },     { "1", false, true, "0" },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement properties ("param");
        if (c.stored != nullptr)
            properties.setAttribute (ProductStateRestore::steppedAttribute, c.stored);
        // The call both answers and writes: its result says whether to warn, and the element then
        // holds the new setting. Reading the attribute before the call would show the old one.
        EXPECT_EQ (recordSteppedAutomationSetting (properties, c.forceOld), c.warns);
        EXPECT_EQ (properties.getStringAttribute (ProductStateRestore::steppedAttribute), c.recorded);
    }
}

TEST (ProductStateRestoreRules, VersionsBefore130PredateTheCurrentChoices)
{
    struct Case
    {
        const char* version;
        bool legacy;
    };
    // Versions are compared part by part as numbers, with 1.3.0 as the first current one.
    // "1.2.999" is still older because its second part is smaller, and "1.3" counts the same as
    // "1.3.0".
    const Case cases[] { { "1.2.9", true }, { "1.2.999", true }, { "1.0", true },  { "0.9.5", true },
                         { "1.3.0", false }, { "1.3", false },   { "1.3.1", false }, { "2.1.6", false } };
    for (const auto& c : cases)
        EXPECT_EQ (predatesCurrentChoices (c.version), c.legacy) << c.version;
}

class ProductStateRestoreTests : public test::AppDataTest
{
protected:
    // A member of the fixture, so the process-wide setting is put back after each of these tests,
    // most of which change it.
    SteppedFlagGuard flagGuard;
};

TEST_F (ProductStateRestoreTests, OutsideAaxTheProductLeavesThePropertyElementAlone)
{
    auto p = makeProcessor();
    // Set after the processor is made, because its constructor reads the setting from the
    // configuration and would replace an earlier value.
    aaxSteppedForceOldBehavior = false;
    restore (*p, makeBlob ("<ZELTirnelXE/>"));
    // Changing the setting between two restores is what brings up the banner under AAX. Here no
    // AAX host is announced, so neither the attribute nor the banner may appear.
    aaxSteppedForceOldBehavior = true;
    restore (*p, makeBlob ("<ZELTirnelXE/>"));
    EXPECT_EQ (steppedAttributeOf (*p), "absent");
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid());
    EXPECT_TRUE (p->getStateManager().hostValueScale.empty());
}

TEST_F (ProductStateRestoreTests, OnAaxASteppedSettingChangeBetweenRestoresWarnsOnce)
{
    const ScopedAaxHost aax;
    auto p = makeProcessor();
    aaxSteppedForceOldBehavior = false;

    restore (*p, makeBlob ("<ZELTirnelXE/>")); // the first restore never warns
    EXPECT_EQ (steppedAttributeOf (*p), "0");
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid());

    // Garbage restores the same way and still checks the setting.
    const char garbage[] = "not a state at all";
    p->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (steppedAttributeOf (*p), "0");
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid());

    // The own blob carries the attribute; restored after the setting changed, it warns.
    juce::MemoryBlock own;
    // Taken while the setting is off, so the blob carries "0". Restoring it after the switch to
    // the old behaviour compares "0" with "1" and must warn.
    p->getStateInformation (own);
    aaxSteppedForceOldBehavior = true;
    restore (*p, own);
    EXPECT_EQ (steppedAttributeOf (*p), "1");
    EXPECT_EQ (p->getData (ProductDataId::PendingBanner).toString(), ProductStateRestore::incompatibleAutomationBanner);
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid()); // handed out once

    // Restoring a state recorded under the setting in force says nothing.
    juce::MemoryBlock current;
    // The state now records "1", the setting in force, so restoring it finds no difference.
    p->getStateInformation (current);
    restore (*p, current);
    EXPECT_TRUE (p->getData (ProductDataId::PendingBanner).isVoid());
}

// Bytes the framework refuses change no value, but the setting in force is checked and recorded
// all the same; the choice scales of the state restored before stay.
TEST_F (ProductStateRestoreTests, OnAaxARefusedStateStillChecksTheSteppedSetting)
{
    const ScopedAaxHost aax;
    struct Case
    {
        const char* recorded; // the attribute before the restore, nullptr when absent
        bool forceOld;
        const char* expected;
        bool warns;
    };
    // The six combinations of a recorded value (none, "0" or "1") with either setting. The
    // expected attribute always equals the setting in force, and a warning comes only where a
    // recorded value differs from it.
    const Case cases[] = {
        { nullptr, false, "0", false },
        { nullptr, true, "1", false },
        { "0", false, "0", false },
        { "0", true, "1", true },
        { "1", false, "0", true },
        { "1", true, "1", false },
    };
    const char garbage[] = "not a state at all";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.recorded != nullptr ? c.recorded : "absent") + " -> " + c.expected);
        auto p = makeProcessor();
        aaxSteppedForceOldBehavior = false;
        // Gives the processor an older state first, which leaves four choice scales and the
        // version "1.2.9". The refused bytes must leave both alone, as the end of the loop checks.
        restore (*p, makeBlob ("<ZELTirnelXE version=\"1.2.9\"/>"));
        ASSERT_EQ (p->getStateManager().hostValueScale.size(), 4u);
        auto& properties = p->getStateParamElement();
        // The accepted restore has already recorded a value, so it is removed first. Otherwise the
        // cases with no recorded attribute would start from "0".
        properties.removeAttribute (ProductStateRestore::steppedAttribute);
        if (c.recorded != nullptr)
            properties.setAttribute (ProductStateRestore::steppedAttribute, c.recorded);
        // Reading the banner also clears it, so whatever the next read returns comes from the
        // refused restore.
        p->getData (ProductDataId::PendingBanner); // nothing left from before

        aaxSteppedForceOldBehavior = c.forceOld;
        p->setStateInformation (garbage, (int) sizeof (garbage));
        EXPECT_FALSE (p->wasLastStateAccepted());
        EXPECT_EQ (steppedAttributeOf (*p), juce::String (c.expected));
        const auto banner = p->getData (ProductDataId::PendingBanner);
        if (c.warns)
            EXPECT_EQ (banner.toString(), ProductStateRestore::incompatibleAutomationBanner);
        else
            EXPECT_TRUE (banner.isVoid());
        EXPECT_EQ (p->getStateManager().hostValueScale.size(), 4u);
        EXPECT_EQ (p->getVersionText(), "1.2.9");
    }
}

TEST_F (ProductStateRestoreTests, StatesBefore130MapTheGrownChoiceParameters)
{
    const ScopedAaxHost aax;
    auto p = makeProcessor();
    // A reference to the live map, so the checks after the second restore see the updated contents
    // without fetching it again.
    auto& scales = p->getStateManager().hostValueScale;

    restore (*p, makeBlob ("<ZELTirnelXE version=\"1.2.9\"><param AAX_stepped_force_old_behavior=\"0\"/></ZELTirnelXE>"));
    EXPECT_EQ (p->getVersionText(), "1.2.9");
    ASSERT_EQ (scales.size(), 4u);
    // Each scale is the old highest choice index over the current one. Quality has five choices
    // now, highest index 4; its old top choice was index 2, "Insane", so the scale is 0.5.
    // Channels goes from 6 to 8, the analyser mode from 3 to 4 and the sidechain mode from 1 to 2.
    EXPECT_FLOAT_EQ (scales.at (ProductParams::quality), 2.0f / 4.0f);
    EXPECT_FLOAT_EQ (scales.at (ProductParams::channels), 6.0f / 8.0f);
    EXPECT_FLOAT_EQ (scales.at (ProductParams::analyzerMode), 3.0f / 4.0f);
    EXPECT_FLOAT_EQ (scales.at (ProductParams::sidechainMode), 1.0f / 2.0f);

    // The host sees the old grid: the old top choice of the quality ("Insane") at host position 1.
    auto* adapter = p->getHostParameter (ProductParams::quality);
    ASSERT_NE (adapter, nullptr);
    EXPECT_EQ (adapter->getText (1.0f, 100), "Insane");

    // A state of a current version takes the mapping back.
    restore (*p, makeBlob ("<ZELTirnelXE version=\"1.3.0\"><param AAX_stepped_force_old_behavior=\"0\"/></ZELTirnelXE>"));
    EXPECT_TRUE (scales.empty());
}

TEST_F (ProductStateRestoreTests, AStateBlobRoundTripsBetweenProcessors)
{
    const ScopedAaxHost aax;
    aaxSteppedForceOldBehavior = true;
    auto a = makeProcessor();
    aaxSteppedForceOldBehavior = true; // the constructor re-reads it from the configuration
    restore (*a, makeBlob ("<ZELTirnelXE/>"));
    // An attribute in the property element that is not a parameter, to show that the whole element
    // travels with the state.
    a->getStateParamElement().setAttribute ("width", 900);
    a->setCurrentProgram (3);

    juce::MemoryBlock blob;
    a->getStateInformation (blob);

    auto b = makeProcessor();
    aaxSteppedForceOldBehavior = true;
    restore (*b, blob);
    // The false asks for the attributes in the same order too, which the comparison of the two
    // blobs at the end also depends on.
    EXPECT_TRUE (b->getStateParamElement().isEquivalentTo (&a->getStateParamElement(), false));
    EXPECT_EQ (b->getVersionText(), VantrelAudioProcessor::kVersionText);
    EXPECT_EQ (b->getCurrentProgram(), 3);
    EXPECT_TRUE (b->getData (ProductDataId::PendingBanner).isVoid());

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Saving the restored state must give the same bytes again, so repeated saving and loading
    // doesn't let a session drift.
    EXPECT_EQ (again, blob);
}

// A host that restores only the processor's blob gets the whole session back in a fresh instance:
// every value, the preset, the A/B records and the user presets, and the engines follow.
TEST_F (ProductStateRestoreTests, ASessionComesBackWholeInAFreshInstance)
{
    namespace P = ProductParams;
    auto a = makeProcessor();
    auto& sm = a->getStateManager();
    // Factory slots end at 24, so 25 + 2 = 27 is the third user slot.
    const std::int32_t userSlot = sm.paramManager->factoryPresetCount + 2;
    a->setParameterFromEditor (P::bandIndex (1, P::bandGain), 0.8f);
    ASSERT_TRUE (sm.createUserPreset (userSlot, "Session"));
    // Leaves the new preset and comes back, so that its values are loaded from the slot and are
    // not just the ones still standing from the edit.
    a->setCurrentProgram (5);
    a->setCurrentProgram (userSlot);
    a->setParameterFromEditor (P::bandIndex (2, P::bandSCQ), 0.9f);
    a->setParameterFromEditor (P::quality, 1.0f);
    // A is copied to B before B is selected, and the two edits that follow are made with B
    // selected. This gives the session A/B data of its own to carry, beyond what a fresh instance
    // has.
    sm.copyAToB();
    sm.selectB();
    a->setParameterFromEditor (P::outputGain, 0.3f);
    a->setParameterFromEditor (P::bandIndex (4, P::bandFreq), 0.25f);
    a->setRateAndBufferSizeDetails (48000.0, 256);
    a->prepareToPlay (48000.0, 256);

    juce::MemoryBlock blob;
    a->getStateInformation (blob);
    auto b = makeProcessor();
    // Restored before the preparation, as a host opening a session may do, so the engines are set
    // up from the restored values.
    restore (*b, blob);
    b->setRateAndBufferSizeDetails (48000.0, 256);
    b->prepareToPlay (48000.0, 256);

    auto& pa = *sm.paramManager;
    auto& pb = *b->getStateManager().paramManager;
    // Compared exactly and not within a tolerance: a value that lost digits on its way through the
    // blob would fail here.
    for (std::int32_t i = 0; i < pa.getNumParameters(); ++i)
        EXPECT_EQ (pb.getParameter (i).getValue(), pa.getParameter (i).getValue()) << pa.getParameter (i).getId();
    EXPECT_EQ (b->getCurrentProgram(), userSlot);
    EXPECT_EQ (b->getProgramName (userSlot), "Session");
    EXPECT_TRUE (pb.presetSlots[(size_t) userSlot].inUse);
    EXPECT_EQ (pb.abRecordA.values, pa.abRecordA.values);
    EXPECT_EQ (pb.abRecordB.values, pa.abRecordB.values);
    EXPECT_EQ (pb.bSelected.load(), pa.bSelected.load());
    EXPECT_EQ (pb.abLinked.load(), pa.abLinked.load());
    EXPECT_EQ (b->getStateManager().presetModified.load(), sm.presetModified.load());
    EXPECT_EQ (b->getLatencySamples(), a->getLatencySamples());

    // The engines of both instances were set from the same values.
    juce::AudioBuffer<float> ioA (3, 256), ioB (3, 256);
    // A fixed seed makes the noise the same on each run. Samples lie between -0.25 and 0.25, and
    // both buffers get the same one, so a difference in the output can only come from the
    // processors.
    juce::Random random (11);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
        {
            const float x = 0.5f * (random.nextFloat() - 0.5f);
            ioA.setSample (ch, i, x);
            ioB.setSample (ch, i, x);
        }
    juce::MidiBuffer midi;
    // The blocks are processed in place, so each output becomes the next input and a small
    // difference between the instances is carried on to the final comparison.
    for (int block = 0; block < 8; ++block)
    {
        a->processBlock (ioA, midi);
        b->processBlock (ioB, midi);
    }
    // Only the two main channels are compared, because the third is the sidechain input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (ioA.getSample (ch, i), ioB.getSample (ch, i)) << ch << " " << i;
}

namespace product_processor_tests
{
// Differs from 0 and 1, the two proper outcomes of the child process, so a wrong output can't pass
// for either of them.
constexpr int kWrongOutput = 3;

// Counts the lines the processor says on the log.
// Its room is made before the address space is limited: a line then takes none of its own.
struct CountingLogger final : juce::Logger
{
    CountingLogger() { lines.ensureStorageAllocated (16); }
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::StringArray lines;
};

// Each case prepares at 384 kHz in a child process whose address space has this much room left
// (kilobytes): from none, where the preparation runs short, to enough for all of it.
constexpr int kAmpleRoomKilobytes = 65536;
class ProductProcessorShortOfMemoryTest : public ProductProcessorTests, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Skips before the base set-up runs, so nothing is prepared for a case that can't be
        // carried out.
        if (test::kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        ProductProcessorTests::SetUp();
        // In this style GoogleTest starts the test program again for the child instead of only
        // forking. A fork copies just the calling thread, which is a problem when other threads
        // are running.
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

// Exit 0: prepared and processed, finite. Exit 1: short of memory, the input passed or silence,
// said once over two preparations.
[[noreturn]] void prepareShortOfMemoryAndExit (std::size_t headroom)
{
    // The processor, the logger and the buffers are made before the limit is set, so that the
    // shortage meets the preparation and not the test's own set-up.
    auto p = makeProcessor();
    CountingLogger log;
    juce::Logger::setCurrentLogger (&log);
    constexpr int n = 4096;
    juce::AudioBuffer<float> input (2, n), block (2, n);
    // The first channel is a sine and the second a constant 0.25. Neither is silent as a whole, so
    // passed audio and silence can be told apart in both.
    for (int i = 0; i < n; ++i)
        input.setSample (0, i, 0.5f * std::sin (0.01f * (float) i)), input.setSample (1, i, 0.25f);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    test::limitAddressSpace (headroom);
    bool passedOrSilent = true, finite = true, shortOfMemory = false;
    // Two rounds, because the message may be logged only once even if both preparations run short.
    for (int round = 0; round < 2; ++round)
    {
        p->prepareToPlay (384000.0, n);
        shortOfMemory = shortOfMemory || p->isShortOfMemory();
        // The true keeps the buffer's existing memory. A new allocation at this point could fail
        // under the limit and spoil the case.
        block.makeCopyOf (input, true);
        p->processBlock (block, midi);
        bool passed = true, silent = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = block.getSample (ch, i);
                finite = finite && std::isfinite (y);
                passed = passed && y == input.getSample (ch, i);
                silent = silent && y == 0.0f;
            }
        // Passing and silence are judged over the whole block and both channels, so a mixture of
        // the two is refused. If this round wasn't short of memory, the output is judged only for
        // being finite.
        passedOrSilent = passedOrSilent && (passed || silent || ! p->isShortOfMemory());
    }
    juce::Logger::setCurrentLogger (nullptr);
    // The preparation's shortage, and the analyser's FFT where a preparation found no room for it.
    const auto said = [&log, &p] (const char* what) { return log.lines.indexOf (p->getName() + ": " + what) >= 0; };
    // A copy without repeated lines. If it is shorter than the log, something was said twice.
    juce::StringArray distinct (log.lines);
    distinct.removeDuplicates (false);
    // Three conditions together: no line repeated, the preparation's message present exactly when
    // a round ran short, and no lines beyond that one and the analyser's. Short in both rounds
    // with room for the analyser, the log must hold one line.
    const bool saidOnce = distinct.size() == log.lines.size() && said (Processor::kShortOfMemoryToPrepareText) == shortOfMemory
                          && log.lines.size() == (shortOfMemory ? 1 : 0) + (said (Processor::kNoAnalyserMemoryText) ? 1 : 0);
    // A wrong output outranks the shortage in the exit code. _Exit ends the process at once
    // without running destructors, so a teardown under the memory limit can't change the result.
    std::_Exit (! finite || ! passedOrSilent || ! saidOnce ? kWrongOutput : shortOfMemory ? 1 : 0);
}

// With the last row's ample room the preparation must succeed.
TEST_P (ProductProcessorShortOfMemoryTest, PreparingShortOfMemoryPassesTheAudioAndSaysWhyOnce)
{
    const bool ampleRoom = GetParam() >= kAmpleRoomKilobytes;
    // The parameter is in kilobytes and the shift by 10 turns it into bytes: 64 becomes 65536. The
    // child must exit by itself, so a crash by signal fails. Code 0 is accepted for each size and
    // code 1 only below the ample size. The empty pattern accepts any error output.
    EXPECT_EXIT (prepareShortOfMemoryAndExit (std::size_t (GetParam()) << 10),
                 [ampleRoom] (int status) {
                     return WIFEXITED (status) && (WEXITSTATUS (status) == 0 || (WEXITSTATUS (status) == 1 && ! ampleRoom));
                 },
                 "");
}

// The steps are close together below 1024 KB so that the shortage can strike at different points
// of the preparation, from its first allocation to later ones.
INSTANTIATE_TEST_SUITE_P (HeadroomKilobytes, ProductProcessorShortOfMemoryTest,
                          ::testing::Values (0, 64, 128, 256, 512, 768, 1024, kAmpleRoomKilobytes));
} // namespace product_processor_tests
} // namespace vantrel
