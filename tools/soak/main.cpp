// tirnel-soak: the random-automation soak from the command line.
//   tirnel-soak [--seed N] [--blocks N] [--session N] [--progress]
// --session N skips to session N (the ones before are drawn, not run; block numbers stay).
// Exit 0 when every block stayed within its bound, 1 with a report on standard error otherwise
// (or a message when memory ran short), 2 for a bad command line.
#include "tools/soak/Soak.h"

#include "framework/processor/Platform.h"
#include "framework/processor/WorkerThread.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

int main (int argc, char* argv[])
{
    const vantrel::EndingThreadsWait endingThreads;
    vantrel::soak::SoakOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto number = [&] (auto& target) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            const auto v = std::strtoull (argv[++i], &end, 10);
            if (end == nullptr || *end != '\0')
                return false;
            target = static_cast<std::remove_reference_t<decltype (target)>> (v);
            return true;
        };
        bool ok = true;
        if (a == "--seed")
            ok = number (options.seed);
        else if (a == "--blocks")
            ok = number (options.blocks);
        else if (a == "--session")
            ok = number (options.firstSession);
        else if (a == "--progress")
            options.progress = true;
        else
            ok = false;
        if (! ok)
        {
            std::cerr << "Usage: tirnel-soak [--seed N] [--blocks N] [--session N] [--progress]\n";
            return 2;
        }
    }

    // Short of memory a session cannot be made or run: that is said, not a crash.
    juce::File folder;
    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Never the user's own settings: a fresh application-data folder for the run.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tirnel-soak", "", false);
        folder.createDirectory();
        vantrel::platform::setApplicationDataDirectoryOverride (folder);

        std::cout << "soak seed " << options.seed << ", " << options.blocks << " blocks" << std::endl;
        const auto summary = vantrel::soak::runSoak (options, std::cerr);
        std::cout << summary.blocks << " blocks, " << summary.frames << " frames, " << summary.sessions << " sessions, "
                  << summary.changes << " parameter changes; largest peak/bound " << summary.largestRatio << std::endl;

        vantrel::platform::setApplicationDataDirectoryOverride ({});
        folder.deleteRecursively();
        std::cout << (summary.passed ? "passed" : "FAILED") << std::endl;
        return summary.passed ? 0 : 1;
    }
    catch (const std::bad_alloc&)
    {
        try // the folder's removal may find no memory either
        {
            vantrel::platform::setApplicationDataDirectoryOverride ({});
            if (folder != juce::File())
                folder.deleteRecursively();
        }
        catch (const std::bad_alloc&)
        {
        }
        std::cerr << "tirnel-soak: error: not enough memory to run the soak (seed " << options.seed << "): no result\n";
        return 1;
    }
}
