// The whole render host behind the command line: parse the arguments, load the processor
// through the factory, apply preset, state code and parameter texts, render, report and plot.
// The program's main only supplies the product's factory and the standard streams, so the tests
// drive exactly what the command runs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

namespace vantrel::render
{
using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // bad input, files, processor
constexpr int kExitUsage = 2;   // bad arguments

// Renders and analyses longer than this (in seconds of audio) show a progress line on err when
// err is a terminal.
constexpr double kProgressMinimumSeconds = 2.0;

struct RunEnvironment
{
    bool errIsTerminal = false; // progress lines only where a person watches
    // Where given, what the run wrote and did not, as its end says it (for endOfProgram).
    juce::String* filesWritten = nullptr;
};

// Set by SIGINT, SIGTERM and SIGHUP while StopSignals is alive: the running render stops at its next
// block or stage, removes its temporary output and the tool exits with 128 + the signal number.
std::atomic<int>& renderStopSignal();

// Routes SIGINT, SIGTERM and SIGHUP to renderStopSignal for its lifetime; the previous handlers return after.
// A signal the program was started ignoring (nohup, a background job of a non-interactive shell) stays
// ignored. With a wake descriptor (a non-blocking pipe's write end) the handler also writes a byte to
// it, so that a loop polling the other end sees the signal without a timer of its own; once the
// destructor returns no handler writes to it any more, so the pipe may be closed then.
class StopSignals
{
public:
    explicit StopSignals (int wakeFd = -1);
    ~StopSignals();
    StopSignals (const StopSignals&) = delete;
    StopSignals& operator= (const StopSignals&) = delete;

private:
    static constexpr int kSignals = 3;
    struct sigaction previous[kSignals] {};
    bool routed[kSignals] {};
};

// A write to a pipe whose reader is gone (a closed standard output) fails with EPIPE instead of
// ending the program by SIGPIPE, for the rest of the process (its streams are flushed after main). A
// SIGPIPE the program was started ignoring stays ignored; programs it starts get the default back.
void turnBrokenPipesIntoErrors();

struct BusSetup;
class SignalSource;
class SignalSink;
struct RenderSettings;
struct RenderReport;

// Renders as renderSignal does but through a host: takes the processor the options were applied
// to (its buses set and prepared) and the signals.
using Renderer = std::function<juce::Result (juce::AudioProcessor& configured, const BusSetup& buses, SignalSource& main,
                                             SignalSource* sidechain, SignalSink& sink, const RenderSettings& settings,
                                             RenderReport& report)>;
// The renderer of a --host name, or null when the name is unknown here.
using RendererLookup = std::function<Renderer (const juce::String& host)>;

// The program's arguments as text. A name that is not valid UTF-8 cannot be held by a juce::File
// (its conversion loses or misreads the bytes), so it is refused with a message that says so.
juce::Result argumentsFromCommandLine (int argc, const char* const* argv, juce::StringArray& args);

// The exit of a program that printed its result on the standard output (outputWhole: all of it
// went), whose run ended with code: a stop signal that cut the printing short, or came after it, is
// said with what was and was not delivered, and ends with 128 + the signal; an output that could not
// be written fails the run, naming the files written where filesWritten says them.
int endOfProgram (const char* tool, int code, bool outputWhole, std::ostream& err, const juce::String& filesWritten = {});

int runRenderTool (const juce::StringArray& args, const ProcessorFactory& factory, std::ostream& out,
                   std::ostream& err, const RunEnvironment& environment = {}, const RendererLookup& hosts = {});
} // namespace vantrel::render
