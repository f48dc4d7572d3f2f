// The random-automation soak.
#include "tools/soak/Soak.h"

#include "dsp/base/EngineCodes.h"
#include "framework/processor/BusesLayouts.h"
#include "framework/processor/VarArrays.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::soak
{
namespace
{
namespace P = ProductParams;

// What the input never exceeds: noise and a tone of 0.25 each.
constexpr double kInputPeak = 0.5;

// Margins of the output bound over the designed whole-EQ response (static bands, wide gain,
// high- and low-pass), each a physical limit of the chain:
//  - the dynamics of a band and of the wide band each raise their gain by at most 12 dB (the gain
//    curves hold expansion there), and a band's dynamic gain may stack on the wide band's;
//  - the output gain and the automatic gain, which come after the response, are added as set;
//  - 3 dB for what the steady response does not show: the peak of a filter's output can exceed
//    its largest gain times the input's peak by the ratio of its impulse response's L1 norm to
//    that gain, the settings change before every block, so transients of the old filter states
//    meet new coefficients, and delta listening outputs processed minus dry. Over seeds 1–200 at
//    5 000 blocks and seeds 129, 2044 and 2798 at 100 000 the output stayed 17 dB below the bound
//    with 18 dB there; with those 18 dB, a loop of dynamic cuts unstable at rest that burst 38 dB
//    above what the cascade gives stayed under the bound (seed 16).
//  - 14 dB where the hysteresis difference stage runs (Musical or solo at the quality codes with
//    difference stages): it adds 2000 times the 5.5 Hz low-pass of the difference d = out − x to d,
//    so a lasting low-frequency difference drives its element into the clip, and the element's
//    slope, 1 for small inputs, grows to 1 + 2·0.999 at the clip and stays 2 beyond it. The stage
//    then passes the faster part of d up to 3 times instead of once: x + 3·d ≤ 3·|out| + 2·|x|,
//    at most 5 times the larger of the designed output and the input. Its memory only contracts
//    (each step scales it by (1 − s·u)/(1 − s·h) ≤ 1), so this is a gain, never a growth.
// An unstable loop grows by orders of magnitude within milliseconds, far beyond any of this.
constexpr double kDynamicsHeadroomDb = 24.0;
constexpr double kTransientMarginDb = 3.0;
constexpr double kDifferenceStageMarginDb = 14.0;

// The bound holds for the largest bound of the last second: a filter's tail outlasts the settings
// that shaped it.
constexpr double kBoundMemorySeconds = 1.0;

struct Change
{
    std::int64_t block = 0;
    const char* road = "";
    std::string what;
};

struct Session
{
    std::uint64_t seed = 0;
    double rate = 48000.0;
    bool mono = false, useDouble = true;
    int quality = 3, maxBlock = 512;
};

std::string describe (const Session& s)
{
    std::ostringstream o;
    o << "session seed " << s.seed << ": " << s.rate << " Hz, " << (s.mono ? "mono" : "stereo") << ", "
      << (s.useDouble ? "double" : "float") << ", quality " << s.quality << ", largest block " << s.maxBlock;
    return o.str();
}

class SoakSession
{
public:
    SoakSession (const Session& setup, std::int64_t firstBlock)
        : s (setup), random (setup.seed), blockNumber (firstBlock)
    {
        processor = std::make_unique<VantrelTirnelXEAudioProcessor>();
        auto& p = *processor;
        if (s.mono)
        {
            auto layout = layoutOf (p);
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            p.setBusesLayout (layout);
        }
        p.getStateManager().getParameter (P::quality).setValue (true, s.quality);
        p.setRateAndBufferSizeDetails (s.rate, s.maxBlock);
        p.prepareToPlay (s.rate, s.maxBlock);
        // A processor that could not prepare passes its input through: nothing of it to soak.
        if (p.isShortOfMemory())
            throw std::bad_alloc();

        mainChannels = p.getMainBusNumOutputChannels();
        channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        floatBuffer.setSize (channels, s.maxBlock);
        doubleBuffer.setSize (channels, s.maxBlock);

        int points = 0;
        for (double f = 5.0; f < 0.499 * s.rate; f *= 1.03)
            ++points;
        auto grid = varArrayWithRoom (points);
        for (double f = 5.0; f < 0.499 * s.rate; f *= 1.03)
            grid.add (f);
        p.setData (ProductCommandId::DisplayFrequencies, grid);

        std::uniform_real_distribution<double> unit (0.0, 1.0);
        toneStep = 2.0 * 3.141592653589793 * (20.0 * std::pow (0.45 * s.rate / 20.0, unit (random))) / s.rate;
    }

    const Session& setup() const { return s; }
    VantrelTirnelXEAudioProcessor& getProcessor() { return *processor; }

    // The last blocks' output peaks against their bounds: a ramp (a loop running away) or a spike.
    std::string recentHistory() const
    {
        std::ostringstream o;
        o << "recent blocks (block: frames, output peak / bound):";
        for (const auto& r : recentPeaks)
            o << " " << r.block << ": " << r.frames << ", " << r.peak << " / " << r.bound << ";";
        return o.str() + "\n";
    }

    // The band structure of both cores as the failure left it.
    std::string engineState() const
    {
        std::ostringstream o;
        o.precision (17);
        const auto& e = processor->getEngine();
        auto core = [&o] (const char* name, const auto& c) {
            o << name << ": surgical " << c.surgical << ", quality " << c.staticSet.qualityCode << ", wide target "
              << c.bandGains[6] << " smoothed " << c.gainSmoothers[6].y1 << ", wide dynamics " << c.bank.wideDynamics << "\n";
            for (std::size_t b = 0; b < 6; ++b)
            {
                const auto& a = c.staticSet.sectionsA[b];
                const auto& k = c.staticSet.sectionsC[b];
                o << "  band " << b << ": active " << c.staticSet.active[b] << ", mode " << c.bank.bandMode[b] << ", shape "
                  << c.bandShapes[b] << ", gain " << c.bandGains[b] << " smoothed " << c.gainSmoothers[b].y1 << "; A " << a.b0
                  << " " << a.b1 << " " << a.b2 << " " << a.a1 << " " << a.a2 << "; C " << k.b0 << " " << k.b1 << " " << k.b2
                  << " " << k.a1 << " " << k.a2 << "\n";
            }
        };
        core ("single-lane core", e.mono.core);
        core ("two-lane core", e.stereo.core);
        return o.str();
    }
    const std::vector<Change>& changes() const { return log; }

    // One block: random changes, then the block through the processor. Returns an empty text or
    // what went wrong.
    std::string step (SoakSummary& summary)
    {
        ++blockNumber;
        const int changeCount = 1 + (int) (random() % 3);
        for (int k = 0; k < changeCount; ++k)
            changeSomething();
        summary.changes += changeCount;

        const int n = blockSize();
        const double boundBefore = outputBound();
        const auto resetsBefore = guardResets();

        double peak = 0.0;
        bool finite = true;
        if (s.useDouble)
            finite = run (doubleBuffer, n, peak);
        else
            finite = run (floatBuffer, n, peak);

        const double bound = std::max (boundBefore, outputBound());
        remember (bound, n);
        const double allowed = recentBound();
        recentPeaks.push_back ({ blockNumber, n, peak, allowed });
        if (recentPeaks.size() > 24)
            recentPeaks.pop_front();
        summary.frames += n;
        summary.largestRatio = std::max (summary.largestRatio, peak / allowed);

        std::ostringstream why;
        if (! finite)
            why << "a non-finite output sample";
        else if (peak > allowed)
            why << "output peak " << peak << " above its bound " << allowed;
        else if (guardResets() != resetsBefore)
            why << "the band structure's guard had to restart it (peak " << peak << ")";
        if (why.tellp() > 0)
            why << " in block " << blockNumber << " of " << n << " frames";
        return why.str();
    }

private:
    int blockSize()
    {
        const std::uint64_t pick = random() % 1000;
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        int n = 0;
        if (pick < 20)
            n = 0;
        else if (pick < 980)
            n = (int) std::pow (1024.0, unit (random)); // 1..1024, log-uniform
        else
            n = (int) (1024.0 * std::pow (64.0, unit (random))); // 1024..65536
        return std::min (n, s.maxBlock);
    }

    template <typename Sample>
    bool run (juce::AudioBuffer<Sample>& buffer, int n, double& peak)
    {
        juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), channels, 0, n);
        for (int i = 0; i < n; ++i)
        {
            const double x = 0.25 * noise (random) + 0.25 * std::sin (phase);
            phase = std::fmod (phase + toneStep, 6.283185307179586);
            for (int ch = 0; ch < channels; ++ch)
                view.setSample (ch, i, (Sample) (ch == 1 ? 0.8 * x : x));
        }
        juce::MidiBuffer midi;
        processor->processBlock (view, midi);
        bool finite = true;
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double v = (double) view.getSample (ch, i);
                finite = finite && std::isfinite (v);
                peak = std::max (peak, std::fabs (v));
            }
        return finite;
    }

    std::uint32_t guardResets() const
    {
        const auto& e = processor->getEngine();
        return e.mono.core.guardResets + e.stereo.core.guardResets;
    }

    bool hysteresisStageRuns() const
    {
        const auto& e = processor->getEngine();
        auto runs = [] (const auto& core) {
            return dsp::hasSaturationStages (core.staticSet.qualityCode) && (! core.surgical || core.solo);
        };
        return runs (e.mono.core) || runs (e.stereo.core);
    }

    // The bound for the settings in force (see the margins above).
    double outputBound()
    {
        auto& p = *processor;
        p.setData (ProductCommandId::RefreshEqCurveDisplay, {});
        const auto curve = p.getData (ProductDataId::EqCurveDisplay);
        double responseDb = 0.0; // the dry mix and the bypass pass the input as it is
        if (const auto* values = curve.getArray())
            for (const auto& v : *values)
                responseDb = std::max (responseDb, (double) v);
        const double outputDb = p.getStateManager().getParameter (P::outputGain).getValue();
        const double autoGainDb = (double) p.getData (ProductDataId::AutoGainDb);
        const double db = responseDb + kDynamicsHeadroomDb + std::max (0.0, outputDb) + std::max (0.0, autoGainDb)
                          + kTransientMarginDb + (hysteresisStageRuns() ? kDifferenceStageMarginDb : 0.0);
        return kInputPeak * std::pow (10.0, db / 20.0);
    }

    void remember (double bound, int n)
    {
        bounds.push_back ({ bound, n });
        framesRemembered += n;
        const auto keep = (std::int64_t) (kBoundMemorySeconds * s.rate);
        while (bounds.size() > 1 && framesRemembered - bounds.front().second >= keep)
        {
            framesRemembered -= bounds.front().second;
            bounds.pop_front();
        }
    }

    double recentBound() const
    {
        double b = 0.0;
        for (const auto& e : bounds)
            b = std::max (b, e.first);
        return b;
    }

    // A parameter to change: band parameters more often, as they shape the filters.
    std::int32_t pickParameter()
    {
        if (random() % 10 < 6)
        {
            static constexpr std::int32_t offsets[] = { P::bandActive, P::bandGain, P::bandGain, P::bandQ, P::bandQ,
                                                        P::bandFreq, P::bandFreq, P::bandType, P::bandSCQ, P::bandSCFreq,
                                                        P::bandSCType, P::bandDynDirection, P::bandDynLookahead,
                                                        P::bandDynActive, P::bandDynThreshold, P::bandDynRatio,
                                                        P::bandDynSplit, P::bandDynAttack, P::bandDynRelease };
            const auto band = (std::int32_t) (random() % P::numBands);
            return P::bandIndex (band, offsets[random() % std::size (offsets)]);
        }
        if (random() % 3 == 0)
        {
            static constexpr std::int32_t wide[] = { P::wideGain, P::wideGain, P::wideDynActive, P::wideDynThreshold,
                                                     P::wideDynRatio, P::filterMode, P::hpActive, P::hpFreq, P::hpType,
                                                     P::lpActive, P::lpFreq, P::lpType };
            return wide[random() % std::size (wide)];
        }
        return (std::int32_t) (random() % P::count);
    }

    float pickPosition()
    {
        const auto pick = random() % 20;
        if (pick < 3)
            return 0.0f;
        if (pick < 6)
            return 1.0f;
        return (float) std::uniform_real_distribution<double> (0.0, 1.0) (random);
    }

    void changeSomething()
    {
        auto& p = *processor;
        auto& sm = p.getStateManager();
        const auto road = random() % 100;
        if (road < 2)
        {
            // A pasted state code with a few band settings, as one undo step.
            juce::XmlElement e ("ZELTirnelXE");
            e.setAttribute ("_Partial_", "1");
            for (int k = 0; k < 4; ++k)
            {
                const auto index = pickParameter();
                const auto& parameter = sm.getParameter (index);
                e.setAttribute (parameter.getId(), parameter.getTextForNormalised (pickPosition()));
            }
            const auto code = e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            sm.applyStateCode (code, VantrelAudioProcessor::kProductName);
            p.dispatchAndUpdateHostDisplay();
            log.push_back ({ blockNumber, "state code", code.toStdString() });
            return;
        }

        const auto index = pickParameter();
        const float position = pickPosition();
        auto& parameter = sm.getParameter (index);
        const char* name = "";
        if (road < 35)
        {
            // The host writes its adapter, addressed by host position.
            name = "host";
            const auto& adapters = p.getParameters();
            const auto hostPosition = sm.hostPositionOf (index);
            if (hostPosition >= 0 && hostPosition < adapters.size())
                adapters[hostPosition]->setValue (position);
        }
        else if (road < 65)
        {
            // The state manager records it; the audio thread dispatches it at the next block.
            name = "state";
            sm.recordParameterChange (index, position);
        }
        else
        {
            name = "editor";
            p.setParameterFromEditor (index, position);
        }
        log.push_back ({ blockNumber, name,
                         parameter.getId().toStdString() + " = " + parameter.getTextWithUnitForNormalised (position).toStdString()
                             + " (" + std::to_string (position) + ")" });
    }

    Session s;
    std::mt19937_64 random;
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
    std::int64_t blockNumber = 0;
    std::unique_ptr<VantrelTirnelXEAudioProcessor> processor;
    int channels = 2, mainChannels = 2;
    juce::AudioBuffer<float> floatBuffer;
    juce::AudioBuffer<double> doubleBuffer;
    double phase = 0.0, toneStep = 0.1;
    std::deque<std::pair<double, int>> bounds;
    struct BlockPeak
    {
        std::int64_t block;
        int frames;
        double peak, bound;
    };
    std::deque<BlockPeak> recentPeaks;
    std::int64_t framesRemembered = 0;
    std::vector<Change> log;
};

Session pickSession (std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    Session s;
    s.seed = random();
    static constexpr double standard[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                                           352800.0, 384000.0, 705600.0, 768000.0 };
    s.rate = random() % 4 == 0 ? std::round (8000.0 * std::pow (96.0, unit (random)))
                               : standard[random() % std::size (standard)];
    s.mono = random() % 3 == 0;
    s.useDouble = random() % 2 == 0;
    s.quality = (int) (random() % 5);
    static constexpr int largest[] = { 64, 512, 4096, 65536 };
    s.maxBlock = largest[random() % std::size (largest)];
    return s;
}

void report (std::ostream& log, const SoakOptions& options, const SoakSession& session, std::int64_t sessionNumber,
             const std::string& why)
{
    log << "soak FAILED: seed " << options.seed << ", session " << sessionNumber << " (" << describe (session.setup())
        << "): " << why << "\n";
    log << session.recentHistory();
    log << session.engineState();
    log << "parameter changes of the session (block: road: change):\n";
    for (const auto& c : session.changes())
        log << "  " << c.block << ": " << c.road << ": " << c.what << "\n";
    log.flush();
}
} // namespace

SoakSummary runSoak (const SoakOptions& options, std::ostream& log, const SessionHook& onSession)
{
    SoakSummary summary;
    std::mt19937_64 random (options.seed);
    while (summary.blocks < options.blocks)
    {
        const auto setup = pickSession (random);
        // Sessions of 100..1000 blocks: long enough for settings to settle and be changed again.
        const auto length = std::min<std::int64_t> (100 + (std::int64_t) (random() % 901), options.blocks - summary.blocks);
        ++summary.sessions;
        if (summary.sessions < options.firstSession)
        {
            summary.blocks += length;
            continue;
        }
        SoakSession session (setup, summary.blocks);
        if (onSession)
            onSession (session.getProcessor());
        if (options.progress)
            log << "session " << summary.sessions << ": " << describe (setup) << ", " << length << " blocks\n";
        for (std::int64_t k = 0; k < length; ++k)
        {
            if (options.stop != nullptr && (summary.stoppedBySignal = options.stop->load()) != 0)
                return summary;
            ++summary.blocks;
            const auto why = session.step (summary);
            if (! why.empty())
            {
                summary.passed = false;
                report (log, options, session, summary.sessions, why);
                return summary;
            }
        }
    }
    return summary;
}
} // namespace vantrel::soak
