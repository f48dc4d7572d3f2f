// The built plug-in module as a host sees it: its exported symbols, and registration through the
// stand-in host with all, some or none of the host's services.
#include "tests/support/TestEnvironment.h"
#include "tools/aaxhost/RegistrationSession.h"

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace vantrel::test
{
namespace
{
const char* const pluginPath = TIRNEL_AAX_PLUGIN_PATH;

// Gives what the command writes to its standard output. A command that cannot be started gives an
// empty text, which the caller then sees as a failed comparison.
std::string runCommand (const std::string& command)
{
    std::string output;
    // pclose is the deleter, so the stream is closed on each way out; unique_ptr does not call it
    // for a null pointer.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (::popen (command.c_str(), "r"), ::pclose);
    if (pipe == nullptr)
        return output;
    // A line longer than 511 characters arrives in several pieces, and appending them puts it
    // together again.
    char buffer[512];
    while (std::fgets (buffer, sizeof buffer, pipe.get()) != nullptr)
        output += buffer;
    return output;
}

TEST (PluginModule, ExportsExactlyTheSevenEntryPoints)
{
    // Only the dynamic symbols the module itself defines are listed, not those it imports. The
    // quotes keep a path with blanks in one piece.
    const auto listing = runCommand (std::string (TIRNEL_NM) + " -D --defined-only \"" + pluginPath + "\"");
    std::set<std::string> names;
    std::istringstream lines (listing);
    for (std::string line; std::getline (lines, line);)
    {
        // The symbol's name is the last column, after the address and the type letter. A line
        // without a blank is passed over.
        const auto lastBlank = line.rfind (' ');
        if (lastBlank != std::string::npos)
            names.insert (line.substr (lastBlank + 1));
    }
    // Whole sets are compared, so an extra export fails the test just as a lacking one does; the
    // raw listing is printed to tell which.
    EXPECT_EQ (names, std::set<std::string> (std::begin (ACFEntryPointNames), std::end (ACFEntryPointNames))) << listing;
}

// Each test opens the module anew in SetUp, and a module that cannot be opened ends the test there
// with the loader's message.
class PluginModuleTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        std::string error;
        module = aaxhost::PluginModule::open (pluginPath, error);
        ASSERT_NE (module, nullptr) << error;
    }

    // Makes a new host for each call, so nothing one registration leaves in its host reaches the
    // next. The results come back in outcome, and the returned text is the printed form in which
    // the tests look for lines.
    std::string registerWith (aaxhost::HostConfig config, aaxhost::RegistrationOutcome& outcome)
    {
        auto host = aaxhost::StandInHost::create (std::move (config));
        outcome = aaxhost::runRegistration (*module, *host);
        std::ostringstream printed;
        aaxhost::printRegistration (printed, outcome, *host);
        return printed.str();
    }

    std::unique_ptr<aaxhost::PluginModule> module;
};

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

TEST_F (PluginModuleTest, RegistersTheProductThroughTheStandInHost)
{
    aaxhost::RegistrationOutcome outcome;
    const auto printed = registerWith ({}, outcome);
    EXPECT_EQ (outcome.startup, 0);
    EXPECT_EQ (outcome.registration, 0) << printed;
    EXPECT_TRUE (outcome.gotDefinition);
    EXPECT_EQ (outcome.sdkVersion, 0x0000020300D5E5B4ull);
    EXPECT_EQ (outcome.canUnloadAfterRegistration, 0);
    // These are looked up as parts of the printed text, in no particular order, so other lines may
    // stand between them.
    for (const char* line : { "manufacturer: \"Vantrel\"", "package name: \"ZEL Tirnel XE\"", "package version: 0x20106",
                              "effect \"com.vantrel.ZELTirnelXE\"", "  name: \"ZEL Tirnel XE\"", "  category: 1",
                              "property 13 = 'jcbb'", "property 14 = 'jybb'", "property 13 = 'jccc'", "property 14 = 'jycc'",
                              "property 11 = 'Zelv'", "property 12 = 'Zlq7'", "property 51 = 0x00010002" })
        EXPECT_TRUE (contains (printed, line)) << line << "\n" << printed;
    // Mono and stereo only.
    EXPECT_TRUE (contains (printed, "  component 2\n"));
    // The line break belongs to the search, so that a longer number starting with the same digit
    // is not taken for this component.
    EXPECT_FALSE (contains (printed, "  component 3\n"));
    EXPECT_FALSE (contains (printed, "trace:")) << printed;
}

TEST_F (PluginModuleTest, RegistersWithEveryHostServicesVersionMissing)
{
    // The configuration is made inside the loop, so just one version is missing at a time and the
    // other two are still offered.
    for (int missing = 0; missing < 3; ++missing)
    {
        aaxhost::HostConfig config;
        config.hostServices[std::size_t (missing)] = false;
        aaxhost::RegistrationOutcome outcome;
        const auto printed = registerWith (config, outcome);
        EXPECT_EQ (outcome.registration, 0) << printed;
        EXPECT_EQ (outcome.canUnloadAfterRegistration, 0);
    }
}

TEST_F (PluginModuleTest, BrokenHostsGetResultCodesNotCrashes)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // changes a default configuration.
        void (*configure) (aaxhost::HostConfig&);
        ACFRESULT registration;
    };
    // A host that lacks the definition or the factory gets -20004, while a factory query that
    // answers with null gets -20042. In the last three cases registration still returns 0,
    // although the host lacks or refuses part of what describes an effect.
    const Case cases[] {
        { "no plug-in definition", [] (aaxhost::HostConfig& c) { c.offerPluginDefinition = false; }, -20004 },
        { "no component factory", [] (aaxhost::HostConfig& c) { c.offerComponentFactory = false; }, -20004 },
        { "null component factory", [] (aaxhost::HostConfig& c) { c.factoryQueryAnswersNull = true; }, -20042 },
        { "no effect descriptor", [] (aaxhost::HostConfig& c) { c.effectDescriptorVersions = 0; }, 0 },
        { "descriptions refused", [] (aaxhost::HostConfig& c) { c.descriptionAnswer = -20012; }, 0 },
        { "old property maps", [] (aaxhost::HostConfig& c) { c.propertyMapVersions = 1; c.offerDescriptionHost = false; }, 0 },
    };
    for (const auto& c : cases)
    {
        aaxhost::HostConfig config;
        c.configure (config);
        aaxhost::RegistrationOutcome outcome;
        const auto printed = registerWith (config, outcome);
        EXPECT_EQ (outcome.registration, c.registration) << c.what << "\n" << printed;
        EXPECT_EQ (outcome.canUnloadAfterRegistration, 0) << c.what;
    }

    // From here on the entry points are called directly, without a host. A missing place for the
    // definition is reported ahead of the missing host: with both null the answer is the null
    // argument code, not -20004.
    IACFPluginDefinition* definition = nullptr;
    EXPECT_EQ (module->registerPlugin (nullptr, &definition), -20004);
    EXPECT_EQ (module->registerPlugin (nullptr, nullptr), AAX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ (module->getSDKVersion (nullptr), AAX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ (module->registerComponent (nullptr, nullptr, nullptr), 0);
    EXPECT_EQ (module->getClassFactory (nullptr, nullptr, nullptr, nullptr), -20009);
    EXPECT_EQ (module->startup (nullptr), 0);
    EXPECT_EQ (module->shutdown (nullptr), 0);
}

TEST_F (PluginModuleTest, StemFormatFeatureWidensTheSearchButNotTheProduct)
{
    aaxhost::HostConfig config;
    config.offerStemFormatFeature = true;
    config.stemFormatSupportLevel = 4;
    // The host claims support for each of these further formats, and still the printed components
    // must end where they do for a host without the feature.
    for (AAX_EStemFormat f : { 0x000D000A, 0x00140009, 0x000E0004, 0x00120009, 0x00130010 })
        config.stemFormatLevels[f] = 2;
    aaxhost::RegistrationOutcome outcome;
    const auto printed = registerWith (config, outcome);
    EXPECT_EQ (outcome.registration, 0);
    EXPECT_TRUE (contains (printed, "  component 2\n"));
    EXPECT_FALSE (contains (printed, "  component 3\n"));
}
} // namespace
} // namespace vantrel::test
