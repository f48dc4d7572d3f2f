/*
 * Turns the argument list into a HostOptions value or one error message, and supplies the help
 * text. CLI11 only sorts the arguments into flags and lists of strings; repeats, number ranges and
 * clashes between options are checked by hand after it. One error string runs through those
 * checks, and once it is set the later ones are skipped, so the user reads the first problem in
 * the order of the checks, not in the order typed. A request for help returns before values are
 * looked at.
 */
#include "tools/host/HostOptions.h"
#include "tools/host/HostScript.h"

#include "tools/render/CommandLine.h"
#include "tools/render/RenderOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vantrel::host
{
using render::cliArguments;
using render::text;
using render::valueOption;

// The ranges and defaults in this text are typed by hand, so a change to kMinRate, kMaxBlock,
// kDefaultRate, kMaxInstances and the like needs the same change here. The script section likewise
// has to follow the verbs and key names that parseHostScript accepts.
juce::String hostUsageText()
{
    return "Usage: tirnel-host [options]\n"
           "Opens the Tirnel XE editor in a window over a running processor.\n"
           "\n"
           "Signal (one of):\n"
           "  --demo                 the built-in demo loop (default)\n"
           "  --file PATH            loop an audio file (WAV, AIFF, FLAC, Ogg Vorbis)\n"
           "  --input                the audio device's live input\n"
           "\n"
           "Audio:\n"
           "  --rate HZ              sample rate, 8000..384000 (default 48000)\n"
           "  --block N              block size in samples, 16..8192 (default 512)\n"
           "  --device NAME          the output device to open (default: the system's default)\n"
           "  --no-audio-device      play on a paced thread without a device (output is not heard)\n"
           "  --list-devices         list the audio devices and exit\n"
           "  --stopped              start with the transport stopped\n"
           "\n"
           "Editor:\n"
           "  --state CODE           apply a state copy code before the editor opens\n"
           "  --scale S              the editor's interface scale for this run: 100, 125 or 150 (per\n"
           "                         cent; default: the scale the product keeps in its settings,\n"
           "                         which --scale leaves as it is)\n"
           "  --instances N          run N instances (1..16), each its own processor on the same\n"
           "                         signal; the window shows one editor at a time (default 1)\n"
           "\n"
           "Scripts:\n"
           "  --script FILE          run the actions in FILE, one a line (# starts a comment)\n"
           "  --screenshot-dir DIR   where screenshots go (default: the working folder)\n"
           "  --quit-after-script    exit when the script ends\n"
           "  --test-ca FILE         for tests with a local update server: trust only the certificate\n"
           "                         authorities in FILE (PEM, a regular file) instead of the system's\n"
           "  -h, --help             this text\n"
           "\n"
           "Script actions (x y: the editor's pixels as shown, 0 0 at its top left; NAME: a component's\n"
           "id, name, button text or accessible title, in double quotes when it has blanks at its ends):\n"
           "  click 40 60                      left click at a point\n"
           "  click \"Smart Ops\"                left click on a component; on a choice box it opens its\n"
           "                                   list (click channelsCombo, then menu \"Dual Mono\")\n"
           "  right-click display              right click (x y or NAME): the context menus\n"
           "  double-click 120 200             double click (x y or NAME)\n"
           "  hover \"EL BYPASS\"                move the pointer there (x y or NAME): help bubbles\n"
           "  shift+click HP                   modifiers (shift, ctrl, alt) go before any mouse action\n"
           "  alt+click outGainSlider          (alt+click returns a knob to its default)\n"
           "  drag 120 200 180 140 12          press, move in 12 steps (default 10), release\n"
           "  wheel 300 220 -0.5               turn the wheel by dy at a point\n"
           "  key return shift+ctrl            a key to the focused component: a character or return,\n"
           "                                   escape, tab, space, backspace, delete, left, right, up,\n"
           "                                   down, home, end, pageup, pagedown, f1..f12\n"
           "  menu \"Pink Noise\"                the item with that text in the open pop-up menu or its\n"
           "                                   open submenus (a submenu item opens the submenu)\n"
           "  menu \"Analyzer > Range > 96 dB\"  an item by its path through the submenus\n"
           "  choose-file refs/dark.wav        answer the open (or next) file chooser; no path: cancel\n"
           "  answer yes                       answer the open (or next) question box: yes or no\n"
           "  instance 2                       show instance 2's editor (see --instances)\n"
           "  wait 500                         let it run, in milliseconds\n"
           "  wait-update-check                until the update check has ended and its banner shown\n"
           "  screenshot before.png            the editor and what lies over it, into --screenshot-dir\n"
           "  stop                             stop the transport\n"
           "  play                             start it again\n"
           "  quit                             end the run\n"
           "\n"
           "Exit codes: 0 done, 1 a file, device, state code or script failed, 2 bad arguments.\n";
}

// Callers must look at ok() before using the options: after an error they may be half filled, and
// a number out of range may already be stored in them. When help was asked for, the error is empty
// but the options that take a value still hold their defaults.
ParsedHostArguments parseHostArguments (const juce::StringArray& args)
{
    // Both references point into the returned object, so an early return carries whatever was
    // written up to then.
    ParsedHostArguments parsed;
    auto& o = parsed.options;
    auto& error = parsed.error;

    CLI::App app { "tirnel-host" };
    // Without a name this call removes CLI11's built-in help flag. That flag would clash with the
    // -h,--help added below, and would report help by an exception instead of through the bool.
    app.set_help_flag();
    // Unknown arguments are collected for app.remaining() instead of throwing, which lets the loop
    // further down word its own message.
    app.allow_extras (true);
    // Lists rather than single strings, so that an option given twice can be seen and refused by
    // the lambda `single`.
    std::vector<std::string> file, rate, block, device, state, scale, script, shots, instances, authorities;
    bool help = false, demo = false, input = false, noDevice = false;
    app.add_flag ("-h,--help", help);
    app.add_flag ("--demo", demo);
    app.add_flag ("--input", input);
    app.add_flag ("--no-audio-device", noDevice);
    // These three flags go straight into the options; the four above are locals because they are
    // inverted, counted against each other or read before anything else.
    app.add_flag ("--list-devices", o.listDevices);
    app.add_flag ("--quit-after-script", o.quitAfterScript);
    app.add_flag ("--stopped", o.startStopped);
    valueOption (app, "--file", file);
    valueOption (app, "--rate", rate);
    valueOption (app, "--block", block);
    valueOption (app, "--device", device);
    valueOption (app, "--state", state);
    valueOption (app, "--scale", scale);
    valueOption (app, "--instances", instances);
    valueOption (app, "--script", script);
    valueOption (app, "--screenshot-dir", shots);
    valueOption (app, "--test-ca", authorities);

    try
    {
        app.parse (cliArguments (args));
    }
    catch (const CLI::ArgumentMismatch& e)
    {
        // ArgumentMismatch derives from ParseError, so its handler has to come first. Only the
        // part of the text before the colon is kept: one that begins "--rate:" becomes "--rate
        // needs a value".
        error = text (e.what()).upToFirstOccurrenceOf (":", false, false).trim() + " needs a value";
        return parsed;
    }
    catch (const CLI::ParseError& e)
    {
        error = text (e.what());
        return parsed;
    }
    o.help = help;
    o.useDevice = ! noDevice;
    // Help wins over unknown arguments and bad values, so "--help --rate 5" is no error; a parse
    // that threw has already returned above.
    if (help)
        return parsed;

    for (const auto& extra : app.remaining())
    {
        // The first leftover decides the message. A lone "-" counts as an unexpected argument, not
        // as an option.
        error = (extra.size() > 1 && extra[0] == '-' ? "unknown option " : "unexpected argument ") + text (extra);
        return parsed;
    }

    // True only for an option given exactly once with a non-empty value. An absent option gives
    // false without an error and leaves `out` alone, which is how defaults survive.
    const auto single = [&error] (const std::vector<std::string>& values, const char* name, juce::String& out) {
        if (values.empty() || ! error.isEmpty())
            return false;
        if (values.size() > 1)
        {
            error = juce::String (name) + " given more than once";
            return false;
        }
        out = text (values[0]);
        // Refusing an empty value lets an empty string in the options mean "not given", as with
        // deviceName.
        if (out.isEmpty())
        {
            error = juce::String (name) + " needs a value";
            return false;
        }
        return true;
    };

    juce::String v;
    // The parse comes before the comparisons because it is what fills o.rate; 7999 is parsed,
    // stored and then refused.
    if (single (rate, "--rate", v))
        if (! render::parseStrictDouble (v, o.rate) || o.rate < kMinRate || o.rate > kMaxRate)
            error = "--rate needs a sample rate in Hz from 8000 to 384000, not \"" + v + "\"";
    if (single (block, "--block", v))
        if (! render::parseStrictInt (v, o.block) || o.block < kMinBlock || o.block > kMaxBlock)
            error = "--block needs a block size from 16 to 8192 samples, not \"" + v + "\"";
    if (single (scale, "--scale", v))
    {
        // The editor's own three scales, as a factor or in per cent.
        double s = 0.0;
        // "125%" loses its sign, is at least 100 and becomes 1.25; "1.5" is below 100 and stays a
        // factor; "15" stays 15 and is refused.
        const auto number = v.trimCharactersAtEnd ("%");
        if (render::parseStrictDouble (number, s) && s >= 100.0)
            s /= 100.0;
        // Comparing for equality works here because 1, 1.25 and 1.5 are exact in binary, and so
        // are 100, 125 and 150 divided by 100.
        if (s != 1.0 && s != 1.25 && s != 1.5)
            error = "--scale takes the interface scale 100, 125 or 150 (per cent; or 1, 1.25, 1.5), not \"" + v + "\"";
        else
            o.scale = (float) s;
    }
    if (single (instances, "--instances", v))
        if (! render::parseStrictInt (v, o.instances) || o.instances < 1 || o.instances > kMaxInstances)
            error = "--instances needs a count from 1 to " + juce::String (kMaxInstances) + ", not \"" + v + "\"";
    single (device, "--device", o.deviceName);
    // The result is kept only here, for stateGiven. The neighbouring calls can drop it, since a
    // failure is already in `error` and an absent option leaves its string empty.
    o.stateGiven = single (state, "--state", o.stateCode);
    single (script, "--script", o.scriptPath);
    single (shots, "--screenshot-dir", o.screenshotDir);
    single (authorities, "--test-ca", o.testAuthorities);
    if (single (file, "--file", o.filePath))
        o.source = HostOptions::Source::file;
    if (! error.isEmpty())
        return parsed;

    // Counts the signals asked for, not o.source, which could show only one: "--demo --file a.wav"
    // gives 2 and is refused, while none at all gives 0 and keeps the demo default.
    if ((int) demo + (int) input + (int) ! file.empty() > 1)
        error = "choose one signal: --demo, --file or --input";
    else if (input)
        o.source = HostOptions::Source::input;
    // Each of these options needs a real device. The error.isEmpty() guards here and below keep an
    // earlier message from being overwritten.
    if (error.isEmpty() && noDevice && (input || ! device.empty() || o.listDevices))
        error = "--no-audio-device cannot be combined with --input, --device or --list-devices";
    if (error.isEmpty() && o.quitAfterScript && o.scriptPath.isEmpty())
        error = "--quit-after-script needs --script";
    return parsed;
}
} // namespace vantrel::host
