// The local data import road. An input that starts with "P" is offered as a package as it is;
// any other input describes entries that are packed (stored or deflated) and then damaged at the
// places the input names. Either way the user's folder keeps its contents unless the import
// reports success, nothing lands outside the data folder, and the scratch folder is gone. For a
// packed input, an import that reports success must bring exactly the bytes that were packed: a
// damaged entry may be refused, never unpacked as something else.
#include "gui/overlays/LocalData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using Tree = std::map<std::string, std::string>;
namespace fs = std::filesystem;

Tree readTree (const juce::File& folder)
{
    Tree t;
    const fs::path root (folder.getFullPathName().toStdString());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator (root, ec); ! ec && it != fs::recursive_directory_iterator();
         it.increment (ec))
        if (it->is_regular_file() && ! it->is_symlink())
        {
            juce::MemoryBlock bytes;
            juce::File (it->path().string()).loadFileAsData (bytes);
            t[fs::relative (it->path(), root).string()] = std::string (static_cast<const char*> (bytes.getData()),
                                                                       bytes.getSize());
        }
    return t;
}

// Reads the input as a little script of entries and damage.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The packed bytes, and the content of each entry in order; damage is applied afterwards.
juce::MemoryBlock pack (Reader& in, std::vector<std::string>& packed)
{
    static const char* const names[] { "a.txt", "presets/p.xml", "sub/deep/c.bin", "...", "ZEL Tirnel XE.conf" };
    const auto flags = in.byte();
    const int level = (flags & 1) != 0 ? 9 : 0;
    const int extra = (flags >> 1) & 3;
    juce::ZipFile::Builder builder;
    for (int i = 0; i <= extra; ++i)
    {
        const std::string name = i == 0 ? "global.conf" : names[in.byte() % std::size (names)];
        std::string content;
        for (int n = in.byte(); n > 0 && in.more(); --n)
            content += (char) in.byte();
        packed.push_back (content);
        builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), level,
                          juce::String::fromUTF8 (name.c_str()), juce::Time (2024, 0, 1, 0, 0));
    }
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return { out.getData(), out.getDataSize() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    const auto root = fuzz::makerFolder().getSiblingFile ("package-fuzz");
    std::error_code ignored;
    fs::remove_all (root.getFullPathName().toStdString(), ignored);
    LocalDataFolders folders { root.getChildFile ("Vantrel"), root.getChildFile ("Vantrel.temp"),
                               root.getChildFile ("Vantrel.old") };
    folders.data.createDirectory();
    fuzz::require (folders.data.getChildFile ("global.conf").replaceWithText ("original", false, false, nullptr),
                   "the fixture is written");
    const auto archive = root.getChildFile ("in.zip");

    const bool raw = size > 0 && data[0] == 'P';
    std::vector<std::string> packed;
    if (raw)
        fuzz::writeBytes (archive, data, size);
    else
    {
        Reader in { data, size };
        auto bytes = pack (in, packed);
        // Each further three bytes damage one byte of the package: where (two bytes) and how. Four
        // at most: forging a consistent entry with other content takes more (the data and a CRC
        // of four bytes in the directory, and the local header's CRC or its flags).
        auto* p = static_cast<std::uint8_t*> (bytes.getData());
        for (int k = 0; k < 4 && in.at + 3 <= in.size; ++k)
        {
            const std::size_t where = in.byte() | (in.byte() << 8);
            const auto change = in.byte();
            if (bytes.getSize() > 0)
                p[where % bytes.getSize()] ^= change;
        }
        fuzz::writeBytes (archive, p, bytes.getSize());
    }

    const auto r = importLocalDataPackage (archive, folders, { 64, 1 << 20 });
    fuzz::require (! folders.temp.exists(), "the scratch folder is deleted");
    if (! r.ok)
        fuzz::require (readTree (folders.data) == Tree { { "global.conf", "original" } }, "a refused package changes nothing");
    else
    {
        fuzz::require (folders.data.getChildFile ("global.conf").existsAsFile(), "an import brings global.conf");
        fuzz::require (readTree (folders.backup) == Tree { { "global.conf", "original" } }, "the backup holds the old data");
        if (! raw)
        {
            // Names may have been changed consistently (a different, valid package); the content of
            // each entry may not.
            juce::ZipFile zip (archive);
            fuzz::require (zip.getNumEntries() == (int) packed.size(), "every packed entry is imported");
            Tree expected;
            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const auto name = zip.getEntry (i)->filename.toStdString();
                if (name.empty() || name.back() != '/')
                    expected[name] = packed[(std::size_t) i];
            }
            fuzz::require (readTree (folders.data) == expected, "what is imported is what was packed, byte for byte");
        }
    }
    // The standard library's listing: JUCE's iterator would not show names made only of dots.
    for (const auto& e : fs::directory_iterator (root.getFullPathName().toStdString()))
    {
        const auto name = e.path().filename().string();
        fuzz::require (name == "Vantrel" || name == "Vantrel.old" || name == "in.zip", "nothing lands outside");
    }
    return 0;
}
