// tirnel-render: loads the product through its plug-in factory, as a host does, and renders
// audio files offline. Everything but the factory and the standard streams lives in RenderTool.
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/RenderTool.h"

#include <iostream>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char* argv[])
{
    vantrel::render::turnBrokenPipesIntoErrors();
    const juce::ScopedJuceInitialiser_GUI juce;
    int code = vantrel::render::kExitOk;
    {
        const vantrel::render::StopSignals stopSignals; // Ctrl-C and SIGTERM stop a render cleanly
        juce::StringArray args;
        if (const auto r = vantrel::render::argumentsFromCommandLine (argc, argv, args); r.failed())
        {
            std::cerr << "tirnel-render: error: " << r.getErrorMessage() << "\n";
            return vantrel::render::kExitUsage;
        }
        code = vantrel::render::runRenderTool (
            args, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, std::cout, std::cerr,
            vantrel::render::RunEnvironment { isatty (STDERR_FILENO) != 0 }, vantrel::render::standardRenderHosts());
        std::cout.flush();
    }
    // From here on a stop signal takes its default action, which the shell reports as 128 + the
    // signal too; one that came while the run released its processor is not lost either.
    if (const int signal = vantrel::render::renderStopSignal().load(); signal != 0 && code == vantrel::render::kExitOk)
    {
        std::cerr << "tirnel-render: stopped by signal " << signal << " as it ended; every output was written\n";
        return 128 + signal;
    }
    if (! std::cout)
    {
        std::cerr << "tirnel-render: error: the standard output could not be written (its reader closed it, or its disk is full)\n";
        return code == vantrel::render::kExitOk ? vantrel::render::kExitFailure : code;
    }
    return code;
}
