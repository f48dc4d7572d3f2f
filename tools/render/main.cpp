// tirnel-render: loads the product through its plug-in factory, as a host does, and renders
// audio files offline. Everything but the factory and the standard streams lives in RenderTool.
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/RenderTool.h"

#include <iostream>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const vantrel::render::StopSignals stopSignals; // Ctrl-C and SIGTERM stop a render cleanly
    juce::StringArray args;
    if (const auto r = vantrel::render::argumentsFromCommandLine (argc, argv, args); r.failed())
    {
        std::cerr << "tirnel-render: error: " << r.getErrorMessage() << "\n";
        return vantrel::render::kExitUsage;
    }
    return vantrel::render::runRenderTool (
        args, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, std::cout, std::cerr,
        vantrel::render::RunEnvironment { isatty (STDERR_FILENO) != 0 }, vantrel::render::standardRenderHosts());
}
