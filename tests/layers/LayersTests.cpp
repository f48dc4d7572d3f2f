// The project's folders include only folders below them: tools → product → gui / analysis / host →
// framework / dsp. The table names each folder's direct lower neighbours; a folder may include
// whatever those reach. An include of a folder the table does not reach from the including one
// (one that points up or sideways), or of a folder the table does not know, is reported.
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace layers_tests
{
namespace fs = std::filesystem;

// Each project folder and the folders directly below it.
const std::map<std::string, std::vector<std::string>>& layerTable()
{
    static const std::map<std::string, std::vector<std::string>> table {
        { "framework/processor", {} },
        { "dsp/spectrum", {} },
        { "dsp/base", { "dsp/spectrum" } },
        { "dsp/design", { "dsp/base" } },
        { "dsp/engine", { "dsp/design" } },
        { "analysis", { "dsp/engine", "framework/processor" } },
        { "resources", { "framework/processor" } },
        { "gui/skins", { "resources" } },
        { "gui/framework", { "gui/skins" } },
        { "gui/overlays", { "gui/framework" } },
        { "host/aax", { "framework/processor" } },
        { "product/processor", { "analysis", "resources" } },
        { "product/editor", { "product/processor", "gui/overlays" } },
        { "tools/art", {} },
        { "tools/aaxhost", { "host/aax", "framework/processor" } },
        { "tools/soak", { "tools/render" } },
        { "tools/render", { "tools/aaxhost", "product/processor" } },
        { "tools/host", { "tools/render", "product/editor" } },
    };
    return table;
}

// The table's folder holding a path ("dsp/engine/X.h" → "dsp/engine"), or "" for a path outside it.
std::string folderOf (const std::string& path)
{
    std::string best;
    for (const auto& [folder, below] : layerTable())
        if (path.rfind (folder + "/", 0) == 0 && folder.size() > best.size())
            best = folder;
    return best;
}

// Every folder a folder may include: itself and all the table reaches from it.
std::set<std::string> reachableFrom (const std::string& folder)
{
    std::set<std::string> seen { folder };
    std::vector<std::string> open { folder };
    while (! open.empty())
    {
        const auto f = open.back();
        open.pop_back();
        const auto it = layerTable().find (f);
        if (it == layerTable().end())
            continue;
        for (const auto& b : it->second)
            if (seen.insert (b).second)
                open.push_back (b);
    }
    return seen;
}

// The top-level folders whose includes are the project's own; other quoted includes (a file
// beside the includer, a generated header) are not folder to folder.
bool isProjectPath (const std::string& include)
{
    static const std::set<std::string> tops { "framework", "dsp", "analysis", "resources", "gui", "host",
                                              "product", "tools", "tests", "benchmarks" };
    const auto slash = include.find ('/');
    return slash != std::string::npos && tops.count (include.substr (0, slash)) > 0;
}

// The project path an include names, as the compiler finds it: a path starting "./" or "../", and a
// quoted one that exists beside the including file, from the including file's folder; any other from
// the project's root (its include folder). "" for a path that leaves the project.
std::string includedPath (const fs::path& root, const std::string& includer, const std::string& include, bool quoted)
{
    const auto folder = fs::path (includer).parent_path();
    const bool relative = include.rfind ("./", 0) == 0 || include.rfind ("../", 0) == 0;
    if (! relative && ! (quoted && fs::exists (root / folder / include)))
        return fs::path (include).lexically_normal().generic_string();
    const auto path = (folder / include).lexically_normal().generic_string();
    return path.rfind ("..", 0) == 0 ? std::string() : path;
}

// "file: include" for each include under `root` that the table does not allow, in either spelling
// ("..." or <...>).
std::vector<std::string> disallowedIncludes (const fs::path& root)
{
    static const std::regex includeLine (R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<std::string> found;
    for (const auto& [folder, below] : layerTable())
    {
        const auto dir = root / folder;
        if (! fs::is_directory (dir))
            continue;
        const auto allowed = reachableFrom (folder);
        for (const auto& entry : fs::recursive_directory_iterator (dir))
        {
            const auto ext = entry.path().extension().string();
            if (! entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            const auto file = fs::relative (entry.path(), root).generic_string();
            if (folderOf (file) != folder)
                continue; // a subfolder the table names itself
            std::ifstream in (entry.path());
            std::string line;
            std::smatch m;
            while (std::getline (in, line))
                if (std::regex_search (line, m, includeLine))
                {
                    const auto path = includedPath (root, file, m[2].str(), m[1].str() == "\"");
                    if (! isProjectPath (path))
                        continue;
                    const auto target = folderOf (path);
                    if (target.empty() || allowed.count (target) == 0)
                        found.push_back (file + ": " + m[2].str());
                }
        }
    }
    std::sort (found.begin(), found.end());
    return found;
}

TEST (Layers, EveryIncludeOfTheProjectPointsDown)
{
    const auto found = disallowedIncludes (TIRNEL_SOURCE_DIR);
    EXPECT_TRUE (found.empty()) << ::testing::PrintToString (found);
}

TEST (Layers, TheTableHasNoCircle)
{
    for (const auto& [folder, below] : layerTable())
        for (const auto& b : below)
        {
            EXPECT_EQ (layerTable().count (b), 1u) << folder << " names " << b << ", which has no row";
            EXPECT_EQ (reachableFrom (b).count (folder), 0u) << folder << " and " << b << " reach each other";
        }
}

TEST (Layers, UpwardSidewaysAndUnknownIncludesAreFound)
{
    // A small tree: only the included folders' names matter, not the files behind them.
    const fs::path root = makeUniqueTemporaryFolder ("layers").getFullPathName().toStdString();
    const auto write = [&] (const std::string& file, const std::string& text) {
        fs::create_directories ((root / file).parent_path());
        std::ofstream (root / file) << text;
    };
    write ("dsp/engine/Down.cpp", "#include \"dsp/base/Lanes2.h\"\n#include \"dsp/spectrum/RealFft.h\"\n#include <vector>\n"
                                  "#include \"Beside.h\"\n#include \"dsp/engine/Own.h\"\n");
    write ("dsp/design/Up.h", "#pragma once\n  #  include \"dsp/engine/DspEngine.h\"\n");
    write ("analysis/Up.cpp", "#include \"product/processor/ProductParameterTable.h\"\n");
    write ("gui/skins/Sideways.cpp", "#include \"analysis/LearnGrid.h\"\n");
    write ("framework/processor/Unknown.cpp", "#include \"dsp/nowhere/X.h\"\n#include \"tests/support/FileSizeLimit.h\"\n");
    write ("tools/host/Down.cpp", "#include \"tools/render/RenderTool.h\"\n#include \"dsp/base/Lanes4.h\"\n");
    // The other spellings: angle brackets, a path from the including file's folder, and a name
    // that stands beside the includer.
    write ("dsp/base/Angled.cpp", "#include <product/editor/TirnelEditor.h>\n#include <dsp/spectrum/RealFft.h>\n");
    write ("dsp/base/Relative.cpp", "#include \"../../product/processor/QualityMode.h\"\n#include \"../spectrum/Window.h\"\n"
                                    "#include \"./Own.h\"\n#include \"../../../outside/X.h\"\n");
    write ("gui/skins/deep/Local.h", "#pragma once\n");
    write ("gui/skins/deep/Beside.cpp", "#include \"Local.h\"\n");
    write ("analysis/Includes.cpp", "#include \"../gui/skins/deep/Local.h\"\n");
    const std::vector<std::string> expected { "analysis/Includes.cpp: ../gui/skins/deep/Local.h",
                                              "analysis/Up.cpp: product/processor/ProductParameterTable.h",
                                              "dsp/base/Angled.cpp: product/editor/TirnelEditor.h",
                                              "dsp/base/Relative.cpp: ../../product/processor/QualityMode.h",
                                              "dsp/design/Up.h: dsp/engine/DspEngine.h",
                                              "framework/processor/Unknown.cpp: dsp/nowhere/X.h",
                                              "framework/processor/Unknown.cpp: tests/support/FileSizeLimit.h",
                                              "gui/skins/Sideways.cpp: analysis/LearnGrid.h" };
    EXPECT_EQ (disallowedIncludes (root), expected);
    fs::remove_all (root);
}
} // namespace layers_tests
} // namespace vantrel::test
