// tirnel-host: the product's editor in a window over a running processor, with audio from a device
// or a paced thread. Everything but the standard streams lives in HostSession.
#include "tools/host/HostSession.h"
#include "framework/processor/WorkerThread.h"
#include "gui/framework/WindowManagerAtoms.h"

#include "tools/render/RenderTool.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const vantrel::EndingThreadsWait endingThreads;
    vantrel::render::turnBrokenPipesIntoErrors();
    vantrel::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    if (const auto r = vantrel::render::argumentsFromCommandLine (argc, argv, args); r.failed())
    {
        std::cerr << "tirnel-host: error: " << r.getErrorMessage() << "\n";
        return vantrel::host::kExitUsage;
    }
    const int code = vantrel::host::runHostTool (args, std::cout, std::cerr);
    if (! (std::cout << std::flush))
    {
        std::cerr << "tirnel-host: error: the standard output could not be written (its reader closed it, or its disk is full)\n";
        return code == vantrel::host::kExitOk ? vantrel::host::kExitFailure : code;
    }
    return code;
}
