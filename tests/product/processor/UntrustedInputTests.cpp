// Hostile texts on every road into the product processor: the configuration files read by the
// constructor, the state copy code and the host blob. Each gives a clear refusal or a safe default
// and costs the user nothing: files stay as they were and the user is told once.
#include "product/processor/TirnelProcessor.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/GlobalParamList.h"
#include "product/processor/ProductParameterTable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantrel
{
namespace untrusted_input_tests
{
namespace
{
using Processor = VantrelTirnelXEAudioProcessor;

// Goes through the plug-in's factory function, so each call runs the constructor and its reading
// of the configuration files again. The result is null when the factory's object is not a
// Processor.
std::unique_ptr<Processor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    return std::unique_ptr<Processor> (dynamic_cast<Processor*> (p.release()));
}

// All opening tags come first, then as many closing ones: nested (2) gives "<a><a></a></a>". The
// text stays well formed, so only its depth strains a parser.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

struct Reproducer
{
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture. The root is passed in because
    // the configuration file test uses "Vantrel" and the state tests use Processor::kStateTag.
    std::string (*text) (const std::string& root); // the hostile document with the given root tag
};

// The documents that made JUCE's parser loop, read past its buffer or overflow the stack.
const Reproducer reproducers[] = {
    { "processing instruction in text", [] (const std::string& r) { return "<" + r + ">x<?x?>y</" + r + ">"; } },
    { "lone byte in an attribute", [] (const std::string& r) { return "<" + r + "><snap bandGain_1=\"\xF2\"/></" + r + ">"; } },
    { "unfinished reference at the end", [] (const std::string&) { return std::string ("<->&#x"); } },
    { "overlong UTF-8 in a snap list",
      [] (const std::string& r) { return "<" + r + "><snap bandGain_1=\"0,\xC0\xB6,\xE0\x80\xB6\"/></" + r + ">"; } },
    { "40000 nested elements", [] (const std::string& r) { return "<" + r + ">" + nested (40000) + "</" + r + ">"; } },
};

// Frames a text as a state blob: four tag bytes, a little-endian 32-bit length, the text and a
// closing zero. The length counts that zero, so a text of 10 bytes gets the length 11 and a blob
// of 19 bytes.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Notices are kept outside the processors, so one can outlive the object that raised it. Taking
// goes on until an empty text comes back.
void drainNotices()
{
    while (takeConfigurationFileNotice().isNotEmpty()) {}
}

class UntrustedInputTest : public test::AppDataTest
{
protected:
    // A notice left by an earlier test in the same process would otherwise be counted as this
    // test's own.
    void SetUp() override { drainNotices(); }
    juce::File makerFile (const char* name) const { return appData.makerFolder().getChildFile (name); }
};
} // namespace

TEST_F (UntrustedInputTest, HostileConfigurationFilesAreLeftAloneAndReportedOnce)
{
    for (const auto* fileName : { GlobalParamList::kFileName, Processor::kConfigFileName })
    {
        for (const auto& r : reproducers)
        {
            SCOPED_TRACE (juce::String (fileName) + ": " + r.name);
            // A fresh folder for each pair of file and document, so no processor reads what an
            // earlier round wrote.
            test::ScopedAppDataFolder folder;
            folder.makerFolder().createDirectory();
            const auto file = folder.makerFolder().getChildFile (fileName);
            const auto text = r.text ("Vantrel");
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            // The bytes are read back before any processor exists, which makes them the reference
            // for the comparison at the end of the round.
            juce::MemoryBlock before;
            file.loadFileAsData (before);

            auto first = makeProcessor(); // returns: no hang, no crash
            ASSERT_NE (first, nullptr);
            // Both processors stay alive and meet the same file. The second shows that the first
            // one's failed read does not spoil later ones, and it makes "told once" a real test:
            // two reads, one notice.
            auto second = makeProcessor();
            EXPECT_EQ (second->getStateManager().getParameter (ProductParams::outputGain).getValue(),
                       second->getStateManager().getParameter (ProductParams::outputGain).getDefault());

            juce::MemoryBlock after;
            file.loadFileAsData (after);
            EXPECT_EQ (after, before) << "the user's file is untouched";

            const auto notice = takeConfigurationFileNotice();
            EXPECT_TRUE (notice.contains (fileName)) << notice;
            EXPECT_EQ (takeConfigurationFileNotice(), "") << "told once";
        }
    }
}

TEST_F (UntrustedInputTest, HostileStateCodesAreRefusedAndChangeNothing)
{
    auto p = makeProcessor();
    auto& state = p->getStateManager();
    state.getParameter (ProductParams::outputGain).setValue (true, 3.0);
    // Taken once, before the loop: a change made by any code would also show in the rounds after
    // it.
    const auto before = state.paramManager->currentValues();
    for (const auto& r : reproducers)
    {
        SCOPED_TRACE (r.name);
        const auto text = r.text (Processor::kStateTag);
        EXPECT_FALSE (state.applyStateCode (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                            Processor::kProductName));
        EXPECT_EQ (state.paramManager->currentValues(), before);
    }
}

TEST_F (UntrustedInputTest, HostileBlobsChangeNothingAndSaveAgain)
{
    auto p = makeProcessor();
    auto& state = p->getStateManager();
    for (const auto& r : reproducers)
    {
        SCOPED_TRACE (r.name);
        // Set again in each round, so a blob that did change the gain fails its own round only.
        state.getParameter (ProductParams::outputGain).setValue (true, 3.0);
        const auto blob = blobOf (r.text (Processor::kStateTag));
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        // Bytes that are no state of ours leave the session as it was.
        EXPECT_EQ (state.getParameter (ProductParams::outputGain).getValue(), 3.0);

        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        // Nine bytes is what blobOf gives for an empty text: 4 for the tag, 4 for the length and 1
        // for the closing zero.
        EXPECT_GE (saved.getSize(), 9u);
    }
}

TEST_F (UntrustedInputTest, VersionTextsWithHugeNumbersStayFinite)
{
    // Values just past the integer limits: 2147483648 is one above the largest signed 32-bit
    // number, -2147483649 one below the smallest, and 4294967296 is 2 to the power 32. The long
    // exponent exceeds the range of a double, and the last two are texts that some number parsers
    // read as hexadecimal or as non-finite values.
    const char* versions[] = { "99999999999999999999999999999.1", "1e99999999999999999999", "2147483648.4294967296.1",
                               "-2147483649", "1.3.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0",
                               "0x7fffffff", "nan.inf" };
    auto p = makeProcessor();
    for (const auto* v : versions)
    {
        SCOPED_TRACE (v);
        EXPECT_TRUE (std::isfinite (parseVersionNumber (v)));
        // Unlike the reproducers, this document is well formed, so the version text itself is what
        // gets tested on the way through the state.
        const auto blob = blobOf ("<" + std::string (Processor::kStateTag) + " version=\"" + v + "\"><param width=\"1\"/></"
                                  + Processor::kStateTag + ">");
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (std::isfinite (parseVersionNumber (p->getVersionText())));
    }
}
} // namespace untrusted_input_tests
} // namespace vantrel
