// The product's parameter hook, quality mode and data items, through the real processor: which
// parameter change writes what into both engines, what one dispatch consumes, the Q limits of the
// band types, the pass filters' clamps and forms, latency reports, quality changes, bus layout
// changes, and the one-shot display curves and commands the editor uses.
#include "ProductTestProcessor.h"
#include "dsp/engine/BandModes.h"
#include "framework/processor/ConfigurationStore.h"
#include "product/processor/ProductDataIds.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{
namespace P = ProductParams;
constexpr const char* kConfigFileName = "ZEL Tirnel XE.conf";

// Records every index the hook is called with while `recording` is set.
class RecordingProcessor : public ProductTestProcessor
{
public:
    void parameterChanged (std::int32_t index) override
    {
        if (recording)
            dispatched.push_back (index);
        ProductTestProcessor::parameterChanged (index);
    }
    // The framework's own block-start dispatch, as a GUI-side thread runs it.
    void dispatchAsFramework()
    {
        const juce::ScopedLock lock (getCallbackLock());
        dispatchParameterChanges();
    }
    bool recording = false;
    std::vector<std::int32_t> dispatched;
};

// Counts the latency changes the host is told about.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++reports;
    }
    int reports = 0;
};

void pushSection (std::vector<double>& v, const dsp::BiquadSectionT<double>& s) { v.insert (v.end(), { s.b0, s.b1, s.b2, s.a1, s.a2 }); }
void pushSection (std::vector<double>& v, const dsp::BiquadSectionT<dsp::Lanes2>& s) { v.insert (v.end(), { s.b0, s.b1, s.b2, s.a1, s.a2 }); }
template <typename T>
void pushFirstOrder (std::vector<double>& v, const dsp::FirstOrderSectionT<T>& s)
{
    v.insert (v.end(), { s.b0, s.b1, s.a1 });
}

// The coefficients of the forms in use; a form left behind keeps its last design, unused.
template <typename T>
void pushFilters (std::vector<double>& v, const dsp::CoreT<T>& c)
{
    v.push_back (c.hpType);
    if (c.hpType == dsp::highPassFirstOrder)
        pushFirstOrder (v, c.hpFirstOrder);
    if (c.hpType == dsp::highPassCascade)
        for (std::int32_t i = 0; i < c.hpCascade.count; ++i)
            pushSection (v, c.hpCascade.sections[(size_t) i]);
    if (c.hpType == dsp::highPassMixed)
    {
        pushFirstOrder (v, c.hpMixedFirstOrder);
        pushSection (v, c.hpMixedSection);
    }
    v.push_back (c.lpType);
    if (c.lpType == dsp::lowPassSection)
        pushSection (v, c.lpSection);
    if (c.lpType == dsp::lowPassCascade)
        for (std::int32_t i = 0; i < c.lpCascade.count; ++i)
            pushSection (v, c.lpCascade.sections[(size_t) i]);
    if (c.lpType == dsp::lowPassThirdOrder)
    {
        const auto& t = c.lpThirdOrder;
        v.insert (v.end(), { t.b0, t.b1, t.b2, t.b3, t.a1, t.a2, t.a3 });
    }
}

template <typename T>
void pushBandsAndDynamics (std::vector<double>& v, const dsp::EngineT<T>& e)
{
    const auto& c = e.core;
    for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
    {
        pushSection (v, c.staticSet.sectionsA[(size_t) b]);
        pushSection (v, c.bank.detectorSections[(size_t) b]);
        v.push_back (c.bank.bandMode[(size_t) b]);
        v.push_back (c.bandShapes[(size_t) b]);
    }
    for (std::int32_t b = 0; b < dsp::kBandsWithWide; ++b)
    {
        const auto& d = c.bank.ownDetectors[(size_t) b];
        v.insert (v.end(), { c.bandGains[(size_t) b], c.bank.thresholds[(size_t) b], c.bank.invThresholds[(size_t) b],
                             d.attackRate, d.releaseRate, (double) d.releaseType, (double) d.direction, (double) d.lookahead });
    }
    v.insert (v.end(), { (double) c.bank.wideDynamics, c.dryMix, e.outputGain });
}

// What the hook writes into both engines: band designs, modes, dynamics, filters, output.
std::vector<double> engineSignature (dsp::DspEngine& engine)
{
    std::vector<double> v;
    pushBandsAndDynamics (v, engine.stereo);
    pushBandsAndDynamics (v, engine.mono);
    pushFilters (v, engine.stereo.core);
    pushFilters (v, engine.mono.core);
    return v;
}

std::vector<double> filterSignature (dsp::DspEngine& engine)
{
    std::vector<double> v;
    pushFilters (v, engine.stereo.core);
    pushFilters (v, engine.mono.core);
    return v;
}

void setGrid (ProductTestProcessor& p, std::int32_t command, std::initializer_list<double> hz)
{
    juce::Array<juce::var> list;
    for (auto f : hz)
        list.add (f);
    p.setData (command, list);
}

// Reads an item until it is void, so that a later delivery comes from what the test did.
void drain (ProductTestProcessor& p, std::int32_t id)
{
    for (int i = 0; i < 4 && ! p.getData (id).isVoid(); ++i) {}
}

class ProductHookTest : public AppDataTest
{
protected:
    void SetUp() override { ConfigurationStore::releaseSharedTrees(); }
    void TearDown() override { ConfigurationStore::releaseSharedTrees(); }
    void writeConfig (const juce::String& text)
    {
        ASSERT_TRUE (appData.makerFolder().createDirectory());
        ASSERT_TRUE (appData.makerFolder().getChildFile (kConfigFileName).replaceWithText (text));
    }
};

//==============================================================================
// Band Q limits follow the band type; a Q outside the new limits is clamped and the band is
// designed with the clamped value.
struct QLimitCase
{
    int fromType;
    double q;
    int toType;
    double expectedMin, expectedMax, expectedQ;
};

class QLimitTest : public ProductHookTest, public ::testing::WithParamInterface<QLimitCase>
{
};

TEST_P (QLimitTest, TypeSetsQRangeAndClampsTheBandDesign)
{
    const auto c = GetParam();
    const std::int32_t band = 1;
    const auto qIndex = P::bandIndex (band, P::bandQ);
    ProductTestProcessor p;
    p.set (P::bandIndex (band, P::bandGain), 6.0);
    p.set (P::bandIndex (band, P::bandType), c.fromType);
    p.set (qIndex, c.q);
    p.set (P::bandIndex (band, P::bandType), c.toType);

    EXPECT_DOUBLE_EQ (p.param (qIndex).getLimitedMinimum(), c.expectedMin);
    EXPECT_DOUBLE_EQ (p.param (qIndex).getLimitedMaximum(), c.expectedMax);
    EXPECT_DOUBLE_EQ (p.param (qIndex).getValue(), c.expectedQ);

    // The same band reached directly with the clamped Q.
    ProductTestProcessor reference;
    reference.set (P::bandIndex (band, P::bandGain), 6.0);
    reference.set (P::bandIndex (band, P::bandType), c.toType);
    reference.set (qIndex, c.expectedQ);
    EXPECT_EQ (engineSignature (p.getEngine()), engineSignature (reference.getEngine()));
}

INSTANTIATE_TEST_SUITE_P (Types, QLimitTest,
                          ::testing::Values (QLimitCase { P::bell, 4.0, P::lowShelf, 0.3, 1.6, 1.6 },
                                             QLimitCase { P::bell, 0.2, P::highShelf, 0.3, 1.6, 0.3 },
                                             QLimitCase { P::lowShelf, 1.2, P::bell, 0.1, 12.0, 1.2 },
                                             QLimitCase { P::highShelf, 1.6, P::bell, 0.1, 12.0, 1.6 }));

// Construction writes every band Q's list into section "snap"; that entry, or the user's own,
// stays in force whatever the type.
class QSnapListTest : public ProductHookTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (QSnapListTest, StoredEntryWinsWhateverTheType)
{
    const juce::String userEntry (GetParam());
    if (userEntry.isNotEmpty())
        writeConfig ("<Vantrel><snap bandQ_2=\"" + userEntry + "\"/></Vantrel>");
    ProductTestProcessor p;
    const auto qIndex = P::bandIndex (1, P::bandQ);
    const auto initial = *p.param (qIndex).getSnapValues();

    for (const int type : { P::bell, P::lowShelf, P::highShelf, P::bell })
    {
        p.set (P::bandIndex (1, P::bandType), type);
        ASSERT_NE (p.param (qIndex).getSnapValues(), nullptr);
        EXPECT_EQ (*p.param (qIndex).getSnapValues(), initial) << "type " << type;
    }
    if (userEntry.isNotEmpty())
    {
        EXPECT_NE (std::find (initial.begin(), initial.end(), 2.5), initial.end());
        EXPECT_EQ (std::find (initial.begin(), initial.end(), 0.35), initial.end());
    }
}

INSTANTIATE_TEST_SUITE_P (Configurations, QSnapListTest, ::testing::Values ("", "0.5,1.5,2.5"));

//==============================================================================
// A group of parameters changed together (a preset) is applied by one hook call: the first
// dispatched index consumes the pending bits of the others, and the engine ends as if each had
// been applied on its own.
struct GroupCase
{
    const char* name;
    std::vector<std::pair<std::int32_t, double>> changes;
    std::int32_t expectedCall;
};

class GroupDispatchTest : public ProductHookTest, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P (GroupDispatchTest, OneCallAppliesTheWholeGroup)
{
    const auto& c = GetParam();
    RecordingProcessor p;
    p.flushAll();
    for (const auto& [index, value] : c.changes)
        p.param (index).setValue (true, value);
    p.recording = true;
    p.dispatchAsFramework();
    EXPECT_EQ (p.dispatched, std::vector<std::int32_t> { c.expectedCall });
    for (const auto& change : c.changes)
        EXPECT_FALSE (p.param (change.first).testChangedBits (ParameterChangedBits::dspUpdate)) << change.first;

    ProductTestProcessor reference;
    for (const auto& [index, value] : c.changes)
        reference.set (index, value);
    EXPECT_EQ (engineSignature (p.getEngine()), engineSignature (reference.getEngine()));
}

const auto b3 = [] (std::int32_t k) { return P::bandIndex (2, k); };
const auto b1 = [] (std::int32_t k) { return P::bandIndex (0, k); };

INSTANTIATE_TEST_SUITE_P (
    Groups, GroupDispatchTest,
    ::testing::Values (
        GroupCase { "band3GainAndQ", { { b3 (P::bandGain), 7.5 }, { b3 (P::bandQ), 3.3 } }, b3 (P::bandGain) },
        GroupCase { "band1Design",
                    { { b1 (P::bandGain), -4.0 }, { b1 (P::bandQ), 2.0 }, { b1 (P::bandFreq), 800.0 }, { b1 (P::bandSCQ), 0.7 },
                      { b1 (P::bandSCFreq), 900.0 }, { b1 (P::bandDynThreshold), -20.0 } },
                    b1 (P::bandGain) },
        GroupCase { "band1Mode",
                    { { b1 (P::bandActive), 1.0 }, { b1 (P::bandDynLookahead), 1.0 }, { b1 (P::bandDynActive), 1.0 },
                      { b1 (P::bandDynSplit), 1.0 } },
                    b1 (P::bandActive) },
        GroupCase { "band1Dynamics",
                    { { b1 (P::bandDynDirection), 1.0 }, { b1 (P::bandDynRatio), 3.0 }, { b1 (P::bandDynAttack), 2.0 },
                      { b1 (P::bandDynReleaseType), 0.0 }, { b1 (P::bandDynRelease), 300.0 } },
                    b1 (P::bandDynDirection) },
        GroupCase { "passFilters",
                    { { P::hpActive, 1.0 }, { P::hpFreq, 200.0 }, { P::hpType, 4.0 }, { P::lpActive, 1.0 }, { P::lpFreq, 5000.0 },
                      { P::lpType, 2.0 } },
                    P::hpActive },
        GroupCase { "wideGainThreshold", { { P::wideGain, 3.0 }, { P::wideDynThreshold, -12.0 } }, P::wideGain },
        GroupCase { "wideMode", { { P::wideDynActive, 1.0 }, { P::wideDynLookahead, 1.0 } }, P::wideDynActive },
        GroupCase { "wideDynamics",
                    { { P::wideDynRatio, 4.0 }, { P::wideDynAttack, 1.0 }, { P::wideDynDirection, 1.0 },
                      { P::wideDynReleaseType, 0.0 }, { P::wideDynRelease, 200.0 } },
                    P::wideDynRatio },
        GroupCase { "output", { { P::dryMix, 40.0 }, { P::outputGain, -6.0 } }, P::dryMix }),
    [] (const ::testing::TestParamInfo<GroupCase>& info) { return std::string (info.param.name); });

//==============================================================================
// Re-linking the sidechain hands it what moved while it was linked, and nothing else.
struct LinkCase
{
    const char* name;
    std::int32_t movedWhileLinked; // -1: nothing
    double movedTo;
    double expectedScQ, expectedScFreq;
};

class SidechainLinkTest : public ProductHookTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P (SidechainLinkTest, RelinkCopiesOnlyWhatMoved)
{
    const auto& c = GetParam();
    constexpr std::int32_t band = 3;
    const auto k = [] (std::int32_t offset) { return P::bandIndex (band, offset); };
    ProductTestProcessor p;
    const double initialScQ = p.param (k (P::bandSCQ)).getValue();
    // Placed while unlinked: no move of a linked band.
    p.set (k (P::bandSCType), 0.0);
    p.set (k (P::bandQ), 2.0);
    p.set (k (P::bandFreq), 100.0);
    p.set (k (P::bandSCType), 1.0);
    EXPECT_EQ (p.param (k (P::bandSCQ)).getValue(), initialScQ);

    if (c.movedWhileLinked >= 0)
        p.set (k (c.movedWhileLinked), c.movedTo);
    p.set (k (P::bandSCType), 0.0);
    p.set (k (P::bandSCQ), 0.5);
    p.set (k (P::bandSCFreq), 300.0);
    p.set (k (P::bandFreq), 150.0); // moved while unlinked: not handed over
    if (c.movedWhileLinked == P::bandFreq)
        p.set (k (P::bandFreq), c.movedTo); // back where it was moved to while linked
    p.set (k (P::bandSCType), 1.0);

    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), c.expectedScQ, c.expectedScQ * 1e-3);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), c.expectedScFreq, c.expectedScFreq * 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Moves, SidechainLinkTest,
                          ::testing::Values (LinkCase { "nothingMoved", -1, 0.0, 0.5, 300.0 },
                                             LinkCase { "frequencyMoved", P::bandFreq, 200.0, 0.5, 200.0 },
                                             LinkCase { "qMoved", P::bandQ, 3.0, 3.0, 300.0 }),
                          [] (const ::testing::TestParamInfo<LinkCase>& info) { return std::string (info.param.name); });

// Sidechain settings of a linked band survive every way they can arrive: set before the first
// dispatch, or a preset, a state code or a host session recalled over a state in which the band was
// unlinked with another Q and frequency. The dispatch that follows changes no value, makes no undo
// entry and tells the host nothing.
struct ArrivalCase
{
    const char* name;
    bool beforePreparation;
    // Brings the keyed band's settings into p; `source` holds them already, and so does its user
    // preset in `userSlot`.
    std::function<void (ProductTestProcessor& p, ProductTestProcessor& source, std::int32_t userSlot)> arrive;
};

// Counts what the host is told about parameter values.
struct HostValueListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

class SidechainArrivalTest : public ProductHookTest, public ::testing::WithParamInterface<ArrivalCase>
{
public:
    static constexpr std::int32_t band = 1;
    static std::int32_t k (std::int32_t offset) { return P::bandIndex (band, offset); }
    // Sidechain settings of the band's own.
    static void keySidechain (ProductTestProcessor& p)
    {
        p.param (k (P::bandSCQ)).setValue (true, 3.0);
        p.param (k (P::bandSCFreq)).setValue (true, 1000.0);
    }
    // Linked, with its own Q and frequency and its own sidechain settings.
    static void key (ProductTestProcessor& p)
    {
        p.param (k (P::bandSCType)).setValue (true, 1.0);
        p.param (k (P::bandQ)).setValue (true, 2.0);
        p.param (k (P::bandFreq)).setValue (true, 500.0);
        keySidechain (p);
    }
};

TEST_P (SidechainArrivalTest, ValuesAndACleanStateSurviveTheDispatch)
{
    const auto& c = GetParam();
    ProductTestProcessor source;
    key (source);
    const std::int32_t userSlot = source.getStateManager().paramManager->factoryPresetCount + 4;
    ASSERT_TRUE (source.getStateManager().createUserPreset (userSlot, "Keyed"));

    ProductTestProcessor p;
    auto& state = p.getStateManager();
    juce::AudioBuffer<float> io (3, 512);
    io.clear();
    juce::MidiBuffer midi;
    const auto prepare = [&p] {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    };
    if (! c.beforePreparation)
    {
        prepare();
        EXPECT_FALSE (state.presetModified.load()) << "a fresh instance reads its preset as modified";
        p.set (k (P::bandSCType), 0.0); // the state recalled over: unlinked, Q and frequency elsewhere
    }
    c.arrive (p, source, userSlot);

    const auto values = state.paramManager->currentValues();
    const auto undoText = state.getUndoText();
    const auto undoPosition = state.history.position.load();
    const bool modified = state.presetModified.load();
    HostValueListener listener;
    p.addListener (&listener);
    if (c.beforePreparation)
        prepare();
    p.processBlock (io, midi);
    p.flushAll();
    p.removeListener (&listener);

    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), 3.0, 1e-9);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), 1000.0, 1e-6);
    EXPECT_EQ (state.paramManager->currentValues(), values);
    EXPECT_EQ (state.getUndoText(), undoText);
    EXPECT_EQ (state.history.position.load(), undoPosition);
    EXPECT_EQ (state.presetModified.load(), modified);
    EXPECT_EQ (listener.changes, 0);

    // A real move while linked is still handed over at the next linking, and only that move.
    p.set (k (P::bandQ), 4.0);
    p.set (k (P::bandSCType), 0.0);
    p.set (k (P::bandSCType), 1.0);
    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), 4.0, 4.0e-3);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), 1000.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (
    Arrivals, SidechainArrivalTest,
    ::testing::Values (
        ArrivalCase { "setBeforeTheFirstDispatch", true,
                      [] (ProductTestProcessor& p, ProductTestProcessor&, std::int32_t) { SidechainArrivalTest::keySidechain (p); } },
        ArrivalCase { "presetRecall", false,
                      [] (ProductTestProcessor& p, ProductTestProcessor&, std::int32_t slot) {
                          auto& state = p.getStateManager();
                          state.loadUserPresetsFromFile();
                          state.selectPreset (slot);
                      } },
        ArrivalCase { "stateCodeRecall", false,
                      [] (ProductTestProcessor& p, ProductTestProcessor& source, std::int32_t) {
                          const auto code = source.getStateManager().getStateCode (VantrelAudioProcessor::kProductName);
                          ASSERT_TRUE (p.getStateManager().applyStateCode (code, VantrelAudioProcessor::kProductName));
                      } },
        ArrivalCase { "hostSessionRecall", false,
                      [] (ProductTestProcessor& p, ProductTestProcessor& source, std::int32_t) {
                          juce::MemoryBlock blob;
                          source.getStateInformation (blob);
                          p.setStateInformation (blob.getData(), (int) blob.getSize());
                      } }),
    [] (const ::testing::TestParamInfo<ArrivalCase>& info) { return std::string (info.param.name); });

//==============================================================================
// Solo is in force only with the switch on and a band selected, in both cores.
struct SoloCase
{
    bool soloSwitch;
    std::vector<std::int32_t> selectedBands;
    bool expectedSolo;
};

class SoloTest : public ProductHookTest, public ::testing::WithParamInterface<SoloCase>
{
};

TEST_P (SoloTest, SwitchAndSelectionDecideBothCores)
{
    const auto& c = GetParam();
    for (const bool switchFirst : { true, false })
    {
        ProductTestProcessor p;
        if (switchFirst)
            p.setData (ProductCommandId::BandSolo, c.soloSwitch);
        for (const auto b : c.selectedBands)
            p.set (P::bandIndex (b, P::bandSelected), 1.0);
        if (! switchFirst)
            p.setData (ProductCommandId::BandSolo, c.soloSwitch);

        auto& e = p.getEngine();
        EXPECT_EQ ((bool) p.getData (ProductDataId::SoloSwitch), c.soloSwitch);
        for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
        {
            const bool selected = std::count (c.selectedBands.begin(), c.selectedBands.end(), b) > 0;
            EXPECT_EQ (e.bandSelected[(size_t) b], selected);
            EXPECT_EQ (e.stereo.core.staticSet.bandSelected[(size_t) b], selected);
            EXPECT_EQ (e.mono.core.staticSet.bandSelected[(size_t) b], selected);
        }
        EXPECT_EQ (e.stereo.core.staticSet.soloActive, c.expectedSolo) << "switch first " << switchFirst;
        EXPECT_EQ (e.mono.core.staticSet.soloActive, c.expectedSolo) << "switch first " << switchFirst;
        EXPECT_EQ (e.stereo.core.solo, c.expectedSolo);
        EXPECT_EQ (e.mono.core.solo, c.expectedSolo);
        EXPECT_EQ (e.stereo.solo, c.expectedSolo);
        EXPECT_EQ (e.mono.solo, c.expectedSolo);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SoloTest,
                          ::testing::Values (SoloCase { true, {}, false }, SoloCase { true, { 1 }, true },
                                             SoloCase { false, { 1, 4 }, false }, SoloCase { true, { 0, 5 }, true }));

//==============================================================================
// Switching the filter mode marks every band's gain and both filter types for redesign, once.
TEST_F (ProductHookTest, FilterModeChangeMarksBandsAndFiltersForRedesign)
{
    RecordingProcessor p;
    p.set (P::hpActive, 1.0);
    p.set (P::hpType, 4.0);
    p.set (P::bandIndex (0, P::bandGain), 6.0);
    const auto musical = engineSignature (p.getEngine());

    const std::set<std::int32_t> marked { 2, 20, 38, 56, 74, 92, P::hpType, P::lpType };
    for (const double mode : { 1.0, 1.0, 0.0 })
    {
        const bool changes = p.getEngine().stereo.core.surgical != (mode != 0.0);
        p.param (P::filterMode).setValue (true, mode);
        p.param (P::filterMode).clearChangedBits (ParameterChangedBits::dspUpdate);
        p.parameterChanged (P::filterMode);
        EXPECT_EQ (p.getEngine().stereo.core.surgical, mode != 0.0);
        EXPECT_EQ (p.getEngine().mono.core.surgical, mode != 0.0);
        for (std::int32_t i = 0; i < P::count; ++i)
            EXPECT_EQ (p.param (i).testChangedBits (ParameterChangedBits::dspUpdate), changes && marked.count (i) > 0)
                << "index " << i << " mode " << mode;
        p.flushAll();
        if (mode != 0.0)
            EXPECT_NE (engineSignature (p.getEngine()), musical);
        else
            EXPECT_EQ (engineSignature (p.getEngine()), musical);
    }
}

//==============================================================================
// Bypass holds each engine's output gain and loudness ratio at their values when it comes on.
TEST_F (ProductHookTest, BypassFreezesOutputGainAndLoudnessRatio)
{
    ProductTestProcessor p;
    auto& e = p.getEngine();
    p.set (P::outputGain, 6.0);
    e.stereo.loudnessRatio = 1.25;
    e.mono.loudnessRatio = 0.8;
    p.set (P::bypass, 1.0);
    EXPECT_TRUE (e.stereo.bypass);
    EXPECT_TRUE (e.mono.bypass);
    EXPECT_NEAR (e.stereo.frozenOutputGain, std::pow (10.0, 6.0 / 20.0), 1e-9);
    EXPECT_NEAR (e.mono.frozenOutputGain, std::pow (10.0, 6.0 / 20.0), 1e-9);
    EXPECT_DOUBLE_EQ (e.stereo.frozenLoudnessRatio, 1.25);
    EXPECT_DOUBLE_EQ (e.mono.frozenLoudnessRatio, 0.8);

    // Changes while bypassed, and switching bypass off, leave the frozen values alone.
    p.set (P::outputGain, -3.0);
    e.stereo.loudnessRatio = 2.0;
    p.set (P::bypass, 0.0);
    EXPECT_FALSE (e.stereo.bypass);
    EXPECT_NEAR (e.stereo.frozenOutputGain, std::pow (10.0, 6.0 / 20.0), 1e-9);
    EXPECT_DOUBLE_EQ (e.stereo.frozenLoudnessRatio, 1.25);
    EXPECT_NEAR (e.stereo.outputGain, std::pow (10.0, -3.0 / 20.0), 1e-9);
}

//==============================================================================
// High-pass above 10 kHz and low-pass below 20 Hz are held there; with both on, crossed corners
// are exchanged.
struct PassClampCase
{
    double hp, lp;
    bool hpOn, lpOn;
    double usedHp, usedLp;
};

class PassClampTest : public ProductHookTest, public ::testing::WithParamInterface<PassClampCase>
{
};

TEST_P (PassClampTest, CornersAreClampedAndOrdered)
{
    const auto c = GetParam();
    const auto apply = [&c] (ProductTestProcessor& p, double hp, double lp) {
        p.set (P::hpType, 0.0);
        p.set (P::lpType, 0.0);
        p.set (P::hpActive, c.hpOn);
        p.set (P::lpActive, c.lpOn);
        p.set (P::hpFreq, hp);
        p.set (P::lpFreq, lp);
    };
    ProductTestProcessor p, reference;
    apply (p, c.hp, c.lp);
    apply (reference, c.usedHp, c.usedLp);
    EXPECT_EQ (filterSignature (p.getEngine()), filterSignature (reference.getEngine()));
}

INSTANTIATE_TEST_SUITE_P (Corners, PassClampTest,
                          ::testing::Values (PassClampCase { 12000.0, 15000.0, true, true, 10000.0, 15000.0 },
                                             PassClampCase { 100.0, 10.0, false, true, 100.0, 20.0 },
                                             PassClampCase { 5000.0, 1000.0, true, true, 1000.0, 5000.0 },
                                             PassClampCase { 5000.0, 1000.0, false, true, 5000.0, 1000.0 },
                                             PassClampCase { 12000.0, 10.0, true, true, 20.0, 10000.0 }));

// The filter form follows the slope, and in "Eco" the low-pass is always one section.
struct FormCase
{
    int quality, type;
    std::int32_t hpForm, hpSections, lpForm, lpSections;
};

class PassFormTest : public ProductHookTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P (PassFormTest, SlopeAndQualityChooseTheForm)
{
    const auto c = GetParam();
    ProductTestProcessor p;
    p.set (P::quality, c.quality);
    p.set (P::hpActive, 1.0);
    p.set (P::lpActive, 1.0);
    p.set (P::hpFreq, 100.0);
    p.set (P::lpFreq, 8000.0);
    p.set (P::hpType, c.type);
    p.set (P::lpType, c.type);
    const auto check = [&c] (const auto& core, const char* which) {
        EXPECT_EQ (core.hpType, c.hpForm) << which;
        if (c.hpForm == dsp::highPassCascade)
        {
            EXPECT_EQ (core.hpCascade.count, c.hpSections) << which;
        }
        EXPECT_EQ (core.lpType, c.lpForm) << which;
        if (c.lpForm == dsp::lowPassCascade)
        {
            EXPECT_EQ (core.lpCascade.count, c.lpSections) << which;
        }
    };
    check (p.getEngine().stereo.core, "stereo");
    check (p.getEngine().mono.core, "mono");

    p.set (P::hpActive, 0.0);
    p.set (P::lpActive, 0.0);
    EXPECT_EQ (p.getEngine().stereo.core.hpType, dsp::highPassNone);
    EXPECT_EQ (p.getEngine().mono.core.lpType, dsp::lowPassNone);
}

INSTANTIATE_TEST_SUITE_P (Slopes, PassFormTest,
                          ::testing::Values (FormCase { 3, 0, dsp::highPassFirstOrder, 0, dsp::lowPassSection, 0 },
                                             FormCase { 3, 1, dsp::highPassCascade, 1, dsp::lowPassSection, 0 },
                                             FormCase { 3, 2, dsp::highPassMixed, 0, dsp::lowPassThirdOrder, 0 },
                                             FormCase { 3, 3, dsp::highPassCascade, 2, dsp::lowPassCascade, 2 },
                                             FormCase { 4, 4, dsp::highPassCascade, 4, dsp::lowPassCascade, 4 },
                                             FormCase { 1, 7, dsp::highPassCascade, 10, dsp::lowPassCascade, 10 },
                                             FormCase { 0, 2, dsp::highPassMixed, 0, dsp::lowPassSection, 0 },
                                             FormCase { 0, 7, dsp::highPassCascade, 10, dsp::lowPassSection, 0 }));

//==============================================================================
// Which changes report a latency to the host: band modes, lookahead and fixed latency do; the
// dynamics timing and the channel mode do not.
struct LatencyReportCase
{
    const char* name;
    std::int32_t index;
    double value;
    bool reports;
};

class LatencyReportTest : public ProductHookTest, public ::testing::WithParamInterface<LatencyReportCase>
{
};

TEST_P (LatencyReportTest, ReportsExactlyWhenTheRuleSays)
{
    const auto& c = GetParam();
    ProductTestProcessor p;
    p.set (P::fixedLatency, 0.0);
    p.set (P::bandIndex (3, P::bandActive), 1.0);
    p.set (P::bandIndex (3, P::bandDynActive), 1.0);
    p.set (P::bandIndex (3, P::bandDynSplit), 1.0);
    p.set (P::wideDynActive, 1.0);
    // Put the engines out of step with what the host was told, so that any update shows.
    p.getEngine().stereo.referenceLatency += 7;
    p.getEngine().mono.referenceLatency += 7;
    const int before = p.getLatencySamples();

    LatencyListener listener;
    p.addListener (&listener);
    p.set (c.index, c.value);
    p.removeListener (&listener);

    ASSERT_NE (dsp::totalLatency (p.getEngine()), before);
    EXPECT_EQ (listener.reports, c.reports ? 1 : 0);
    EXPECT_EQ (p.getLatencySamples(), c.reports ? dsp::totalLatency (p.getEngine()) : before);
}

INSTANTIATE_TEST_SUITE_P (
    Parameters, LatencyReportTest,
    ::testing::Values (LatencyReportCase { "bandLookahead", P::bandIndex (3, P::bandDynLookahead), 1.0, true },
                       LatencyReportCase { "bandSplit", P::bandIndex (3, P::bandDynSplit), 0.0, true },
                       LatencyReportCase { "wideLookahead", P::wideDynLookahead, 1.0, true },
                       LatencyReportCase { "fixedLatency", P::fixedLatency, 1.0, true },
                       LatencyReportCase { "bandAttack", P::bandIndex (3, P::bandDynAttack), 2.0, false },
                       LatencyReportCase { "bandRelease", P::bandIndex (3, P::bandDynRelease), 400.0, false },
                       LatencyReportCase { "wideAttack", P::wideDynAttack, 2.0, false },
                       LatencyReportCase { "bandFrequency", P::bandIndex (3, P::bandFreq), 2000.0, false },
                       LatencyReportCase { "channels", P::channels, dsp::channelMono, false }),
    [] (const ::testing::TestParamInfo<LatencyReportCase>& info) { return std::string (info.param.name); });

// Fixed latency adds the lookahead window even when no band looks ahead; a looking-ahead band
// keeps it whatever the switch says.
struct FixedLatencyCase
{
    bool lookaheadBand, fixed, expectWindow;
};

class FixedLatencyTest : public ProductHookTest, public ::testing::WithParamInterface<FixedLatencyCase>
{
};

TEST_P (FixedLatencyTest, LatencyIncludesTheWindowWhenRequired)
{
    const auto c = GetParam();
    ProductTestProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    const auto band = [] (std::int32_t k) { return P::bandIndex (2, k); };
    p.set (band (P::bandActive), 1.0);
    p.set (band (P::bandDynActive), c.lookaheadBand ? 1.0 : 0.0);
    p.set (band (P::bandDynSplit), 1.0);
    p.set (band (P::bandDynLookahead), c.lookaheadBand ? 1.0 : 0.0);
    p.set (P::fixedLatency, c.fixed ? 0.0 : 1.0);
    p.set (P::fixedLatency, c.fixed ? 1.0 : 0.0);

    for (const auto* engine : { &p.getEngine().stereo })
    {
        ASSERT_GT (engine->internalLatency / engine->factor, 0);
        const auto window = c.expectWindow ? engine->internalLatency / engine->factor : 0;
        EXPECT_EQ (dsp::totalLatency (p.getEngine()), engine->referenceLatency + window);
        EXPECT_EQ (p.getRequestedLatency(), engine->referenceLatency + window);
    }
    EXPECT_EQ (p.getEngine().stereo.core.fixedLatency, c.fixed);
    EXPECT_EQ (p.getEngine().mono.core.fixedLatency, c.fixed);
}

INSTANTIATE_TEST_SUITE_P (Cases, FixedLatencyTest,
                          ::testing::Values (FixedLatencyCase { false, false, false }, FixedLatencyCase { false, true, true },
                                             FixedLatencyCase { true, false, true }, FixedLatencyCase { true, true, true }));

//==============================================================================
// Quality: attack limits of all seven attack parameters, the clamp when going back to a coarser
// quality, both engines switched and the latency reported once.
struct QualityCase
{
    int from, to;
    double attackAtFrom;
    double expectedMinimum, expectedAttack;
};

class QualityTest : public ProductHookTest, public ::testing::WithParamInterface<QualityCase>
{
};

TEST_P (QualityTest, AttackLimitsAndOneLatencyReport)
{
    const auto c = GetParam();
    RecordingProcessor p;
    p.set (P::quality, c.from);
    for (const auto index : P::attackParameters)
        p.set (index, c.attackAtFrom);
    const int before = p.getLatencySamples();

    LatencyListener listener;
    p.addListener (&listener);
    p.set (P::quality, c.to);
    p.removeListener (&listener);

    for (const auto index : P::attackParameters)
    {
        EXPECT_DOUBLE_EQ (p.param (index).getLimitedMinimum(), c.expectedMinimum) << index;
        EXPECT_DOUBLE_EQ (p.param (index).getLimitedMaximum(), 500.0) << index;
        EXPECT_DOUBLE_EQ (p.param (index).getValue(), c.expectedAttack) << index;
    }
    auto& e = p.getEngine();
    EXPECT_EQ (e.stereo.quality, c.to);
    EXPECT_EQ (e.mono.quality, c.to);
    EXPECT_EQ (p.getLatencySamples(), dsp::totalLatency (e));
    EXPECT_EQ (listener.reports, p.getLatencySamples() != before ? 1 : 0);

    // The engines now run as a processor made at this quality from the start.
    ProductTestProcessor reference;
    reference.set (P::quality, c.to);
    for (const auto index : P::attackParameters)
        reference.set (index, c.expectedAttack);
    EXPECT_EQ (e.stereo.factor, reference.getEngine().stereo.factor);
    EXPECT_EQ (e.mono.factor, reference.getEngine().mono.factor);
    EXPECT_EQ (p.getLatencySamples(), reference.getLatencySamples());
    EXPECT_EQ (engineSignature (e), engineSignature (reference.getEngine()));
}

INSTANTIATE_TEST_SUITE_P (Switches, QualityTest,
                          ::testing::Values (QualityCase { 3, 4, 0.1, 0.01, 0.1 }, QualityCase { 4, 3, 0.05, 0.1, 0.1 },
                                             QualityCase { 4, 2, 0.05, 0.01, 0.05 }, QualityCase { 2, 0, 0.03, 0.1, 0.1 },
                                             QualityCase { 0, 1, 5.0, 0.1, 5.0 }));

// An unchanged quality is a no-operation; a change marks the rate-dependent parameters and
// re-prepares the engines at the host's rate.
TEST_F (ProductHookTest, QualityChangeReprepares)
{
    ProductTestProcessor p;
    p.param (P::quality).setValue (true, 3);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.flushAll();

    for (const int code : { 3, 4 })
    {
        const bool changes = code != p.getEngine().stereo.quality;
        p.param (P::quality).setValue (true, code);
        p.param (P::quality).clearChangedBits (ParameterChangedBits::dspUpdate);
        p.parameterChanged (P::quality);
        EXPECT_EQ (p.param (P::hpFreq).testChangedBits (ParameterChangedBits::dspUpdate), changes) << code;
        EXPECT_EQ (p.param (P::bandIndex (4, P::bandDynRelease)).testChangedBits (ParameterChangedBits::dspUpdate), changes);
        EXPECT_FALSE (p.param (P::bandIndex (4, P::bandGain)).testChangedBits (ParameterChangedBits::dspUpdate));
        EXPECT_DOUBLE_EQ (p.getEngine().stereo.sampleRate, 48000.0);
        EXPECT_DOUBLE_EQ (p.getEngine().mono.sampleRate, 48000.0);
        EXPECT_EQ (p.getRequestedLatency(), dsp::totalLatency (p.getEngine()));
    }
    EXPECT_EQ (p.getEngine().stereo.quality, 4);
}

// Preparation leaves nothing pending, also where a hook marks parameters the pass has gone by
// (the filter mode marks every band's gain and both filter types).
TEST_F (ProductHookTest, PreparationAppliesEverythingPending)
{
    ProductTestProcessor p;
    p.flushAll();
    p.param (P::hpActive).setValue (true, 1.0);
    p.param (P::hpType).setValue (true, 3.0);
    p.param (P::bandIndex (1, P::bandGain)).setValue (true, 5.0);
    p.param (P::filterMode).setValue (true, 1.0);
    p.setRateAndBufferSizeDetails (44100.0, 512);
    p.prepareToPlay (44100.0, 512);

    for (std::int32_t i = 0; i < P::count; ++i)
        EXPECT_FALSE (p.param (i).testChangedBits (ParameterChangedBits::dspUpdate)) << "index " << i;

    ProductTestProcessor reference;
    reference.setRateAndBufferSizeDetails (44100.0, 512);
    reference.prepareToPlay (44100.0, 512);
    reference.set (P::hpActive, 1.0);
    reference.set (P::hpType, 3.0);
    reference.set (P::bandIndex (1, P::bandGain), 5.0);
    reference.set (P::filterMode, 1.0);
    EXPECT_TRUE (p.getEngine().stereo.core.surgical);
    EXPECT_EQ (engineSignature (p.getEngine()), engineSignature (reference.getEngine()));
}

// Offline rendering with "always highest quality" prepares at the best code of the same family.
struct OfflineCase
{
    int parameterCode;
    bool nonRealtime, alwaysHighest;
    int expectedCode;
};

class OfflineQualityTest : public ProductHookTest, public ::testing::WithParamInterface<OfflineCase>
{
};

TEST_P (OfflineQualityTest, PreparationPicksTheCode)
{
    const auto c = GetParam();
    writeConfig (juce::String ("<Vantrel><rendering always_highest_quality=\"") + (c.alwaysHighest ? "yes" : "no")
                 + "\"/></Vantrel>");
    ProductTestProcessor p;
    p.setNonRealtime (c.nonRealtime);
    p.param (P::quality).setValue (true, c.parameterCode);
    p.setRateAndBufferSizeDetails (44100.0, 512);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getEngine().stereo.quality, c.expectedCode);
    EXPECT_EQ (p.getEngine().mono.quality, c.expectedCode);
    EXPECT_EQ (p.param (P::quality).getIntValue(), c.parameterCode);
}

INSTANTIATE_TEST_SUITE_P (Cases, OfflineQualityTest,
                          ::testing::Values (OfflineCase { 1, true, true, 2 }, OfflineCase { 3, true, true, 4 },
                                             OfflineCase { 0, true, true, 4 }, OfflineCase { 4, true, true, 4 },
                                             OfflineCase { 2, true, true, 2 }, OfflineCase { 1, false, true, 1 },
                                             OfflineCase { 3, true, false, 3 }));

//==============================================================================
// A main bus changing between mono and stereo between preparations redispatches every parameter.
struct LayoutCase
{
    bool firstMono, secondMono;
};

class BusLayoutTest : public ProductHookTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (BusLayoutTest, LayoutChangeRedispatchesEverything)
{
    const auto c = GetParam();
    RecordingProcessor p;
    const auto setMain = [&p] (bool mono) {
        auto layout = p.getBusesLayout();
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        ASSERT_TRUE (p.setBusesLayout (layout));
    };
    setMain (c.firstMono);
    p.setRateAndBufferSizeDetails (44100.0, 512);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ ((bool) p.getData (ProductDataId::MainBusMono), c.firstMono);

    setMain (c.secondMono);
    p.recording = true;
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ ((bool) p.getData (ProductDataId::MainBusMono), c.secondMono);

    const std::set<std::int32_t> seen (p.dispatched.begin(), p.dispatched.end());
    EXPECT_EQ (seen.size(), p.dispatched.size()) << "a parameter dispatched twice";
    const bool changed = c.firstMono != c.secondMono;
    // Parameters no group read consumes: dispatched only when every bit was raised.
    for (const auto index : { P::hpSelected, P::lpSelected, P::displayEqRange, P::displayFftRange, P::bypass, P::channels })
        EXPECT_EQ (seen.count (index) > 0, changed) << index;
    if (! changed)
    {
        EXPECT_TRUE (p.dispatched.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, BusLayoutTest,
                          ::testing::Values (LayoutCase { false, true }, LayoutCase { true, false }, LayoutCase { false, false },
                                             LayoutCase { true, true }));

//==============================================================================
// The one-shot curves: a parameter change or the matching refresh command delivers a curve once;
// other refresh commands do not.
struct CurveItemCase
{
    std::int32_t item, gridCommand, refreshCommand, otherRefresh;
};

class CurveItemTest : public ProductHookTest, public ::testing::WithParamInterface<CurveItemCase>
{
};

TEST_P (CurveItemTest, DeliveredOncePerChangeOrRefresh)
{
    const auto c = GetParam();
    ProductTestProcessor p;
    setGrid (p, c.gridCommand, { 100.0, 1000.0, 5000.0 });
    p.flushAll();
    drain (p, c.item);

    p.set (P::bandIndex (1, P::bandGain), 4.0);
    const auto first = p.getData (c.item);
    ASSERT_TRUE (first.isArray());
    EXPECT_EQ (first.size(), 3);
    EXPECT_TRUE (p.getData (c.item).isVoid());

    p.setData (c.otherRefresh, {});
    EXPECT_TRUE (p.getData (c.item).isVoid());

    p.setData (c.refreshCommand, {});
    const auto again = p.getData (c.item);
    ASSERT_TRUE (again.isArray());
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ ((double) again[i], (double) first[i]);
    EXPECT_TRUE (p.getData (c.item).isVoid());
}

INSTANTIATE_TEST_SUITE_P (
    Items, CurveItemTest,
    ::testing::Values (CurveItemCase { ProductDataId::EqCurveDisplay, ProductCommandId::DisplayFrequencies,
                                       ProductCommandId::RefreshEqCurveDisplay, ProductCommandId::RefreshThresholdCurve },
                       CurveItemCase { ProductDataId::EqCurveLearn, ProductCommandId::LearnGridFrequencies,
                                       ProductCommandId::RefreshEqCurveLearn, ProductCommandId::RefreshEqCurveDisplay },
                       CurveItemCase { ProductDataId::ThresholdCurve, ProductCommandId::DisplayFrequencies,
                                       ProductCommandId::RefreshThresholdCurve, ProductCommandId::RefreshEqCurveDisplay }));

// Which curves a parameter change refreshes.
struct RefreshCase
{
    const char* name;
    std::int32_t index;
    double value;
    bool display, learn, threshold;
};

class RefreshFlagTest : public ProductHookTest, public ::testing::WithParamInterface<RefreshCase>
{
};

TEST_P (RefreshFlagTest, ChangeRefreshesItsCurves)
{
    const auto& c = GetParam();
    ProductTestProcessor p;
    setGrid (p, ProductCommandId::DisplayFrequencies, { 200.0, 2000.0 });
    setGrid (p, ProductCommandId::LearnGridFrequencies, { 300.0, 3000.0 });
    p.flushAll();
    for (const auto id : { ProductDataId::EqCurveDisplay, ProductDataId::EqCurveLearn, ProductDataId::ThresholdCurve })
        drain (p, id);

    p.set (c.index, c.value);
    EXPECT_EQ (p.getData (ProductDataId::EqCurveDisplay).isArray(), c.display);
    EXPECT_EQ (p.getData (ProductDataId::EqCurveLearn).isArray(), c.learn);
    EXPECT_EQ (p.getData (ProductDataId::ThresholdCurve).isArray(), c.threshold);
}

INSTANTIATE_TEST_SUITE_P (
    Parameters, RefreshFlagTest,
    ::testing::Values (RefreshCase { "bandGain", P::bandIndex (2, P::bandGain), 5.0, true, true, true },
                       RefreshCase { "bandType", P::bandIndex (2, P::bandType), P::highShelf, true, true, true },
                       RefreshCase { "wideGain", P::wideGain, 2.0, true, true, true },
                       RefreshCase { "hpFreq", P::hpFreq, 300.0, true, true, false },
                       RefreshCase { "bandSelected", P::bandIndex (0, P::bandSelected), 1.0, true, true, false },
                       RefreshCase { "outputGain", P::outputGain, 3.0, false, true, false },
                       RefreshCase { "autoGain", P::eqAutoGain, 0.0, false, true, false },
                       RefreshCase { "bandAttack", P::bandIndex (2, P::bandDynAttack), 3.0, false, false, false },
                       RefreshCase { "delta", P::delta, 1.0, false, false, false }),
    [] (const ::testing::TestParamInfo<RefreshCase>& info) { return std::string (info.param.name); });

// Grid lists go to both engines, so a curve is served after a change of channel mode too.
// The threshold curve: over the sidechain filters of the bands whose dynamics move their gain (own
// or linked to the wide band's timing), each at its threshold, combined around the wide band's
// threshold (unity while its dynamics are off). Static, sticky and inactive bands do not show.
// Checked against that combination evaluated here from the designed detector sections, and against
// what it means: a dynamic band's threshold at its sidechain centre, the wide band's far from them.
struct ThresholdBand
{
    std::int32_t band;
    bool active;
    std::int32_t dynActive; // 0 "Off", 1 "On", 2 "Sticky"
    bool split;
    bool linked;
    double freq, q, scFreq, scQ, thresholdDb;
    bool shows; // its gain moves with its dynamics
};

struct ThresholdCase
{
    const char* name;
    bool wideDynamics;
    double wideThresholdDb;
};

class ThresholdCurveTest : public ProductHookTest, public ::testing::WithParamInterface<ThresholdCase>
{
};

TEST_P (ThresholdCurveTest, FollowsTheDynamicBandsAroundTheWideThreshold)
{
    const auto& c = GetParam();
    const std::vector<ThresholdBand> bands {
        { 0, true, 1, true, true, 200.0, 6.0, 0.0, 0.0, -24.0, true },        // own dynamics, linked
        { 1, true, 1, false, false, 1500.0, 1.0, 3000.0, 6.0, -2.0, true },   // linked to the wide timing, own sidechain
        { 2, true, 0, true, true, 600.0, 6.0, 0.0, 0.0, -40.0, false },       // static
        { 3, false, 1, true, true, 8000.0, 6.0, 0.0, 0.0, -40.0, false },     // dynamics on, band off
        { 4, true, 2, true, true, 12000.0, 6.0, 0.0, 0.0, -40.0, false },     // sticky
        { 5, true, 0, true, true, 50.0, 6.0, 0.0, 0.0, -40.0, false },        // static
    };
    ProductTestProcessor p;
    p.set (P::channels, 1.0); // "Stereo": the two-lane engine is the active one
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    for (const auto& b : bands)
    {
        const auto k = [&b] (std::int32_t offset) { return P::bandIndex (b.band, offset); };
        p.set (k (P::bandType), P::bell);
        p.set (k (P::bandGain), 6.0);
        p.set (k (P::bandQ), b.q);
        p.set (k (P::bandFreq), b.freq);
        p.set (k (P::bandSCType), b.linked ? 1.0 : 0.0);
        if (! b.linked)
        {
            p.set (k (P::bandSCFreq), b.scFreq);
            p.set (k (P::bandSCQ), b.scQ);
        }
        p.set (k (P::bandDynThreshold), b.thresholdDb);
        p.set (k (P::bandDynSplit), b.split ? 1.0 : 0.0);
        p.set (k (P::bandDynActive), b.dynActive);
        p.set (k (P::bandActive), b.active ? 1.0 : 0.0);
    }
    p.set (P::wideDynThreshold, c.wideThresholdDb);
    p.set (P::wideDynActive, c.wideDynamics ? 1.0 : 0.0);

    std::vector<double> hz;
    for (int i = 0; i < 160; ++i)
        hz.push_back (20.0 * std::pow (1000.0, i / 159.0));
    const std::vector<double> probes { 200.0, 3000.0, 600.0, 8000.0, 12000.0, 50.0, 20000.0 };
    hz.insert (hz.end(), probes.begin(), probes.end());
    juce::Array<juce::var> list;
    for (const auto f : hz)
        list.add (f);
    p.setData (ProductCommandId::DisplayFrequencies, list);
    p.setData (ProductCommandId::RefreshThresholdCurve, {});
    const auto curve = p.getData (ProductDataId::ThresholdCurve);
    ASSERT_TRUE (curve.isArray());
    ASSERT_EQ (curve.size(), (int) hz.size());

    const auto& e = p.getEngine().stereo;
    const auto& bank = e.core.bank;
    for (const auto& b : bands)
        ASSERT_EQ (dsp::hasDynamicGain (bank.bandMode[(size_t) b.band]), b.shows) << "band " << b.band + 1;

    const auto linear = [] (double db) { return std::pow (10.0, db / 20.0); };
    const double gw = c.wideDynamics ? linear (c.wideThresholdDb) : 1.0;
    const double rate = e.factor * e.sampleRate;
    for (size_t k = 0; k < hz.size(); ++k)
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz[k] / rate);
        std::complex<double> numerator (gw, 0.0), denominator (1.0, 0.0);
        for (const auto& b : bands)
        {
            if (! b.shows)
                continue;
            const auto& d = bank.detectorSections[(size_t) b.band];
            const auto n = (d.b0 + d.b1 * z1 + d.b2 * z1 * z1) / (1.0 - d.a1 * z1 - d.a2 * z1 * z1);
            const double g = linear (b.thresholdDb);
            if (g > gw)
                numerator += (g - gw) * n;
            else
                denominator += (gw / g - 1.0) * n;
        }
        const double expected = 20.0 * std::log10 (std::abs (numerator / denominator));
        EXPECT_NEAR ((double) curve[(int) k], expected, 1e-9) << hz[k] << " Hz";
    }

    // What it means: each dynamic band's threshold at the centre of its sidechain filter and the
    // wide band's threshold (or 0 dB) far from them. Where only a static, sticky or inactive band
    // sits, its own threshold (-40 dB) does not show: only the skirts of the dynamic bands do.
    const double wideDb = c.wideDynamics ? c.wideThresholdDb : 0.0;
    const auto at = [&] (double f) { return (double) curve[(int) (std::find (hz.begin(), hz.end(), f) - hz.begin())]; };
    EXPECT_NEAR (at (200.0), -24.0, 0.3);
    EXPECT_NEAR (at (3000.0), -2.0, 0.3);
    EXPECT_NEAR (at (20000.0), wideDb, 0.3);
    for (const double f : { 600.0, 8000.0, 12000.0, 50.0 })
    {
        EXPECT_GT (at (f), wideDb - 6.0) << f << " Hz";
        EXPECT_LT (at (f), wideDb + 0.5) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (WideBand, ThresholdCurveTest,
                          ::testing::Values (ThresholdCase { "wideDynamicsOn", true, -12.0 },
                                             ThresholdCase { "wideDynamicsOff", false, -12.0 }),
                          [] (const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string (info.param.name); });

TEST_F (ProductHookTest, GridFrequenciesServeBothEngines)
{
    ProductTestProcessor p;
    p.set (P::channels, dsp::channelStereo);
    setGrid (p, ProductCommandId::DisplayFrequencies, { 50.0, 500.0, 5000.0, 15000.0 });
    for (const auto mode : { dsp::channelMono, dsp::channelStereo })
    {
        p.set (P::channels, mode);
        p.setData (ProductCommandId::RefreshEqCurveDisplay, {});
        const auto curve = p.getData (ProductDataId::EqCurveDisplay);
        ASSERT_TRUE (curve.isArray()) << mode;
        EXPECT_EQ (curve.size(), 4) << mode;
    }
    EXPECT_EQ (p.getEngine().mono.curveGrids[0].frequencies, p.getEngine().stereo.curveGrids[0].frequencies);
}

// The dynamic curves and meters exist only while some dynamics are in use.
struct DynamicsItemCase
{
    const char* name;
    std::vector<std::pair<std::int32_t, double>> changes;
    bool inUse;
};

class DynamicsItemTest : public ProductHookTest, public ::testing::WithParamInterface<DynamicsItemCase>
{
};

TEST_P (DynamicsItemTest, VoidWithoutDynamics)
{
    const auto& c = GetParam();
    ProductTestProcessor p;
    for (std::int32_t b = 0; b < P::numBands; ++b)
        p.set (P::bandIndex (b, P::bandDynActive), 0.0);
    p.set (P::wideDynActive, 0.0);
    setGrid (p, ProductCommandId::DisplayFrequencies, { 100.0, 1000.0 });
    setGrid (p, ProductCommandId::LearnGridFrequencies, { 100.0, 1000.0, 10000.0 });
    for (const auto& [index, value] : c.changes)
        p.set (index, value);

    EXPECT_EQ ((bool) p.getData (ProductDataId::DynamicsInUse), c.inUse);
    const auto display = p.getData (ProductDataId::DynamicCurveDisplay);
    const auto learn = p.getData (ProductDataId::DynamicCurveLearn);
    EXPECT_EQ (display.isArray(), c.inUse);
    EXPECT_EQ (learn.isArray(), c.inUse);
    for (const auto id : { ProductDataId::BandLevelsDb, ProductDataId::BandGainChangesDb })
    {
        const auto v = p.getData (id);
        EXPECT_EQ (v.isArray(), c.inUse) << id;
        if (c.inUse)
        {
            EXPECT_EQ (v.size(), 7) << id;
        }
    }
    if (c.inUse)
    {
        EXPECT_EQ (display.size(), 2);
        EXPECT_EQ (learn.size(), 3);
        // Not one-shot: served again while dynamics stay in use.
        EXPECT_TRUE (p.getData (ProductDataId::DynamicCurveDisplay).isArray());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Setups, DynamicsItemTest,
    ::testing::Values (DynamicsItemCase { "allStatic", {}, false },
                       DynamicsItemCase { "stickyBand", { { P::bandIndex (1, P::bandActive), 1.0 }, { P::bandIndex (1, P::bandDynActive), 2.0 } }, false },
                       DynamicsItemCase { "inactiveDynamicBand", { { P::bandIndex (1, P::bandActive), 0.0 }, { P::bandIndex (1, P::bandDynActive), 1.0 } }, false },
                       DynamicsItemCase { "dynamicBand", { { P::bandIndex (1, P::bandActive), 1.0 }, { P::bandIndex (1, P::bandDynActive), 1.0 } }, true },
                       DynamicsItemCase { "wideDynamics", { { P::wideDynActive, 1.0 } }, true }),
    [] (const ::testing::TestParamInfo<DynamicsItemCase>& info) { return std::string (info.param.name); });

// The automatic gain reads 0 dB while delta listening, solo or the switch say it is not applied.
struct AutoGainCase
{
    const char* name;
    bool autoGain, delta, solo;
    bool expectZero;
};

class AutoGainItemTest : public ProductHookTest, public ::testing::WithParamInterface<AutoGainCase>
{
};

TEST_P (AutoGainItemTest, ZeroWhileNotApplied)
{
    const auto& c = GetParam();
    ProductTestProcessor p;
    p.set (P::eqAutoGain, 1.0);
    p.set (P::bandIndex (2, P::bandActive), 1.0);
    p.set (P::bandIndex (2, P::bandType), P::bell);
    p.set (P::bandIndex (2, P::bandGain), 12.0);
    p.set (P::bandIndex (2, P::bandSelected), 1.0);
    const double compensation = p.getData (ProductDataId::AutoGainDb);
    ASSERT_LT (compensation, -0.5); // a 12 dB boost is compensated downwards

    p.set (P::eqAutoGain, c.autoGain);
    p.set (P::delta, c.delta);
    p.setData (ProductCommandId::BandSolo, c.solo);
    for (const auto mode : { dsp::channelStereo, dsp::channelMono })
    {
        p.set (P::channels, mode);
        const double db = p.getData (ProductDataId::AutoGainDb);
        if (c.expectZero)
            EXPECT_EQ (db, 0.0) << mode;
        else
            EXPECT_NEAR (db, compensation, 1e-9) << mode;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, AutoGainItemTest,
                          ::testing::Values (AutoGainCase { "applied", true, false, false, false },
                                             AutoGainCase { "delta", true, true, false, true },
                                             AutoGainCase { "solo", true, false, true, true },
                                             AutoGainCase { "switchedOff", false, false, false, true }),
                          [] (const ::testing::TestParamInfo<AutoGainCase>& info) { return std::string (info.param.name); });

// The solo spectrum is the spectrum itself until a band is selected.
TEST_F (ProductHookTest, SoloSpectrumFollowsTheSelection)
{
    ProductTestProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.makeAnalysisData(); // the spectrum is served to something that reads the display
    p.set (P::bandIndex (2, P::bandActive), 1.0);
    p.set (P::bandIndex (2, P::bandType), P::bell);
    p.set (P::bandIndex (2, P::bandFreq), 1000.0);
    p.set (P::bandIndex (2, P::bandGain), 12.0);
    for (const bool selected : { false, true, false })
    {
        p.set (P::bandIndex (2, P::bandSelected), selected);
        const auto plain = p.getData (ProductDataId::SpectrumDb);
        const auto solo = p.getData (ProductDataId::SoloSpectrumDb);
        ASSERT_TRUE (plain.isArray());
        ASSERT_TRUE (solo.isArray());
        ASSERT_EQ (plain.size(), 400);
        ASSERT_EQ (solo.size(), 400);
        int differing = 0;
        for (int i = 0; i < 400; ++i)
            differing += (double) plain[i] != (double) solo[i] ? 1 : 0;
        EXPECT_EQ (differing > 0, selected);
    }
}

//==============================================================================
// Commands and items that act on the active engine, or on both.
TEST_F (ProductHookTest, LearningAndResetCommands)
{
    ProductTestProcessor p;
    auto& e = p.getEngine();
    // Without analyser data both commands change nothing but the flags, and there is no spectrum.
    p.setData (ProductCommandId::ResetAnalyzer, {});
    p.setData (ProductCommandId::Learning, true);
    EXPECT_TRUE (e.mono.learning.load() && e.stereo.learning.load());
    EXPECT_TRUE (p.getData (ProductDataId::LearnSpectrum).isVoid());
    EXPECT_TRUE (p.getData (ProductDataId::SpectrumDb).isVoid());
    p.makeAnalysisData();
    // Data that arrives while learning is on counts statistics at once.
    EXPECT_TRUE (e.mono.analysis->analyzer.statisticsEnabled && e.stereo.analysis->analyzer.statisticsEnabled);

    // Both engines learn, whichever is active now: the engine that runs next (a mono bus moves to
    // the single-lane one only with its first block) learns from its first block on.
    for (const auto mode : { dsp::channelMono, dsp::channelStereo })
    {
        p.set (P::channels, mode);
        p.setData (ProductCommandId::Learning, false);
        e.mono.learning = false;
        e.stereo.learning = false;
        p.setData (ProductCommandId::Learning, true);
        EXPECT_TRUE (e.mono.learning.load());
        EXPECT_TRUE (e.stereo.learning.load());
        EXPECT_TRUE (e.mono.analysis->analyzer.statisticsEnabled);
        EXPECT_TRUE (e.stereo.analysis->analyzer.statisticsEnabled);
        EXPECT_TRUE ((bool) p.getData (ProductDataId::LearningOn));
        p.setData (ProductCommandId::Learning, false);
        EXPECT_FALSE ((bool) p.getData (ProductDataId::LearningOn));
        EXPECT_FALSE (e.mono.learning.load() || e.stereo.learning.load());
        EXPECT_FALSE (e.mono.analysis->analyzer.statisticsEnabled || e.stereo.analysis->analyzer.statisticsEnabled);
    }

    // Reset clears both engines' learn accumulators and statistics, whichever engine is active.
    auto& monoSums = e.mono.analysis->learnAccumulator;
    auto& stereoSums = e.stereo.analysis->learnAccumulator;
    ASSERT_EQ (stereoSums.size(), 2 * monoSums.size());
    std::fill (monoSums.begin(), monoSums.end(), 3.0f);
    std::fill (stereoSums.begin(), stereoSums.end(), 5.0f);
    e.mono.learnFrameCount = 4;
    e.stereo.learnFrameCount = 7;
    e.mono.analysis->analyzer.frameCount = 40.0;
    e.stereo.analysis->analyzer.frameCount = 70.0;
    p.setData (ProductCommandId::ResetAnalyzer, {});
    // The statistics restart with the current frame as their only member.
    EXPECT_EQ (e.mono.analysis->analyzer.frameCount, 1.0);
    EXPECT_EQ (e.stereo.analysis->analyzer.frameCount, 1.0);
    EXPECT_EQ (monoSums, std::vector<float> (monoSums.size(), 0.0f));
    EXPECT_EQ (stereoSums, std::vector<float> (stereoSums.size(), 0.0f));
    EXPECT_EQ (e.mono.learnFrameCount, 0);
    EXPECT_EQ (e.stereo.learnFrameCount, 0);
    const auto spectrum = p.getData (ProductDataId::LearnSpectrum);
    ASSERT_TRUE (spectrum.isArray());
    for (int i = 0; i < spectrum.size(); ++i)
        EXPECT_EQ ((double) spectrum[i], 0.0);
}

// Nothing reads the analyser of a prepared instance: no analyser data. Once something did, every
// new rate brings data made for it.
TEST_F (ProductHookTest, AnalyserDataOnlyOnceReadAndThenForEachNewRate)
{
    ProductTestProcessor p;
    const auto& e = p.getEngine();
    const auto prepare = [&p] (double rate) {
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        const juce::ScopedLock lock (p.getCallbackLock());
        p.getData (ProductDataId::LearningOn); // taken in, as by the next block
    };
    prepare (44100.0);
    EXPECT_EQ (e.mono.analysis, nullptr);
    EXPECT_EQ (e.stereo.analysis, nullptr);

    p.makeAnalysisData();
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        ASSERT_NE (e.mono.analysis, nullptr);
        ASSERT_NE (e.stereo.analysis, nullptr);
        const int n = analysis::chooseAnalyzerFrameLength (rate, analysis::kDefaultResolutionHz);
        for (const auto* data : { e.mono.analysis, e.stereo.analysis })
        {
            EXPECT_EQ (data->analyzer.sampleRate, rate);
            EXPECT_EQ (data->analyzer.frameLength(), n);
        }
        EXPECT_EQ (e.mono.analysis->learnAccumulator.size(), (size_t) n);
        EXPECT_EQ (e.stereo.analysis->learnAccumulator.size(), 2 * (size_t) n);
        EXPECT_EQ (p.getData (ProductDataId::LearnSpectrum).size(), 2 * n);
    }
}

TEST_F (ProductHookTest, BannerOnceAndUnknownIdsVoid)
{
    ProductTestProcessor p;
    EXPECT_TRUE (p.getData (ProductDataId::PendingBanner).isVoid());
    p.setPendingBannerText ("Preset from a newer version");
    EXPECT_EQ (p.getData (ProductDataId::PendingBanner).toString(), "Preset from a newer version");
    EXPECT_TRUE (p.getData (ProductDataId::PendingBanner).isVoid());

    for (const int id : { -1, 26, 1000 })
        EXPECT_TRUE (p.getData (id).isVoid()) << id;
    const auto before = engineSignature (p.getEngine());
    p.setData (8, true);
    p.setData (-1, true);
    EXPECT_EQ (engineSignature (p.getEngine()), before);
}

//==============================================================================
// Global switches that go to both engines.
TEST_F (ProductHookTest, SidechainModeAndChannelsReachBothEngines)
{
    ProductTestProcessor p;
    auto& e = p.getEngine();
    struct SidechainRow { int mode; bool filterOn, external; };
    for (const auto row : { SidechainRow { 1, false, true }, SidechainRow { 2, false, false }, SidechainRow { 0, true, false } })
    {
        p.set (P::sidechainMode, row.mode);
        EXPECT_EQ (e.stereo.scFilterOn, row.filterOn) << row.mode;
        EXPECT_EQ (e.mono.scFilterOn, row.filterOn) << row.mode;
        EXPECT_EQ (e.stereo.core.bank.scFilterOn, row.filterOn) << row.mode;
        EXPECT_EQ (e.mono.core.bank.scFilterOn, row.filterOn) << row.mode;
        EXPECT_EQ (e.externalSidechain, row.external) << row.mode;
    }
    struct ChannelRow { int mode; bool monoActive, link; };
    for (const auto row : { ChannelRow { 0, true, false }, ChannelRow { 6, false, false }, ChannelRow { 1, false, true },
                            ChannelRow { 2, false, false } })
    {
        p.set (P::channels, row.mode);
        EXPECT_EQ (e.channelMode, row.mode);
        EXPECT_EQ (dsp::monoEngineActive (e), row.monoActive) << row.mode;
        EXPECT_EQ (e.stereo.core.stereoLink, row.link) << row.mode;
    }
    for (const bool on : { true, false })
    {
        p.set (P::delta, on);
        EXPECT_EQ (e.stereo.delta, on);
        EXPECT_EQ (e.mono.delta, on);
        EXPECT_EQ (e.stereo.core.delta, on);
        EXPECT_EQ (e.mono.core.delta, on);
    }
}

// The analyser restarts only when it comes back from "Off" or "Display: Hidden".
struct AnalyzerModeCase
{
    int from, to;
    bool restarts;
};

class AnalyzerModeTest : public ProductHookTest, public ::testing::WithParamInterface<AnalyzerModeCase>
{
};

TEST_P (AnalyzerModeTest, RestartsTheActiveAnalyzerOnlyWhenItComesBack)
{
    const auto c = GetParam();
    for (const auto channels : { dsp::channelStereo, dsp::channelMono })
    {
        ProductTestProcessor p;
        p.set (P::channels, channels);
        p.set (P::analyzerMode, c.from);
        auto& e = p.getEngine();
        p.makeAnalysisData();
        e.stereo.analysis->analyzer.hopCounter = 5;
        e.mono.analysis->analyzer.hopCounter = 5;
        p.set (P::analyzerMode, c.to);
        EXPECT_EQ ((int) p.getData (ProductDataId::AnalyzerMode), c.to);
        const bool monoActive = channels == dsp::channelMono;
        EXPECT_EQ (e.mono.analysis->analyzer.hopCounter, c.restarts && monoActive ? 0 : 5) << channels;
        EXPECT_EQ (e.stereo.analysis->analyzer.hopCounter, c.restarts && ! monoActive ? 0 : 5) << channels;
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, AnalyzerModeTest,
                          ::testing::Values (AnalyzerModeCase { 4, 1, true }, AnalyzerModeCase { 3, 0, true },
                                             AnalyzerModeCase { 1, 2, false }, AnalyzerModeCase { 4, 3, false },
                                             AnalyzerModeCase { 3, 4, false }, AnalyzerModeCase { 0, 3, false }));

struct AnalyzerSpeedCase
{
    int speed;
    double smoothing;
    bool peakFall;
};

class AnalyzerSpeedTest : public ProductHookTest, public ::testing::WithParamInterface<AnalyzerSpeedCase>
{
};

TEST_P (AnalyzerSpeedTest, SpeedSetsSmoothingAndPeakFallInBothEngines)
{
    const auto c = GetParam();
    // The speed reaches analyser data made before the change and data made after it.
    for (const bool dataFirst : { true, false })
    {
        SCOPED_TRACE (dataFirst);
        ProductTestProcessor p;
        if (dataFirst)
            p.makeAnalysisData();
        p.set (P::analyzerSpeed, c.speed == 0 ? 1 : 0);
        p.set (P::analyzerSpeed, c.speed);
        if (! dataFirst)
            p.makeAnalysisData();
        for (const auto* data : { p.getEngine().stereo.analysis, p.getEngine().mono.analysis })
        {
            ASSERT_NE (data, nullptr);
            const auto* a = &data->analyzer;
            EXPECT_DOUBLE_EQ (a->smoothingTime, c.smoothing);
            EXPECT_EQ (a->peakFall, c.peakFall);
            EXPECT_FALSE (a->rawOutput);
            EXPECT_EQ (a->fallTime, 0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Speeds, AnalyzerSpeedTest,
                          ::testing::Values (AnalyzerSpeedCase { 0, 0.409, true }, AnalyzerSpeedCase { 1, 0.9424777960769379, true },
                                             AnalyzerSpeedCase { 2, 0.409, false }));
} // namespace
} // namespace vantrel::test
