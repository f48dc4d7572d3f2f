// One run of the window host: the product processor, its editor in a top-level window over a
// running processor, the audio (a device, or a paced thread without one) and an optional script of
// simulated mouse and key actions with screenshots. The program's main is a thin shell over it, so
// that tests drive the same code with the message loop in their hands.
#pragma once

#include "tools/host/HostAudio.h"
#include "tools/host/HostDesktop.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostScript.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <ostream>

namespace vantrel::host
{
class HostContent;
class LoopDescriptor;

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
    // Finishes the session with 128 + the signal when a stop signal arrived (see render::StopSignals);
    // true then. The timer asks, and so does the program's wake-up descriptor, which needs no timer.
    bool stopOnSignal();
    // How long after the start the session's timer may take to first tick before the run fails: JUCE
    // makes its timer thread quietly or not at all, and without it no script would ever run.
    static constexpr int kTimerStartMs = 10000; // generous: a loaded machine ticks late

    // Stops the audio (threads with a time-out), closes the window and deletes the editor and the
    // processor. Safe to call twice; the destructor calls it.
    void shutdown();

    // The shown instance's processor, editor and audio.
    juce::AudioProcessor* getProcessor() const noexcept { return getProcessor (shown); }
    juce::AudioProcessorEditor* getEditor() const noexcept;
    juce::DocumentWindow* getWindow() const noexcept { return window.get(); }
    HostAudio* getAudio() const noexcept { return getAudio (shown); }

    // Every instance (0-based here, 1-based in scripts); null past the end.
    int getNumInstances() const noexcept { return (int) instances.size(); }
    int getShownInstance() const noexcept { return shown; }
    juce::AudioProcessor* getProcessor (int index) const noexcept;
    HostAudio* getAudio (int index) const noexcept;
    // Closes the shown editor and opens instance index's in the window.
    juce::Result showInstance (int index);
    // What a scripted run answers in place of dialogs (null without a script).
    HostDesktop* getDesktop() const noexcept { return desktop.get(); }

    // Runs actions from the message loop as a script file's are run (after any still running);
    // dialogs are answered by the script from then on.
    void runScript (const std::vector<ScriptAction>& actions);
    bool isScriptRunning() const noexcept { return scriptRunning; }

    // Runs one parsed action now (wait only sets when the next one may run). False with a message
    // on err when it failed; actions that wait for something to show fail at once when it is not there.
    bool runAction (const ScriptAction& action);

    // How long a menu or a named component may take to show before its action fails.
    static constexpr double kShowTimeoutMs = 10000.0; // generous: a loaded machine shows late
    // Tests whose scripts fail on purpose need not wait the whole of it.
    void setShowTimeout (double ms) noexcept { showTimeoutMs = ms; }
    // How long a dialog may take to open after the script's last action before it is cancelled.
    static constexpr double kSettleMs = 1000.0;
    // The editor as shown, to a PNG file.
    juce::Result saveScreenshot (const juce::File& file);

private:
    enum class Step
    {
        done,
        failed,
        notYet
    };
    struct Instance
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        std::unique_ptr<HostAudio> audio;
        std::unique_ptr<PacedPlayer> pacer;
    };

    void timerCallback() override;
    void finish (int code);
    juce::Result openAudio();
    juce::Result openEditor (int index);
    void setPlaying (bool play);
    bool isPlaying() const;
    // lastTry: a missing menu or component is a failure, not a reason to try again later.
    Step runStep (const ScriptAction& action, bool lastTry);
    // The mouse actions at (x, y) of the editor as shown, through the window a pointer there meets.
    Step pointAt (int x, int y, const ScriptAction& action);
    Step chooseMenuItem (const ScriptAction& action, bool lastTry);
    // The root window of a menu whose item was chosen: the script goes on once it has gone.
    void awaitClosing (juce::Component* menuWindow);
    juce::Point<int> toScreen (int x, int y) const;

    HostOptions options;
    std::ostream& out;
    std::ostream& err;
    ProcessorFactory factory;

    std::vector<Instance> instances;
    int shown = 0;
    std::unique_ptr<juce::AudioDeviceManager> devices;
    std::unique_ptr<juce::DocumentWindow> window;
    HostContent* content = nullptr; // owned by the window
    std::unique_ptr<HostDesktop> desktop;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for messages posted to this session
    std::unique_ptr<LoopDescriptor> timerWatch; // fails the run when the timer never ticks
    bool timerTicked = false;
    static constexpr int kTicksPerRoomCheck = 25; // of the 10 ms timer
    int ticksSinceRoomCheck = 0;
    juce::String statusText;

    std::vector<ScriptAction> script;
    std::size_t nextAction = 0;
    double resumeAt = 0.0;
    double showTimeoutMs = kShowTimeoutMs;
    double giveUpAt = 0.0; // for the action that waits for something to show; 0 before it started
    double frontBy = 0.0;  // how long the script waits for its window to take the focus; 0 while it has it
    bool focusHeld = false; // whether its window has had the focus
    bool focusTakenDuringStep = false; // whether another program had the focus since the last action was done
    double shownBy = 0.0;  // how long it waits for the editor's start-up curtain to lift; 0 once it is gone
    // A menu whose item was chosen: its choice reaches its owner by message when its window goes,
    // and the next action waits for that (until closedBy at the latest).
    juce::Component::SafePointer<juce::Component> closingMenu;
    double closedBy = 0.0;
    double settleAt = 0.0; // when dialogs still open after the script are cancelled; 0 before
    bool scriptRunning = false;
    bool finished = false;
    int exitCode = kExitOk;
};

// The whole program after JUCE is initialised: parses args, runs a session through the message
// loop and returns the exit code. A stop signal that comes while the run ends makes it 128 + the
// signal too.
int runHostTool (const juce::StringArray& args, std::ostream& out, std::ostream& err);

// Called on the main thread at each step of runHostTool's end with the step's name, so that a test
// can send a signal at every one of them; none is set in the program.
using TeardownProbe = void (*) (const char* step);
void setTeardownProbe (TeardownProbe probe);
} // namespace vantrel::host
