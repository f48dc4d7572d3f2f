// The render host on a disk that fills: the rendered file and the saved reference are reported as
// failures with exit code 1, the files they would have replaced stay byte-identical, and no
// temporary file is left in the folder.
#include "product/processor/TemplateLearnController.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/tools/RenderStandIns.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/OfflineRenderer.h"

#include <cerrno>
#include <cstring>

namespace vantrel::render
{
namespace
{
class RenderWriteFailureTest : public RenderFolderTest
{
protected:
    juce::MemoryBlock bytesOf (const juce::String& name) const
    {
        juce::MemoryBlock b;
        dir.getChildFile (name).loadFileAsData (b);
        return b;
    }
    // Every name in the folder, hidden ones included.
    juce::StringArray allNames() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

class Discard final : public SignalSink
{
public:
    bool write (const juce::AudioBuffer<float>&, int) override { return true; }
};

// A host that runs the whole render (so the product learns all of it) but hands no audio to the
// output: the WAV file stays a header of a few dozen bytes, below any limit, and the reference file
// is the largest write of the run.
RendererLookup learnOnlyHost()
{
    return [] (const juce::String&) -> Renderer {
        return [] (juce::AudioProcessor& p, const BusSetup& buses, SignalSource& main, SignalSource* side, SignalSink&,
                   const RenderSettings& settings, RenderReport& report) {
            Discard nowhere;
            return renderSignal (p, buses, main, side, nowhere, settings, report);
        };
    };
}
} // namespace

TEST_F (RenderWriteFailureTest, AFullDiskFailsTheRenderAndKeepsTheEarlierOutput)
{
    const auto earlier = juce::String::repeatedString ("earlier output ", 100);
    ASSERT_TRUE (dir.getChildFile ("out.wav").replaceWithText (earlier));
    ToolRun r;
    {
        test::ScopedFileSizeLimit full (100000); // one second of stereo float takes 384 000 bytes
        r = runWith ({ "--demo", "1", "out.wav" }, [] { return std::make_unique<test::GainDelayStandIn>(); });
    }
    EXPECT_EQ (r.exitCode, kExitFailure);
    EXPECT_NE (r.err.find ("out.wav"), std::string::npos) << r.err;
    EXPECT_EQ (dir.getChildFile ("out.wav").loadFileAsString(), earlier);
    EXPECT_EQ (allNames(), juce::StringArray { "out.wav" });
}

TEST_F (RenderWriteFailureTest, AFullDiskFailsSaveReferenceAndKeepsTheEarlierReference)
{
    const auto run = [] {
        std::ostringstream out, err;
        ToolRun r;
        r.exitCode = runRenderTool ({ "--demo", "3", "out.wav", "--host", "aax", "--save-reference", "ref.tirnelxeref" },
                                    [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, out,
                                    err, RunEnvironment {}, learnOnlyHost());
        r.err = err.str();
        return r;
    };
    const juce::String earlier = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Reference/>\r\n";
    ASSERT_TRUE (dir.getChildFile ("ref.tirnelxeref").replaceWithText (earlier));
    for (const std::size_t room : { 1000, 3000 }) // a learned reference takes about 4 000 bytes
    {
        SCOPED_TRACE (juce::String ((int) room) + " bytes of room");
        ToolRun r;
        {
            test::ScopedFileSizeLimit full (room);
            r = run();
        }
        EXPECT_EQ (r.exitCode, kExitFailure) << r.err;
        EXPECT_NE (r.err.find ("ref.tirnelxeref"), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (std::strerror (EFBIG)), std::string::npos) << r.err;
        EXPECT_NE (r.err.find ("out.wav was written, the reference was not"), std::string::npos) << r.err;
        EXPECT_EQ (dir.getChildFile ("ref.tirnelxeref").loadFileAsString(), earlier);
        EXPECT_EQ (allNames(), (juce::StringArray { "out.wav", "ref.tirnelxeref" }));
    }
    // With room, the same run saves a reference that loads back.
    const auto r = run();
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;
    VantrelTemplateLearnController c (nullptr, {});
    juce::String error;
    EXPECT_TRUE (c.loadReferenceFile (dir.getChildFile ("ref.tirnelxeref"), error)) << error;
    EXPECT_TRUE (c.hasReference());
}
} // namespace vantrel::render
