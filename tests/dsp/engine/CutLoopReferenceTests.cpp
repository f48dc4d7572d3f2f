// The engine's cut loop against a reference of its formulas (CutLoopReference.h): dynamic settings
// rendered through the product, on kicks, bass and a vocal-like signal, over quality and channel
// modes; every run of the loop must give the reference's output to rounding.
#include "CutLoopReference.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>

namespace vantrel::dsp::test
{
namespace cut_loop_reference_tests
{
namespace
{
namespace P = ProductParams;
using vantrel::test::ProductTestProcessor;
using vantrel::test::ScopedAppDataFolder;

constexpr double kPi = 3.141592653589793;
constexpr double kRate = 48000.0;

enum class Signal
{
    kickRight, // a quiet 55 Hz tone on the left, a 60 Hz kick entering the silent right channel
    kicks,
    kicksAlternating, // kicks every 0.5 s, left and right in turn, the right also on the off-beats
    kickTrain,        // a kick every 0.4 s
    bass,
    vocal,
    kicksOverSweep, // the alternating kicks over a 700 Hz tone rising from −60 to −6 dB
    kicksSummed,    // kicks every 0.5 s from 0.3 s (pitch 120 to 50 Hz, a decay of 7/s, a 2 ms noise click,
                    // peak 0.7) and one of 0.5 at 2.05 s, on both channels
    kicksInTurn,    // the same kicks, in turn on the left (0.3, 1.3 s) and the right (0.8, 1.8, 2.05 s)
};

// The signal, left or right.
std::vector<double> signalOf (Signal kind, int channel, int length, double rate = kRate)
{
    if (kind == Signal::kicksOverSweep)
    {
        auto x = signalOf (Signal::kicksAlternating, channel, length, rate);
        for (int i = 0; i < length; ++i)
            x[(std::size_t) i] += std::pow (10.0, (-60.0 + 54.0 * i / length) / 20.0) * std::sin (2.0 * kPi * 700.0 * i / rate);
        return x;
    }
    if (kind == Signal::kicksSummed || kind == Signal::kicksInTurn)
    {
        const bool inTurn = kind == Signal::kicksInTurn;
        std::vector<double> x ((std::size_t) length);
        std::mt19937 random (11u);
        std::normal_distribution<double> noise;
        auto kick = [&] (double at, double amp) {
            const int start = (int) (at * rate), m = std::min (length - start, (int) (0.4 * rate));
            double phase = 0.0;
            for (int i = 0; i < m; ++i)
            {
                const double t = i / rate;
                phase += 2.0 * kPi * (50.0 + 70.0 * std::exp (-25.0 * t)) / rate;
                double v = amp * std::exp (-7.0 * t) * std::sin (phase);
                if (i < (int) (0.002 * rate))
                    v += amp * 0.3 * noise (random) * std::exp (-i / (0.0005 * rate));
                x[(std::size_t) (start + i)] += v;
            }
        };
        for (const double at : { 0.3, 0.8, 1.3, 1.8, 2.3 })
            if (! inTurn || (((int) (2.0 * at) % 2 == 0) == (channel == 0)))
                kick (at, 0.7);
        if (! inTurn || channel == 1)
            kick (2.05, 0.5);
        return x;
    }
    std::vector<double> x ((std::size_t) length);
    std::mt19937 random (7u + (unsigned) channel);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        auto kick = [t] (double at, double level) {
            const double s = t - at;
            if (s < 0.0)
                return 0.0;
            // A 60 Hz body with a short pitch drop, a 4 ms rise and a 120 ms decay.
            const double phase = 2.0 * kPi * (60.0 * s + 40.0 * 0.01 * (1.0 - std::exp (-s / 0.01)));
            return level * std::min (1.0, s / 0.004) * std::exp (-s / 0.12) * std::sin (phase);
        };
        switch (kind)
        {
            case Signal::kicksOverSweep: // made above
            case Signal::kicksSummed:
            case Signal::kicksInTurn:
                break;
            case Signal::kickRight:
                v = channel == 0 ? 0.05 * std::sin (2.0 * kPi * 55.0 * t) : kick (0.5, 0.35);
                break;
            case Signal::kicks:
                v = kick (0.1, 0.5) + kick (0.4, 0.3) + 0.003 * noise (random);
                break;
            case Signal::kicksAlternating:
                for (int k = 0; k < 8; ++k)
                {
                    const bool right = k % 2 == 1 || k >= 4;
                    const double s = t - (k < 4 ? 0.5 * k : 0.25 + 0.5 * (k - 4));
                    if (s < 0.0 || right != (channel == 1))
                        continue;
                    // Pitch falling from 120 to 50 Hz, a decay of 7/s, a 2 ms click.
                    const double phase = 2.0 * kPi * (50.0 * s + 70.0 * 0.04 * (1.0 - std::exp (-s / 0.04)));
                    v += 0.5 * std::exp (-7.0 * s) * std::sin (phase);
                    if (s < 0.002)
                        v += 0.2 * (1.0 - s / 0.002) * std::sin (2.0 * kPi * 3500.0 * s);
                }
                break;
            case Signal::kickTrain:
                v = kick (0.4 * std::floor (t / 0.4), 0.6) + 0.003 * noise (random);
                break;
            case Signal::bass:
            {
                // Notes of a bass line every 250 ms, each plucked and decaying, a few harmonics.
                static constexpr double notes[] = { 41.2, 55.0, 49.0, 61.7 };
                const int note = (int) (t / 0.25);
                const double s = t - 0.25 * note, f = notes[note % 4] * (channel == 1 ? 1.003 : 1.0);
                for (int h = 1; h <= 4; ++h)
                    v += 0.3 / h * std::sin (2.0 * kPi * h * f * s) * std::exp (-s / 0.3);
                break;
            }
            case Signal::vocal:
            {
                // A voiced sound at 180 Hz with vibrato, formant-weighted harmonics, in syllables.
                const double f = 180.0 * (1.0 + 0.02 * std::sin (2.0 * kPi * 5.5 * t));
                for (int h = 1; h <= 20; ++h)
                {
                    const double fh = h * f;
                    const double formant = std::exp (-std::pow ((fh - 700.0) / 300.0, 2.0)) + 0.5 * std::exp (-std::pow ((fh - 2500.0) / 500.0, 2.0));
                    v += 0.2 * (0.1 + formant) / h * std::sin (2.0 * kPi * fh * t);
                }
                v *= 0.5 - 0.5 * std::cos (2.0 * kPi * 3.0 * t) + (channel == 1 ? 0.1 : 0.0);
                v += 0.005 * noise (random);
                break;
            }
        }
        x[(std::size_t) i] = v;
    }
    return x;
}

// Values set before the block that starts at or after a frame, as a host's automation does.
struct Automation
{
    std::int64_t frame;
    std::int32_t index;
    double value;
};

struct Setting
{
    std::string name;
    std::vector<std::pair<std::int32_t, double>> values;
    Signal signal = Signal::kicks;
    int hostBlock = 512;
    double seconds = 0.6;
    bool leftOnBoth = false; // the left signal on both channels
    double rate = kRate;
    std::vector<Automation> automation {};
    std::vector<const char*> texts {}; // id=text, as the render host's --set takes them, after the values
    const char* automationTexts = nullptr; // "FRAME id=text; ...", as the render host's --automation takes them
};

// The case's name in test listings.
void PrintTo (const Setting& s, std::ostream* os) { *os << s.name; }

struct Rendered
{
    CutLoopReference<double> mono;
    CutLoopReference<Lanes2> stereo;
    std::vector<double> in[2], out[2];
    std::vector<double> autoGains; // the automatic gain factor after each host block
};

template <typename Core>
double autoGainOf (const Core& core)
{
    return core.autoGainOn && ! core.delta && ! core.solo ? core.autoGainFactor : 1.0;
}

// Renders the setting's length through the product with the references attached to both cores.
void render (const Setting& s, Rendered& r)
{
    ScopedAppDataFolder folder;
    ProductTestProcessor p;
    p.setRateAndBufferSizeDetails (s.rate, s.hostBlock);
    p.prepareToPlay (s.rate, s.hostBlock);
    for (const auto& [index, value] : s.values)
        p.param (index).setValue (true, value);
    auto& parameters = p.getStateManager();
    auto parse = [&] (const juce::String& setting, std::int32_t& index, double& value) {
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
        index = 0;
        while (index < parameters.getNumParameters() && parameters.getParameter (index).getId() != id)
            ++index;
        ASSERT_LT (index, parameters.getNumParameters()) << setting;
        ASSERT_TRUE (p.param (index).textToValue (setting.fromFirstOccurrenceOf ("=", false, false), value)) << setting;
    };
    for (const juce::String setting : s.texts)
    {
        std::int32_t index = 0;
        double value = 0.0;
        parse (setting, index, value);
        if (::testing::Test::HasFatalFailure())
            return;
        p.param (index).setValue (true, value);
    }
    std::vector<Automation> automation = s.automation;
    if (s.automationTexts != nullptr)
        for (const auto& entry : juce::StringArray::fromTokens (s.automationTexts, ";", ""))
        {
            if (entry.trim().isEmpty())
                continue;
            Automation a { entry.trim().getLargeIntValue(), 0, 0.0 };
            parse (entry.trim().fromFirstOccurrenceOf (" ", false, false), a.index, a.value);
            if (::testing::Test::HasFatalFailure())
                return;
            automation.push_back (a);
        }
    p.flushAll();
    auto& engine = p.getEngine();
    r.mono.attach (engine.mono.core.staticSet);
    r.stereo.attach (engine.stereo.core.staticSet);

    const int length = (int) (s.seconds * s.rate);
    auto& in = r.in;
    in[0] = signalOf (s.signal, 0, length, s.rate);
    in[1] = signalOf (s.signal, s.leftOnBoth ? 0 : 1, length, s.rate);
    r.out[0].assign ((std::size_t) length, 0.0);
    r.out[1].assign ((std::size_t) length, 0.0);
    juce::AudioBuffer<double> io (3, s.hostBlock);
    juce::MidiBuffer midi;
    auto next = automation.begin();
    for (int start = 0; start < length; start += s.hostBlock)
    {
        const int n = std::min (s.hostBlock, length - start);
        for (; next != automation.end() && next->frame <= start; ++next)
            p.set (next->index, next->value);
        io.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                io.setSample (ch, i, in[ch][(std::size_t) (start + i)]);
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, n);
        p.processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                r.out[ch][(std::size_t) (start + i)] = view.getSample (ch, i);
        r.autoGains.push_back (std::max (autoGainOf (engine.mono.core), autoGainOf (engine.stereo.core)));
    }
    engine.mono.core.staticSet.cutLoopTap = nullptr;
    engine.stereo.core.staticSet.cutLoopTap = nullptr;
}

// A dynamic −12 dB bell at 38.8 Hz on band 6 under a wide band dynamic "Below T" with a 980 ms
// release: a kick entering one channel lifts the wide gain while the band cuts.
std::vector<std::pair<std::int32_t, double>> lowBellUnderWideBelowT()
{
    return { { P::bandIndex (5, P::bandActive), 1.0 }, { P::bandIndex (5, P::bandFreq), 38.8 },
             { P::bandIndex (5, P::bandGain), -12.0 }, { P::bandIndex (5, P::bandDynActive), 1.0 },
             { P::wideDynActive, 1.0 }, { P::wideDynDirection, 1.0 }, { P::wideDynRelease, 980.0 } };
}

// Four dynamic cuts (two bells, two shelves, ratio inf) under a wide band of +18 dB expanding below
// its threshold: the settings after `head` (channel mode, quality, filter mode), then `state` (where
// an automation of every 5 ms stands as the case starts).
std::vector<const char*> fourAutomatedCuts (std::vector<const char*> head, std::initializer_list<const char*> state)
{
    static const char* const settings[] = {
        "bandActive_2=Off", "bandActive_3=Off", "bandActive_4=On", "bandType_4=High S", "bandFreq_4=27.24",
        "bandQ_4=0.300", "bandGain_4=-16.49", "bandDynActive_4=On", "bandDynThreshold_4=-47.35", "bandDynRatio_4=inf",
        "bandDynAttack_4=0.200", "bandDynRelease_4=10.00", "bandActive_5=On", "bandType_5=Low S",
        "bandFreq_5=14618.33", "bandQ_5=1.600", "bandGain_5=-17.89", "bandDynActive_5=On", "bandDynThreshold_5=-48.00",
        "bandDynRatio_5=inf", "bandDynAttack_5=0.100", "bandDynRelease_5=15.00", "bandActive_6=On", "bandType_6=Bell",
        "bandFreq_6=10.41", "bandQ_6=4.000", "bandGain_6=-14.92", "bandDynActive_6=On", "bandDynThreshold_6=-40.13",
        "bandDynRatio_6=inf", "bandDynAttack_6=0.100", "bandDynRelease_6=15.00", "bandActive_1=On", "bandType_1=Bell",
        "bandFreq_1=14568.25", "bandQ_1=4.000", "bandGain_1=-16.71", "bandDynActive_1=On", "bandDynThreshold_1=-44.04",
        "bandDynRatio_1=inf", "bandDynAttack_1=0.200", "bandDynRelease_1=15.00", "bandGain_wide=18.00",
        "bandDynActive_wide=On", "bandDynThreshold_wide=-30.19", "bandDynRatio_wide=2",
        "bandDynDirection_wide=Below T", "bandDynAttack_wide=0.854", "bandDynRelease_wide=16.65" };
    head.insert (head.end(), std::begin (settings), std::end (settings));
    head.insert (head.end(), state);
    return head;
}

std::vector<Setting> table()
{
    std::vector<Setting> t;
    auto with = [] (std::vector<std::pair<std::int32_t, double>> v, std::initializer_list<std::pair<std::int32_t, double>> more) {
        v.insert (v.end(), more);
        return v;
    };
    const auto lowBell = lowBellUnderWideBelowT();
    t.push_back ({ "low bell under wide Below T, kick right, Precise-", lowBell, Signal::kickRight });
    t.push_back ({ "low bell under wide Below T, kick right, Eco, block 64", with (lowBell, { { P::quality, 0.0 } }),
                   Signal::kickRight, 64 });
    t.push_back ({ "low bell under wide Below T, kick right, Insane", with (lowBell, { { P::quality, 2.0 } }), Signal::kickRight });

    // Ordinary dynamic settings: a kick's body compressed, a bass's low end held in, a voice's
    // boxiness and sibilance taken down, a wide compressor over them.
    const std::vector<std::pair<std::int32_t, double>> kickBody = {
        { P::bandIndex (0, P::bandActive), 1.0 }, { P::bandIndex (0, P::bandFreq), 60.0 }, { P::bandIndex (0, P::bandGain), 0.0 },
        { P::bandIndex (0, P::bandDynActive), 1.0 }, { P::bandIndex (0, P::bandDynThreshold), -30.0 },
        { P::bandIndex (0, P::bandDynRatio), 4.0 }, { P::bandIndex (0, P::bandQ), 2.0 } };
    const std::vector<std::pair<std::int32_t, double>> bassLow = {
        { P::bandIndex (0, P::bandActive), 1.0 }, { P::bandIndex (0, P::bandType), 0.0 }, { P::bandIndex (0, P::bandFreq), 80.0 },
        { P::bandIndex (0, P::bandGain), 3.0 }, { P::bandIndex (0, P::bandDynActive), 1.0 },
        { P::bandIndex (0, P::bandDynThreshold), -24.0 }, { P::bandIndex (1, P::bandActive), 1.0 },
        { P::bandIndex (1, P::bandFreq), 120.0 }, { P::bandIndex (1, P::bandGain), -4.0 }, { P::bandIndex (1, P::bandDynActive), 1.0 },
        { P::bandIndex (1, P::bandDynThreshold), -30.0 }, { P::wideDynActive, 1.0 }, { P::wideDynThreshold, -20.0 } };
    const std::vector<std::pair<std::int32_t, double>> voice = {
        { P::bandIndex (2, P::bandActive), 1.0 }, { P::bandIndex (2, P::bandFreq), 350.0 }, { P::bandIndex (2, P::bandGain), -3.0 },
        { P::bandIndex (2, P::bandDynActive), 1.0 }, { P::bandIndex (2, P::bandDynThreshold), -30.0 },
        { P::bandIndex (3, P::bandActive), 1.0 }, { P::bandIndex (3, P::bandFreq), 700.0 }, { P::bandIndex (3, P::bandQ), 3.0 },
        { P::bandIndex (3, P::bandDynActive), 1.0 }, { P::bandIndex (3, P::bandDynThreshold), -35.0 },
        { P::bandIndex (3, P::bandDynRatio), 3.0 }, { P::bandIndex (4, P::bandActive), 1.0 }, { P::bandIndex (4, P::bandType), 2.0 },
        { P::bandIndex (4, P::bandFreq), 5000.0 }, { P::bandIndex (4, P::bandGain), 2.0 }, { P::bandIndex (4, P::bandDynActive), 1.0 },
        { P::bandIndex (4, P::bandDynThreshold), -40.0 }, { P::bandIndex (5, P::bandActive), 1.0 }, { P::bandIndex (5, P::bandFreq), 2500.0 },
        { P::bandIndex (5, P::bandGain), 1.5 }, { P::bandIndex (5, P::bandDynActive), 1.0 }, { P::bandIndex (5, P::bandDynDirection), 1.0 },
        { P::bandIndex (5, P::bandDynThreshold), -30.0 }, { P::wideDynActive, 1.0 }, { P::wideDynThreshold, -24.0 },
        { P::wideDynRatio, 3.0 } };
    struct Mode
    {
        const char* name;
        double quality, channels, filterMode;
    };
    const Mode modes[] = { { "Eco, Stereo, Musical", 0.0, 1.0, 0.0 },       { "Precise-, Dual Mono, Surgical", 3.0, 6.0, 1.0 },
                           { "Precise, Mono, Musical", 1.0, 0.0, 0.0 },     { "Insane-, Sum, Surgical", 4.0, 2.0, 1.0 },
                           { "Insane, Left, Musical", 2.0, 4.0, 0.0 },      { "Precise-, Stereo, Surgical", 3.0, 1.0, 1.0 } };
    const std::pair<const char*, std::pair<std::vector<std::pair<std::int32_t, double>>, Signal>> programmes[] = {
        { "kick body", { kickBody, Signal::kicks } }, { "bass low end", { bassLow, Signal::bass } }, { "voice", { voice, Signal::vocal } } };
    for (const auto& [what, programme] : programmes)
        for (const auto& m : modes)
            t.push_back ({ std::string (what) + ", " + m.name,
                           with (programme.first, { { P::quality, m.quality }, { P::channels, m.channels }, { P::filterMode, m.filterMode } }),
                           programme.second });

    // Dynamic cut bells under a wide "Below T" on kicks in turn on either channel: at 1.0 s a cut's
    // factor, released from deep below the wide gain, passes 1e-6 on its way out of the loop while
    // the loop's output is small. Its states must keep the loop the formulas run: its input history
    // over that factor read as a runaway, and the hand-over it set off departed by 0.9 % of the peak.
    const std::vector<std::pair<std::int32_t, double>> bellsUnderWide = {
        { P::bandIndex (1, P::bandFreq), 60.0 }, { P::bandIndex (1, P::bandQ), 1.2 }, { P::bandIndex (1, P::bandGain), -9.0 },
        { P::bandIndex (1, P::bandDynActive), 1.0 }, { P::bandIndex (1, P::bandDynThreshold), -30.0 },
        { P::bandIndex (1, P::bandDynRatio), 4.0 }, { P::bandIndex (1, P::bandDynAttack), 2.0 },
        { P::bandIndex (1, P::bandDynRelease), 120.0 }, { P::bandIndex (4, P::bandFreq), 3000.0 }, { P::bandIndex (4, P::bandQ), 2.0 },
        { P::bandIndex (4, P::bandGain), -6.0 }, { P::bandIndex (4, P::bandDynActive), 1.0 },
        { P::bandIndex (4, P::bandDynThreshold), -35.0 }, { P::bandIndex (4, P::bandDynRatio), 10.0 },
        { P::bandIndex (4, P::bandDynAttack), 0.5 }, { P::bandIndex (4, P::bandDynRelease), 60.0 }, { P::wideGain, 0.0 },
        { P::wideDynActive, 1.0 }, { P::wideDynDirection, 1.0 }, { P::wideDynThreshold, -25.0 }, { P::wideDynRatio, 2.0 },
        { P::wideDynAttack, 1.0 }, { P::wideDynRelease, 980.0 }, { P::quality, 1.0 } };
    t.push_back ({ "cut bells under wide Below T, alternating kicks, Precise, Stereo", bellsUnderWide, Signal::kicksAlternating, 512, 1.2 });

    // Surgical bands on the single-lane roads past ±18.5 dB of total gain, where the blend's weight
    // leaves 0..1 and stays stable: a dynamic cut of a low bell, and a static bell under a wide
    // "Below T" that takes it further down between the kicks.
    const std::vector<std::pair<std::int32_t, double>> deepSurgical = {
        { P::filterMode, 1.0 }, { P::bandIndex (0, P::bandFreq), 45.0 }, { P::bandIndex (0, P::bandQ), 0.7 },
        { P::bandIndex (0, P::bandGain), -12.0 }, { P::bandIndex (0, P::bandDynActive), 1.0 },
        { P::bandIndex (0, P::bandDynThreshold), -40.0 }, { P::bandIndex (0, P::bandDynRatio), 4.0 },
        { P::bandIndex (2, P::bandFreq), 1000.0 }, { P::bandIndex (2, P::bandQ), 1.0 }, { P::bandIndex (2, P::bandGain), -16.0 },
        { P::wideDynActive, 1.0 }, { P::wideDynDirection, 1.0 }, { P::wideDynThreshold, -30.0 }, { P::wideDynRatio, 3.0 } };
    for (const auto& [name, channels] : { std::pair { "Mono", 0.0 }, { "Sum", 2.0 }, { "Left", 4.0 } })
        t.push_back ({ std::string ("deep Surgical bells under wide Below T, kicks, ") + name,
                       with (deepSurgical, { { P::channels, channels } }), Signal::kicks });

    // The low bell's dynamic cut alone at ratio 8 and 384 kHz: on the kicks its blend's slower pole
    // comes within 1.25e-4 of the unit circle, where the weight was once held to 0..1 (0.6 of the
    // loop's peak off).
    const std::vector<std::pair<std::int32_t, double>> deepLowBell = {
        { P::filterMode, 1.0 }, { P::quality, 4.0 }, { P::channels, 4.0 }, { P::bandIndex (0, P::bandActive), 1.0 },
        { P::bandIndex (0, P::bandType), 1.0 }, { P::bandIndex (0, P::bandFreq), 45.0 }, { P::bandIndex (0, P::bandQ), 0.7 },
        { P::bandIndex (0, P::bandGain), -12.0 }, { P::bandIndex (0, P::bandDynActive), 1.0 },
        { P::bandIndex (0, P::bandDynThreshold), -40.0 }, { P::bandIndex (0, P::bandDynRatio), 8.0 },
        { P::bandIndex (0, P::bandDynAttack), 2.0 }, { P::bandIndex (0, P::bandDynRelease), 150.0 } };
    t.push_back ({ "deep Surgical low bell, ratio 8, kicks, Insane-, Left", deepLowBell, Signal::kicks });

    // Deep ratio-inf cuts under a wide gain of +18 dB that moves: upward (0.5:1 below −39.5 dB lifts
    // it towards +30 dB between the kicks) or compressing (4:1 above −12 dB takes it down on them).
    // The loop's output stands at what the wide gain gives, many times the input, and stays bounded:
    // measured against the input alone, its falls in the three bells' rows read as a runaway and the
    // cut states were handed over (1.7 and 1.4 times the loop's peak off). The high cut, on these
    // kicks, kept its states then too.
    auto deepCut = [] (std::int32_t band, double freq, double gain) -> std::vector<std::pair<std::int32_t, double>> {
        return { { P::bandIndex (band, P::bandActive), 1.0 },         { P::bandIndex (band, P::bandType), 1.0 },
                 { P::bandIndex (band, P::bandFreq), freq },          { P::bandIndex (band, P::bandQ), 0.36 },
                 { P::bandIndex (band, P::bandGain), gain },          { P::bandIndex (band, P::bandDynActive), 1.0 },
                 { P::bandIndex (band, P::bandDynThreshold), -48.4 }, { P::bandIndex (band, P::bandDynRatio), 11.0 },
                 { P::bandIndex (band, P::bandDynAttack), 2.0 },      { P::bandIndex (band, P::bandDynRelease), 10.0 } };
    };
    auto movingWide = [] (double threshold, double ratio) -> std::vector<std::pair<std::int32_t, double>> {
        return { { P::wideGain, 18.0 },   { P::wideDynActive, 1.0 }, { P::wideDynThreshold, threshold },
                 { P::wideDynRatio, ratio }, { P::wideDynAttack, 1.0 }, { P::wideDynRelease, 10.0 } };
    };
    auto joined = [] (std::initializer_list<std::vector<std::pair<std::int32_t, double>>> parts) {
        std::vector<std::pair<std::int32_t, double>> v;
        for (const auto& p : parts)
            v.insert (v.end(), p.begin(), p.end());
        return v;
    };
    const auto upward = movingWide (-39.5, 0.5);
    t.push_back ({ "deep high cut under a wide +18 dB moving upward, kicks, Insane-, Surgical, Left, block 64",
                   joined ({ deepCut (0, 7124.0, -12.55), upward, { { P::quality, 4.0 }, { P::filterMode, 1.0 }, { P::channels, 4.0 } } }),
                   Signal::kicks, 64, 1.0 });
    const auto threeCuts = joined ({ deepCut (0, 35.0, -18.0), deepCut (1, 526.0, -12.7), deepCut (2, 5300.0, -12.1),
                                     { { P::quality, 2.0 }, { P::filterMode, 0.0 }, { P::channels, 1.0 } } });
    t.push_back ({ "three deep cuts under a wide +18 dB moving upward, alternating kicks, Insane, Stereo",
                   joined ({ threeCuts, upward }), Signal::kicksAlternating, 512, 1.2 });
    t.push_back ({ "three deep cuts under a wide +18 dB compressing, alternating kicks, Insane, Stereo",
                   joined ({ threeCuts, movingWide (-12.0, 4.0) }), Signal::kicksAlternating, 512, 1.2 });
    // Dynamic cuts under a wide band of +18 dB whose loop, frozen for a block, has poles just
    // outside the unit circle for some blocks while the gains move: run straight through it stays
    // bounded, so it must run as the formulas give (as a cascade it departed by 0.67 of the loop's
    // peak; unstable at the gains set too, but only just past the circle, and played at once as
    // the cascade, by 3.8). And a cut bell and shelf under a wide gain falling from +18 dB: the states still
    // carry the larger wide gain, so the loop's output is measured against that (against the frame's
    // wide gain their states were handed over, 0.06 off where the loop's peak is 0.08).
    auto dynamicBand = [] (std::int32_t band, double type, double freq, double q, double gain, double threshold,
                           double ratio, double attack, double release) -> std::vector<std::pair<std::int32_t, double>> {
        return { { P::bandIndex (band, P::bandActive), 1.0 },         { P::bandIndex (band, P::bandType), type },
                 { P::bandIndex (band, P::bandFreq), freq },          { P::bandIndex (band, P::bandQ), q },
                 { P::bandIndex (band, P::bandGain), gain },          { P::bandIndex (band, P::bandDynActive), 1.0 },
                 { P::bandIndex (band, P::bandDynThreshold), threshold }, { P::bandIndex (band, P::bandDynRatio), ratio },
                 { P::bandIndex (band, P::bandDynAttack), attack },   { P::bandIndex (band, P::bandDynRelease), release } };
    };
    auto dynamicWide = [] (double direction, double threshold, double ratio, double attack,
                           double release) -> std::vector<std::pair<std::int32_t, double>> {
        return { { P::wideGain, 18.0 },          { P::wideDynActive, 1.0 },     { P::wideDynDirection, direction },
                 { P::wideDynThreshold, threshold }, { P::wideDynRatio, ratio }, { P::wideDynAttack, attack },
                 { P::wideDynRelease, release } };
    };
    auto only = [] (std::initializer_list<std::vector<std::pair<std::int32_t, double>>> parts) {
        std::vector<std::pair<std::int32_t, double>> v;
        for (std::int32_t b = 0; b < kBandCount; ++b)
            v.push_back ({ P::bandIndex (b, P::bandActive), 0.0 });
        for (const auto& p : parts)
            v.insert (v.end(), p.begin(), p.end());
        return v;
    };
    const auto frozenPolesOutside = only ({ dynamicBand (0, 0.0, 134.96, 1.173, -17.22, -32.93, 2.0, 3.592, 18.46),
                                            dynamicBand (5, 0.0, 72.15, 1.526, -16.52, -37.44, 11.0, 4.082, 12.47),
                                            dynamicBand (3, 1.0, 3246.82, 1.316, -15.63, -31.83, 8.0, 3.215, 62.26),
                                            dynamicWide (1.0, -42.2, 11.0, 0.98, 23.74) });
    {
        Setting s { "cuts whose frozen loop is unstable under a wide +18 dB Below T, kick train, Eco, Musical, Sum, 44.1 kHz",
                    with (frozenPolesOutside, { { P::quality, 0.0 }, { P::filterMode, 0.0 }, { P::channels, 2.0 } }),
                    Signal::kickTrain, 512, 2.5 };
        s.rate = 44100.0;
        t.push_back (s);
    }
    // Unstable at rest; the bass line's onsets swing the frozen loop just past the circle for a few
    // milliseconds, and the formulas stay bounded (sent to the cascade there, 0.43 of the peak off).
    t.push_back ({ "a cut bell and shelf under a falling wide +18 dB Above T, bass, Precise, Sum, block 64",
                   only ({ dynamicBand (2, 1.0, 1955.07, 0.890325, -15.3625, -46.5095, 11.0, 0.462867, 19.8016),
                           dynamicBand (3, 0.0, 251.565, 1.17458, -15.1478, -47.6538, 11.0, 1.25159, 12.7102),
                           dynamicWide (0.0, -47.61, 11.0, 0.1, 11.45),
                           { { P::quality, 1.0 }, { P::filterMode, 0.0 }, { P::channels, 2.0 } } }),
                   Signal::bass, 64, 0.6 });
    // Bounded loops with boosts of +12..+17 dB beside the cuts: the loop's output stands at what the
    // boosts give, many times what the wide gain alone gives (counted without the boosts, the loop
    // was taken for a runaway: 0.0245 and 0.00245 of its peak off).
    {
        Setting s { "dynamic cut and boost high shelves under a wide -12.9 dB, kicks over a sweep, Precise-, Stereo, 96 kHz",
                    {}, Signal::kicksOverSweep, 512, 1.2 };
        s.rate = 96000.0;
        s.texts = {
                    "qualityParam=Precise-", "channelsParam=Stereo", "filterModeParam=Musical", "bandActive_1=On",
                    "bandType_1=High S", "bandFreq_1=573.29", "bandQ_1=4.189", "bandGain_1=-14.46",
                    "bandDynActive_1=On", "bandDynThreshold_1=-40.53", "bandDynRatio_1=inf", "bandDynAttack_1=17.37",
                    "bandDynRelease_1=253.1", "bandDynDirection_1=Below T", "bandActive_2=On", "bandType_2=Low S",
                    "bandFreq_2=11418.86", "bandQ_2=5.088", "bandGain_2=0.11", "bandDynActive_2=Off",
                    "bandDynThreshold_2=-47.42", "bandDynRatio_2=0.5", "bandDynAttack_2=3.52",
                    "bandDynRelease_2=273.3", "bandDynDirection_2=Above T", "bandActive_3=On", "bandType_3=High S",
                    "bandFreq_3=1023.30", "bandQ_3=1.884", "bandGain_3=12.61", "bandDynActive_3=On",
                    "bandDynThreshold_3=-40.03", "bandDynRatio_3=0.5", "bandDynAttack_3=43.84",
                    "bandDynRelease_3=269.5", "bandDynDirection_3=Above T", "bandActive_4=On", "bandType_4=Low S",
                    "bandFreq_4=11364.56", "bandQ_4=3.978", "bandGain_4=-11.98", "bandDynActive_4=Off",
                    "bandDynThreshold_4=-26.50", "bandDynRatio_4=2.06", "bandDynAttack_4=10.83",
                    "bandDynRelease_4=20.6", "bandDynDirection_4=Below T", "bandActive_5=Off", "bandActive_6=Off",
                    "bandGain_wide=-12.92", "bandDynActive_wide=Off", "bandDynThreshold_wide=-29.56",
                    "bandDynRatio_wide=0.5", "hpActive_master=On", "hpFreq_master=243.9", "lpActive_master=On",
                    "lpFreq_master=6328" };
        t.push_back (s);
    }
    {
        Setting s { "three boosts of +12..+17 dB, kicks over a sweep, Precise, Sum, Surgical, 96 kHz", {}, Signal::kicksOverSweep,
                    512, 1.2 };
        s.rate = 96000.0;
        s.texts = {
                    "qualityParam=Precise", "channelsParam=Sum", "filterModeParam=Surgical", "bandActive_1=On",
                    "bandType_1=Low S", "bandFreq_1=9227.25", "bandQ_1=3.316", "bandGain_1=17.36",
                    "bandDynActive_1=Sticky", "bandDynThreshold_1=-28.25", "bandDynRatio_1=0.5",
                    "bandDynAttack_1=1.31", "bandDynRelease_1=167.7", "bandDynDirection_1=Above T",
                    "bandActive_2=Off", "bandActive_3=Off", "bandActive_4=On", "bandType_4=Low S",
                    "bandFreq_4=13224.48", "bandQ_4=2.349", "bandGain_4=13.87", "bandDynActive_4=On",
                    "bandDynThreshold_4=-18.82", "bandDynRatio_4=8.0", "bandDynAttack_4=41.64",
                    "bandDynRelease_4=137.6", "bandDynDirection_4=Below T", "bandActive_5=Off", "bandActive_6=On",
                    "bandType_6=Bell", "bandFreq_6=12921.76", "bandQ_6=0.254", "bandGain_6=12.39",
                    "bandDynActive_6=Off", "bandDynThreshold_6=-44.29", "bandDynRatio_6=2.0",
                    "bandDynAttack_6=26.42", "bandDynRelease_6=371.0", "bandDynDirection_6=Above T",
                    "bandGain_wide=-0.41", "bandDynActive_wide=Off", "bandDynThreshold_wide=-22.95",
                    "bandDynRatio_wide=0.5" };
        t.push_back (s);
    }
    {
        // Four dynamic cuts (two bells, two shelves, ratio inf) under a wide band of +18 dB expanding
        // below its threshold, the wide gain, the bands' gains, frequencies and Q automated every 5 ms
        // as a host does (what the automation set in its first 0.9 s stands at the start): the loop
        // stays bounded, yet one member's states, judged as if alone in its loop, stood just past the
        // limit, and their hand-over took the output 0.1 of its peak off the formulas here (1.5 over
        // the whole 2.5 s session).
        Setting s { "four cuts under an automated wide +18 dB Below T, kicks, Precise, Surgical, Mono, 192 kHz, block 256",
                    {}, Signal::kicksSummed, 256, 1.25 };
        s.rate = 192000.0;
        s.texts = fourAutomatedCuts ({ "channelsParam=Mono", "qualityParam=Precise", "filterModeParam=Surgical" },
                                   { "bandGain_wide=4.11", "bandGain_1=-10.47", "bandGain_5=-10.07",
                                     "bandFreq_5=20000.00", "bandFreq_4=98.45", "bandGain_6=-6.65", "bandFreq_6=27.52",
                                     "bandGain_4=-11.16", "bandQ_6=0.680", "bandFreq_1=4256.77", "bandQ_1=2.662",
                                     "bandDynThreshold_5=-22.51", "bandQ_4=0.130", "bandQ_5=0.449",
                                     "bandDynThreshold_6=-48.65", "bandDynThreshold_1=-27.57" });
        s.automationTexts =
                           "172800 bandQ_5=0.356; 173760 bandGain_wide=12.89; 173760 bandGain_6=-13.48; 174720 bandGain_wide=2.12;"
                           " 174720 bandQ_5=1.964; 175680 bandQ_6=0.296; 176640 bandGain_wide=8.03; 176640 bandQ_4=10.145;"
                           " 177600 bandFreq_1=20000.00; 178560 bandGain_wide=-2.66; 178560 bandGain_4=-6.99;"
                           " 179520 bandGain_wide=17.55; 179520 bandFreq_4=10.00; 180480 bandQ_6=0.424; 181440 bandQ_5=0.275;"
                           " 182400 bandFreq_6=15.72; 183360 bandGain_1=-12.18; 184320 bandGain_wide=3.91; 184320 bandGain_6=-3.32;"
                           " 185280 bandGain_wide=15.51; 185280 bandGain_6=-3.29; 186240 bandGain_wide=-5.10; 186240 bandQ_6=9.842;"
                           " 187200 bandQ_4=5.482; 188160 bandGain_wide=-2.27; 188160 bandQ_5=1.042; 189120 bandGain_wide=-1.00;"
                           " 189120 bandGain_4=-7.29; 190080 bandGain_5=-1.64; 191040 bandFreq_5=20000.00; 192000 bandGain_wide=6.81;"
                           " 192000 bandGain_6=-5.59; 192960 bandGain_1=-0.94; 193920 bandGain_5=-11.09; 194880 bandGain_1=-14.02;"
                           " 195840 bandGain_wide=-5.68; 195840 bandGain_4=-6.35; 196800 bandFreq_1=7505.23; 197760 bandGain_wide=2.34;"
                           " 197760 bandFreq_6=10.00; 198720 bandQ_4=1.054; 199680 bandGain_5=-9.87; 200640 bandGain_wide=-11.28;"
                           " 200640 bandQ_6=0.269; 201600 bandGain_wide=4.61; 201600 bandQ_6=1.058; 202560 bandGain_wide=-5.70;"
                           " 202560 bandGain_4=-5.77; 203520 bandFreq_5=20000.00; 204480 bandGain_wide=-16.33; 204480 bandFreq_6=10.00;"
                           " 205440 bandGain_wide=-15.93; 205440 bandGain_1=-9.59; 206400 bandGain_wide=-3.23;"
                           " 206400 bandFreq_1=20000.00; 207360 bandQ_1=5.247; 208320 bandGain_wide=-2.20; 208320 bandFreq_1=20000.00;"
                           " 209280 bandGain_wide=9.25; 209280 bandGain_4=-16.81; 210240 bandQ_6=1.311; 211200 bandGain_wide=5.63;"
                           " 211200 bandFreq_4=16.04; 212160 bandGain_wide=10.17; 212160 bandQ_1=1.445; 213120 bandGain_wide=0.71;"
                           " 213120 bandQ_6=5.784; 214080 bandGain_6=-5.01; 215040 bandGain_4=-14.71; 216000 bandGain_wide=-9.28;"
                           " 216000 bandQ_5=1.862; 216960 bandGain_wide=-6.75; 216960 bandGain_4=-9.27; 217920 bandGain_1=-2.37;"
                           " 218880 bandQ_4=0.462; 219840 bandGain_4=-3.48; 220800 bandQ_1=0.649; 220800 bandDynThreshold_1=-20.80;"
                           " 221760 bandGain_wide=1.32; 221760 bandGain_5=-15.16; 221760 bandDynThreshold_5=-46.09;"
                           " 222720 bandGain_wide=3.88; 222720 bandGain_4=-14.96; 222720 bandDynThreshold_4=-32.87;"
                           " 223680 bandGain_wide=-10.52; 223680 bandQ_1=1.671; 224640 bandQ_5=0.456; 224640 bandDynThreshold_5=-31.38;"
                           " 225600 bandQ_6=0.502; 226560 bandQ_5=0.630; 227520 bandGain_wide=2.38; 227520 bandQ_1=0.160;"
                           " 228480 bandGain_wide=5.10; 228480 bandQ_6=3.875; 229440 bandGain_1=-8.82; 230400 bandGain_wide=-6.63;"
                           " 230400 bandFreq_5=20000.00; 231360 bandGain_wide=5.54; 231360 bandGain_4=-5.68;"
                           " 232320 bandGain_wide=-16.67; 232320 bandQ_6=0.476; 233280 bandGain_1=-8.37; 234240 bandGain_1=-10.51;"
                           " 235200 bandGain_wide=-6.70; 235200 bandQ_5=0.196; 236160 bandGain_wide=-13.35; 236160 bandQ_5=0.200;"
                           " 237120 bandGain_wide=1.27; 237120 bandGain_4=-13.32; 238080 bandGain_wide=14.72; 238080 bandQ_4=0.166;"
                           " 239040 bandGain_wide=-1.53; 239040 bandQ_1=1.828";
        t.push_back (s);
    }
    return t;
}

// The departures of a render: the larger of the two references', relative to its peak.
template <typename R>
double relativeDeparture (const R& reference)
{
    const auto d = reference.departure();
    return d.largest / std::max (d.peak, 1.0e-3);
}

double largestSecondDifference (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double m = 0.0;
    for (std::size_t i = std::max<std::size_t> (from, 2); i < std::min (to, x.size()); ++i)
        m = std::max (m, std::fabs (x[i] - 2.0 * x[i - 1] + x[i - 2]));
    return m;
}
} // namespace

// One case per setting, so that a parallel run spreads them.
class CutLoopReference : public ::testing::TestWithParam<Setting>
{
};

TEST_P (CutLoopReference, DynamicSettingRunsTheLoopOfTheFormulas)
{
    Rendered r;
    render (GetParam(), r);
    EXPECT_GT (r.mono.runs + r.stereo.runs, 0);
    const auto mono = r.mono.departure();
    const auto stereo = r.stereo.departure();
    EXPECT_LE (relativeDeparture (r.mono), 1.0e-9) << "at run sample " << mono.at << " (peak " << mono.peak << ")";
    EXPECT_LE (relativeDeparture (r.stereo), 1.0e-9) << "at run sample " << stereo.at << " lane " << stereo.lane << " (peak "
                                                     << stereo.peak << ")";
}

INSTANTIATE_TEST_SUITE_P (Settings, CutLoopReference, ::testing::ValuesIn (table()),
                          [] (const ::testing::TestParamInfo<Setting>& info) {
                              std::string name;
                              for (const char c : info.param.name)
                                  if (std::isalnum ((unsigned char) c))
                                      name += c;
                                  else if (! name.empty() && name.back() != '_')
                                      name += '_';
                              return name;
                          });

// Sessions where the loop of the formulas climbs far above its input: a dynamic cut of a very low
// bell under a wide band of +18 dB that expands upward, and every 5 ms from 0.2 s the wide gain jumps
// (−18..+18 dB) together with the band's gain, frequency or Q, as a host's automation does; and two
// broad cuts under a wide band of +18 dB that compresses on kicks, where the loop of the formulas
// truly runs away (to 800 from an input of 0.5). The loop's output must stay within 8 times the
// input's peak times the largest wide gain, and never step: no sample moves by more than the
// input's peak times that wide gain (handing the states over at once stepped by 18 and 26 where
// that is 17.7).
struct Runaway
{
    const char* name;
    double rate;
    int block;
    double quality;
    std::int32_t band;
    double freq, q;
};

Setting runawaySession (const Runaway& r)
{
    std::vector<std::pair<std::int32_t, double>> values = {
        { P::quality, r.quality }, { P::filterMode, 0.0 }, { P::channels, 5.0 }, { P::wideGain, 18.0 },
        { P::wideDynActive, 1.0 }, { P::wideDynDirection, 0.0 }, { P::wideDynThreshold, -49.27 },
        { P::wideDynRatio, 0.5 }, { P::wideDynAttack, 0.721 }, { P::wideDynRelease, 28.76 } };
    for (std::int32_t b = 0; b < kBandCount; ++b)
        values.push_back ({ P::bandIndex (b, P::bandActive), b == r.band ? 1.0 : 0.0 });
    const std::pair<std::int32_t, double> band[] = {
        { P::bandType, 1.0 }, { P::bandFreq, r.freq }, { P::bandQ, r.q }, { P::bandGain, -15.7 }, { P::bandDynActive, 1.0 },
        { P::bandDynThreshold, -48.03 }, { P::bandDynRatio, 11.0 }, { P::bandDynAttack, 0.2 }, { P::bandDynRelease, 15.0 } };
    for (const auto& [offset, value] : band)
        values.push_back ({ P::bandIndex (r.band, offset), value });
    Setting s { r.name, values, Signal::kickTrain, r.block, 1.6 };
    s.rate = r.rate;
    std::mt19937 random (12u);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (double t = 0.2; t < s.seconds; t += 0.005)
    {
        const auto frame = (std::int64_t) (t * r.rate);
        s.automation.push_back ({ frame, P::wideGain, -18.0 + 36.0 * unit (random) });
        switch ((int) (3.0 * unit (random)))
        {
            case 0: s.automation.push_back ({ frame, P::bandIndex (r.band, P::bandGain), -18.0 + 36.0 * unit (random) }); break;
            case 1: s.automation.push_back ({ frame, P::bandIndex (r.band, P::bandFreq), 10.0 * std::pow (4000.0, unit (random)) }); break;
            default: s.automation.push_back ({ frame, P::bandIndex (r.band, P::bandQ), 0.1 * std::pow (120.0, unit (random)) }); break;
        }
    }
    return s;
}

Setting broadCutsUnderACompressingWide()
{
    std::vector<std::pair<std::int32_t, double>> values = {
        { P::quality, 1.0 },           { P::filterMode, 0.0 },    { P::channels, 2.0 },
        { P::wideGain, 18.0 },         { P::wideDynActive, 1.0 }, { P::wideDynDirection, 0.0 },
        { P::wideDynThreshold, -47.61 }, { P::wideDynRatio, 11.0 }, { P::wideDynAttack, 0.1 },
        { P::wideDynRelease, 11.45 } };
    for (std::int32_t b = 0; b < kBandCount; ++b)
        values.push_back ({ P::bandIndex (b, P::bandActive), b == 2 || b == 3 ? 1.0 : 0.0 });
    struct Band
    {
        std::int32_t band;
        double type, freq, q, gain, threshold, attack, release;
    };
    for (const auto& b : { Band { 2, 0.0, 646.0, 1.24272, -15.2867, -47.918, 1.12613, 18.2619 },
                           Band { 3, 1.0, 1234.56, 1.13797, -12.9839, -47.3025, 1.17465, 11.1812 } })
    {
        const std::pair<std::int32_t, double> band[] = {
            { P::bandType, b.type },   { P::bandFreq, b.freq },       { P::bandQ, b.q },
            { P::bandGain, b.gain },   { P::bandDynActive, 1.0 },     { P::bandDynThreshold, b.threshold },
            { P::bandDynRatio, 11.0 }, { P::bandDynAttack, b.attack }, { P::bandDynRelease, b.release } };
        for (const auto& [offset, value] : band)
            values.push_back ({ P::bandIndex (b.band, offset), value });
    }
    return { "two broad cuts under a wide +18 dB compressing, kicks, Precise, Sum, block 64", values, Signal::kicks, 64, 0.6 };
}

class CutLoopRunaway : public ::testing::TestWithParam<Setting>
{
};

TEST_P (CutLoopRunaway, OutputStaysBoundedAndNeverSteps)
{
    Rendered r;
    render (GetParam(), r);
    const auto& engine = r.mono.engine[0];
    ASSERT_FALSE (engine.empty());
    const double scale = r.mono.inputPeak * std::max (r.mono.widePeak, 1.0);
    double peak = 0.0, step = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < engine.size(); ++i)
    {
        peak = std::max (peak, std::fabs (engine[i]));
        const double d = i > 0 ? std::fabs (engine[i] - engine[i - 1]) : 0.0;
        if (! (d <= step))
            step = d, at = i;
    }
    EXPECT_LE (peak, 8.0 * scale) << "the formulas' loop reaches " << r.mono.departure().peak;
    EXPECT_LE (step, scale) << "at run sample " << at;
}

std::string caseName (const std::string& text)
{
    std::string name;
    for (const char c : text)
        if (std::isalnum ((unsigned char) c))
            name += c;
        else if (! name.empty() && name.back() != '_')
            name += '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopRunaway,
    ::testing::Values (runawaySession ({ "low bell under an automated wide band, kick train, 96 kHz, Eco, Right, block 64", 96000.0, 64,
                                         0.0, 5, 21.6, 0.1 }),
                       runawaySession ({ "low narrow bell under an automated wide band, kick train, 48 kHz, Precise, Right, block 32",
                                         48000.0, 32, 1.0, 3, 13.45, 4.0 }),
                       broadCutsUnderACompressingWide()),
    [] (const ::testing::TestParamInfo<Setting>& info) { return caseName (info.param.name); });

// The four cuts of the automated session above, from where its automation stands at 1.3 s, with the
// automation on to 1.85 s: in a channel silent since its kick ended at 1.7 s the factors fall under
// the automation, and the loop of the formulas climbs to 10 times the input's peak times the wide
// gain (at least 1) in "Dual Mono" (the left channel), and to 30 times in Musical mode. The fall
// device took the members' states down and kept the loop on them: it went on climbing, and the
// output reached 8.5 to 11.9 from kicks of 0.7, in silence. Where a fall hands the states over, the
// lane now plays the cascade. Each host block's output must stay within 4 times what the chain's
// gains give the loudest input so far: its peak times the block's largest wide gain (at least 1)
// times the automatic gain. A bounded loop keeps to that: the formulas of the Surgical session in
// "Mono" reach 3.0 of it, between the kicks; the runaways reached 4.9 to 7.2.
Setting fallSession (const char* name, const char* channels, const char* mode, Signal signal)
{
    Setting s { name, {}, signal, 256, 1.85 };
    s.rate = 192000.0;
    s.texts = fourAutomatedCuts ({ channels, "qualityParam=Precise", mode },
                               { "bandGain_wide=-6.96", "bandGain_1=-16.86", "bandGain_5=-15.16",
                                 "bandFreq_5=20000.00", "bandFreq_4=10.00", "bandGain_6=-5.01", "bandFreq_6=36.91",
                                 "bandGain_4=-10.15", "bandQ_6=0.476", "bandFreq_1=13115.94", "bandQ_1=0.867",
                                 "bandDynThreshold_5=-31.38", "bandQ_4=0.166", "bandQ_5=0.292",
                                 "bandDynThreshold_6=-48.65", "bandDynThreshold_1=-24.49", "bandDynThreshold_4=-32.87" });
    s.automationTexts =
        "249600 bandGain_wide=13.52; 249600 bandGain_6=-10.91; 250560 bandFreq_6=10.00; "
        "251520 bandGain_6=-16.95; 252480 bandQ_6=3.431; 253440 bandGain_wide=2.90; 253440 bandGain_5=-13.64; "
        "254400 bandGain_wide=7.30; 254400 bandFreq_1=8684.71; 254400 bandDynThreshold_1=-20.70; "
        "255360 bandGain_wide=-17.84; 255360 bandGain_5=-1.71; 256320 bandGain_wide=-11.09; "
        "256320 bandGain_4=-10.23; 257280 bandGain_5=-8.87; 258240 bandGain_wide=0.55; "
        "258240 bandFreq_5=20000.00; 259200 bandFreq_5=11938.59; 260160 bandGain_wide=-12.79; "
        "260160 bandFreq_4=21.97; 261120 bandQ_5=2.880; 262080 bandFreq_5=20000.00; 263040 bandGain_wide=-10.55; "
        "263040 bandFreq_4=10.00; 264000 bandGain_4=-0.49; 264960 bandGain_wide=7.14; 264960 bandGain_4=-14.45; "
        "265920 bandFreq_1=20000.00; 266880 bandQ_6=0.499; 267840 bandQ_4=0.616; 268800 bandGain_wide=4.51; "
        "268800 bandFreq_5=20000.00; 269760 bandFreq_5=4049.76; 270720 bandGain_4=-3.80; 271680 bandQ_4=0.375; "
        "272640 bandGain_wide=15.93; 272640 bandQ_6=8.208; 273600 bandGain_5=-14.49; 274560 bandGain_wide=15.30; "
        "274560 bandGain_4=-13.91; 275520 bandGain_wide=-9.49; 275520 bandFreq_5=20000.00; "
        "275520 bandDynThreshold_5=-26.29; 276480 bandGain_wide=-8.56; 276480 bandGain_4=-8.26; "
        "277440 bandGain_wide=13.94; 277440 bandGain_5=-16.18; 278400 bandGain_wide=5.98; "
        "278400 bandGain_6=-0.80; 279360 bandGain_wide=-13.12; 279360 bandFreq_4=33.89; "
        "280320 bandGain_wide=-14.88; 280320 bandQ_1=1.481; 281280 bandGain_wide=17.89; "
        "281280 bandFreq_1=20000.00; 282240 bandGain_wide=12.35; 282240 bandGain_4=-3.03; 283200 bandQ_5=1.283; "
        "284160 bandGain_4=-7.17; 285120 bandGain_5=-7.46; 286080 bandGain_wide=11.73; 286080 bandGain_5=-11.91; "
        "287040 bandGain_wide=-17.09; 287040 bandGain_6=-5.04; 288000 bandGain_4=-0.12; "
        "288960 bandGain_wide=0.21; 288960 bandGain_6=-3.43; 289920 bandFreq_5=20000.00; "
        "290880 bandGain_6=-15.38; 291840 bandGain_wide=-14.26; 291840 bandQ_4=0.100; "
        "292800 bandGain_wide=-10.99; 292800 bandFreq_6=11.43; 293760 bandGain_wide=12.85; "
        "293760 bandGain_6=-10.85; 294720 bandGain_5=-9.53; 295680 bandGain_wide=16.49; 295680 bandQ_5=3.442; "
        "296640 bandGain_1=-16.95; 297600 bandGain_4=-11.66; 298560 bandGain_wide=-3.18; "
        "298560 bandGain_6=-6.10; 299520 bandFreq_5=20000.00; 300480 bandGain_5=-13.74; "
        "301440 bandGain_6=-15.87; 302400 bandGain_6=-13.28; 303360 bandGain_wide=-9.36; "
        "303360 bandGain_1=-8.89; 303360 bandDynThreshold_1=-49.92; 304320 bandFreq_5=9179.62; "
        "305280 bandGain_4=-2.68; 306240 bandGain_wide=-14.49; 306240 bandQ_6=0.503; 307200 bandGain_wide=-5.01; "
        "307200 bandQ_6=0.561; 308160 bandGain_wide=-12.07; 308160 bandGain_4=-13.02; 309120 bandQ_5=0.904; "
        "310080 bandGain_5=-8.29; 311040 bandGain_wide=-1.26; 311040 bandFreq_6=10.00; "
        "312000 bandGain_wide=0.70; 312000 bandGain_4=-7.66; 312960 bandQ_6=3.015; 313920 bandQ_1=0.264; "
        "314880 bandFreq_5=8258.79; 315840 bandFreq_5=20000.00; 316800 bandGain_wide=6.33; "
        "316800 bandGain_4=-1.22; 317760 bandGain_wide=12.00; 317760 bandQ_5=0.420; "
        "317760 bandDynThreshold_5=-21.03; 318720 bandGain_1=-14.72; 318720 bandDynThreshold_1=-45.14; "
        "319680 bandGain_wide=-8.52; 319680 bandFreq_4=14.57; 320640 bandGain_wide=-1.12; "
        "320640 bandGain_6=-17.67; 321600 bandFreq_6=14.47; 321600 bandDynThreshold_6=-23.58; "
        "322560 bandGain_wide=-10.34; 322560 bandFreq_6=11.94; 323520 bandGain_wide=-9.44; "
        "323520 bandGain_1=-2.99; 324480 bandGain_4=-16.49; 325440 bandGain_wide=9.90; 325440 bandQ_1=3.859; "
        "326400 bandQ_6=0.366; 327360 bandGain_wide=10.83; 327360 bandQ_5=0.126; 328320 bandGain_5=-12.46; "
        "329280 bandFreq_5=18665.94; 330240 bandQ_4=0.105; 331200 bandGain_wide=3.14; 331200 bandGain_4=-8.92; "
        "331200 bandDynThreshold_4=-48.31; 332160 bandGain_wide=5.64; 332160 bandGain_6=-3.21; "
        "333120 bandFreq_5=3694.34; 334080 bandGain_wide=-8.91; 334080 bandQ_5=3.307; "
        "335040 bandGain_wide=-16.28; 335040 bandQ_1=2.460; 335040 bandDynThreshold_1=-33.75; "
        "336000 bandFreq_4=37.97; 336960 bandFreq_4=63.12; 336960 bandDynThreshold_4=-45.28; "
        "337920 bandGain_wide=2.45; 337920 bandFreq_1=20000.00; 338880 bandGain_1=-17.05; "
        "339840 bandGain_wide=10.81; 339840 bandGain_4=-5.33; 340800 bandFreq_5=20000.00; "
        "341760 bandGain_wide=17.13; 341760 bandGain_1=-13.98; 342720 bandGain_wide=-6.57; 342720 bandQ_1=0.641; "
        "343680 bandQ_5=3.311; 344640 bandGain_4=-1.30; 345600 bandGain_wide=-1.88; 345600 bandFreq_6=21.66; "
        "346560 bandQ_4=3.051; 347520 bandGain_4=-1.93; 348480 bandGain_wide=-1.13; 348480 bandGain_1=-11.27; "
        "349440 bandGain_1=-12.81; 350400 bandGain_6=-6.46; 351360 bandFreq_5=20000.00; "
        "352320 bandGain_wide=-11.62; 352320 bandFreq_4=11.86; 353280 bandQ_6=4.297; 354240 bandQ_6=3.107";
    return s;
}

class CutLoopFall : public ::testing::TestWithParam<Setting>
{
};

TEST_P (CutLoopFall, ARunawayFromAFallPlaysTheCascade)
{
    const auto& s = GetParam();
    Rendered r;
    render (s, r);
    const bool stereo = r.stereo.runs > 0;
    ASSERT_TRUE (stereo || r.mono.runs > 0);
    const auto* wides = stereo ? r.stereo.wides : r.mono.wides;
    // Precise at 192 kHz runs without oversampling: one run sample a frame.
    ASSERT_EQ (wides[0].size(), r.out[0].size());
    double inputPeak = 0.0, worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t block = 0; block < r.autoGains.size(); ++block)
    {
        const std::size_t from = block * (std::size_t) s.hostBlock, to = std::min (from + (std::size_t) s.hostBlock, r.out[0].size());
        double out = 0.0, wide = 1.0;
        for (std::size_t i = from; i < to; ++i)
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                inputPeak = std::max (inputPeak, std::fabs (r.in[ch][i]));
                out = std::max (out, std::fabs (r.out[ch][i]));
                wide = std::max (wide, wides[stereo ? ch : 0][i]);
            }
        const double ratio = out / (inputPeak * wide * r.autoGains[block]);
        if (ratio > worst)
            worst = ratio, worstAt = from;
    }
    EXPECT_LE (worst, 4.0) << "in the block from frame " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopFall,
    ::testing::Values (fallSession ("four cuts under an automated wide band, kicks in turn, Precise, Surgical, Dual Mono, 192 kHz",
                                    "channelsParam=Dual Mono", "filterModeParam=Surgical", Signal::kicksInTurn),
                       fallSession ("four cuts under an automated wide band, kicks in turn, Precise, Musical, Dual Mono, 192 kHz",
                                    "channelsParam=Dual Mono", "filterModeParam=Musical", Signal::kicksInTurn),
                       fallSession ("four cuts under an automated wide band, kicks, Precise, Musical, Mono, 192 kHz",
                                    "channelsParam=Mono", "filterModeParam=Musical", Signal::kicksSummed)),
    [] (const ::testing::TestParamInfo<Setting>& info) { return caseName (info.param.name); });

// Loops the gains swing past the circle while they sound, where the loop of the formulas runs
// away. Two dynamic shelf cuts under a wide band of +12 dB "Below T": the loop turned unstable while
// it sounded, was sent to the cascade and grew over the fade (at 0.05 when sent, 2.09 at the end of
// it), which the automatic gain lifted to +30 dBFS. Four dynamic cuts under a wide band of −17 dB
// expanding, stable at rest, which each kick held past the circle for some 30 ms: the loop climbed
// to the runaway limit at each kick (+21 dBFS). The loop's output must never stand more than 12 dB
// over the peak of the cascade of single inverses with the same gains, which is what the response
// is drawn from (they stood 26 to 37 dB over it).
Setting swingSession (const char* name, double rate, int block, std::vector<const char*> texts)
{
    Setting s { name, {}, Signal::kicksInTurn, block, 2.5 };
    s.rate = rate;
    s.texts = std::move (texts);
    return s;
}

class CutLoopSwing : public ::testing::TestWithParam<Setting>
{
};

TEST_P (CutLoopSwing, ARunawayStaysNearTheCascade)
{
    Rendered r;
    render (GetParam(), r);
    ASSERT_GT (r.stereo.runs, 0);
    double engine = 0.0, cascade = 0.0;
    for (std::size_t l = 0; l < 2; ++l)
        for (std::size_t i = 0; i < r.stereo.engine[l].size(); ++i)
        {
            engine = std::max (engine, std::fabs (r.stereo.engine[l][i]));
            cascade = std::max (cascade, std::fabs (r.stereo.cascadeOutput[l][i]));
        }
    EXPECT_GT (r.stereo.departure().peak, 100.0 * cascade) << "the formulas' loop no longer runs away";
    EXPECT_LE (engine, 4.0 * cascade);
}

// Four cuts and a dynamic boost in "Dual Mono" at 192 kHz under a wide band of −17.8 dB expanding
// below its threshold, its gains automated every few ms: a runaway on the two-lane road (+33 dBFS).
Setting dualMonoUnderAutomation()
{
    Setting s = swingSession (
        "four cuts and a boost under an automated wide band, kicks in turn, Precise, Dual Mono, 192 kHz", 192000.0, 256,
        { "qualityParam=Precise", "filterModeParam=Musical", "channelsParam=Dual Mono",
          "bandActive_2=On", "bandType_2=Low S", "bandFreq_2=1583.25", "bandQ_2=1.600",
          "bandGain_2=-10.38", "bandDynActive_2=Off", "bandDynThreshold_2=-21.31",
          "bandDynRatio_2=2", "bandDynDirection_2=Above T", "bandDynAttack_2=0.010",
          "bandDynRelease_2=27.72", "bandActive_6=On", "bandType_6=High S",
          "bandFreq_6=2248.53", "bandQ_6=1.600", "bandGain_6=-13.77", "bandDynActive_6=On",
          "bandDynThreshold_6=-24.83", "bandDynRatio_6=8", "bandDynDirection_6=Below T",
          "bandDynAttack_6=1.000", "bandDynRelease_6=50.19", "bandActive_4=On",
          "bandType_4=Low S", "bandFreq_4=3483.77", "bandQ_4=4.000", "bandGain_4=-15.34",
          "bandDynActive_4=On", "bandDynThreshold_4=-35.50", "bandDynRatio_4=4",
          "bandDynDirection_4=Above T", "bandDynAttack_4=0.300", "bandDynRelease_4=23.31",
          "bandActive_5=On", "bandType_5=Bell", "bandFreq_5=5627.51", "bandQ_5=4.000",
          "bandGain_5=13.06", "bandDynActive_5=On", "bandDynThreshold_5=-43.28",
          "bandDynRatio_5=0.5", "bandDynDirection_5=Above T", "bandDynAttack_5=3.000",
          "bandDynRelease_5=22.06", "bandActive_1=On", "bandType_1=Low S",
          "bandFreq_1=3532.46", "bandQ_1=0.700", "bandGain_1=-14.52", "bandDynActive_1=On",
          "bandDynThreshold_1=-49.95", "bandDynRatio_1=2", "bandDynDirection_1=Above T",
          "bandDynAttack_1=1.000", "bandDynRelease_1=18.77", "bandActive_3=Off",
          "bandGain_wide=-17.81", "bandDynActive_wide=On", "bandDynThreshold_wide=-29.02",
          "bandDynRatio_wide=0.5", "bandDynDirection_wide=Below T", "bandDynAttack_wide=0.010",
          "bandDynRelease_wide=21.18" });
    s.automationTexts =
        "40345 bandGain_wide=4.70; 40345 bandFreq_2=43.49; 42291 bandGain_wide=13.33; 46183 bandGain_5=-11.01; "
        "48129 bandDynThreshold_2=-35.31; 50074 bandGain_wide=-1.71; 50074 bandQ_4=4.842; "
        "52020 bandFreq_4=123.08; 53966 bandGain_wide=-7.14; 55912 bandGain_wide=-15.65; "
        "59803 bandDynThreshold_6=-48.74; 61749 bandGain_2=-15.43; 65641 bandGain_wide=9.03; "
        "67587 bandQ_6=0.930; 69533 bandGain_wide=0.65; 73424 bandGain_wide=-8.71; 73424 bandGain_2=-4.43; "
        "77316 bandGain_wide=-5.08; 77316 bandFreq_5=181.85; 79262 bandQ_6=5.380; 81207 bandQ_4=10.171; "
        "83153 bandDynThreshold_6=-26.62; 88991 bandGain_wide=6.35; 92882 bandGain_wide=-4.92; "
        "92882 bandFreq_4=5023.18; 94828 bandGain_wide=-13.94; 96774 bandGain_wide=-10.63; "
        "98720 bandDynThreshold_6=-45.23; 100666 bandGain_wide=-14.38; 100666 bandGain_5=3.41; "
        "102611 bandFreq_6=5769.78; 104557 bandGain_wide=8.43; 104557 bandDynThreshold_5=-16.13; "
        "106503 bandGain_wide=1.90; 108449 bandGain_wide=-13.26; 108449 bandGain_1=-10.35; "
        "114286 bandGain_wide=14.15; 116232 bandFreq_2=2432.75; 118178 bandFreq_1=49.92; "
        "122070 bandGain_wide=-3.39; 124015 bandGain_wide=17.71; 124015 bandFreq_1=74.15; 127907 bandQ_2=8.608; "
        "129853 bandGain_wide=9.82; 131799 bandGain_2=-0.70; 133744 bandGain_wide=6.21; 133744 bandQ_1=4.975; "
        "135690 bandGain_6=-10.17; 137636 bandGain_wide=-9.58; 139582 bandGain_wide=-17.39; "
        "139582 bandGain_6=15.37; 143474 bandGain_wide=-2.52; 143474 bandFreq_5=229.56; "
        "145419 bandGain_wide=3.91; 147365 bandGain_5=7.59; 149311 bandGain_1=-4.18; "
        "151257 bandGain_wide=-15.08; 153203 bandGain_5=-8.23; 155148 bandFreq_5=559.22; "
        "159040 bandDynThreshold_2=-18.73; 160986 bandFreq_5=924.58; 162932 bandQ_4=5.415; "
        "164877 bandGain_4=-8.93; 166823 bandFreq_1=79.31; 168769 bandGain_wide=3.52; 168769 bandGain_1=16.43; "
        "170715 bandGain_wide=-11.08; 170715 bandFreq_4=107.43; 172661 bandGain_4=-4.82; "
        "174607 bandGain_wide=6.14; 174607 bandGain_2=2.91; 176552 bandGain_wide=-17.04; 176552 bandQ_6=3.649; "
        "180444 bandGain_wide=4.52; 180444 bandGain_1=1.30; 184336 bandQ_4=3.091; 186281 bandGain_wide=10.33; "
        "190173 bandGain_wide=-12.73; 194065 bandGain_wide=4.39; 194065 bandFreq_4=33.16; "
        "196011 bandDynThreshold_4=-41.57; 197956 bandGain_wide=10.12; 197956 bandQ_6=1.385; "
        "199902 bandDynThreshold_6=-46.18; 201848 bandGain_4=14.29; 203794 bandGain_wide=-15.41; "
        "203794 bandFreq_5=390.61; 205740 bandGain_wide=9.40; 205740 bandQ_6=4.197; 211577 bandGain_6=11.55; "
        "213523 bandGain_wide=17.44; 213523 bandGain_1=-11.11; 217414 bandGain_6=-3.72; "
        "219360 bandFreq_4=3749.31; 223252 bandGain_wide=4.69; 225198 bandGain_wide=10.25; 225198 bandQ_4=0.277; "
        "227144 bandGain_wide=10.21; 229089 bandGain_2=-17.54; 232981 bandGain_wide=4.31; "
        "232981 bandGain_2=9.53; 234927 bandGain_2=0.03; 236873 bandGain_wide=-0.90; 236873 bandQ_1=3.085; "
        "238818 bandGain_wide=14.34; 238818 bandDynThreshold_4=-18.64; 240764 bandGain_wide=-17.45; "
        "242710 bandGain_wide=-2.45; 242710 bandGain_4=14.58; 244656 bandGain_wide=16.83; "
        "246602 bandGain_wide=4.54; 246602 bandGain_5=-2.95; 248548 bandGain_wide=-11.68; "
        "248548 bandGain_5=-16.88; 250493 bandFreq_4=3009.16; 254385 bandGain_6=-16.16; "
        "258277 bandGain_1=-16.32; 260222 bandGain_wide=-11.23; 260222 bandGain_6=-3.63; "
        "262168 bandGain_wide=-4.61; 264114 bandQ_2=8.733; 266060 bandGain_wide=4.35; 266060 bandGain_4=12.55; "
        "268006 bandGain_5=-0.11; 271897 bandGain_wide=7.55; 273843 bandGain_6=-11.49; "
        "275789 bandGain_wide=-11.83; 275789 bandGain_5=9.11; 277735 bandGain_5=-13.81; 279681 bandQ_6=0.361; "
        "281626 bandFreq_4=13283.39; 283572 bandGain_wide=-1.79; 283572 bandGain_4=4.43; "
        "285518 bandGain_wide=3.27; 287464 bandGain_wide=13.59; 289410 bandGain_wide=-13.09; "
        "289410 bandFreq_2=565.94; 293301 bandFreq_5=435.53; 297193 bandFreq_2=118.30; "
        "299139 bandGain_wide=-1.73; 299139 bandGain_4=-11.67; 301085 bandGain_5=7.65; "
        "303030 bandGain_wide=5.99; 304976 bandGain_wide=9.30; 304976 bandFreq_6=57.04; "
        "306922 bandGain_wide=-14.81; 308868 bandGain_wide=10.51; 310814 bandQ_4=5.046; "
        "312759 bandDynThreshold_5=-43.65; 314705 bandGain_wide=15.25; 316651 bandGain_wide=11.91; "
        "316651 bandQ_5=1.993; 320543 bandGain_1=-13.79; 322488 bandDynThreshold_6=-20.76; "
        "324434 bandGain_wide=-5.30; 328326 bandGain_4=11.25; 330272 bandGain_wide=13.93; 330272 bandQ_2=8.000; "
        "332218 bandGain_wide=-3.47; 332218 bandFreq_6=6824.49; 334163 bandGain_wide=7.55; "
        "336109 bandGain_wide=-4.75; 340001 bandDynThreshold_5=-38.60; 341947 bandGain_2=-5.23; "
        "343892 bandGain_5=-4.48; 345838 bandGain_wide=-4.39; 347784 bandGain_wide=12.84; "
        "351676 bandGain_wide=-6.43; 351676 bandFreq_6=1042.11; 357513 bandGain_wide=-0.31; "
        "359459 bandGain_wide=-3.70; 359459 bandGain_4=-16.54; 361405 bandGain_wide=-1.39; "
        "361405 bandFreq_2=315.79; 363351 bandGain_wide=11.98; 363351 bandDynThreshold_1=-42.18; "
        "365296 bandGain_wide=-9.74; 365296 bandGain_1=3.20; 367242 bandGain_wide=4.84; "
        "367242 bandDynThreshold_4=-32.18; 371134 bandGain_wide=-13.25; 371134 bandGain_1=14.44; "
        "373080 bandGain_wide=-12.75; 373080 bandGain_1=7.00; 376971 bandGain_2=-11.76; "
        "378917 bandGain_wide=9.18; 378917 bandGain_2=15.76; 380863 bandGain_5=-15.83; 382809 bandGain_1=17.80; "
        "384755 bandGain_wide=2.52; 386700 bandGain_wide=12.75; 390592 bandGain_wide=9.81; "
        "392538 bandGain_wide=16.41; 392538 bandQ_5=3.787; 394484 bandGain_5=-13.00; 398375 bandGain_1=-7.14; "
        "400321 bandQ_2=2.471; 402267 bandGain_wide=9.77; 402267 bandGain_6=11.78; 404213 bandGain_wide=10.78; "
        "404213 bandGain_6=2.61; 406159 bandQ_4=5.724; 408104 bandGain_wide=-2.05; 410050 bandGain_wide=4.37; "
        "413942 bandGain_4=-2.13; 415888 bandFreq_5=2028.08; 417833 bandGain_wide=7.48; "
        "417833 bandFreq_1=173.85; 421725 bandGain_wide=-1.90; 423671 bandGain_wide=-2.53; "
        "423671 bandGain_5=-1.74; 425617 bandGain_wide=-1.84; 427563 bandGain_wide=16.74; "
        "427563 bandGain_2=8.82; 429508 bandGain_wide=-11.47; 429508 bandFreq_6=1222.48; "
        "431454 bandGain_wide=-17.90; 431454 bandGain_1=-6.05; 433400 bandGain_wide=-12.17; "
        "435346 bandGain_4=-17.98; 439237 bandGain_wide=-12.96; 439237 bandGain_5=3.61; 441183 bandGain_5=14.41; "
        "445075 bandGain_wide=9.38; 447021 bandGain_wide=-12.46; 447021 bandFreq_2=2174.23; "
        "448966 bandGain_6=3.69; 450912 bandFreq_5=194.23; 452858 bandGain_wide=15.75; 452858 bandQ_6=2.014; "
        "456750 bandGain_wide=-2.05; 456750 bandGain_2=-4.64; 458696 bandGain_wide=8.76; 458696 bandGain_5=2.83; "
        "460641 bandQ_6=11.167;";
    return s;
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopSwing,
    ::testing::Values (
        swingSession ("two shelf cuts under a wide +12 dB Below T, kicks in turn, Eco, Stereo, 44.1 kHz", 44100.0, 512,
                      { "channelsParam=Stereo", "qualityParam=Eco", "filterModeParam=Musical", "bandActive_1=On",
                        "bandType_1=Low S", "bandFreq_1=4000", "bandQ_1=1.6", "bandGain_1=-18", "bandDynActive_1=On",
                        "bandDynThreshold_1=-30", "bandDynRatio_1=4", "bandDynAttack_1=3", "bandDynRelease_1=80",
                        "bandActive_6=On", "bandType_6=High S", "bandFreq_6=8000", "bandQ_6=1.6", "bandGain_6=-18",
                        "bandDynActive_6=On", "bandDynThreshold_6=-30", "bandDynRatio_6=4", "bandDynAttack_6=3",
                        "bandDynRelease_6=80", "bandGain_wide=12", "bandDynActive_wide=On", "bandDynThreshold_wide=-30",
                        "bandDynRatio_wide=4", "bandDynAttack_wide=5", "bandDynRelease_wide=100",
                        "bandDynDirection_wide=Below T" }),
        swingSession ("four cuts under a wide -17 dB expanding, kicks in turn, Precise, Stereo, 96 kHz", 96000.0, 100,
                      { "qualityParam=Precise", "filterModeParam=Musical", "channelsParam=Stereo", "bandActive_1=Off",
                        "bandActive_4=Off", "bandActive_2=On", "bandType_2=High S", "bandFreq_2=82.54", "bandQ_2=1.927",
                        "bandGain_2=-16.98", "bandDynActive_2=On", "bandDynThreshold_2=-47.15", "bandDynRatio_2=8",
                        "bandDynAttack_2=0.300", "bandDynRelease_2=28.46", "bandActive_6=On", "bandType_6=High S",
                        "bandFreq_6=242.25", "bandQ_6=0.826", "bandGain_6=-10.87", "bandDynActive_6=On",
                        "bandDynThreshold_6=-49.11", "bandDynRatio_6=inf", "bandDynAttack_6=0.300",
                        "bandDynRelease_6=23.76", "bandActive_3=On", "bandType_3=Low S", "bandFreq_3=87.91",
                        "bandQ_3=1.871", "bandGain_3=-14.05", "bandDynActive_3=On", "bandDynThreshold_3=-40.81",
                        "bandDynRatio_3=2", "bandDynAttack_3=3.000", "bandDynRelease_3=29.02", "bandActive_5=On",
                        "bandType_5=Bell", "bandFreq_5=2123.32", "bandQ_5=3.443", "bandGain_5=-8.90",
                        "bandDynActive_5=On", "bandDynThreshold_5=-40.36", "bandDynRatio_5=8", "bandDynAttack_5=0.100",
                        "bandDynRelease_5=13.30", "bandGain_wide=-17.00", "bandDynActive_wide=On",
                        "bandDynThreshold_wide=-25.96", "bandDynRatio_wide=0.5", "bandDynDirection_wide=Above T",
                        "bandDynAttack_wide=0.300", "bandDynRelease_wide=12.09" }),
        dualMonoUnderAutomation()),
    [] (const ::testing::TestParamInfo<Setting>& info) { return caseName (info.param.name); });

// Channel mode Mono (the single-lane engine) against "Stereo" with one signal on both channels (the
// two-lane engine), the wide band dynamic: alike but for two designed differences. Under fixed
// latency alone only the single-lane engine delays the wide band's sidechain (gone where the wide
// band looks ahead; the bands' own detectors are delayed in both). And the two-lane dynamic Surgical
// bank runs the bands' own sections, without Q compensation, so bands whose gain leaves the wide
// gain sound different there.
TEST (CutLoopMonoStereo, TheEnginesDifferOnlyWhereTheWideDetectorOrTheSurgicalBankDoes)
{
    using Values = std::vector<std::pair<std::int32_t, double>>;
    struct Case
    {
        const char* name;
        Values values;
        bool differ;
    };
    Values bandsOff;
    for (std::int32_t b = 0; b < kBandCount; ++b)
        bandsOff.push_back ({ P::bandIndex (b, P::bandActive), 0.0 });
    auto with = [] (Values v, std::initializer_list<std::pair<std::int32_t, double>> more) {
        v.insert (v.end(), more);
        return v;
    };
    // The default bands (0 dB) under a wide gain of +6 dB: each cuts back to 0 dB in its range.
    const Values bandsUnderWideGain = { { P::wideGain, 6.0 }, { P::eqAutoGain, 0.0 } };
    // A dynamic band without the wide band's dynamics.
    const Values bandDynamics = { { P::wideDynActive, 0.0 }, { P::bandIndex (1, P::bandFreq), 60.0 }, { P::bandIndex (1, P::bandGain), -6.0 },
                                  { P::bandIndex (1, P::bandDynActive), 1.0 }, { P::bandIndex (1, P::bandDynThreshold), -30.0 } };
    const std::vector<Case> cases = {
        { "bands off", bandsOff, false },
        { "bands off, fixed latency", with (bandsOff, { { P::fixedLatency, 1.0 } }), true },
        { "bands off, fixed latency, wide lookahead", with (bandsOff, { { P::fixedLatency, 1.0 }, { P::wideDynLookahead, 1.0 } }), false },
        { "band dynamics, fixed latency", with (bandDynamics, { { P::fixedLatency, 1.0 } }), false },
        { "bands under the wide gain, Musical", bandsUnderWideGain, false },
        { "bands under the wide gain, Surgical", with (bandsUnderWideGain, { { P::filterMode, 1.0 } }), true },
        { "bands under the wide gain, Surgical, wide lookahead", with (bandsUnderWideGain, { { P::filterMode, 1.0 }, { P::wideDynLookahead, 1.0 } }),
          true },
    };
    struct Wide
    {
        double direction, threshold, ratio;
    };
    for (const auto& c : cases)
        for (const auto& w : { Wide { 1.0, -25.0, 2.0 }, Wide { 0.0, -30.0, 4.0 } })
        {
            Values values = { { P::fixedLatency, 0.0 }, { P::wideDynActive, 1.0 }, { P::wideDynDirection, w.direction },
                              { P::wideDynThreshold, w.threshold }, { P::wideDynRatio, w.ratio } };
            values.insert (values.end(), c.values.begin(), c.values.end());
            Rendered mono, stereo;
            render ({ "mono", with (values, { { P::channels, 0.0 } }), Signal::kicksAlternating, 512, 0.6, true }, mono);
            render ({ "stereo", values, Signal::kicksAlternating, 512, 0.6, true }, stereo);
            double largest = 0.0, peak = 0.0;
            for (std::size_t i = 0; i < mono.out[0].size(); ++i)
            {
                peak = std::max (peak, std::fabs (stereo.out[0][i]));
                largest = std::max ({ largest, std::fabs (mono.out[0][i] - stereo.out[0][i]), std::fabs (mono.out[1][i] - stereo.out[1][i]) });
            }
            if (c.differ)
                EXPECT_GT (largest, 0.01 * peak) << c.name << ", direction " << w.direction;
            else
                EXPECT_LE (largest, 1.0e-12 * peak) << c.name << ", direction " << w.direction;
        }
}

// The kick entering the right channel under the low bell: the loop's own response is smooth there
// (largest second difference 0.0008); taking the cut's states down as the loop factor collapses
// from 5 700 to 1 over the onset made it step by 0.058.
TEST (CutLoopKick, UnderLowBellDoesNotClick)
{
    Rendered r;
    render ({ "low bell", lowBellUnderWideBelowT(), Signal::kickRight }, r);
    const auto from = (std::size_t) (0.5 * kRate), to = r.out[1].size();
    const double second = largestSecondDifference (r.out[1], from, to);
    EXPECT_LT (second, 0.005);
}
} // namespace cut_loop_reference_tests
} // namespace vantrel::dsp::test
