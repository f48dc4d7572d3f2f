// Importing a local data package of 20 000 small files (about 100 bytes each, stored): unpacking
// with every entry's CRC checked, the backup of a current folder of the same size, the swap and the
// removal of the replaced folder. Files are synced once per package (four file-system syncs per
// import, no sync per file); one sync per file took about 80 s for such a package. What remains is
// the file system's own cost of creating, renaming and unlinking 60 000 files (under strace, the
// unlinks of the replaced folder take most of it on an ext4 disk mounted with discard).
#include "benchmarks/support/ScratchAppData.h"
#include "gui/overlays/LocalData.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kFiles = 20000;

juce::File makePackage (const juce::File& folder)
{
    juce::ZipFile::Builder builder;
    for (int i = 0; i < kFiles; ++i)
    {
        const auto name = i == 0 ? juce::String ("global.conf") : "presets/" + juce::String (i % 100) + "/p" + juce::String (i) + ".xml";
        const auto text = "<preset id=\"" + juce::String (i) + "\">" + juce::String::repeatedString ("x", 70) + "</preset>";
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time (2024, 0, 1, 0, 0));
    }
    const auto package = folder.getChildFile ("package.zip");
    package.deleteFile();
    juce::FileOutputStream out (package);
    builder.writeToStream (out, nullptr);
    return package;
}

void BM_ImportPackageOf20000Files (benchmark::State& state)
{
    const auto& root = vantrel::bench::scratch().folder;
    const auto package = makePackage (root);
    vantrel::LocalDataFolders folders { root.getChildFile ("Vantrel"), root.getChildFile ("Vantrel.temp"),
                                        root.getChildFile ("Vantrel.old") };
    // The first import fills the data folder, so each measured one also backs up 20 000 files.
    if (! vantrel::importLocalDataPackage (package, folders).ok)
        state.SkipWithError ("the first import failed");
    for (auto _ : state)
    {
        const auto r = vantrel::importLocalDataPackage (package, folders);
        if (! r.ok)
            state.SkipWithError (r.text.toRawUTF8());
    }
    vantrel::removeFolder (folders.data);
    vantrel::removeFolder (folders.backup);
}
BENCHMARK (BM_ImportPackageOf20000Files)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
