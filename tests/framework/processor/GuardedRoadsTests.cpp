// Outside XML and audio reach JUCE's parsers only through their guarded roads: the source tree is
// searched for every other call of JUCE's XML parser or of an audio format's reader factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{
namespace fs = std::filesystem;

// The text without its comments and string literals, line breaks kept, so a comment naming a
// parser is no call and a line number still points at the line.
std::string codeOnly (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    enum { code, line, block, string, character } state = code;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state)
        {
            case code:
                if (c == '/' && next == '/') { state = line; ++i; continue; }
                if (c == '/' && next == '*') { state = block; ++i; continue; }
                if (c == '"') state = string;
                else if (c == '\'') state = character;
                out += c;
                break;
            case line:
                if (c == '\n') { state = code; out += c; }
                break;
            case block:
                if (c == '*' && next == '/') { state = code; ++i; }
                else if (c == '\n') out += c;
                break;
            case string:
            case character:
                if (c == '\\') { ++i; continue; }
                if (c == (state == string ? '"' : '\'')) { state = code; out += c; }
                else if (c == '\n') { state = code; out += c; }
                break;
        }
    }
    return out;
}

struct Finding
{
    std::string file;
    int line;
    std::string text;
};

// Every call matching pattern in the program's sources (tests and benchmarks read what the
// program wrote, so they may use JUCE's parsers directly), except in the allowed files.
// Files that name none of the keywords are not searched further.
std::vector<Finding> callsOutside (const std::regex& pattern, const std::vector<std::string>& keywords,
                                   const std::set<std::string>& allowed)
{
    const fs::path root (TIRNEL_SOURCE_ROOT);
    std::vector<Finding> found;
    for (auto it = fs::recursive_directory_iterator (root); it != fs::recursive_directory_iterator(); ++it)
    {
        const auto relative = fs::relative (it->path(), root).generic_string();
        const auto name = it->path().filename().string();
        if (it->is_directory())
        {
            if (name.rfind ('.', 0) == 0 || name.rfind ("build", 0) == 0 || relative == "tests" || relative == "benchmarks")
                it.disable_recursion_pending();
            continue;
        }
        const auto extension = it->path().extension().string();
        if ((extension != ".cpp" && extension != ".h" && extension != ".mm") || allowed.count (relative) != 0)
            continue;
        std::ifstream in (it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bool named = false;
        for (const auto& k : keywords)
            named = named || text.str().find (k) != std::string::npos;
        if (! named)
            continue;
        std::istringstream lines (codeOnly (text.str()));
        std::string lineText;
        for (int number = 1; std::getline (lines, lineText); ++number)
            if (std::regex_search (lineText, pattern))
                found.push_back ({ relative, number, lineText });
    }
    return found;
}

std::string listed (const std::vector<Finding>& findings)
{
    std::string s;
    for (const auto& f : findings)
        s += f.file + ":" + std::to_string (f.line) + ": " + f.text + "\n";
    return s;
}
} // namespace

TEST (GuardedRoads, NoXmlIsParsedOutsideTheGuardedReader)
{
    const std::regex parser (R"(\bXmlDocument\b|\bparseXML\w*\s*\(|\bparseXMLIfTagMatches\b)");
    const auto found = callsOutside (parser, { "XmlDocument", "parseXML" }, { "framework/processor/GuardedXml.cpp" });
    EXPECT_TRUE (found.empty()) << "JUCE's XML parser called outside the guarded reader:\n" << listed (found);
}

TEST (GuardedRoads, NoAudioFileIsOpenedOutsideTheCheckedRoad)
{
    const std::regex reader (R"(\bcreateReaderFor\s*\(|\bcreateMemoryMappedReader\s*\(|\bAudioFormatReaderSource\b)");
    const auto found = callsOutside (reader, { "createReaderFor", "createMemoryMappedReader", "AudioFormatReaderSource" },
                                     { "analysis/CheckedAudioFile.cpp" });
    EXPECT_TRUE (found.empty()) << "an audio reader made outside the checked road:\n" << listed (found);
}

TEST (GuardedRoads, TheSearchFindsACallAndSkipsComments)
{
    const std::regex parser (R"(\bparseXML\w*\s*\()");
    const auto code = codeOnly ("// juce::parseXML (x)\n/* parseXML (y) */ auto a = \"parseXML (z)\";\nauto e = juce::parseXML (t);\n");
    std::istringstream lines (code);
    std::vector<int> hits;
    std::string line;
    for (int n = 1; std::getline (lines, line); ++n)
        if (std::regex_search (line, parser))
            hits.push_back (n);
    EXPECT_EQ (hits, std::vector<int> { 3 });
}
} // namespace vantrel::test
