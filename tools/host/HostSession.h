// One run of the window host: the product processor, its editor in a top-level window over a
// running processor, the audio (a device, or a paced thread without one) and an optional script of
// simulated mouse and key actions with screenshots. The program's main is a thin shell over it, so
// that tests drive the same code with the message loop in their hands.
#pragma once

#include "tools/host/HostAudio.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostScript.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <ostream>

namespace vantrel::host
{
class HostContent;

class HostSession : private juce::Timer
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // out and err must outlive the session; the factory defaults to the product processor.
    HostSession (HostOptions options, std::ostream& out, std::ostream& err, ProcessorFactory factory = {});
    ~HostSession() override;

    // Loads the signal and the script, creates the processor, applies the state code, starts the
    // audio and opens the window. On failure nothing keeps running and the result says why.
    juce::Result start();

    // Set when the script quit, the window was closed or a script action failed; then exitCode holds.
    bool isFinished() const noexcept { return finished; }
    int getExitCode() const noexcept { return exitCode; }
    // Called on the message thread when the session finishes.
    std::function<void()> onFinished;

    // Stops the audio (threads with a time-out), closes the window and deletes the editor and the
    // processor. Safe to call twice; the destructor calls it.
    void shutdown();

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioProcessorEditor* getEditor() const noexcept;
    juce::DocumentWindow* getWindow() const noexcept { return window.get(); }
    HostAudio* getAudio() const noexcept { return audio.get(); }

    // Runs one parsed action now (wait only sets when the next one may run). False with a message
    // on err when it failed.
    bool runAction (const ScriptAction& action);
    // The editor as shown, to a PNG file.
    juce::Result saveScreenshot (const juce::File& file);

private:
    void timerCallback() override;
    void finish (int code);
    juce::Result openAudio();

    HostOptions options;
    std::ostream& out;
    std::ostream& err;
    ProcessorFactory factory;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<HostAudio> audio;
    std::unique_ptr<juce::AudioDeviceManager> devices;
    std::unique_ptr<PacedPlayer> pacer;
    std::unique_ptr<juce::DocumentWindow> window;
    HostContent* content = nullptr; // owned by the window

    std::vector<ScriptAction> script;
    std::size_t nextAction = 0;
    double resumeAt = 0.0;
    bool scriptRunning = false;
    bool finished = false;
    int exitCode = kExitOk;
};

// The whole program after JUCE is initialised: parses args, runs a session through the message
// loop and returns the exit code.
int runHostTool (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace vantrel::host
