// tirnel-host: the product's editor in a window over a running processor, with audio from a device
// or a paced thread. Everything but the standard streams lives in HostSession.
#include "tools/host/HostSession.h"
#include "framework/processor/WorkerThread.h"
#include "gui/framework/WindowManagerAtoms.h"

#include "tools/render/RenderTool.h"

#include <unistd.h>

#include <iostream>
#include <new>

namespace
{
int run (int argc, char* argv[])
{
    vantrel::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    if (const auto r = vantrel::render::argumentsFromCommandLine (argc, argv, args); r.failed())
    {
        std::cerr << "tirnel-host: error: " << r.getErrorMessage() << "\n";
        return vantrel::host::kExitUsage;
    }
    const int code = vantrel::host::runHostTool (args, std::cout, std::cerr);
    const bool whole = static_cast<bool> (std::cout << std::flush);
    return vantrel::render::endOfProgram ("tirnel-host", code, whole, std::cerr);
}
} // namespace

int main (int argc, char* argv[])
{
    const vantrel::EndingThreadsWait endingThreads;
    vantrel::render::turnBrokenPipesIntoErrors();
    try
    {
        return run (argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // Past the session's own catch (JUCE's start or end, the arguments): a literal by the
        // system's own write, as the report needs no memory.
        static constexpr char kNoMemory[] = "tirnel-host: error: not enough memory to run\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
        return vantrel::host::kExitFailure;
    }
}
