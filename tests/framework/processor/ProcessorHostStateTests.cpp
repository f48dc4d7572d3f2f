// The host state blob (its frame, the session and per-instance attributes carried in it, restores
// of our own, older, damaged, foreign, random and empty blocks), latency reporting and version numbers.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vantrel::test
{
namespace
{
// A blob as the framework frames it, around the given XML text (with JUCE's header).
juce::MemoryBlock makeBlob (const std::string& element)
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> )" + element;
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto n = (std::uint32_t) text.size();
    // The length is written lowest byte first by shifting, so the result does not depend on the
    // machine's byte order: 300 characters, 0x12C, become 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
    {
        const char byte = (char) ((n >> (8 * i)) & 0xFF);
        block.append (&byte, 1);
    }
    block.append (text.data(), text.size());
    // Appends the terminating zero of the empty literal. It is not counted in the length field, so
    // a block is its text plus 9 bytes: 4 of magic, 4 of length and this one.
    block.append ("", 1);
    return block;
}

class ProcessorHostStateTest : public AppDataTest
{
protected:
    // The order of these members matters: the fake host must be in place before the processor is
    // constructed and must outlive it, and state can be bound only once the processor exists.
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
        // The comparison uses storedPresets rather than presetSlots, because disturb() edits the
        // slots. Values are clamped to the parameter's limited range first, since a stored value
        // may lie outside what the parameter accepts.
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
        // Moves everything away from what expectAtSlotZero() checks, so a restore that does
        // nothing cannot pass. The preset is selected before ratio is edited, as loading it
        // afterwards could overwrite the edit.
        state.selectPreset (2);
        processor.setParameterFromEditor (TestParams::ratio, 0.9f);
        state.paramManager->presetSlots[3].name = "Changed";
        state.paramManager->bSelected = true;
        state.paramManager->abLinked = false;
    }
};

TEST_F (ProcessorHostStateTest, BlobIsOneLineOfXmlFramedByMagicLengthAndZero)
{
    const auto block = blob();
    // Nine bytes are the bare frame. A larger block guarantees some text, so the offsets and the
    // subtraction of 9 below stay within the data.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], '\0');
    const std::string text (bytes + 8, block.getSize() - 9);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    // The declaration is followed by a space where a line break would be usual.
    EXPECT_EQ (text.rfind (R"(<?xml version="1.0" encoding="UTF-8"?> <ZELTirnelXE version="2.1.6" )", 0), 0u);

    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    for (const auto* tag : { "param", "values", "recordA", "recordB" })
        EXPECT_NE (xml->getChildByName (tag), nullptr) << tag;
    // The fallback of -1 tells a missing attribute from a saved program 0.
    EXPECT_EQ (xml->getIntAttribute ("preset", -1), 0);
}

TEST_F (ProcessorHostStateTest, ABlobWithoutTheSessionReturnsToSlotZeroOfTheStoredPresets)
{
    // The root tag is accepted in either case and without a version. The third text carries a
    // param element but no values or records, so it counts as having no session as well.
    for (const char* text : { "<ZELTirnelXE/>", "<zeltirnelxe version=\"2.1.6\"/>",
                              "<ZELTirnelXE version=\"2.1.6\"><param AAX_stepped_force_old_behavior=\"0\"/></ZELTirnelXE>" })
    {
        SCOPED_TRACE (text);
        // Repeated for each text, because the previous round has already brought the instance back
        // to slot zero.
        disturb();
        const auto old = makeBlob (text);
        processor.setStateInformation (old.getData(), (int) old.getSize());
        expectAtSlotZero();
        // The renamed slot must be back under its stored name, so the preset slots are restored
        // along with the current values.
        EXPECT_EQ (state.paramManager->presetSlots[3].name, state.paramManager->storedPresets[3].name);
        EXPECT_EQ (processor.getVersionText(), "2.1.6");
    }
}

TEST_F (ProcessorHostStateTest, BytesThatAreNoStateChangeNothing)
{
    // The fixed seed yields the same noise on each run, so a failure can be reproduced.
    std::mt19937 random (7);
    std::vector<char> noise (300);
    for (auto& b : noise)
        b = (char) random();
    std::vector<char> zeros (64, 0);
    // The length field reads 0x7FFFFFFF while only two bytes follow it. In the next array it is
    // all ones: -1 if taken as signed, 4294967295 if not.
    const char truncated[] = { 'V', 'C', '2', '!', (char) 0xFF, (char) 0xFF, (char) 0xFF, 0x7F, '<', 'Z' };
    const char negative[] = { 'V', 'C', '2', '!', (char) 0xFF, (char) 0xFF, (char) 0xFF, (char) 0xFF, '<', 0 };
    const auto foreign = makeBlob ("<OtherProduct/>");
    // The tag and version are right but the XML breaks off inside a tag. Nothing of it may be
    // applied, not even the version that was readable.
    const auto broken = makeBlob ("<ZELTirnelXE version=\"9\"><values");

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };
    // The negative size comes with a valid 64-byte buffer, so it has to be refused for its size
    // and not for a bad pointer.
    const Case cases[] = {
        { "random", noise.data(), (int) noise.size() },
        { "zeros", zeros.data(), (int) zeros.size() },
        { "empty", nullptr, 0 },
        { "negative size", zeros.data(), -5 },
        { "length beyond the bytes", truncated, (int) sizeof (truncated) },
        { "negative length", negative, (int) sizeof (negative) },
        { "another product", foreign.getData(), (int) foreign.getSize() },
        { "no XML", broken.getData(), (int) broken.getSize() },
    };
    // Starting from a disturbed state tells "nothing changed" apart from a reset to slot zero,
    // which would look the same on a new instance.
    disturb();
    processor.getStateParamElement().setAttribute ("width", 700);
    const auto before = blob();
    const auto values = state.paramManager->currentValues();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (state.paramManager->currentValues(), values);
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (state.paramManager->presetSlots[3].name, "Changed");
        // Comparing whole blobs also covers what the lines above leave out, such as the width
        // attribute and the version.
        EXPECT_EQ (blob(), before);
    }
}

TEST_F (ProcessorHostStateTest, ASessionRoundTripsThroughAFreshInstance)
{
    auto& pm = *state.paramManager;
    // Gain is edited before the switch to B and frequency after it, so the session holds edits
    // made on both sides.
    state.selectPreset (2);
    processor.setParameterFromEditor (TestParams::gain, 0.123456789f);
    state.selectB();
    processor.setParameterFromEditor (TestParams::frequency, 0.7f);
    processor.setParameterFromEditor (TestParams::analyzerMode, 1.0f); // not saved in presets, but in a session
    processor.setParameterFromEditor (TestParams::quality, 1.0f);      // not loaded from presets, but in a session
    // A parameter's default is changed as well, because a session has to carry defaults and not
    // only values.
    pm.getParameter (TestParams::q).setDefault (2.5);
    processor.getStateParamElement().setAttribute ("width", 640);
    const auto own = blob();

    TestProcessor fresh;
    fresh.setStateInformation (own.getData(), (int) own.getSize());
    auto& other = *fresh.getStateManager().paramManager;
    // The values are compared exactly, so the text form must keep enough digits to rebuild a value
    // such as 0.123456789f without rounding.
    EXPECT_EQ (other.currentValues(), pm.currentValues());
    for (std::int32_t i = 0; i < TestParams::count; ++i)
        EXPECT_EQ (other.getParameter (i).getDefault(), pm.getParameter (i).getDefault()) << i;
    EXPECT_EQ (fresh.getCurrentProgram(), 2);
    EXPECT_EQ (other.bSelected.load(), pm.bSelected.load());
    EXPECT_EQ (other.abLinked.load(), pm.abLinked.load());
    EXPECT_EQ (other.abRecordA.values, pm.abRecordA.values);
    EXPECT_EQ (other.abRecordA.defaults, pm.abRecordA.defaults);
    EXPECT_EQ (other.abRecordB.values, pm.abRecordB.values);
    EXPECT_EQ (other.currentExtraAttributes, pm.currentExtraAttributes);
    EXPECT_EQ (fresh.getStateManager().presetModified.load(), state.presetModified.load());
    EXPECT_EQ (fresh.getStateManager().equalsOtherABState.load(), state.equalsOtherABState.load());
    EXPECT_EQ (fresh.getStateParamElement().getIntAttribute ("width"), 640);

    // The values reach the DSP with the next dispatch.
    fresh.takeRecorded();
    {
        const juce::ScopedLock lock (fresh.getCallbackLock());
        fresh.dispatchAllPendingParameters();
    }
    const auto dispatched = fresh.takeRecorded();
    EXPECT_NE (std::find (dispatched.begin(), dispatched.end(), (std::int32_t) TestParams::gain), dispatched.end());

    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    // Saving the restored instance must give the same bytes, which catches anything lost,
    // reordered or rounded that the single checks above miss.
    EXPECT_EQ (again, own);
}

TEST_F (ProcessorHostStateTest, ADamagedSessionChangesOnlyWhatItCanRead)
{
    processor.setParameterFromEditor (TestParams::gain, 0.9f);
    processor.setParameterFromEditor (TestParams::frequency, 0.8f);
    processor.setParameterFromEditor (TestParams::ratio, 0.7f);
    const auto own = blob();
    // Skips the 8 bytes of magic and length; subtracting 9 leaves out the final zero as well.
    const std::string text ((const char*) own.getData() + 8, own.getSize() - 9);
    const auto source = state.paramManager->currentValues();

    // A value that is no number keeps the value the instance had; the others arrive.
    {
        auto damaged = text;
        const auto at = damaged.find ("frequency=\"");
        ASSERT_NE (at, std::string::npos);
        // The searched text is 11 characters long, so the x lands just behind the opening quote
        // and 0.8 would become x0.8. The XML itself stays well formed; only this one number is
        // unreadable.
        damaged.insert (at + 11, "x");
        TestProcessor fresh;
        const auto before = fresh.getStateManager().paramManager->currentValues();
        // Searching from position 1 passes over the "<" of the XML declaration and finds the root
        // element. makeBlob puts its own declaration in front again and computes a length that
        // fits the longer text.
        const auto block = makeBlob (damaged.substr (damaged.find ('<', 1)));
        fresh.setStateInformation (block.getData(), (int) block.getSize());
        const auto after = fresh.getStateManager().paramManager->currentValues();
        EXPECT_EQ (after[TestParams::frequency], before[TestParams::frequency]);
        EXPECT_EQ (after[TestParams::gain], source[TestParams::gain]);
        EXPECT_EQ (after[TestParams::ratio], source[TestParams::ratio]);
    }

    // Cut short anywhere: every value is the stored one or the one the instance had.
    for (const size_t keep : { text.size() / 4, text.size() / 2, text.size() - 20 })
    {
        SCOPED_TRACE (keep);
        TestProcessor fresh;
        const auto before = fresh.getStateManager().paramManager->currentValues();
        // Copies the 8 header bytes whole and then only part of the text, so the length field
        // exceeds what follows.
        juce::MemoryBlock cut (own.getData(), 8 + keep); // the length field still names the whole text
        fresh.setStateInformation (cut.getData(), (int) cut.getSize());
        const auto after = fresh.getStateManager().paramManager->currentValues();
        // Both outcomes are allowed for each parameter, so the test does not fix how much is
        // recovered. It rules out a third value, such as one read from a number cut in half.
        for (std::int32_t i = 0; i < TestParams::count; ++i)
            EXPECT_TRUE (after[(size_t) i] == source[(size_t) i] || after[(size_t) i] == before[(size_t) i]) << i;
    }
}

TEST_F (ProcessorHostStateTest, InstanceAttributesAndTheirVersionTravelInTheBlob)
{
    processor.getStateParamElement().setAttribute ("AAX_stepped_force_old_behavior", "1");
    const auto block = blob();

    // This instance is used to the end of the test, so the attribute it receives here can be
    // checked again after the later restores.
    TestProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other.getStateParamElement().getStringAttribute ("AAX_stepped_force_old_behavior"), "1");
    EXPECT_EQ (other.getVersionText(), "2.1.6");

    // A state written by an older version reports that version.
    const auto old = makeBlob (R"(<zeltirnelxe version="1.2.0"/>)");
    other.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (other.getVersionText(), "1.2.0");
    // Saved again, it still says so: the host's record beside it follows that version's conventions.
    {
        juce::MemoryBlock again;
        other.getStateInformation (again);
        TestProcessor third;
        third.setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (third.getVersionText(), "1.2.0");
    }
    // What a blob does not carry stays as it was: the instance keeps its attributes.
    EXPECT_EQ (other.getStateParamElement().getStringAttribute ("AAX_stepped_force_old_behavior"), "1");
    // sizeof includes the terminating zero, so 11 bytes are passed. They lack the magic, and
    // neither version nor attributes may change.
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
    // In the first two rows the element is refused and the old keep attribute survives. From the
    // third row on the new element replaces the old one: children and text are dropped, and the
    // empty param removes keep as well.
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
        // Each row starts from the same element, so its result cannot depend on the row before.
        processor.getStateParamElement() = juce::XmlElement ("param");
        processor.getStateParamElement().setAttribute ("keep", "1");
        const std::string text = std::string ("<ZELTirnelXE version=\"2.1.6\">") + c.param + "</ZELTirnelXE>";
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        // The length counts the terminating zero here, unlike in makeBlob, and there is no XML
        // declaration; a restore accepts both forms.
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        processor.setStateInformation (out.getData(), (int) out.getDataSize());
        EXPECT_EQ (processor.getStateParamElement().toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   c.kept);
        // The save itself is the point: it runs JUCE's writer over the restored element. The size
        // check only confirms that a whole frame came out.
        const auto saved = blob();
        EXPECT_GE (saved.getSize(), 9u);
    }
}

TEST_F (ProcessorHostStateTest, RestoreKeepsTheUserPresetsReachable)
{
    // User presets follow the factory ones, so this count is also the index of the first user
    // slot.
    const auto slot = state.paramManager->factoryPresetCount;
    ASSERT_TRUE (state.createUserPreset (slot, "Mine"));
    const auto own = blob();
    processor.setStateInformation (own.getData(), (int) own.getSize());

    const auto& restored = state.paramManager->presetSlots[(size_t) slot];
    EXPECT_TRUE (restored.inUse);
    EXPECT_EQ (restored.name, "Mine");
    // If the restore had marked the slot as free, the search would return it again and the next
    // new preset could take the place of "Mine".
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
    // While running, AAX and an Audio Unit in Logic or REAPER take a new latency at once; the
    // other running hosts leave it pending. Once stopped, VST3 takes it directly too.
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
        // Preparing is what makes the instance count as running; a row without it stands for a
        // stopped one.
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
        // For a running VST3 the request for 100 was pending with 0 reported. Release drops it, so
        // both read 0 again, and the same request is then applied directly because nothing runs
        // any more.
        EXPECT_FALSE (p.isLatencyChangePending());
        EXPECT_EQ (p.getRequestedLatency(), p.getLatencySamples());
        p.setPluginLatency (100);
        EXPECT_EQ (p.getLatencySamples(), 100);
        EXPECT_FALSE (p.isLatencyChangePending());
        // The listener was declared after the processor and is destroyed first, so it has to be
        // removed while both still exist.
        p.removeListener (&listener);
    }
}

TEST_F (ProcessorHostStateTest, NegativeLatencyIsReportedAsZero)
{
    // The 50 comes first so that the final 0 is the result of the negative request and not just
    // the initial value.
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
    // 2.1.6 gives 2 + 1/1000 + 6/1000000. Parts are whole numbers, so 2.10 is 2 + 10/1000 and not
    // 2.1. A part that is no number counts as 0, and a quoted section stays one part: the dot
    // inside "1.5" does not split it, which leaves only 2/1000.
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
