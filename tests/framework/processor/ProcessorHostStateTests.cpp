// The host state blob (exact bytes of a fresh instance, the per-instance attributes carried in it,
// restores of our own, foreign, random and empty blocks), latency reporting and version numbers.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>

namespace vantrel::test
{
namespace
{
class ProcessorHostStateTest : public AppDataTest
{
protected:
    ScopedFakeHost host;
    TestProcessor processor;
    StateManager& state = processor.getStateManager();

    juce::MemoryBlock blob()
    {
        juce::MemoryBlock block;
        block.append ("stale", 5); // the blob replaces what the block held
        processor.getStateInformation (block);
        return block;
    }

    void expectAtSlotZero()
    {
        const auto& slot0 = state.paramManager->storedPresets[0];
        for (int i = 0; i < TestParams::count; ++i)
        {
            const auto& p = state.getParameter (i);
            EXPECT_EQ (p.getValue(), juce::jlimit (p.getLimitedMinimum(), p.getLimitedMaximum(), slot0.getValue (i))) << i;
            EXPECT_EQ (p.getDefault(), slot0.getDefault (i)) << i;
        }
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_FALSE (state.paramManager->bSelected.load());
        EXPECT_TRUE (state.paramManager->abLinked.load());
    }

    void disturb()
    {
        state.selectPreset (2);
        processor.setParameterFromEditor (TestParams::ratio, 0.9f);
        state.paramManager->presetSlots[3].name = "Changed";
        state.paramManager->bSelected = true;
        state.paramManager->abLinked = false;
    }
};

TEST_F (ProcessorHostStateTest, FreshBlobIsExactlyTheBareElement)
{
    const auto block = blob();
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <ZELTirnelXE/>)";
    std::string expected = "VC2!";
    const auto n = (std::uint32_t) text.size();
    for (int i = 0; i < 4; ++i)
        expected.push_back ((char) ((n >> (8 * i)) & 0xFF));
    expected += text;
    expected.push_back ('\0');
    ASSERT_EQ (block.getSize(), expected.size());
    EXPECT_EQ (std::string ((const char*) block.getData(), block.getSize()), expected);
}

TEST_F (ProcessorHostStateTest, EveryRestoreReturnsToSlotZeroOfTheStoredPresets)
{
    const auto own = blob();
    std::mt19937 random (7);
    std::vector<char> noise (300);
    for (auto& b : noise)
        b = (char) random();
    std::vector<char> zeros (64, 0);
    const char truncated[] = { 'V', 'C', '2', '!', (char) 0xFF, (char) 0xFF, (char) 0xFF, 0x7F, '<', 'Z' };
    const char negative[] = { 'V', 'C', '2', '!', (char) 0xFF, (char) 0xFF, (char) 0xFF, (char) 0xFF, '<', 0 };

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };
    const Case cases[] = {
        { "own", own.getData(), (int) own.getSize() },
        { "random", noise.data(), (int) noise.size() },
        { "zeros", zeros.data(), (int) zeros.size() },
        { "empty", nullptr, 0 },
        { "negative size", zeros.data(), -5 },
        { "length beyond the bytes", truncated, (int) sizeof (truncated) },
        { "negative length", negative, (int) sizeof (negative) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        disturb();
        processor.setStateInformation (c.data, c.size);
        expectAtSlotZero();
        EXPECT_EQ (state.paramManager->presetSlots[3].name, state.paramManager->storedPresets[3].name);
        EXPECT_EQ (processor.getVersionText(), "2.1.6");
    }
}

TEST_F (ProcessorHostStateTest, InstanceAttributesAndTheirVersionTravelInTheBlob)
{
    processor.getStateParamElement().setAttribute ("AAX_stepped_force_old_behavior", "1");
    const auto block = blob();
    const std::string text ((const char*) block.getData() + 8, block.getSize() - 9);
    EXPECT_EQ (text, R"(<?xml version="1.0" encoding="UTF-8"?> <ZELTirnelXE version="2.1.6"><param AAX_stepped_force_old_behavior="1"/></ZELTirnelXE>)");

    TestProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other.getStateParamElement().getStringAttribute ("AAX_stepped_force_old_behavior"), "1");
    EXPECT_EQ (other.getVersionText(), "2.1.6");

    // A state written by an older version reports that version; a bare one the current one.
    juce::MemoryBlock old;
    const std::string oldText = R"(<?xml version="1.0" encoding="UTF-8"?> <zeltirnelxe version="1.2.0"/>)";
    old.append ("VC2!", 4);
    const auto n = (std::uint32_t) oldText.size();
    for (int i = 0; i < 4; ++i)
        old.append (std::string (1, (char) (n >> (8 * i))).data(), 1);
    old.append (oldText.data(), oldText.size());
    old.append ("", 1);
    other.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (other.getVersionText(), "1.2.0");
    // What a blob does not carry stays as it was: the instance keeps its attributes.
    EXPECT_EQ (other.getStateParamElement().getStringAttribute ("AAX_stepped_force_old_behavior"), "1");
    const char foreign[] = "not a blob";
    other.setStateInformation (foreign, (int) sizeof (foreign));
    EXPECT_EQ (other.getVersionText(), "1.2.0");
    EXPECT_EQ (other.getStateParamElement().getStringAttribute ("AAX_stepped_force_old_behavior"), "1");
}

TEST_F (ProcessorHostStateTest, RestoredInstanceElementAlwaysSavesAgain)
{
    // The save after a hostile restore must never crash JUCE's writer: only attributes are kept.
    struct Case
    {
        const char* param;
        const char* kept; // the instance element after the restore, single line
    };
    const Case cases[] = {
        { "<param>x<a><b/></a></param>", "<param keep=\"1\"/>" },          // refused whole
        { "<param a=b>x<c><d/></c></param>", "<param keep=\"1\"/>" },       // refused whole
        { "<param w=\"1\"><a><b/></a></param>", "<param w=\"1\"/>" },
        { "<param w=\"1\">text</param>", "<param w=\"1\"/>" },
        { "<param w=\"1\" h=\"&lt;2&gt;\"/>", "<param w=\"1\" h=\"&lt;2&gt;\"/>" },
        { "<param/>", "<param/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        processor.getStateParamElement() = juce::XmlElement ("param");
        processor.getStateParamElement().setAttribute ("keep", "1");
        const std::string text = std::string ("<ZELTirnelXE version=\"2.1.6\">") + c.param + "</ZELTirnelXE>";
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        processor.setStateInformation (out.getData(), (int) out.getDataSize());
        EXPECT_EQ (processor.getStateParamElement().toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   c.kept);
        const auto saved = blob();
        EXPECT_GE (saved.getSize(), 9u);
    }
}

TEST_F (ProcessorHostStateTest, RestoreKeepsTheUserPresetsReachable)
{
    const auto slot = state.paramManager->factoryPresetCount;
    ASSERT_TRUE (state.createUserPreset (slot, "Mine"));
    const auto own = blob();
    processor.setStateInformation (own.getData(), (int) own.getSize());

    const auto& restored = state.paramManager->presetSlots[(size_t) slot];
    EXPECT_TRUE (restored.inUse);
    EXPECT_EQ (restored.name, "Mine");
    EXPECT_EQ (state.paramManager->findFreeUserPresetSlot (state.configFileName), slot + 1);
    processor.setCurrentProgram (slot);
    EXPECT_EQ (processor.getCurrentProgram(), slot);
}

TEST_F (ProcessorHostStateTest, LatencyIsAppliedWhenTheHostCanTakeIt)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool reaper, logic, running;
        bool applied;
    };
    using P = juce::AudioProcessor;
    const Case cases[] = {
        { "AAX running", P::wrapperType_AAX, false, false, true, true },
        { "AU in Logic running", P::wrapperType_AudioUnit, false, true, true, true },
        { "AU in REAPER running", P::wrapperType_AudioUnit, true, false, true, true },
        { "AU elsewhere running", P::wrapperType_AudioUnit, false, false, true, false },
        { "VST3 running", P::wrapperType_VST3, false, false, true, false },
        { "VST3 stopped", P::wrapperType_VST3, false, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->wrapper = c.wrapper;
        host->reaper = c.reaper;
        host->logic = c.logic;
        TestProcessor p;
        RecordingListener listener;
        p.addListener (&listener);
        if (c.running)
            p.prepare (44100.0, 64);
        p.setPluginLatency (100);
        EXPECT_EQ (p.getLatencySamples(), c.applied ? 100 : 0);
        EXPECT_EQ (p.isLatencyChangePending(), ! c.applied);
        EXPECT_EQ (p.getRequestedLatency(), 100);
        EXPECT_EQ (listener.latencyChanges, c.applied ? 1 : 0);

        p.setPluginLatency (100); // asking twice changes nothing
        EXPECT_EQ (listener.latencyChanges, c.applied ? 1 : 0);

        // Release takes the reported latency back, so the next preparation asks again.
        p.releaseResources();
        EXPECT_FALSE (p.isLatencyChangePending());
        EXPECT_EQ (p.getRequestedLatency(), p.getLatencySamples());
        p.setPluginLatency (100);
        EXPECT_EQ (p.getLatencySamples(), 100);
        EXPECT_FALSE (p.isLatencyChangePending());
        p.removeListener (&listener);
    }
}

TEST_F (ProcessorHostStateTest, NegativeLatencyIsReportedAsZero)
{
    processor.setPluginLatency (50);
    processor.setPluginLatency (-20);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ParseVersionNumber, DottedPartsWeighThousandthsEach)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        { "2.1.6", 2.001006 }, { "1.3.0", 1.003 }, { "", 0.0 }, { "2.10", 2.01 },
        { " 3. 4", 3.004 },    { "x.2", 0.002 },   { "\"1.5\".2", 0.002 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (parseVersionNumber (c.text), c.expected, 1e-12) << c.text;
    EXPECT_LT (parseVersionNumber ("1.3.0"), parseVersionNumber ("2.1.6"));
}
} // namespace
} // namespace vantrel::test
