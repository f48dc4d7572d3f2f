// tirnel-host: the product's editor in a window over a running processor, with audio from a device
// or a paced thread. Everything but the standard streams lives in HostSession.
#include "tools/host/HostSession.h"
#include "gui/framework/WindowManagerAtoms.h"

#include "framework/processor/GuardedXml.h"

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    vantrel::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // JUCE's own conversion runs past its buffers on invalid UTF-8: check first.
        juce::String arg;
        if (! vantrel::stringFromUtf8 (argv[i], std::strlen (argv[i]), arg))
        {
            std::cerr << "tirnel-host: error: argument " << i << " is not valid UTF-8 text\n";
            return vantrel::host::kExitUsage;
        }
        args.add (arg);
    }
    return vantrel::host::runHostTool (args, std::cout, std::cerr);
}
