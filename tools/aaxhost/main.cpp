// tirnel-aaxhost: loads an AAX plug-in module into the stand-in host and prints what it registers.
#include "tools/aaxhost/RegistrationSession.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <new>

namespace
{
void usage()
{
    std::cerr << "usage: tirnel-aaxhost [options] <plug-in module>\n"
                 "  --no-host-services-v1|v2|v3   the host lacks that host-services version\n"
                 "  --no-description-host         the host offers no description services\n"
                 "  --stem-format-feature         the host decides stem formats per format (all supported)\n"
                 "  --property-map-versions N     property-map versions the host offers (1..3)\n";
}
} // namespace

// Gives exit code 2 for a bad command line, 1 when the module can't be loaded, printed or
// registered, and 0 when it registered with result zero.
static int run (int argc, char** argv)
{
    aaxhost::HostConfig config;
    const char* path = nullptr;
    // Options and the path may come in any order, and when several paths are given the last one
    // wins.
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strcmp (a, "--no-host-services-v1") == 0)
            config.hostServices[0] = false;
        else if (std::strcmp (a, "--no-host-services-v2") == 0)
            config.hostServices[1] = false;
        else if (std::strcmp (a, "--no-host-services-v3") == 0)
            config.hostServices[2] = false;
        else if (std::strcmp (a, "--no-description-host") == 0)
            config.offerDescriptionHost = false;
        else if (std::strcmp (a, "--stem-format-feature") == 0)
            config.offerStemFormatFeature = true;
        else if (std::strcmp (a, "--property-map-versions") == 0 && i + 1 < argc)
            config.propertyMapVersions = std::atoi (argv[++i]);
        else if (a[0] == '-')
        {
            // A final --property-map-versions lands here too, because its own branch asks for a
            // following value, which ++i then consumes.
            usage();
            return 2;
        }
        else
            path = a;
    }
    if (path == nullptr)
    {
        usage();
        return 2;
    }
    if (config.offerStemFormatFeature)
        config.stemFormatSupportLevel = 2;

    std::string error;
    // Declared before the host, so at return the host is destroyed first and the module last.
    auto module = aaxhost::PluginModule::open (path, error);
    if (module == nullptr)
    {
        std::cerr << "tirnel-aaxhost: " << error << "\n";
        return 1;
    }
    auto host = aaxhost::StandInHost::create (config);
    const auto outcome = aaxhost::runRegistration (*module, *host);
    aaxhost::printRegistration (std::cout, outcome, *host);
    // Buffered text may fail to reach its target until the flush, so the stream is tested after
    // it; earlier write errors show here as well.
    if (! (std::cout << std::flush))
    {
        std::cerr << "tirnel-aaxhost: error: the registration could not be printed whole on the standard output\n";
        return 1;
    }
    // Tested after printing, so whatever did register can still be read.
    if (host->ranShortOfMemory())
    {
        std::cerr << "tirnel-aaxhost: error: not enough memory: the host could not make a component the module asked for\n";
        return 1;
    }
    // Any non-zero result becomes 1, because an exit status keeps just eight bits: a result of 256
    // would otherwise read as success.
    return outcome.registration == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // A literal by the system's own write: the report needs no memory.
        static constexpr char kNoMemory[] = "tirnel-aaxhost: error: not enough memory to load and register the module\n";
        // The minus one drops the literal's closing zero byte from the output.
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
        return 1;
    }
}
