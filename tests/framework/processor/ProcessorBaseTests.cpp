// The processor base: construction (adapters in host order, priority and bypass parameters,
// configuration keys, process-wide flags), unique instance names, preparation and release,
// programs, the last processor's release of shared resources and the typeface holder.
#include "tests/framework/processor/TestProcessor.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/EmbeddedTypefacesHolder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::test
{
namespace
{
// Fixture for tests that compare a processor's view of its configuration with the file on disk.
// The helpers go to the file directly, so a value that lives just in the shared in-memory tree
// does not satisfy them.
class ProcessorBaseTest : public AppDataTest
{
protected:
    juce::File configFile() const { return appData.makerFolder().getChildFile (testConfigFileName); }

    // Parses the file anew on each call. The markers keep three outcomes apart: no readable XML,
    // no such section or key, and a real value, which may be empty. The first section with a
    // matching tag name decides.
    juce::String configValue (const juce::String& section, const juce::String& key) const
    {
        auto xml = juce::parseXML (configFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* s : xml->getChildIterator())
            if (s->getTagName().equalsIgnoreCase (section))
                return s->getStringAttribute (key, "<absent>");
        return "<absent>";
    }

    void writeConfig (const juce::String& text) const
    {
        // Tests call this before any processor exists, so the folder may not be there yet and the
        // write would fail. The ASSERT leaves just this helper; the calling test goes on with the
        // failure recorded.
        appData.makerFolder().createDirectory();
        ASSERT_TRUE (configFile().replaceWithText (text));
    }
};

TEST_F (ProcessorBaseTest, InstanceNamesAreNumberedAndReusedAfterDestruction)
{
    // Held by pointer so that the first processor can be destroyed while the second lives on.
    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ (first->getInstanceName(), "ZEL Tirnel XE (1)");
    EXPECT_EQ (second->getInstanceName(), "ZEL Tirnel XE (2)");
    EXPECT_TRUE (first->isInstanceNameAutomatic());
    {
        // The registry is shared by all processors, so it is read under its lock. The exact count
        // of 2 also requires that earlier tests have left no processor alive.
        const juce::ScopedLock lock (instanceRegistryLock());
        EXPECT_EQ (instanceRegistry().size(), 2u);
        EXPECT_EQ (instanceRegistry().count (first.get()), 1u);
    }
    // Frees number 1 while number 2 stays in use. The next processor must take the lowest free
    // number, not one above the highest, which would be 3.
    first.reset();
    TestProcessor third;
    EXPECT_EQ (third.getInstanceName(), "ZEL Tirnel XE (1)");
    EXPECT_EQ (third.getName(), "ZEL Tirnel XE");
}

TEST_F (ProcessorBaseTest, UserNamesThatAreTakenFallBackToNumberedOrStay)
{
    TestProcessor a, b;
    // Passing false marks the name as chosen by the user, which isInstanceNameAutomatic reports
    // afterwards.
    a.makeUniqueInstanceName ("Bass 2", false);
    EXPECT_EQ (a.getInstanceName(), "Bass 2");
    EXPECT_FALSE (a.isInstanceNameAutomatic());

    // Taken, ends in a digit after a space: the text before the last space is numbered.
    b.makeUniqueInstanceName ("Bass 2", false);
    EXPECT_EQ (b.getInstanceName(), "Bass (1)");
    EXPECT_FALSE (b.isInstanceNameAutomatic());

    // Taken, no digit at the end (or a parenthesis): the name stays as it was.
    a.makeUniqueInstanceName ("Bass (1)", false);
    // The name "Bass (1)" belongs to b and ends in a parenthesis, so no numbered form is tried and
    // a keeps "Bass 2".
    EXPECT_EQ (a.getInstanceName(), "Bass 2");
    b.makeUniqueInstanceName ("Bass 2", false);
    EXPECT_EQ (b.getInstanceName(), "Bass (1)"); // numbered again: its own name is not taken
    // "Bass" is free, so a takes it. The same request from b then finds it taken, with no digit to
    // replace, and b keeps "Bass (1)".
    a.makeUniqueInstanceName ("Bass", false);
    b.makeUniqueInstanceName ("Bass", false);
    EXPECT_EQ (b.getInstanceName(), "Bass (1)");

    // Comparison is case-sensitive.
    b.makeUniqueInstanceName ("bass", false);
    EXPECT_EQ (b.getInstanceName(), "bass");
}

TEST_F (ProcessorBaseTest, AdaptersFollowTheHostOrder)
{
    for (const bool withOrder : { false, true })
    {
        SCOPED_TRACE (withOrder);
        // An empty order means that host index and product index are the same; both variants go
        // through the same checks.
        const auto order = withOrder ? testHostOrder() : std::vector<std::int32_t> {};
        TestProcessor processor (order);
        const auto& params = processor.getParameters();
        ASSERT_EQ (params.size(), TestParams::count);
        for (int h = 0; h < TestParams::count; ++h)
        {
            // The host's list holds base-class pointers. The cast gives null for a foreign type,
            // and the ASSERT stops the test before the pointer is used.
            auto* adapter = dynamic_cast<VantrelAudioProcessorParameter*> (params[h]);
            ASSERT_NE (adapter, nullptr);
            // h is the host's position and p the product's index. The checks cover both
            // directions: from the adapter at h to p, and from p back to that same adapter.
            const int p = withOrder ? order[(size_t) h] : h;
            EXPECT_EQ (adapter->getProductParameterIndex(), p);
            EXPECT_EQ (adapter->getParameterIndex(), h);
            EXPECT_EQ (processor.getHostParameter (p), adapter);
        }
        // Bypass and priority parameters are named by product index, so the expected values do not
        // change with the host order.
        EXPECT_EQ (processor.getBypassParameter(), processor.getHostParameter (TestParams::bypass));
        EXPECT_EQ (processor.getPriorityParameters(), std::vector<std::int32_t> { TestParams::quality });
    }
}

TEST_F (ProcessorBaseTest, FirstConstructionWritesConfigurationDefaults)
{
    {
        // The inner scope destroys the processor before the file is read, so the checks below see
        // what remains on disk once no processor lives.
        TestProcessor processor;
        EXPECT_FALSE (processor.isAlwaysHighestQuality());
        EXPECT_DOUBLE_EQ (processor.getCurrentSampleRate(), 44100.0);
        EXPECT_FALSE (processor.isAudioPrepared());
        EXPECT_EQ (processor.getVersionText(), "2.1.6");
        EXPECT_TRUE (appData.makerFolder().getChildFile ("global.conf").existsAsFile());
        // Compares addresses: the state manager must refer to this processor's own settings
        // object, not to a copy.
        EXPECT_EQ (processor.getStateManager().globalSettings, &processor.getGlobalSettings());
    }
    EXPECT_EQ (configValue ("rendering", "always_highest_quality"), "no");
    EXPECT_EQ (configValue ("on_load", "AAX_stepped_force_old_behavior"), "0");
    EXPECT_EQ (configValue ("on_load", "AAX_useLegacyPluginID"), "0");
}

TEST_F (ProcessorBaseTest, ConfigurationSetsTheProcessWideFlags)
{
    struct Case
    {
        const char* onLoad; // attributes of "on_load", or nullptr for no section
        // Flag value before construction. In the first two cases it differs from the expected one,
        // which proves that the file was applied: "2" turns false into true, and "abc", which is
        // no number, turns true into false.
        bool initial;
        bool expectedStepped;
    };
    const Case cases[] = {
        { R"(AAX_stepped_force_old_behavior="2")", false, true },
        { R"(AAX_stepped_force_old_behavior="abc")", true, false },
        { nullptr, true, true },   // absent: keeps what an earlier processor set
        { nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onLoad != nullptr ? c.onLoad : "absent");
        juce::String text = R"(<?xml version="1.0" encoding="UTF-8"?><Vantrel><rendering always_highest_quality="yes"/>)";
        if (c.onLoad != nullptr)
            text << "<on_load " << c.onLoad << R"( AAX_useLegacyPluginID="1"/>)";
        text << "</Vantrel>";
        writeConfig (text);
        // Both flags are process-wide and the constructor may change them, so they are set before
        // the processor is made.
        aaxSteppedForceOldBehavior = c.initial;
        aaxUseLegacyPluginID = false;
        {
            TestProcessor processor;
            EXPECT_EQ (aaxSteppedForceOldBehavior.load(), c.expectedStepped);
            // This flag starts false in each round and turns true exactly where the "on_load"
            // section, which carries its key, is present.
            EXPECT_EQ (aaxUseLegacyPluginID.load(), c.onLoad != nullptr);
            EXPECT_TRUE (processor.isAlwaysHighestQuality());
        }
        configFile().deleteFile();
    }
    // The flags outlive the test, so they are put back for the tests that follow.
    aaxSteppedForceOldBehavior = false;
    aaxUseLegacyPluginID = false;
}

TEST_F (ProcessorBaseTest, PrepareRaisesRateDependentBitsOnlyWhenTheRateChanges)
{
    TestProcessor processor;
    auto& state = processor.getStateManager();
    const auto clearAll = [&] {
        for (int i = 0; i < TestParams::count; ++i)
            state.getParameter (i).clearChangedBits (0xFFFFFFFFu);
    };
    // Collects indices in ascending order, as the expected list below does, so the two vectors can
    // be compared directly.
    const auto raised = [&] {
        std::vector<int> out;
        for (int i = 0; i < TestParams::count; ++i)
            if (state.getParameter (i).testChangedBits (ParameterChangedBits::dspUpdate))
                out.push_back (i);
        return out;
    };

    std::vector<int> rateDependent;
    for (int i = 0; i < TestParams::count; ++i)
        if ((state.getParameter (i).getFlags() & ParameterFlags::sampleRateDependent) != 0)
            rateDependent.push_back (i);
    // Guards against an empty expectation, with which the comparisons below would pass although
    // nothing was raised.
    ASSERT_GE (rateDependent.size(), 2u); // frequency and the time kinds

    clearAll();
    processor.prepare (48000.0, 512);
    EXPECT_EQ (raised(), rateDependent);
    EXPECT_TRUE (processor.isAudioPrepared());
    EXPECT_DOUBLE_EQ (processor.getCurrentSampleRate(), 48000.0);
    EXPECT_FALSE (processor.wasEditorOpenAtPrepare());

    clearAll();
    // Same rate, different block size: a new block size alone raises nothing.
    processor.prepare (48000.0, 256);
    EXPECT_TRUE (raised().empty());

    // A non-zero start makes the reset to 0 by the next preparation visible. NaN is unequal to
    // every number, and a preparation with it counts as a change of rate.
    processor.setRoundRobinCounter (500);
    processor.prepare (std::numeric_limits<double>::quiet_NaN(), 256);
    EXPECT_EQ (raised(), rateDependent);
    EXPECT_EQ (processor.getRoundRobinCounter(), 0);

    processor.releaseResources();
    EXPECT_FALSE (processor.isAudioPrepared());
}

TEST_F (ProcessorBaseTest, PrepareReadsTheOfflineQualityKey)
{
    TestProcessor processor;
    // Setting the key does not change the flag by itself; prepare reads it. The rate is 44100 both
    // times, so the key is read again even when the rate stays the same. The match is
    // case-sensitive: "YES" switches the flag off.
    processor.getStateManager().setConfigValue ("rendering", "always_highest_quality", "yes");
    processor.prepare (44100.0, 64);
    EXPECT_TRUE (processor.isAlwaysHighestQuality());
    processor.getStateManager().setConfigValue ("rendering", "always_highest_quality", "YES");
    processor.prepare (44100.0, 64);
    EXPECT_FALSE (processor.isAlwaysHighestQuality());
}

TEST_F (ProcessorBaseTest, ProgramsMapToPresetSlots)
{
    TestProcessor processor;
    auto& pm = *processor.getStateManager().paramManager;
    EXPECT_EQ (processor.getNumPrograms(), 85);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "Bright");
    EXPECT_EQ (processor.getProgramName (30), "USER006");

    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_NEAR (processor.getStateManager().getParameter (TestParams::gain).getValue(), 3.5, 1e-9);
    // The try-lock dispatch delivered the change to the DSP at once.
    EXPECT_FALSE (processor.getStateManager().getParameter (TestParams::gain).testChangedBits (ParameterChangedBits::dspUpdate));

    processor.setCurrentProgram (40); // an empty user slot: nothing selected
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    // Valid programs run from 0 to 84. One index below and one above are ignored, and program 1
    // stays selected.
    processor.setCurrentProgram (-1);
    processor.setCurrentProgram (85);
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    // Slot 40 was refused above while it was empty; marking it as in use is enough to make it
    // selectable.
    pm.presetSlots[40].inUse = true;
    processor.setCurrentProgram (40);
    EXPECT_EQ (processor.getCurrentProgram(), 40);

    processor.changeProgramName (40, "Mine");
    EXPECT_EQ (processor.getProgramName (40), "Mine");
    EXPECT_EQ (processor.getProgramName (99), "");
    // The host's rename of the current preset is one undo step.
    EXPECT_TRUE (processor.getStateManager().undo());
    EXPECT_NE (processor.getProgramName (40), "Mine");
}

TEST_F (ProcessorBaseTest, HostNamingProgramZeroAtStartUpIsIgnored)
{
    TestProcessor processor;
    // The rename arrives before any program has been chosen and leaves the name alone, unlike the
    // rename of program 40 in the previous test.
    processor.changeProgramName (0, "Program 1");
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST_F (ProcessorBaseTest, LastProcessorReleasesSharedTypefacesAndConfiguration)
{
    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();
    // Called for its effect: without it there would be no shared typefaces to release.
    getEmbeddedTypefaces();
    EXPECT_TRUE (hasEmbeddedTypefaces());

    first.reset();
    EXPECT_TRUE (hasEmbeddedTypefaces());
    // The second processor still sees the shared tree; a change on disk is not read.
    second->getStateManager().setConfigValue ("probe", "key", "one");
    second.reset();
    EXPECT_FALSE (hasEmbeddedTypefaces());

    // Changed on disk while no processor lives: the next one reads the file anew.
    auto text = configFile().loadFileAsString().replace ("\"one\"", "\"two\"");
    // The replacement finds "one" only if the value had reached the disk by the time the last
    // processor went. A tree kept in memory past that point would still answer "one" below.
    ASSERT_TRUE (configFile().replaceWithText (text));
    TestProcessor third;
    juce::String value;
    ASSERT_TRUE (third.getStateManager().getConfigValue ("probe", "key", {}, value));
    EXPECT_EQ (value, "two");
    getEmbeddedTypefaces();
    EXPECT_TRUE (hasEmbeddedTypefaces());
}

TEST (EmbeddedTypefacesHolder, CreatesOnUseAndReleasesOnRequest)
{
    // The holder is process-wide, so the test starts by emptying whatever earlier tests left in
    // it.
    releaseEmbeddedTypefaces();
    EXPECT_FALSE (hasEmbeddedTypefaces());
    int made = 0;
    setEmbeddedTypefaceFactory ([&made] {
        ++made;
        return EmbeddedTypefaces {};
    });
    // The first request runs the factory and the second is served from the holder, so the count
    // stays at 1.
    const auto a = getEmbeddedTypefaces();
    getEmbeddedTypefaces();
    EXPECT_EQ (made, 1);
    releaseEmbeddedTypefaces();
    releaseEmbeddedTypefaces(); // a second release finds nothing and does nothing
    getEmbeddedTypefaces();
    EXPECT_EQ (made, 2);
    // The factory refers to a local variable and must be removed before the test returns.
    setEmbeddedTypefaceFactory ({});
    releaseEmbeddedTypefaces();
    EXPECT_EQ (a.regular, nullptr);
}

TEST (EmbeddedTypefacesHolder, RequestFromInsideTheCreationGetsNothingAndAFailedCreationIsRetried)
{
    releaseEmbeddedTypefaces();
    int made = 0;
    bool innerWasEmpty = false;
    setEmbeddedTypefaceFactory ([&] {
        ++made;
        // A request made while the factory runs must return an empty set instead of calling the
        // factory again without end. The variable is overwritten on each run, so the final check
        // speaks for the second one.
        innerWasEmpty = getEmbeddedTypefaces().regular == nullptr && ! hasEmbeddedTypefaces();
        if (made == 1)
            throw std::runtime_error ("font data unreadable");
        return EmbeddedTypefaces {};
    });
    // The exception reaches the caller. The mark for a creation in progress must be gone
    // afterwards, or the next request would be taken for an inner one and the count would stay at
    // 1.
    EXPECT_THROW (getEmbeddedTypefaces(), std::runtime_error);
    EXPECT_FALSE (hasEmbeddedTypefaces());
    getEmbeddedTypefaces();
    EXPECT_EQ (made, 2);
    EXPECT_TRUE (innerWasEmpty);
    EXPECT_TRUE (hasEmbeddedTypefaces());
    setEmbeddedTypefaceFactory ({});
    releaseEmbeddedTypefaces();
}
} // namespace
} // namespace vantrel::test
