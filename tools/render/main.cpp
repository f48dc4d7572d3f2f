// tirnel-render: loads the product through its plug-in factory, as a host does, and renders
// audio files offline. Everything but the factory and the standard streams lives in RenderTool.
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/RenderTool.h"

#include "framework/processor/GuardedXml.h"

#include <cstring>
#include <iostream>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const vantrel::render::StopSignals stopSignals; // Ctrl-C and SIGTERM stop a render cleanly
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // JUCE's own conversion runs past its buffers on invalid UTF-8: check first.
        juce::String arg;
        if (! vantrel::stringFromUtf8 (argv[i], std::strlen (argv[i]), arg))
        {
            std::cerr << "tirnel-render: error: argument " << i << " is not valid UTF-8 text\n";
            return vantrel::render::kExitUsage;
        }
        args.add (arg);
    }
    return vantrel::render::runRenderTool (
        args, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, std::cout, std::cerr,
        vantrel::render::RunEnvironment { isatty (STDERR_FILENO) != 0 }, vantrel::render::standardRenderHosts());
}
