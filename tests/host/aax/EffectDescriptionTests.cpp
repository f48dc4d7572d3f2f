// The product's registration as the host records it: the two procedures, one component per
// accepted stem pair with its eight fields and side chain, and the older identifiers described
// first when the configuration asks for them. Also the session files the stand-in host keeps.
#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"
#include "host/aax/wrapper/EffectDescription.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tools/aaxhost/HostedInstance.h"
#include "tools/aaxhost/RegistrationSession.h"

#include "framework/processor/VantrelAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantrel::test
{
namespace
{
class EffectDescriptionTest : public AAXHostTest
{
protected:
    ScopedAppDataFolder appData;

    // Gives a reference into the host's own record, not a copy: the first effect of the newest
    // collection. The check inside is an EXPECT because a GoogleTest ASSERT cannot be used in a
    // function that returns a value.
    const aaxhost::StandInEffectDescriptor& describe()
    {
        startHost();
        AAX_VCollection collection (hostUnknown());
        EXPECT_EQ (vantrel::aax::buildEffectDescription (collection), AAX_SUCCESS);
        return *host->collections().back()->effects.front().second;
    }

    // Keeps the order in which the procedures were registered, so comparing the result checks
    // count and order as well as the identifiers. The 32-bit property value becomes quoted text
    // such as 'jcbb'.
    static std::vector<std::string> nativeIds (const aaxhost::StandInComponentDescriptor& component)
    {
        std::vector<std::string> ids;
        for (const auto& p : component.nativeProcedures)
            for (const auto& [property, value] : p.properties->values)
                if (property == AAX_eProperty_PlugInID_Native)
                    ids.push_back (aaxhost::fourCharText (std::uint32_t (value)));
        return ids;
    }
};

TEST_F (EffectDescriptionTest, ProceduresComponentsAndFields)
{
    const auto& effect = describe();
    ASSERT_EQ (effect.procedures.size(), 2u);
    EXPECT_EQ (effect.procedures[0].first, 1u); // the window
    EXPECT_EQ (effect.procedures[1].first, 0u); // the instance
    EXPECT_NE (effect.procedures[0].second, nullptr);
    EXPECT_NE (effect.procedures[1].second, nullptr);
    ASSERT_EQ (effect.components.size(), 2u);
    EXPECT_EQ (nativeIds (*effect.components[0]), std::vector<std::string> { "'jcbb'" });
    EXPECT_EQ (nativeIds (*effect.components[1]), std::vector<std::string> { "'jccc'" });
    const std::vector<std::string> fields { "0 audio inputs", "1 audio outputs", "2 buffer length",
                                            "3 data input, 4 bytes, port type 1", "4 private data, 8 bytes, options 0",
                                            "5 private data, 4 bytes, options 0", "6 private data, 8 bytes, options 0",
                                            "7 side-chain input" };
    // Both components are held to the same list, so the fields must not depend on the stem pair; a
    // missing, extra or reordered field fails.
    for (const auto& component : effect.components)
    {
        EXPECT_EQ (component->fields, fields);
        EXPECT_NE (component->nativeProcedures.back().procedure, nullptr);
    }
}

TEST_F (EffectDescriptionTest, OlderIdentifiersComeFirstWhenTheConfigurationAsks)
{
    {
        // JUCE's AudioProcessor constructor picks up this type, so it must be set before the
        // processor is created and put back afterwards, or later processors would inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        dynamic_cast<VantrelAudioProcessor&> (*p).getStateManager().setConfigValue ("on_load", "AAX_useLegacyPluginID", "1");
    }
    const auto& effect = describe();
    ASSERT_EQ (effect.components.size(), 2u);
    // The older identifier joins the current one instead of replacing it: the first component goes
    // from 'jcbb' alone to 'jcac', then 'jcbb'.
    EXPECT_EQ (nativeIds (*effect.components[0]), (std::vector<std::string> { "'jcac'", "'jcbb'" }));
    EXPECT_EQ (nativeIds (*effect.components[1]), (std::vector<std::string> { "'jcab'", "'jccc'" }));
    // Cleared so that the choice made here does not carry over into tests run later in the same
    // process.
    aaxUseLegacyPluginID = false;
}

TEST (SessionFiles, DamagedFilesAreRefusedWhole)
{
    aaxhost::SavedSession session;
    session.chunks.push_back (aaxhost::makeChunkRecord (fourCharCode ("juce"), { 1, 2, 3, 4, 5 }));
    session.chunks.push_back (aaxhost::makeChunkRecord (fourCharCode ("elck"), std::vector<std::uint8_t> (40, 7)));
    const auto folder = makeUniqueTemporaryFolder ("session");
    const auto file = folder.getChildFile ("saved.session").getFullPathName().toStdString();
    std::string error;
    ASSERT_TRUE (aaxhost::writeSessionFile (file, session, error));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (file).loadFileAsData (bytes));
    // The file can go now, since everything below works on the bytes in memory.
    folder.deleteRecursively();
    const auto* raw = static_cast<const std::uint8_t*> (bytes.getData());
    const std::vector<std::uint8_t> whole (raw, raw + bytes.getSize());

    aaxhost::SavedSession read;
    // The undamaged bytes must parse first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE (aaxhost::parseSessionBytes (whole, read, error)) << error;
    EXPECT_EQ (read.chunks, session.chunks);

    auto grown = whole;
    grown[12] = 0xFF; // the first chunk claims far more than the file holds
    auto lying = whole;
    lying[16] = 0x7F; // the first record's size field claims more than its record
    auto trailing = whole;
    trailing.push_back (0);
    // Six cases: three bytes cut off the end, the first six bytes alone, the two false sizes, one
    // byte too many, and no bytes.
    for (const auto& damaged : { std::vector<std::uint8_t> (whole.begin(), whole.end() - 3), std::vector<std::uint8_t> (whole.begin(), whole.begin() + 6),
                                 grown, lying, trailing, std::vector<std::uint8_t> {} })
    {
        error.clear();
        EXPECT_FALSE (aaxhost::parseSessionBytes (damaged, read, error));
        EXPECT_FALSE (error.empty());
        // The good parse above left two chunks in read, so the first round also shows that a
        // refusal empties the output.
        EXPECT_TRUE (read.chunks.empty());
    }
}
} // namespace
} // namespace vantrel::test
