// The render host's run, step by step.
#include "tools/render/RenderTool.h"

#include "framework/processor/CheckedFileWrite.h"

#include "tools/render/DemoSignal.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/GuardedXml.h"
#include "tools/render/Automation.h"
#include "tools/render/LearnSession.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/ProcessorControl.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/ResponsePlot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <thread>

namespace vantrel::render
{
namespace
{
constexpr const char* kToolName = "tirnel-render";

struct Run
{
    std::ostream& out;
    std::ostream& err;

    int fail (const juce::String& message) const
    {
        err << kToolName << ": error: " << message << "\n";
        return kExitFailure;
    }
    void warn (const juce::String& message) const { err << kToolName << ": warning: " << message << "\n"; }
};

std::atomic<int>& stopWakeFd()
{
    static std::atomic<int> fd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free, "read in a signal handler");
    return fd;
}

// Handlers between reading the wake descriptor and the end of their write: the descriptor is not
// let go while one may still write to it.
std::atomic<int>& wakeWriters()
{
    static std::atomic<int> count { 0 };
    return count;
}

constexpr int kStopSignalNumbers[] = { SIGINT, SIGTERM, SIGHUP };

void onStopSignal (int signal)
{
    renderStopSignal().store (signal); // a lock-free atomic: safe in a signal handler
    wakeWriters().fetch_add (1);
    if (const int fd = stopWakeFd().load(); fd >= 0)
    {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1); // a full pipe is awake already
        errno = saved;
    }
    wakeWriters().fetch_sub (1);
}

void onBrokenPipe (int) {}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Lends a stream to a writer that insists on deleting the stream it is given.
class BorrowedOutputStream final : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& s) : stream (s) {}
    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 p) override { return stream.setPosition (p); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t n) override { return stream.write (data, n); }

private:
    juce::OutputStream& stream;
};
// The same file under any name (a link, a hard link, another spelling): device and inode.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat x, y;
    return ::stat (a.getFullPathName().toRawUTF8(), &x) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// "the input NAME" (or sidechain, reference) when file is one of the run's inputs, else empty.
juce::String inputNamed (const RenderOptions& o, const juce::File& file)
{
    const std::pair<juce::String, const char*> inputs[] { { o.demo ? juce::String() : o.inputPath, "the input " },
                                                          { o.sidechainPath, "the sidechain " },
                                                          { o.referencePath, "the reference " },
                                                          { o.automationPath, "the automation " } };
    for (const auto& [path, role] : inputs)
        if (path.isNotEmpty() && sameFile (fileFromArgument (path), file))
            return role + fileFromArgument (path).getFullPathName();
    return {};
}

// The exit of a run a signal stopped: nothing was written, 128 + the signal.
int stoppedBySignal (const Run& run, int signal)
{
    run.fail ("stopped by signal " + juce::String (signal) + "; no output was written");
    return 128 + signal;
}

// The run's output files as they are written, so that a stop names what it leaves.
class OutputFiles
{
public:
    void expect (const juce::String& what) { due.add (what); }
    void written (const juce::String& what)
    {
        due.removeString (what);
        done.add (what);
    }
    // "no output was written", or what was and what was not.
    juce::String whatStays() const
    {
        if (done.isEmpty())
            return "no output was written";
        auto text = listed (done) + (done.size() == 1 ? " was written" : " were written");
        if (! due.isEmpty())
            text << ", " << listed (due) << (due.size() == 1 ? " was not" : " were not");
        return text;
    }

private:
    static juce::String listed (const juce::StringArray& items)
    {
        juce::String text;
        for (int i = 0; i < items.size(); ++i)
            text << (i == 0 ? "" : i == items.size() - 1 ? " and " : ", ") << items[i];
        return text;
    }
    juce::StringArray due, done;
};

// The exit of a run a signal stopped between its stages: what was written whole stays, and is named.
int stoppedBetweenStages (const Run& run, int signal, const OutputFiles& files)
{
    run.fail ("stopped by signal " + juce::String (signal) + "; " + files.whatStays());
    return 128 + signal;
}

// The exit of an input's open that failed. A stop makes the open's reads give nothing at once, so
// a signal that came during it, not the file, is the reason.
int failedOpen (const Run& run, const juce::Result& opened, const juce::String& role)
{
    if (const int signal = renderStopSignal().load(); signal != 0)
        return stoppedBySignal (run, signal);
    return run.fail (role + opened.getErrorMessage());
}

juce::Result writeWav (juce::AudioProcessor& processor, const BusSetup& buses, SignalSource& main,
                       SignalSource* sidechain, const RenderSettings& settings, const juce::File& target,
                       RenderReport& report, const Renderer& renderer)
{
    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create the folder of " + target.getFullPathName());

    // The file appears under its name only when complete and synced: nothing partial is left behind
    // and a full disk is reported, whatever the WAV writer makes of the failed write.
    auto outcome = juce::Result::ok();
    bool fileFailed = false;
    const auto written = writeFileChecked (target, [&] (CheckedFileOutputStream& file) {
        juce::WavAudioFormat wav;
        // The WAV writer deletes its stream; the file's stream stays with the write road.
        auto borrowed = std::make_unique<BorrowedOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (borrowed.get(), main.getSampleRate(),
                                 (unsigned int) processor.getMainBusNumOutputChannels(), 32, {}, 0));
        if (writer != nullptr)
            borrowed.release(); // the writer owns it now
        else
        {
            outcome = juce::Result::fail ("cannot write a WAV file at " + juce::String (main.getSampleRate()) + " Hz");
            return false;
        }
        WriterSink sink (*writer);
        outcome = renderer ? renderer (processor, buses, main, sidechain, sink, settings, report)
                           : renderSignal (processor, buses, main, sidechain, sink, settings, report);
        if (outcome.wasOk() && report.nonFiniteSamples > 0)
            outcome = juce::Result::fail ("the processor produced " + juce::String (report.nonFiniteSamples)
                                          + " output samples that are not finite (NaN or infinity); no output was written");
        writer.reset(); // writes the final header
        fileFailed = file.getStatus().failed();
        return outcome.wasOk();
    });
    // A render that stopped for its own reason says so; one that stopped because the file could not
    // take the samples names the file and the system's reason. The temporary file is gone either way.
    if (outcome.failed() && ! fileFailed)
        return outcome;
    if (written.failed())
        return juce::Result::fail (written.getErrorMessage() + "; no output was written");
    return juce::Result::ok();
}

// The learning pass of a smart operation writes nowhere.
class DiscardSink final : public SignalSink
{
public:
    bool write (const juce::AudioBuffer<float>&, int) override { return true; }
};

// Configuration files the processor could not read: it runs on defaults, and the user is told.
void reportConfigurationNotices (const Run& run)
{
    for (auto notice = takeConfigurationFileNotice(); notice.isNotEmpty(); notice = takeConfigurationFileNotice())
        run.warn (notice);
}

void listParameters (ProcessorControl& control, std::ostream& out)
{
    for (const auto& p : control.listParameters())
        out << p.id << "\t" << p.name << "\t" << p.text << "\t" << p.range << "\n";
}
} // namespace

std::atomic<int>& renderStopSignal()
{
    static std::atomic<int> signal { 0 };
    static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");
    return signal;
}

StopSignals::StopSignals (int wakeFd)
{
    static_assert (std::size (kStopSignalNumbers) == kSignals);
    stopWakeFd().store (wakeFd);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);
    // SIGHUP too: a closed terminal stops as asked to, leaving nothing half written. An ignored
    // signal was asked for by whoever started the program (nohup): it stays ignored.
    for (int i = 0; i < kSignals; ++i)
        if (::sigaction (kStopSignalNumbers[i], nullptr, &previous[i]) == 0
            && ((previous[i].sa_flags & SA_SIGINFO) != 0 || previous[i].sa_handler != SIG_IGN))
            routed[i] = ::sigaction (kStopSignalNumbers[i], &action, nullptr) == 0;
}

StopSignals::~StopSignals()
{
    for (int i = 0; i < kSignals; ++i)
        if (routed[i])
            ::sigaction (kStopSignalNumbers[i], &previous[i], nullptr);
    stopWakeFd().store (-1);
    // A handler running on another thread may have read the descriptor before it was taken back:
    // it writes one byte to a non-blocking pipe, so this wait is short.
    while (wakeWriters().load() != 0)
        std::this_thread::yield();
}

void turnBrokenPipesIntoErrors()
{
    struct sigaction current {};
    if (::sigaction (SIGPIPE, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0
        || current.sa_handler != SIG_DFL)
        return;
    // A handler that does nothing rather than SIG_IGN: a program started from here (a browser)
    // gets the default back, where an ignored signal would stay ignored in it.
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGPIPE, &action, nullptr);
}

int endOfProgram (const char* tool, int code, bool outputWhole, std::ostream& err, const juce::String& filesWritten)
{
    const int signal = renderStopSignal().load();
    // A signal interrupts a write that waits for the reader: the printed result was cut short by it.
    if (! outputWhole && signal != 0)
    {
        err << tool << ": stopped by signal " << signal << " while it printed its result: the standard output did not take all of it"
            << (code == kExitOk ? "; every output file was written" : "") << "\n";
        return 128 + signal;
    }
    if (! outputWhole)
    {
        err << tool << ": error: the standard output could not be written (its reader closed it, or its disk is full)"
            << (filesWritten.isNotEmpty() ? "; " + filesWritten : juce::String()) << "\n";
        return code == kExitOk ? kExitFailure : code;
    }
    if (signal != 0 && code == kExitOk)
    {
        err << tool << ": stopped by signal " << signal << " as it ended; every output was written\n";
        return 128 + signal;
    }
    return code;
}

juce::Result argumentsFromCommandLine (int argc, const char* const* argv, juce::StringArray& args)
{
    args.clear();
    for (int i = 1; i < argc; ++i)
    {
        // JUCE's own conversion runs past its buffers on invalid UTF-8: check first.
        juce::String arg;
        if (! stringFromUtf8 (argv[i], std::strlen (argv[i]), arg))
            return juce::Result::fail ("argument " + juce::String (i) + " is not valid UTF-8 text; file names must be "
                                       + "UTF-8 (rename the file, or give a link to it with a UTF-8 name)");
        args.add (arg);
    }
    return juce::Result::ok();
}

namespace
{
int runStages (const juce::StringArray& args, const ProcessorFactory& factory, std::ostream& out, std::ostream& err,
               const RunEnvironment& environment, const RendererLookup& hosts, OutputFiles& files)
{
    const Run run { out, err };
    renderStopSignal().store (0);
    const auto parsed = parseRenderArguments (args);
    if (! parsed.ok())
    {
        err << kToolName << ": error: " << parsed.error << "\n"
            << "Try '" << kToolName << " --help'.\n";
        return kExitUsage;
    }
    const auto& o = parsed.options;
    if (o.help)
    {
        out << renderUsageText();
        return kExitOk;
    }

    // Inputs first: a bad file stops the run before the processor is even built.
    std::unique_ptr<SignalSource> main, sidechain;
    juce::File outputFile, plotFile;
    if (o.rendersAudio())
    {
        outputFile = fileFromArgument (o.outputPath);
        if (o.demo)
        {
            // Made as the render reads it; its level is measured first, a stop heard every few blocks.
            auto demo = std::make_unique<DemoSignalSource> (o.demoSeconds, o.demoRate);
            if (! demo->measurePeak ([] { return renderStopSignal().load() != 0; }))
                return stoppedBySignal (run, renderStopSignal().load());
            main = std::move (demo);
        }
        else
        {
            const auto inputFile = fileFromArgument (o.inputPath);
            if (sameFile (inputFile, outputFile))
                return run.fail ("the output would overwrite the input " + inputFile.getFullPathName());
            juce::String warning;
            if (const auto opened = openAudioFile (inputFile, main, &warning, &renderStopSignal()); opened.failed())
                return failedOpen (run, opened, {});
            if (warning.isNotEmpty())
                run.warn (warning);
        }
        if (outputFile.isDirectory())
            return run.fail (outputFile.getFullPathName() + " is a folder");
        if (o.sidechainPath.isNotEmpty())
        {
            const auto sidechainFile = fileFromArgument (o.sidechainPath);
            if (sameFile (sidechainFile, outputFile))
                return run.fail ("the output would overwrite the sidechain " + sidechainFile.getFullPathName());
            juce::String warning;
            if (const auto opened = openAudioFile (sidechainFile, sidechain, &warning, &renderStopSignal()); opened.failed())
                return failedOpen (run, opened, "sidechain: ");
            if (warning.isNotEmpty())
                run.warn ("sidechain: " + warning);
            if (sidechain->getSampleRate() != main->getSampleRate())
                return run.fail ("the sidechain's sample rate (" + juce::String (sidechain->getSampleRate()) + " Hz) differs from the input's ("
                                 + juce::String (main->getSampleRate()) + " Hz)");
        }
    }
    AutomationParse automation;
    if (o.automationPath.isNotEmpty())
    {
        const auto automationFile = fileFromArgument (o.automationPath);
        if (o.rendersAudio() && sameFile (automationFile, outputFile))
            return run.fail ("the output would overwrite the automation " + automationFile.getFullPathName());
        automation = readAutomationFile (automationFile);
        if (! automation.ok())
            return run.fail (automation.error);
    }
    juce::File referenceFile, savedReferenceFile;
    if (o.referencePath.isNotEmpty())
    {
        referenceFile = fileFromArgument (o.referencePath);
        if (referenceFile.isDirectory())
            return run.fail ("reference: " + referenceFile.getFullPathName() + " is a folder, not a reference or audio file");
        if (! referenceFile.existsAsFile())
            return run.fail ("reference: cannot find " + referenceFile.getFullPathName());
        if (o.rendersAudio() && sameFile (referenceFile, outputFile))
            return run.fail ("the output would overwrite the reference " + referenceFile.getFullPathName());
    }
    if (o.saveReferencePath.isNotEmpty())
    {
        savedReferenceFile = fileFromArgument (o.saveReferencePath);
        if (savedReferenceFile.isDirectory())
            return run.fail (savedReferenceFile.getFullPathName() + " is a folder");
        if (const auto input = inputNamed (o, savedReferenceFile); input.isNotEmpty())
            return run.fail ("the saved reference would overwrite " + input);
    }
    if (o.plotPath.isNotEmpty())
    {
        plotFile = fileFromArgument (o.plotPath);
        if (plotFile.isDirectory())
            return run.fail (plotFile.getFullPathName() + " is a folder");
        if (o.rendersAudio() && sameFile (plotFile, outputFile))
            return run.fail ("the plot and the output name the same file");
        if (const auto input = inputNamed (o, plotFile); input.isNotEmpty())
            return run.fail ("the plot would overwrite " + input);
    }
    if (const int signal = renderStopSignal().load(); signal != 0)
        return stoppedBySignal (run, signal);
    const auto outputName = "the output " + outputFile.getFullPathName();
    const auto referenceName = "the reference " + savedReferenceFile.getFullPathName();
    const auto plotName = "the plot " + plotFile.getFullPathName();
    if (o.rendersAudio())
        files.expect (outputName);
    if (o.rendersAudio() && o.learns() && o.saveReferencePath.isNotEmpty())
        files.expect (referenceName);
    if (o.plotPath.isNotEmpty())
        files.expect (plotName);
    // Each stage after the audio looks for a stop before it starts: a signal is never left unheard.
    const auto stopSignal = [] { return renderStopSignal().load(); };

    Renderer renderer;
    if (o.host.isNotEmpty())
    {
        renderer = hosts ? hosts (o.host) : Renderer();
        if (! renderer)
            return run.fail ("the host " + o.host + " is not available");
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    try
    {
        processor = factory();
    }
    catch (const std::bad_alloc&)
    {
        return run.fail ("not enough memory to create the processor; no output was written");
    }
    catch (const std::exception& e)
    {
        return run.fail (juce::String ("the processor could not be created: ") + e.what());
    }
    if (processor == nullptr)
        return run.fail ("the processor could not be created");

    const int mainChannels = main != nullptr ? main->getNumChannels() : 2;
    BusSetup buses;
    if (const auto configured = configureBuses (*processor, mainChannels, sidechain != nullptr ? sidechain->getNumChannels() : 0, buses);
        configured.failed())
        return run.fail (configured.getErrorMessage());

    auto control = makeProcessorControl (*processor);
    if (o.plotPath.isNotEmpty())
        control->readDisplays();
    if (o.presetGiven)
        if (const auto r = control->selectPreset (o.presetName); r.failed())
            return run.fail (r.getErrorMessage());
    if (o.stateGiven)
        if (const auto r = control->applyStateCode (o.stateCode); r.failed())
            return run.fail (r.getErrorMessage());
    for (const auto& [id, text] : o.parameterTexts)
        if (const auto r = control->setParameterText (id, text); r.failed())
            return run.fail (r.getErrorMessage());
    // Every change read as --set reads it, before anything is rendered; the lines' texts go once read.
    std::vector<AutomationPoint> changes;
    changes.reserve (automation.lines.size());
    for (const auto& line : automation.lines)
    {
        AutomationPoint change { line.frame, 0, 0.0f };
        if (const auto r = control->hostValueForText (line.id, line.text, change.parameterIndex, change.position); r.failed())
            return run.fail (fileFromArgument (o.automationPath).getFullPathName() + ": line " + juce::String (line.line) + ": "
                             + r.getErrorMessage());
        changes.push_back (change);
    }
    automation = {};

    const double sampleRate = main != nullptr ? main->getSampleRate() : kDefaultDemoRate;
    prepareOffline (*processor, sampleRate, o.blockSize);
    reportConfigurationNotices (run);
    if (const auto prepared = control->checkPrepared(); prepared.failed())
        return run.fail (prepared.getErrorMessage() + (o.rendersAudio() ? "; no output was written" : ""));
    for (const auto& held : control->heldSettings())
        run.warn (held);
    if (! changes.empty())
    {
        const auto length = main->getLengthInSamples();
        const auto late = std::count_if (changes.begin(), changes.end(),
                                         [length] (const AutomationPoint& c) { return c.frame >= length; });
        if (late > 0)
            run.warn ("automation: " + juce::String ((juce::int64) late) + " of its changes lie at or past the input's end ("
                      + juce::String (length) + " frames) and apply to nothing");
    }

    if (o.listPresets)
        for (const auto& name : control->presetNames())
            out << name << "\n";
    if (o.listParameters)
        listParameters (*control, out);
    if (o.info)
        for (const auto& [label, value] : control->describeProcessing())
            out << label << ": " << value << "\n";

    VantrelTemplateLearnController* learner = nullptr;
    if (o.learns() || o.referencePath.isNotEmpty())
    {
        learner = findLearnController (*processor);
        if (learner == nullptr)
            return run.fail ("learning and reference curves need the Tirnel XE processor");
    }
    if (learner != nullptr && o.referencePath.isNotEmpty())
    {
        bool shown = false;
        std::function<void (int)> progress;
        if (environment.errIsTerminal)
            progress = [&err, &shown] (int percent) {
                err << "\ranalysing reference " << percent << "%" << std::flush;
                shown = true;
            };
        juce::String warning;
        const auto taken = takeReference (*learner, referenceFile, progress, warning, &renderStopSignal());
        if (shown)
            err << "\n";
        if (const int signal = renderStopSignal().load(); signal != 0)
            return stoppedBySignal (run, signal);
        if (taken.failed())
            return run.fail (taken.getErrorMessage());
        if (warning.isNotEmpty())
            run.warn ("reference: " + warning);
    }

    int result = kExitOk;
    bool smartApplied = false;
    if (o.rendersAudio())
    {
        RenderSettings settings;
        settings.stop = &renderStopSignal();
        settings.blockSize = o.blockSize;
        settings.compensateLatency = o.compensateLatency;
        const bool showProgress = environment.errIsTerminal
                                  && (double) main->getLengthInSamples() > kProgressMinimumSeconds * sampleRate;
        const auto progressTo = [&err] (const char* what) {
            return [&err, what] (double done) { err << "\r" << what << " " << juce::roundToInt (done * 100.0) << "%" << std::flush; };
        };

        // The processor learns what it hears. A first pass plays the input to it when an operation
        // needs the learned input before the render, and when the render's audio goes to a host's
        // instance instead (its curves are the direct road's).
        const bool learningPass = learner != nullptr && (o.smartOperation.isNotEmpty() || (o.learns() && renderer));
        if (learningPass)
        {
            RenderSettings learning = settings;
            if (showProgress)
                learning.progress = progressTo ("learning");
            learner->prepareLearning();
            learner->startLearning();
            DiscardSink discard;
            RenderReport learnReport;
            const auto learned = renderSignal (*processor, buses, *main, sidechain.get(), discard, learning, learnReport);
            learner->stopLearning();
            if (showProgress)
                err << "\n";
            if (learnReport.stoppedBySignal != 0)
                return stoppedBySignal (run, learnReport.stoppedBySignal);
            if (learned.failed())
                return run.fail (learned.getErrorMessage());
            if (const auto why = learner->getLearningFailure(); why.isNotEmpty())
                return run.fail (why);
            if (const int signal = stopSignal(); signal != 0)
                return stoppedBySignal (run, signal);
        }
        if (learner != nullptr && o.smartOperation.isNotEmpty())
        {
            // The operation's result applies to a fresh render.
            if (const auto problem = learnedInputProblem (*learner, main->getLengthInSamples(), sampleRate); problem.isNotEmpty())
                return run.fail ("\"" + o.smartOperation + "\": " + problem);
            juce::String text;
            SmartRunOptions smart;
            smart.lowestHz = o.smartLowestHz;
            smart.highestHz = o.smartHighestHz;
            smart.amount = o.smartAmountPercent / 100.0;
            smart.matchLoudness = o.smartMatchLoudness;
            smart.targetsGiven = o.smartTargetsGiven;
            smart.targets = o.smartTargets;
            const auto ran = runNamedSmartOperation (*learner, o.smartOperation, smart, text);
            if (const int signal = stopSignal(); signal != 0)
                return stoppedBySignal (run, signal);
            if (ran.failed())
                return run.fail (ran.getErrorMessage());
            out << text << "\n" << o.smartOperation << ":\n" << smartResultSummary (text);
            smartApplied = true;
            processor->releaseResources();
            prepareOffline (*processor, sampleRate, o.blockSize);
            if (const auto prepared = control->checkPrepared(); prepared.failed())
                return run.fail (prepared.getErrorMessage() + "; no output was written");
        }
        const bool learnedWhileRendering = learner != nullptr && o.learns() && ! learningPass;
        if (learnedWhileRendering)
        {
            learner->prepareLearning();
            learner->startLearning();
        }

        if (showProgress)
            settings.progress = progressTo ("rendering");
        // The automation plays in the render that is written, not in a learning pass before it.
        settings.automation = &changes;
        RenderReport report;
        const auto written = writeWav (*processor, buses, *main, sidechain.get(), settings, outputFile, report, renderer);
        if (showProgress)
            err << "\n";
        // A host's instance rendered the automation: the processor that draws the plot ends where it
        // did, its hooks run by a new preparation as after --set.
        if (renderer && ! changes.empty() && o.plotPath.isNotEmpty())
        {
            for (const auto& change : changes)
                if (auto* p = processor->getParameters()[change.parameterIndex])
                    p->setValue (change.position);
            processor->releaseResources();
            prepareOffline (*processor, sampleRate, o.blockSize);
        }
        if (learnedWhileRendering)
            learner->stopLearning();
        if (report.stoppedBySignal != 0)
            return stoppedBySignal (run, report.stoppedBySignal);
        if (report.warning.isNotEmpty())
            run.warn (report.warning);
        // The product's engine silences the blocks that hold them; another processor is left to itself.
        if (report.guardedInputSamples > 0 && findLearnController (*processor) != nullptr)
            run.warn ("the input holds " + juce::String (report.guardedInputSamples)
                      + " samples that are not finite or reach 100000 in magnitude: the processing rendered the blocks that hold them as silence");
        if (written.failed())
            result = run.fail (written.getErrorMessage());
        else
            files.written (outputName);
        if (const int signal = stopSignal(); signal != 0 && result == kExitOk)
            return stoppedBetweenStages (run, signal, files);
        if (result == kExitOk && report.latencyAtEnd != report.latencySamples)
            run.warn ("the latency changed while rendering (" + juce::String (report.latencySamples) + " -> "
                      + juce::String (report.latencyAtEnd) + " samples); the first value was compensated");

        if (result == kExitOk && learnedWhileRendering && learner->getLearningFailure().isNotEmpty())
            result = run.fail (learner->getLearningFailure() + " The output " + outputFile.getFullPathName() + " was written.");
        if (result == kExitOk && learner != nullptr && o.learns())
        {
            if (o.learn)
                out << learnedCurvesTable (learner->gridFrequencies(), learner->getLearnedCurves());
            const auto problem = learnedInputProblem (*learner, main->getLengthInSamples(), sampleRate);
            if (problem.isNotEmpty())
                run.warn (problem);
            if (o.saveReferencePath.isNotEmpty())
            {
                if (const auto saved = learner->saveLearnedAsReferenceFile (savedReferenceFile); saved.failed())
                    result = run.fail ("cannot save the learned curves to " + savedReferenceFile.getFullPathName() + ": "
                                       + (problem.isNotEmpty() ? problem : saved.getErrorMessage()) + "; the output "
                                       + outputFile.getFullPathName() + " was written, the reference was not");
                else
                    files.written (referenceName);
                if (const int signal = stopSignal(); signal != 0 && result == kExitOk)
                    return stoppedBetweenStages (run, signal, files);
            }
        }
    }

    if (result == kExitOk && o.plotPath.isNotEmpty() && ! roomToDrawPlot (kPlotWidth, kPlotHeight + kPlotLevelHeight))
        result = run.fail ("not enough memory left to draw the plot " + plotFile.getFullPathName()
                           + (o.rendersAudio() ? "; the output " + outputFile.getFullPathName() + " was written" : juce::String()));
    if (result == kExitOk && o.plotPath.isNotEmpty())
    {
        ResponseCurves curves;
        const auto fetched = control->fetchResponseCurves (plotFrequencies(), curves);
        if (fetched.failed())
            result = run.fail (fetched.getErrorMessage());
        else
        {
            const auto title = processor->getName()
                               + (o.presetGiven ? " - " + o.presetName : juce::String())
                               + (o.rendersAudio() ? " (after rendering)" : juce::String());
            LevelCurves levels;
            if (auto* controller = findLearnController (*processor))
            {
                const auto grid = controller->gridFrequencies();
                levels.frequencies.assign (grid.begin(), grid.end());
                if (controller->hasLearnedData())
                {
                    const auto learned = controller->getLearnedCurves().gatedMean;
                    levels.learnedDb.assign (learned.begin(), learned.end());
                }
                if (controller->hasReference())
                {
                    const auto reference = controller->getReferenceTriple().gatedMean;
                    levels.referenceDb.assign (reference.begin(), reference.end());
                }
                // The learned input as the applied result shapes it.
                ResponseCurves atGrid;
                if (smartApplied && ! levels.learnedDb.empty()
                    && control->fetchResponseCurves (levels.frequencies, atGrid).wasOk()
                    && atGrid.staticDb.size() == levels.learnedDb.size())
                    for (size_t i = 0; i < levels.learnedDb.size(); ++i)
                        levels.resultDb.push_back (levels.learnedDb[i] + atGrid.staticDb[i]);
            }
            const auto image = drawResponsePlot (curves, levels, title);
            if (const int signal = stopSignal(); signal != 0)
                return stoppedBetweenStages (run, signal, files);
            if (const auto w = writePng (image, plotFile); w.failed())
                result = run.fail (w.getErrorMessage());
            else
                files.written (plotName);
        }
    }

    processor->releaseResources();
    reportConfigurationNotices (run);
    if (const int signal = stopSignal(); signal != 0 && result == kExitOk)
        return stoppedBetweenStages (run, signal, files);
    return result;
}
} // namespace

int runRenderTool (const juce::StringArray& args, const ProcessorFactory& factory, std::ostream& out,
                   std::ostream& err, const RunEnvironment& environment, const RendererLookup& hosts)
{
    // Any stage may find no memory (the processor, a pass's buffers, the automation's changes): the
    // run ends saying so, and what it had written whole, which stays.
    OutputFiles files;
    try
    {
        const int code = runStages (args, factory, out, err, environment, hosts, files);
        if (environment.filesWritten != nullptr)
            *environment.filesWritten = files.whatStays();
        return code;
    }
    catch (const std::bad_alloc&)
    {
    }
    try
    {
        err << kToolName << ": error: not enough memory to finish the run; " << files.whatStays() << "\n";
    }
    catch (const std::bad_alloc&)
    {
        err << kToolName << ": error: not enough memory to finish the run\n";
    }
    return kExitFailure;
}
} // namespace vantrel::render
