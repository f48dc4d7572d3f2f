// tirnel-soak: the random-automation soak from the command line.
//   tirnel-soak [--seed N] [--blocks N] [--session N] [--progress]
// --session N skips to session N (the ones before are drawn, not run; block numbers stay).
// Exit 0 when every block stayed within its bound, 1 with a report on standard error otherwise
// (or a message when memory ran short), 2 for a bad command line.
#include "tools/soak/Soak.h"

#include "framework/processor/Platform.h"
#include "framework/processor/WorkerThread.h"
#include "tools/render/RenderTool.h"

#include <juce_events/juce_events.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace
{
std::atomic<int> stopSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onStop (int signal)
{
    stopSignal.store (signal);
}

// Ctrl-C, SIGTERM and SIGHUP end the run at its next block, so that its settings folder goes with
// it; without SA_RESTART, so a report waiting for its reader is let go too. A signal the program
// was started ignoring (nohup) stays ignored.
void routeStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset (&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction previous {};
        if (::sigaction (signal, nullptr, &previous) == 0 && ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_IGN))
            ::sigaction (signal, &action, nullptr);
    }
}

// The exit of a run whose report went to the standard output (whole: all of it went).
int reported (int code, bool whole)
{
    if (const int signal = stopSignal.load(); signal != 0)
    {
        std::cerr << "tirnel-soak: stopped by signal " << signal
                  << (whole ? " as it ended; its result was printed" : " while it printed its result: the standard output did not take all of it")
                  << "\n";
        return 128 + signal;
    }
    if (! whole)
    {
        std::cerr << "tirnel-soak: error: the standard output could not be written (its reader closed it, or its disk is full)\n";
        return code == 0 ? 1 : code;
    }
    return code;
}

int run (int argc, char* argv[])
{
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

    routeStopSignals();
    // A report whose reader is gone (| head) is an error said as one, not a death by SIGPIPE.
    vantrel::render::turnBrokenPipesIntoErrors();
    options.stop = &stopSignal;
    // Short of memory a session cannot be made or run: that is said, not a crash.
    juce::File folder;
    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Never the user's own settings: a fresh application-data folder for the run, made
        // atomically so that soaks run side by side never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tirnel-soak-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::cerr << "tirnel-soak: error: cannot create a temporary folder: " << std::strerror (errno) << "\n";
            return 1;
        }
        folder = juce::File (juce::String (pattern));
        vantrel::platform::setApplicationDataDirectoryOverride (folder);

        std::cout << "soak seed " << options.seed << ", " << options.blocks << " blocks" << std::endl;
        const auto summary = vantrel::soak::runSoak (options, std::cerr);
        std::cout << summary.blocks << " blocks, " << summary.frames << " frames, " << summary.sessions << " sessions, "
                  << summary.changes << " parameter changes; largest peak/bound " << summary.largestRatio << std::endl;

        vantrel::platform::setApplicationDataDirectoryOverride ({});
        folder.deleteRecursively();
        if (summary.stoppedBySignal != 0)
        {
            std::cerr << "tirnel-soak: stopped by signal " << summary.stoppedBySignal << " after " << summary.blocks
                      << " blocks; no result\n";
            return 128 + summary.stoppedBySignal;
        }
        std::cout << (summary.passed ? "passed" : "FAILED") << std::endl;
        return reported (summary.passed ? 0 : 1, static_cast<bool> (std::cout));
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
} // namespace

int main (int argc, char* argv[])
{
    const vantrel::EndingThreadsWait endingThreads;
    try
    {
        return run (argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // Past the run's own catch (the arguments): a literal by the system's own write.
        static constexpr char kNoMemory[] = "tirnel-soak: error: not enough memory to run the soak: no result\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
        return 1;
    }
}
