// tirnel-render: loads the product through its plug-in factory, as a host does, and renders
// audio files offline. Everything but the factory and the standard streams lives in RenderTool.
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/RenderTool.h"

#include <iostream>
#include <new>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
int run (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    int code = vantrel::render::kExitOk;
    juce::String filesWritten;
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
            vantrel::render::RunEnvironment { isatty (STDERR_FILENO) != 0, &filesWritten },
            vantrel::render::standardRenderHosts());
        std::cout.flush();
    }
    // From here on a stop signal takes its default action, which the shell reports as 128 + the
    // signal too; one that came while the run released its processor is not lost either.
    return vantrel::render::endOfProgram ("tirnel-render", code, static_cast<bool> (std::cout), std::cerr, filesWritten);
}
} // namespace

int main (int argc, char* argv[])
{
    vantrel::render::turnBrokenPipesIntoErrors();
    try
    {
        return run (argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // Past the run's own catch (JUCE's start or end, the arguments): a literal by the system's
        // own write, as the report needs no memory.
        static constexpr char kNoMemory[] = "tirnel-render: error: not enough memory to run\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNoMemory, sizeof kNoMemory - 1);
        return vantrel::render::kExitFailure;
    }
}
