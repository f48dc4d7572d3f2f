#include "tools/host/HostSession.h"

#include "product/processor/TirnelProcessor.h"
#include "tools/render/ProcessorControl.h"
#include "tools/render/RenderTool.h"

#include <iostream>

namespace vantrel::host
{
namespace
{
std::string utf8 (const juce::String& s)
{
    return s.toStdString();
}

// The editor sits in a holder of its shown size, so that a scaled editor (a transform) still starts
// at the holder's corner and screenshots and script coordinates are the pixels on screen.
class EditorHolder final : public juce::Component
{
public:
    EditorHolder() { setOpaque (false); }
};
} // namespace

// A transport strip above the editor.
class HostContent final : public juce::Component, private juce::ComponentListener
{
public:
    static constexpr int kBarHeight = 30;
    static constexpr int kMinWidth = 460; // room for the transport strip's text

    HostContent (juce::AudioProcessorEditor* ownedEditor, HostAudio& a, const juce::String& statusText)
        : editor (ownedEditor), audio (a)
    {
        addAndMakeVisible (playButton);
        playButton.onClick = [this] { setPlaying (! audio.isPlaying()); };
        status.setText (statusText, juce::dontSendNotification);
        status.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (status);
        addAndMakeVisible (holder);
        holder.addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        refreshButton();
        fitToEditor();
    }

    ~HostContent() override
    {
        editor->removeComponentListener (this);
        holder.removeChildComponent (editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() { return *editor; }
    juce::Component& getHolder() { return holder; }

    void setPlaying (bool play)
    {
        audio.setPlaying (play);
        refreshButton();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e1f22));
    }

    void resized() override
    {
        auto bar = getLocalBounds().removeFromTop (kBarHeight).reduced (4, 3);
        playButton.setBounds (bar.removeFromLeft (70));
        bar.removeFromLeft (8);
        status.setBounds (bar);
        holder.setBounds (0, kBarHeight, getWidth(), getHeight() - kBarHeight);
        // The window was resized: a resizable editor follows, in its own (unscaled) units.
        if (! fitting && editor->isResizable())
        {
            const float scale = editorScale();
            const juce::ScopedValueSetter<bool> guard (fitting, true);
            editor->setSize (juce::roundToInt ((float) holder.getWidth() / scale),
                             juce::roundToInt ((float) holder.getHeight() / scale));
        }
    }

    // Whether the editor's pixels need a transform to be shown at their scale.
    float editorScale() const
    {
        const auto shown = editor->getBoundsInParent();
        return editor->getWidth() > 0 ? (float) shown.getWidth() / (float) editor->getWidth() : 1.0f;
    }

    void fitToEditor()
    {
        const juce::ScopedValueSetter<bool> guard (fitting, true);
        editor->setTopLeftPosition (0, 0);
        const auto shown = editor->getBoundsInParent();
        setSize (juce::jmax (shown.getRight(), kMinWidth), kBarHeight + shown.getBottom());
        holder.setBounds (0, kBarHeight, getWidth(), shown.getBottom());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! fitting)
            fitToEditor();
    }

    void refreshButton() { playButton.setButtonText (audio.isPlaying() ? "Stop" : "Play"); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostAudio& audio;
    juce::TextButton playButton;
    juce::Label status;
    EditorHolder holder;
    bool fitting = false;
};

namespace
{
class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow (const juce::String& name, std::function<void()> closed)
        : juce::DocumentWindow (name, juce::Colour (0xff1e1f22), juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton),
          onClosed (std::move (closed))
    {
        setUsingNativeTitleBar (true);
    }

    void closeButtonPressed() override
    {
        if (onClosed)
            onClosed();
    }

private:
    std::function<void()> onClosed;
};

juce::ModifierKeys modifiersOf (int bits, int buttons = 0)
{
    int m = buttons;
    if ((bits & ScriptAction::shift) != 0)
        m |= juce::ModifierKeys::shiftModifier;
    if ((bits & ScriptAction::ctrl) != 0)
        m |= juce::ModifierKeys::commandModifier;
    if ((bits & ScriptAction::alt) != 0)
        m |= juce::ModifierKeys::altModifier;
    return juce::ModifierKeys (m);
}

juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                juce::Point<float> downPosition, juce::Time downTime, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), downPosition,
                             downTime, 1, dragged);
}

int keyCodeFor (const std::string& key)
{
    if (key.size() == 1)
        return (unsigned char) key[0];
    static const std::pair<const char*, int> named[] = {
        { "return", juce::KeyPress::returnKey },   { "escape", juce::KeyPress::escapeKey },
        { "tab", juce::KeyPress::tabKey },         { "space", juce::KeyPress::spaceKey },
        { "backspace", juce::KeyPress::backspaceKey }, { "delete", juce::KeyPress::deleteKey },
        { "left", juce::KeyPress::leftKey },       { "right", juce::KeyPress::rightKey },
        { "up", juce::KeyPress::upKey },           { "down", juce::KeyPress::downKey },
        { "home", juce::KeyPress::homeKey },       { "end", juce::KeyPress::endKey },
        { "pageup", juce::KeyPress::pageUpKey },   { "pagedown", juce::KeyPress::pageDownKey },
    };
    for (const auto& [name, code] : named)
        if (key == name)
            return code;
    if (key.size() >= 2 && key[0] == 'f')
        return juce::KeyPress::F1Key + std::stoi (key.substr (1)) - 1; // the parser took f1..f12 only
    return 0;
}
} // namespace

HostSession::HostSession (HostOptions o, std::ostream& outStream, std::ostream& errStream, ProcessorFactory f)
    : options (std::move (o)), out (outStream), err (errStream), factory (std::move (f))
{
    if (! factory)
        factory = [] { return std::unique_ptr<juce::AudioProcessor> (new VantrelTirnelXEAudioProcessor()); };
}

HostSession::~HostSession()
{
    shutdown();
}

juce::AudioProcessorEditor* HostSession::getEditor() const noexcept
{
    return content != nullptr ? &content->getEditor() : nullptr;
}

juce::Result HostSession::start()
{
    if (options.scriptPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.scriptPath);
        if (! file.existsAsFile())
            return juce::Result::fail (file.getFullPathName() + ": no such script file");
        if (file.getSize() > (juce::int64) kMaxScriptBytes)
            return juce::Result::fail (file.getFullPathName() + ": the script is longer than "
                                       + juce::String ((int) kMaxScriptBytes) + " bytes");
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return juce::Result::fail (file.getFullPathName() + ": the script could not be read");
        const auto parsed = parseHostScript (std::string ((const char*) bytes.getData(), bytes.getSize()));
        if (! parsed.ok())
            return juce::Result::fail (file.getFileName() + ": " + juce::String (parsed.error));
        script = parsed.actions;
    }
    if (options.screenshotDir.isNotEmpty())
    {
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshotDir);
        if (! dir.createDirectory() || ! dir.isDirectory())
            return juce::Result::fail (dir.getFullPathName() + ": the screenshot folder could not be made");
    }

    processor = factory();
    if (processor == nullptr)
        return juce::Result::fail ("the processor could not be created");
    if (options.stateGiven)
        if (const auto r = render::makeProcessorControl (*processor)->applyStateCode (options.stateCode); r.failed())
        {
            shutdown();
            return juce::Result::fail ("--state: " + r.getErrorMessage());
        }

    if (const auto r = openAudio(); r.failed())
    {
        shutdown();
        return r;
    }

    auto* editor = processor->createEditorIfNeeded();
    if (editor == nullptr)
    {
        shutdown();
        return juce::Result::fail ("the processor has no editor");
    }
    if (options.scale != 1.0f)
        editor->setScaleFactor (options.scale);

    const juce::String source = options.source == HostOptions::Source::demo   ? "Demo loop"
                                : options.source == HostOptions::Source::input ? "Live input"
                                                                               : juce::File (options.filePath).getFileName();
    const juce::String device = devices != nullptr && devices->getCurrentAudioDevice() != nullptr
                                    ? devices->getCurrentAudioDevice()->getName()
                                    : juce::String ("no audio device");
    const auto statusText = source + "  |  " + juce::String (audio->getRate(), 0) + " Hz, "
                            + juce::String (audio->getBlockSize()) + " samples  |  " + device;

    content = new HostContent (editor, *audio, statusText);
    content->setPlaying (! options.startStopped);
    window = std::make_unique<HostWindow> (processor->getName().isNotEmpty() ? processor->getName() : "tirnel-host",
                                           [this] { finish (kExitOk); });
    window->setContentOwned (content, true);
    window->setResizable (editor->isResizable(), false);
    if (editor->isResizable())
        if (auto* c = editor->getConstrainer())
        {
            const float s = options.scale;
            window->setResizeLimits (
                juce::roundToInt ((float) c->getMinimumWidth() * s),
                juce::roundToInt ((float) c->getMinimumHeight() * s) + HostContent::kBarHeight
                    + window->getTitleBarHeight(),
                juce::roundToInt ((float) juce::jmin (c->getMaximumWidth(), 16384) * s),
                juce::roundToInt ((float) juce::jmin (c->getMaximumHeight(), 16384) * s) + HostContent::kBarHeight
                    + window->getTitleBarHeight());
        }
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);

    scriptRunning = ! script.empty();
    nextAction = 0;
    resumeAt = 0.0;
    startTimer (10);
    if (! scriptRunning && options.quitAfterScript)
        finish (kExitOk);
    return juce::Result::ok();
}

juce::Result HostSession::openAudio()
{
    audio = std::make_unique<HostAudio> (*processor);
    double rate = options.rate;

    if (options.useDevice)
    {
        devices = std::make_unique<juce::AudioDeviceManager>();
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = options.rate;
        setup.bufferSize = options.block;
        setup.outputDeviceName = options.deviceName;
        if (options.source == HostOptions::Source::input)
            setup.inputDeviceName = options.deviceName;
        const int inputs = options.source == HostOptions::Source::input ? 2 : 0;
        const auto error = devices->initialise (inputs, 2, nullptr, options.deviceName.isEmpty(), options.deviceName, &setup);
        auto* device = devices->getCurrentAudioDevice();
        if (device == nullptr || error.isNotEmpty())
            return juce::Result::fail ("no audio device could be opened" + (error.isNotEmpty() ? ": " + error : juce::String())
                                       + " (--no-audio-device plays without one)");
        if (options.source == HostOptions::Source::input && device->getActiveInputChannels().isZero())
            return juce::Result::fail (device->getName() + " offers no input channels");
        rate = device->getCurrentSampleRate();
        if (std::abs (rate - options.rate) > 0.5)
            out << "tirnel-host: " << utf8 (device->getName()) << " runs at " << rate << " Hz\n";
    }

    if (const auto r = audio->prepare (rate, options.block); r.failed())
        return r;
    if (options.source == HostOptions::Source::input)
        audio->useLiveInput();
    else if (options.source == HostOptions::Source::file)
    {
        juce::AudioBuffer<float> loop;
        juce::String warning;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.filePath);
        if (const auto r = loadLoopFile (file, rate, loop, warning); r.failed())
            return r;
        if (warning.isNotEmpty())
            err << "tirnel-host: warning: " << utf8 (warning) << "\n";
        audio->setLoop (std::move (loop));
    }
    else
        audio->setLoop (makeDemoLoop (rate));

    audio->setPlaying (! options.startStopped);
    if (devices != nullptr)
        devices->addAudioCallback (audio.get());
    else
    {
        pacer = std::make_unique<PacedPlayer> (*audio);
        pacer->start();
    }
    return juce::Result::ok();
}

void HostSession::shutdown()
{
    stopTimer();
    scriptRunning = false;
    if (pacer != nullptr && ! pacer->stop (2000))
        err << "tirnel-host: warning: the audio thread did not stop in time\n";
    pacer.reset();
    if (devices != nullptr)
    {
        devices->removeAudioCallback (audio.get());
        devices->closeAudioDevice();
        devices.reset();
    }
    content = nullptr;
    window.reset(); // deletes the editor before the processor goes
    if (processor != nullptr && audio != nullptr && audio->getRate() > 0.0)
        processor->releaseResources();
    audio.reset();
    processor.reset();
}

void HostSession::finish (int code)
{
    if (finished)
        return;
    finished = true;
    exitCode = code;
    scriptRunning = false;
    if (onFinished)
        onFinished();
}

void HostSession::timerCallback()
{
    if (const int signal = render::renderStopSignal().load(); signal != 0)
    {
        err << "tirnel-host: stopped by signal " << signal << "\n";
        finish (128 + signal);
        return;
    }
    if (! scriptRunning || finished)
        return;
    while (scriptRunning && ! finished)
    {
        if (juce::Time::getMillisecondCounterHiRes() < resumeAt)
            return;
        if (nextAction >= script.size())
        {
            scriptRunning = false;
            if (options.quitAfterScript)
                finish (kExitOk);
            return;
        }
        const auto action = script[nextAction++];
        if (! runAction (action))
        {
            finish (kExitFailure);
            return;
        }
        if (action.kind == ScriptAction::Kind::wait)
            return;
    }
}

bool HostSession::runAction (const ScriptAction& a)
{
    using Kind = ScriptAction::Kind;
    const auto failed = [&] (const juce::String& what) {
        err << "tirnel-host: script line " << a.line << ": " << utf8 (what) << "\n";
        return false;
    };
    if (content == nullptr)
        return failed ("the editor is not open");

    auto& holder = content->getHolder();
    auto& editor = content->getEditor();
    const auto shownArea = editor.getBoundsInParent().getIntersection (holder.getLocalBounds());
    const auto targetAt = [&] (int x, int y, juce::Point<float>& local) -> juce::Component* {
        const juce::Point<int> p (x, y);
        if (! shownArea.contains (p))
            return nullptr;
        auto* c = holder.getComponentAt (p);
        if (c == nullptr || (c != &editor && ! editor.isParentOf (c)))
            return nullptr;
        local = c->getLocalPoint (&holder, p.toFloat());
        return c;
    };
    const auto outside = [&] (int x, int y) {
        return failed ("(" + juce::String (x) + ", " + juce::String (y) + ") is outside the editor ("
                       + juce::String (shownArea.getWidth()) + " x " + juce::String (shownArea.getHeight()) + ")");
    };

    switch (a.kind)
    {
        case Kind::click:
        case Kind::drag:
        {
            juce::Point<float> from;
            juce::Component::SafePointer<juce::Component> target (targetAt (a.x, a.y, from));
            if (target == nullptr)
                return outside (a.x, a.y);
            const auto left = modifiersOf (0, juce::ModifierKeys::leftButtonModifier);
            const auto downTime = juce::Time::getCurrentTime();
            // As a real click does: the nearest component that wants focus takes it, unless one
            // on the way asked clicks not to move the focus.
            for (auto* c = target.getComponent(); c != nullptr && c != &holder; c = c->getParentComponent())
            {
                if (! c->getMouseClickGrabsKeyboardFocus())
                    break;
                if (c->getWantsKeyboardFocus())
                {
                    c->grabKeyboardFocus();
                    break;
                }
            }
            target->mouseDown (mouseEventFor (*target, from, left, from, downTime, false));
            auto last = from;
            if (a.kind == Kind::drag)
                for (int i = 1; i <= a.steps && target != nullptr; ++i)
                {
                    const float t = (float) i / (float) a.steps;
                    const juce::Point<float> p ((float) a.x + t * (float) (a.x2 - a.x),
                                                (float) a.y + t * (float) (a.y2 - a.y));
                    last = target->getLocalPoint (&holder, p);
                    target->mouseDrag (mouseEventFor (*target, last, left, from, downTime, true));
                }
            if (target != nullptr)
                target->mouseUp (mouseEventFor (*target, last, juce::ModifierKeys(), from, downTime, a.kind == Kind::drag));
            return true;
        }
        case Kind::wheel:
        {
            juce::Point<float> at;
            auto* target = targetAt (a.x, a.y, at);
            if (target == nullptr)
                return outside (a.x, a.y);
            juce::MouseWheelDetails wheel;
            wheel.deltaX = 0.0f;
            wheel.deltaY = a.wheelDelta;
            wheel.isReversed = false;
            wheel.isSmooth = false;
            wheel.isInertial = false;
            const auto now = juce::Time::getCurrentTime();
            target->mouseWheelMove (mouseEventFor (*target, at, {}, at, now, false), wheel);
            return true;
        }
        case Kind::key:
        {
            const int code = keyCodeFor (a.key);
            const auto mods = modifiersOf (a.modifiers);
            const juce::juce_wchar character = a.key.size() == 1 ? (juce::juce_wchar) (unsigned char) a.key[0]
                                               : a.key == "space"                 ? (juce::juce_wchar) ' '
                                                                                  : 0;
            const juce::KeyPress press (code, mods, character);
            // The peer's dispatch: the focused component first, then its parents and key listeners.
            if (auto* peer = editor.getPeer())
                peer->handleKeyPress (press);
            else
                for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
                    if (c->keyPressed (press))
                        break;
            return true;
        }
        case Kind::wait:
            resumeAt = juce::Time::getMillisecondCounterHiRes() + a.waitMs;
            return true;
        case Kind::screenshot:
        {
            const auto dir = options.screenshotDir.isNotEmpty()
                                 ? juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshotDir)
                                 : juce::File::getCurrentWorkingDirectory();
            if (const auto r = saveScreenshot (dir.getChildFile (juce::String (a.fileName))); r.failed())
                return failed (r.getErrorMessage());
            out << "tirnel-host: screenshot " << utf8 (dir.getChildFile (juce::String (a.fileName)).getFullPathName()) << "\n";
            return true;
        }
        case Kind::play:
        case Kind::stop:
            content->setPlaying (a.kind == Kind::play);
            return true;
        case Kind::quit:
            finish (kExitOk);
            return true;
    }
    return true;
}

juce::Result HostSession::saveScreenshot (const juce::File& file)
{
    if (content == nullptr)
        return juce::Result::fail ("the editor is not open");
    auto& holder = content->getHolder();
    const auto shown = content->getEditor().getBoundsInParent().getIntersection (holder.getLocalBounds());
    if (shown.isEmpty())
        return juce::Result::fail ("the editor has no area to show");
    const auto image = holder.createComponentSnapshot (shown, true, 1.0f);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        return juce::Result::fail ("the screenshot could not be encoded");
    if (! file.replaceWithData (png.getData(), png.getDataSize()))
        return juce::Result::fail (file.getFullPathName() + ": the screenshot could not be written");
    return juce::Result::ok();
}

int runHostTool (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseHostArguments (args);
    if (! parsed.ok())
    {
        err << "tirnel-host: error: " << utf8 (parsed.error) << "\n" << "Try 'tirnel-host --help'.\n";
        return kExitUsage;
    }
    if (parsed.options.help)
    {
        out << utf8 (hostUsageText());
        return kExitOk;
    }
    if (parsed.options.listDevices)
    {
        juce::AudioDeviceManager manager;
        juce::OwnedArray<juce::AudioIODeviceType> types;
        manager.createAudioDeviceTypes (types);
        for (auto* type : types)
        {
            type->scanForDevices();
            out << utf8 (type->getTypeName()) << ":\n";
            for (const auto& name : type->getDeviceNames (false))
                out << "  " << utf8 (name) << "\n";
            for (const auto& name : type->getDeviceNames (true))
                out << "  " << utf8 (name) << " (input)\n";
        }
        return kExitOk;
    }

    const render::StopSignals stopSignals; // Ctrl-C and SIGTERM close the window cleanly
    HostSession session (parsed.options, out, err);
    session.onFinished = [] { juce::MessageManager::getInstance()->stopDispatchLoop(); };
    if (const auto r = session.start(); r.failed())
    {
        err << "tirnel-host: error: " << utf8 (r.getErrorMessage()) << "\n";
        return kExitFailure;
    }
    if (! session.isFinished())
        juce::MessageManager::getInstance()->runDispatchLoop();
    const int code = session.getExitCode();
    session.shutdown();
    return code;
}
} // namespace vantrel::host
