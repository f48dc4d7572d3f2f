// The smart operations through the product processor: learned curves in, result applied as one undo
// step out. Physics as the oracle: pink noise through a known three-band EQ is the reference, and
// "Static Match" of the plain noise must rebuild that EQ; noise with a planted narrow resonance must
// be cut there by "Static Deresonate" and left alone elsewhere.
#include "LearnTestSupport.h"
#include "analysis/ReferenceFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <complex>
#include <functional>

namespace vantrel::test
{
namespace
{
namespace P = ProductParams;

class SmartOperationProcessorTest : public AppDataTest
{
};

void applyText (VantrelTirnelXEAudioProcessor& p, const juce::String& text)
{
    const auto e = juce::parseXML (text);
    ASSERT_NE (e, nullptr);
    p.getStateManager().applyPartialPreset (*e, false);
    p.flushParameterChanges();
}

// The processor's output for one period of the looped signal, after a period of settling (so the
// processor's latency only shifts the period circularly).
std::vector<double> renderPeriod (VantrelTirnelXEAudioProcessor& p, const std::vector<double>& signal)
{
    std::vector<double> out (signal.size());
    juce::AudioBuffer<double> io (3, kLearnHostBlock);
    juce::MidiBuffer midi;
    const size_t total = 2 * signal.size();
    for (size_t done = 0; done < total; done += kLearnHostBlock)
    {
        const int n = (int) std::min<size_t> (kLearnHostBlock, total - done);
        io.setSize (3, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const double x = signal[(done + (size_t) i) % signal.size()];
            io.setSample (0, i, x);
            io.setSample (1, i, x);
            io.setSample (2, i, 0.0);
        }
        p.processBlock (io, midi);
        for (int i = 0; i < n; ++i)
            if (done + (size_t) i >= signal.size())
                out[done + (size_t) i - signal.size()] = io.getSample (0, i);
    }
    return out;
}

// Pink noise through a +12 dB bell at f0 with quality q, at the learn rate.
std::vector<double> resonantNoise (double f0, double q)
{
    return shapedNoise (
        [f0, q] (double f) {
            const double g = std::pow (10.0, 12.0 / 20.0);
            const std::complex<double> s (0.0, f / f0);
            return std::norm ((s * s + s * (g / q) + 1.0) / (s * s + s / q + 1.0)) / f;
        },
        kLearnRate, 18, 0.1);
}

// The deepest cut among the first `bands` active bands of a result: its gain in dB (0 when no
// band cuts) and its frequency.
std::pair<double, double> deepestCut (const juce::XmlElement& e, int bands)
{
    double cut = 0.0, at = 0.0;
    for (int b = 1; b <= bands; ++b)
    {
        const juce::String n (b);
        if (e.getStringAttribute ("bandActive_" + n) == "On" && e.getDoubleAttribute ("bandGain_" + n) < cut)
        {
            cut = e.getDoubleAttribute ("bandGain_" + n);
            at = e.getDoubleAttribute ("bandFreq_" + n);
        }
    }
    return { cut, at };
}

SmartOperationOptions optionsFor (std::initializer_list<int> targets, double amount = 1.0)
{
    SmartOperationOptions o {};
    o[SmartOption::lowestHz] = 20.0;
    o[SmartOption::highestHz] = 20000.0;
    o[SmartOption::amount] = amount;
    for (const int t : targets)
        o[(size_t) (SmartOption::firstTarget + t)] = 1.0;
    return o;
}

LearnCurve learnedGatedMean (const std::vector<double>& signal)
{
    auto p = makeProductProcessor();
    learn (*p, signal, 12.0);
    return p->getLearnController().getLearnedCurves().gatedMean;
}

struct KnownBand
{
    double frequency, gainDb, q;
};
const KnownBand kKnownEq[3] = { { 150.0, 6.0, 1.0 }, { 1200.0, -6.0, 1.4 }, { 6000.0, 6.0, 1.0 } };

juce::String knownEqText()
{
    juce::String t = "<ZELTirnelXE ";
    for (int b = 0; b < 3; ++b)
    {
        const juce::String n (b + 1);
        t << "bandActive_" << n << "=\"On\" bandType_" << n << "=\"Bell\" bandFreq_" << n << "=\""
          << kKnownEq[b].frequency << "\" bandGain_" << n << "=\"" << kKnownEq[b].gainDb << "\" bandQ_" << n << "=\""
          << kKnownEq[b].q << "\" ";
    }
    return t + "eqAutoGainParam=\"Off\" />";
}
} // namespace

TEST_F (SmartOperationProcessorTest, StaticMatchRebuildsAKnownEq)
{
    const auto pink = pinkNoise();
    std::vector<double> shaped;
    {
        auto eq = makeProductProcessor();
        applyText (*eq, knownEqText());
        shaped = renderPeriod (*eq, pink);
    }
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    learn (*p, shaped, 12.0);
    ASSERT_TRUE (c.useLearnedAsReference());
    learn (*p, pink, 12.0);
    const auto reference = c.getReferenceTriple().gatedMean;

    c.runSmartOperation (SmartOperation::StaticMatch, optionsFor ({ 0, 1, 2, 3, 4, 5 }));
    const auto text = c.getLastResultText();
    const auto e = juce::parseXML (text);
    ASSERT_NE (e, nullptr) << text;
    // Each known band has a fitted band near it: within half an octave and 2 dB.
    for (const auto& known : kKnownEq)
    {
        bool found = false;
        for (int b = 1; b <= 6; ++b)
        {
            const juce::String n (b);
            if (e->getStringAttribute ("bandActive_" + n) != "On")
                continue;
            const double f = e->getDoubleAttribute ("bandFreq_" + n), g = e->getDoubleAttribute ("bandGain_" + n);
            found = found || (std::abs (std::log2 (f / known.frequency)) < 0.5 && std::abs (g - known.gainDb) < 2.0);
        }
        EXPECT_TRUE (found) << known.frequency << " Hz " << known.gainDb << " dB in " << text;
    }

    // The plain noise through the matched processor sounds like the reference: the spectra agree
    // in shape (level offset removed) within 1.5 dB from 40 Hz to 16 kHz. Two learns of the same
    // noise agree within about 0.3 dB, the search's finest steps (0.25 dB, 0.05 decades) leave up to
    // about 0.5 dB, and the grid's third-octave bands average a bell's slopes differently from the
    // 192 kHz model the fit uses: 1.5 dB holds all three with margin.
    const auto matched = learnedGatedMean (renderPeriod (*p, pink));
    const auto& grid = learnFrequencyGrid();
    double offset = 0.0;
    int count = 0;
    for (int i = 0; i < kLearnPointCount; ++i)
        if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
        {
            offset += matched[(size_t) i] - reference[(size_t) i];
            ++count;
        }
    offset /= count;
    double worst = 0.0;
    for (int i = 0; i < kLearnPointCount; ++i)
        if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
            worst = std::max (worst, std::abs (matched[(size_t) i] - reference[(size_t) i] - offset));
    EXPECT_LT (worst, 1.5);
}

TEST_F (SmartOperationProcessorTest, StaticDeresonateCutsAPlantedResonanceAndLeavesTheRest)
{
    // Pink noise through a +12 dB bell at 2 kHz with Q 8.
    const double f0 = 2000.0;
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    learn (*p, resonantNoise (f0, 8.0), 12.0);
    // The fine spectrum averages bin powers: the noise stays far above the -100 dB floor and the
    // resonance stands out of its surroundings (a mean of complex frames would cancel to the floor).
    const auto fine = c.getFineSpectrum();
    ASSERT_GT (fine.size(), 1000u);
    const auto binAt = [&fine] (double f) { return fine[(size_t) std::lround (f / (0.5 * kLearnRate) * (double) (fine.size() - 1))]; };
    EXPECT_GT (binAt (1000.0), -80.0);
    EXPECT_GT (binAt (f0) - 0.5 * (binAt (f0 / 1.5) + binAt (f0 * 1.5)), 3.0);

    c.runSmartOperation (SmartOperation::StaticDeresonate, optionsFor ({ 0, 1, 2, 3, 4, 5 }));
    const auto text = c.getLastResultText();
    const auto e = juce::parseXML (text);
    ASSERT_NE (e, nullptr) << text;
    const auto [cut, at] = deepestCut (*e, 6);
    EXPECT_LT (cut, -3.0) << text;
    EXPECT_NEAR (std::log2 (at / f0), 0.0, 0.1) << text;

    // Plain pink noise through the result: a dip around 2 kHz, within 1 dB elsewhere.
    const auto pink = pinkNoise();
    const auto before = learnedGatedMean (pink);
    const auto after = learnedGatedMean (renderPeriod (*p, pink));
    const auto& grid = learnFrequencyGrid();
    double dip = 0.0;
    for (int i = 0; i < kLearnPointCount; ++i)
    {
        const double f = grid[(size_t) i], d = after[(size_t) i] - before[(size_t) i];
        if (f < 30.0 || f > 18000.0)
            continue;
        if (std::abs (std::log2 (f / f0)) < 0.25)
            dip = std::min (dip, d);
        else
            EXPECT_LT (std::abs (d), 1.0) << f << " Hz";
    }
    EXPECT_LT (dip, -1.0);
}

TEST_F (SmartOperationProcessorTest, EveryOperationIsOneUndoStepThatUndoRevertsExactly)
{
    const auto pink = pinkNoise (16);
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    auto& sm = p->getStateManager();
    learn (*p, pink, 4.0);
    ASSERT_TRUE (c.useLearnedAsReference());
    learn (*p, pink, 4.0);
    for (const int op : { 0, 1, 2, 3, 5, 6, 7 })
    {
        SCOPED_TRACE (smartOperationNames()[op]);
        std::vector<double> before;
        for (int i = 0; i < sm.getNumParameters(); ++i)
            before.push_back (sm.getParameter (i).getValue());
        c.runSmartOperation (op, optionsFor ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 0.8));
        ASSERT_TRUE (juce::parseXML (c.getLastResultText()) != nullptr) << c.getLastResultText();
        int changed = 0;
        for (int i = 0; i < sm.getNumParameters(); ++i)
            changed += sm.getParameter (i).getValue() != before[(size_t) i] ? 1 : 0;
        EXPECT_GT (changed, 0);
        EXPECT_TRUE (sm.getUndoText().isNotEmpty());
        ASSERT_TRUE (sm.undo());
        for (int i = 0; i < sm.getNumParameters(); ++i)
            EXPECT_EQ (sm.getParameter (i).getValue(), before[(size_t) i]) << sm.getParameter (i).getId();
    }
}

// Every number a match result sets is finite and inside its parameter's range, so that what is
// printed and stored is what the processor applies: a sine reference against band-limited noise
// (levels 100 dB apart), and well-formed reference files of absurd levels.
TEST_F (SmartOperationProcessorTest, MatchResultsStayInsideTheParameterRangesForExtremeReferences)
{
    const double rate = kLearnRate;
    std::vector<double> sine ((size_t) 1 << 16);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5 * std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) i / rate);
    const auto bandLimited = shapedNoise ([] (double f) { return f > 300.0 && f < 3000.0 ? 1.0 / f : 0.0; }, rate, 16, 0.1);
    const auto pink = pinkNoise (16);

    const auto& grid = learnFrequencyGrid();
    const auto referenceText = [&grid] (const std::function<double (int)>& level) {
        juce::String text = "<Reference>";
        for (int i = 0; i < kLearnPointCount; ++i)
        {
            const auto v = juce::String (level (i), 17);
            text << "<Entry freq=\"" << formatSixDigits (grid[(size_t) i]) << "\" value1=\"" << v << "\" value2=\"" << v
                 << "\" value3=\"" << v << "\"/>";
        }
        return text + "</Reference>";
    };
    struct Case
    {
        const char* name;
        std::function<double (int)> fileLevel; // null: the learned sine is the reference
        const std::vector<double>* input;
    };
    const Case cases[] {
        { "1 kHz sine onto band-limited noise", {}, &bandLimited },
        { "levels of 1e303 dB", [] (int) { return 1.0e303; }, &pink },
        { "levels alternating +-1e303 dB", [] (int i) { return i % 2 == 0 ? 1.0e303 : -1.0e303; }, &pink },
        { "one point at 1e303 dB, the rest at -1e303", [] (int i) { return i == 30 ? 1.0e303 : -1.0e303; }, &pink },
    };
    const auto folder = makeUniqueTemporaryFolder ("extreme-references");
    for (const auto& k : cases)
    {
        auto p = makeProductProcessor();
        auto& c = p->getLearnController();
        auto& sm = p->getStateManager();
        if (k.fileLevel)
        {
            const auto file = folder.getChildFile ("extreme.tirnelxeref");
            ASSERT_TRUE (file.replaceWithText (referenceText (k.fileLevel)));
            juce::String error;
            ASSERT_TRUE (c.loadReferenceFile (file, error)) << k.name << ": " << error;
        }
        else
        {
            learn (*p, sine, 4.0);
            ASSERT_TRUE (c.useLearnedAsReference()) << k.name;
        }
        learn (*p, *k.input, 4.0);
        for (const int op : { (int) SmartOperation::StaticMatch, (int) SmartOperation::DynamicMatch })
            for (const double amount : { 1.0, -0.5 })
                for (const bool loudness : { false, true })
                {
                    SCOPED_TRACE (juce::String (k.name) + ", " + smartOperationNames()[op] + ", amount " + juce::String (amount)
                                  + (loudness ? ", loudness matched" : ""));
                    auto options = optionsFor ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }, amount);
                    options[SmartOption::matchLoudness] = loudness ? 1.0 : 0.0;
                    c.runSmartOperation (op, options);
                    const auto text = c.getLastResultText();
                    const auto e = juce::parseXML (text);
                    ASSERT_NE (e, nullptr) << text;
                    int numbers = 0;
                    for (int i = 0; i < sm.getNumParameters(); ++i)
                    {
                        const auto& parameter = sm.getParameter (i);
                        const auto id = parameter.getId();
                        const auto printed = e->getStringAttribute (id);
                        if (! e->hasAttribute (id) || ! printed.containsOnly ("-+.0123456789eE") || printed.isEmpty())
                            continue;
                        ++numbers;
                        const double v = printed.getDoubleValue();
                        EXPECT_TRUE (std::isfinite (v)) << id << "=" << printed;
                        EXPECT_GE (v, parameter.getLimitedMinimum()) << id << "=" << printed;
                        EXPECT_LE (v, parameter.getLimitedMaximum()) << id << "=" << printed;
                        // Printed with two decimals: the applied value is the same number.
                        EXPECT_NEAR (parameter.getValue(), v, 0.0051 + 1.0e-6 * std::abs (v)) << id << "=" << printed;
                    }
                    EXPECT_GT (numbers, 10) << text;
                }
    }
    folder.deleteRecursively();
}

TEST_F (SmartOperationProcessorTest, NoOperationWritesFromATableWithoutAMeasuredFrame)
{
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    auto& sm = p->getStateManager();
    learn (*p, pinkNoise (16), 4.0);
    // Another instance that never ran: its statistics hold no frame (average 0 dB, gated mean
    // -200 dB), and importing them still succeeds.
    auto idle = makeProductProcessor();
    ASSERT_TRUE (c.importInstanceLearnData (idle->getInstanceName()));
    ASSERT_TRUE (c.hasReference());
    ASSERT_FALSE (c.getReferenceTriple().holdsMeasuredFrame());

    const auto parameters = [&sm] {
        std::vector<double> v;
        for (int i = 0; i < sm.getNumParameters(); ++i)
            v.push_back (sm.getParameter (i).getValue());
        return v;
    };
    const auto before = parameters();
    const auto options = optionsFor ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 0.8);
    // The matches need the reference and refuse it; the rest work on the learned input alone.
    for (const int op : { 0, 1, 2, 3, 5, 6, 7 })
    {
        SCOPED_TRACE (smartOperationNames()[op]);
        c.runSmartOperation (op, options);
        if (op <= SmartOperation::DynamicMatch)
        {
            EXPECT_EQ (c.getLastResultText(), "");
            EXPECT_EQ (parameters(), before);
            EXPECT_TRUE (c.whyOperationCannotRun (op).contains ("reference holds no complete analysis frame"));
        }
        else
        {
            EXPECT_NE (c.getLastResultText(), "");
            ASSERT_TRUE (sm.undo());
        }
    }

    // The same table taken as the learned input: nothing runs at all.
    ASSERT_TRUE (c.useReferenceAsLearned());
    for (const int op : { 0, 1, 2, 3, 5, 6, 7 })
    {
        SCOPED_TRACE (smartOperationNames()[op]);
        c.runSmartOperation (op, options);
        EXPECT_EQ (c.getLastResultText(), "");
        EXPECT_EQ (parameters(), before);
        EXPECT_TRUE (c.whyOperationCannotRun (op).contains ("learned input holds no complete analysis frame"));
    }
}

TEST_F (SmartOperationProcessorTest, StaticDeresonateFallsBackToTheLearnGridWithoutAFineSpectrum)
{
    // A resonance of +12 dB at 2 kHz, Q 2: wide enough to stand out on the third-octave grid.
    const double f0 = 2000.0;
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    learn (*p, resonantNoise (f0, 2.0), 8.0);
    // Learned curves that come from a reference carry no fine spectrum: the operation works on the
    // 49 grid points.
    ASSERT_TRUE (c.useLearnedAsReference());
    ASSERT_TRUE (c.useReferenceAsLearned());
    ASSERT_TRUE (c.getFineSpectrum().empty());

    c.runSmartOperation (SmartOperation::StaticDeresonate, optionsFor ({ 0, 1, 2 }));
    const auto text = c.getLastResultText();
    const auto e = juce::parseXML (text);
    ASSERT_NE (e, nullptr) << text;
    const auto [cut, at] = deepestCut (*e, 3);
    EXPECT_LT (cut, -3.0) << text;
    // Within one grid step (about a quarter octave) of the resonance.
    EXPECT_NEAR (std::log2 (at / f0), 0.0, 0.25) << text;
}

TEST_F (SmartOperationProcessorTest, CachedResultsAreReusedOnlyForTheSameRequest)
{
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    learn (*p, pinkNoise (16), 4.0);
    auto o = optionsFor ({ 0, 1, 2 }, 0.5);
    c.runSmartOperation (SmartOperation::GenerateStartingPoint, o);
    const auto first = c.getLastResultText();
    o[20] = -0.0; // a zero of the other sign is the same request
    c.runSmartOperation (SmartOperation::GenerateStartingPoint, o);
    EXPECT_EQ (c.getLastResultText(), first);
    o[SmartOption::firstTarget + 3] = 1.0;
    c.runSmartOperation (SmartOperation::GenerateStartingPoint, o);
    EXPECT_NE (c.getLastResultText(), first);
    // Code 4 applies nothing.
    c.runSmartOperation (SmartOperation::Unnamed, o);
    EXPECT_EQ (c.getLastResultText(), "");
}
} // namespace vantrel::test
