// tirnel-render: loads the product through its plug-in factory, as a host does, and renders
// audio files offline. Everything but the factory and the standard streams lives in RenderTool.
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/RenderTool.h"

#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return vantrel::render::runRenderTool (
        args, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, std::cout, std::cerr,
        vantrel::render::standardRenderHosts());
}
