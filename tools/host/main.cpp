// tirnel-host: the product's editor in a window over a running processor, with audio from a device
// or a paced thread. Everything but the standard streams lives in HostSession.
#include "tools/host/HostSession.h"
#include "gui/framework/WindowManagerAtoms.h"

#include "tools/render/RenderTool.h"

#include <iostream>

int main (int argc, char* argv[])
{
    vantrel::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    if (const auto r = vantrel::render::argumentsFromCommandLine (argc, argv, args); r.failed())
    {
        std::cerr << "tirnel-host: error: " << r.getErrorMessage() << "\n";
        return vantrel::host::kExitUsage;
    }
    return vantrel::host::runHostTool (args, std::cout, std::cerr);
}
