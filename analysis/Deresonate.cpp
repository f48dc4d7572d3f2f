// "Static Deresonate" and "Dynamic Deresonate": the most prominent narrow peaks of the input's
// upper-level curve inside the range become bell cuts on the enabled bands, in ascending frequency;
// the dynamic form sets each band's threshold so that it reaches its cut at the curve's level,
// measured through the band's detector on a private core.
#include "analysis/BandResponseLevels.h"
#include "analysis/SmartWriters.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/GainCurves.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel
{
namespace
{
constexpr int kBands = 6;
constexpr double kMaxCutDb = 18.0;
constexpr double kActiveGainDb = 0.05;
// Caps the width only while candidates are ranked; the Q of the cut is made from the uncapped
// width.
constexpr double kWidthCap = 6.0;

// One cut on its way to a band. While the peaks are collected, gain holds the prominence in dB
// (positive) and q the relative width; the amount step then turns them into the signed bell gain
// and the real Q. threshold stays 0 in the static form.
struct Proposal
{
    int band = 0;
    double logF = 0.0, gain = 0.0, q = 0.0, threshold = 0.0;
};

// Sorts by frequency, then hands out the enabled bands from the lowest index up. A proposal beyond
// the last enabled band would keep its old band, so callers pass no more proposals than there are
// enabled bands.
void assignBands (std::vector<Proposal>& proposals, const SmartOperationSettings& settings)
{
    std::stable_sort (proposals.begin(), proposals.end(), [] (const Proposal& a, const Proposal& b) { return a.logF < b.logF; });
    size_t next = 0;
    for (int b = 0; b < kBands && next < proposals.size(); ++b)
        if (settings.targetOn[(size_t) b])
            proposals[next++].band = b;
}
} // namespace

// Attack in milliseconds, held between 0.1 and 500: 100 Hz gives 10 ms, and everything above 10
// kHz gives 0.1 ms.
double deresonateAttackMs (double frequency)
{
    // One period of the resonance.
    const double period = 1.0 / frequency;
    return period < 0.0001 ? 0.1 : std::min (0.5, period) * 1000.0;
}

// Needs records in ascending frequency with levels in dB. Fewer than two give an empty string;
// exactly two have no inner point, so every band is written as off.
juce::String writeDeresonateAttributes (const std::vector<MatchPoint>& records, bool dynamic,
                                        const SmartOperationSettings& settings)
{
    const int n = (int) records.size();
    if (n < 2)
        return {};
    std::vector<double> f ((size_t) n), u ((size_t) n);
    double meanU = 0.0;
    for (int i = 0; i < n; ++i)
    {
        f[(size_t) i] = records[(size_t) i].frequency;
        u[(size_t) i] = records[(size_t) i].inUpper;
        meanU += u[(size_t) i];
    }
    meanU /= n;

    // Peaks and troughs alike, found where the slope changes sign. A flat step makes the product 0
    // and is not counted. The end points are left out, so the points on both sides of an extremum
    // exist.
    std::vector<int> extrema;
    for (int i = 1; i + 1 < n; ++i)
        if ((u[(size_t) i] - u[(size_t) i - 1]) * (u[(size_t) i + 1] - u[(size_t) i]) < 0.0)
            extrema.push_back (i);

    struct Candidate
    {
        int point;
        double prominence, width;
    };
    std::vector<Candidate> candidates;
    const int m = (int) extrema.size();
    // A lone extremum has no neighbours to be measured against: the mean level stands in for them
    // and the width is taken as 1.
    if (m == 1)
        candidates.push_back ({ extrema[0], u[(size_t) extrema[0]] - meanU, 1.0 });
    else if (m >= 2)
        for (int k = 0; k < m; ++k)
        {
            // Prominence is the height above the mean of the neighbouring extrema: 6 dB between 0
            // and 2 dB gives 5. Width is frequency over half the neighbours' distance: 1000 Hz
            // between 900 and 1100 gives 10. At either end the one existing neighbour serves for
            // both sides.
            const auto level = [&] (int j) { return u[(size_t) extrema[(size_t) j]]; };
            const auto freq = [&] (int j) { return f[(size_t) extrema[(size_t) j]]; };
            const double prev = k == 0 ? level (1) : level (k - 1);
            const double next = k == m - 1 ? level (k - 1) : level (k + 1);
            double width;
            if (k == 0)
                width = freq (0) / (freq (1) - freq (0));
            else if (k == m - 1)
                width = freq (k) / (freq (k) - freq (k - 1));
            else
                width = freq (k) / ((freq (k + 1) - freq (k - 1)) / 2.0);
            candidates.push_back ({ extrema[(size_t) k], level (k) - (prev + next) / 2.0, width });
        }
    // Drops the troughs, whose prominence is negative. The negated test also drops NaN, which
    // would break the ordering the sort relies on.
    candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [] (const Candidate& c) { return ! (c.prominence > 0.0); }),
                      candidates.end());
    // Strongest first. The cap keeps a very narrow spike from winning on width alone: 3 dB at
    // width 20 scores 18 and loses to 4 dB at width 5, which scores 20.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b) {
        return std::min (a.width, kWidthCap) * a.prominence > std::min (b.width, kWidthCap) * b.prominence;
    });
    // Filtered only now, so that extrema outside the range still count as neighbours, yet take no
    // band.
    candidates.erase (std::remove_if (candidates.begin(), candidates.end(),
                                      [&] (const Candidate& c) {
                                          const double x = f[(size_t) c.point];
                                          return x < settings.lowestHz || x > settings.highestHz;
                                      }),
                      candidates.end());

    int enabled = 0;
    for (int b = 0; b < kBands; ++b)
        enabled += settings.targetOn[(size_t) b] ? 1 : 0;
    std::vector<Proposal> proposals;
    for (size_t c = 0; c < candidates.size() && (int) c < enabled; ++c)
    {
        const int p = candidates[c].point;
        const double um = u[(size_t) p - 1], u0 = u[(size_t) p], up = u[(size_t) p + 1];
        // Vertex of the parabola through the three points, as a fraction of a step, within half a
        // step either way. Levels 1, 4, 3 give 2 / 8 = 0.25.
        const double delta = (up - um) / (2.0 * (2.0 * u0 - um - up));
        const double lf = std::log10 (f[(size_t) p]);
        // A neighbour at 0 Hz (the fine spectrum's first bin) has no logarithm: keep the peak's own.
        const double neighbour = delta < 0.0 ? f[(size_t) p - 1] : f[(size_t) p + 1];
        double logF = lf;
        // The shift is made in log frequency: 0.25 from 1000 Hz towards 1100 Hz lands near 1024
        // Hz.
        if (neighbour > 0.0 && std::isfinite (delta))
            logF = delta < 0.0 ? lf + delta * (lf - std::log10 (neighbour)) : lf + delta * (std::log10 (neighbour) - lf);
        proposals.push_back ({ 0, logF, candidates[c].prominence, candidates[c].width, 0.0 });
    }
    // Has to come before the core is set up and measured, since both go by the band number.
    assignBands (proposals, settings);

    const double a = settings.amount;
    for (auto& p : proposals)
    {
        // A 6 dB prominence at amount 0.5 becomes a 3 dB cut; a negative amount gives a boost.
        p.gain = std::clamp (-p.gain * a, -kMaxCutDb, kMaxCutDb);
        // Width 2 at amount 0.25 gives Q 7; at amount 1 it would be 14 and is held at 12.
        p.q = std::clamp (7.0 * std::sqrt (std::abs (a)) * p.q, 0.1, 12.0);
    }

    // Amount 0.5 gives ratio 6, amount -1 gives 0.5; both branches meet at 1 for amount 0.
    const double ratio = a >= 0.0 ? 10.0 * a + 1.0 : 1.0 / (1.0 - a);
    if (dynamic)
    {
        auto core = makePrivateCore();
        dsp::designChannelEngineFilters (*core, 1, kSmartCoreRate, 1.0);
        core->autoGainOn = false;
        core->bank.scFilterOn = false;
        // All bands start switched off, so only those with a gain worth applying are measured.
        for (int b = 0; b < kBands; ++b)
            dsp::setCoreBandMode (*core, b, false, 0, false);
        for (const auto& p : proposals)
        {
            if (std::abs (p.gain) < kActiveGainDb)
                continue;
            const double x = std::pow (10.0, p.logF) / kSmartCoreRate;
            dsp::designBandFilter (*core, p.band, dsp::shapeBell, true, false, x, p.q, 1.0, x, p.q, 1.0);
            dsp::setCoreBandMode (*core, p.band, true, 1, true);
        }
        Curve gated, upper;
        for (const auto& r : records)
        {
            // From dB to linear amplitude: -20 dB becomes 0.1.
            gated.push_back ({ r.frequency, std::pow (10.0, r.inGated / 20.0) });
            upper.push_back ({ r.frequency, std::pow (10.0, r.inUpper / 20.0) });
        }
        std::array<double, kBandLevelCount> levelA {}, levelU {};
        measureBandResponses (core->bank, gated, levelA);
        measureBandResponses (core->bank, upper, levelU);
        dsp::RatioCurve curve;
        dsp::setRatioCurve (curve, false, ratio);
        const double e = curve.invRatio;
        for (auto& p : proposals)
        {
            // At amount 0 all gains are 0, so this also keeps the exponent below from being worked
            // out for a ratio of 1.
            if (std::abs (p.gain) < kActiveGainDb)
                continue;
            // The geometric mean is the midpoint in dB between the band's gated and upper levels.
            const double level = std::sqrt (levelA[(size_t) p.band] * levelU[(size_t) p.band]);
            // How far the level must lie above the threshold for the wanted gain. With invRatio
            // 1/6, a 5 dB cut needs 6 dB.
            const double t = std::pow (std::pow (10.0, p.gain / 20.0), 1.0 / (e - 1.0));
            // The threshold stays at or below 0 dB, and a level of 0 never reaches the logarithm.
            p.threshold = level < t && level > 0.0 ? 20.0 * std::log10 (level / t) : 0.0;
        }
        assignBands (proposals, settings);
    }

    ResultText text;
    for (int b = 0; b < kBands; ++b)
    {
        const auto name = [b] (const char* stem) { return juce::String (stem) + "_" + juce::String (b + 1); };
        const auto it = std::find_if (proposals.begin(), proposals.end(), [b] (const Proposal& p) { return p.band == b; });
        // For these bands only the off switch is written, none of their other settings.
        if (! settings.targetOn[(size_t) b] || it == proposals.end())
        {
            text.attribute (name ("bandActive").toRawUTF8(), "Off");
            continue;
        }
        const auto& p = *it;
        const double freq = std::pow (10.0, p.logF);
        text.attribute (name ("bandActive").toRawUTF8(), std::abs (p.gain) >= kActiveGainDb ? "On" : "Off");
        text.number (name ("bandQ").toRawUTF8(), p.q);
        text.number (name ("bandFreq").toRawUTF8(), freq);
        text.attribute (name ("bandType").toRawUTF8(), "Bell");
        if (! dynamic)
        {
            text.number (name ("bandGain").toRawUTF8(), p.gain);
            text.attribute (name ("bandDynActive").toRawUTF8(), "Off");
            continue;
        }
        // The static gain is 0, so the whole change comes from the dynamics. The detector's Q is
        // the bell's times about 0.71 at a 0 dB threshold and about 2.24 at -20 dB.
        text.attribute (name ("bandGain").toRawUTF8(), "0.0");
        // The detector's bandwidth follows the cut: the deeper the threshold, the narrower it listens.
        text.number (name ("bandSCQ").toRawUTF8(), p.q * std::sqrt (1.0 / (2.0 * std::pow (10.0, p.threshold / 20.0))));
        text.number (name ("bandSCFreq").toRawUTF8(), freq);
        text.attribute (name ("bandSCType").toRawUTF8(), "Unlinked");
        text.number (name ("bandDynThreshold").toRawUTF8(), p.threshold);
        text.number (name ("bandDynRatio").toRawUTF8(), ratio);
        text.attribute (name ("bandDynSplit").toRawUTF8(), "On");
        text.attribute (name ("bandDynDirection").toRawUTF8(), "Above T");
        text.number (name ("bandDynAttack").toRawUTF8(), deresonateAttackMs (freq));
        text.attribute (name ("bandDynActive").toRawUTF8(), "On");
    }
    text.attribute ("bandDynActive_wide", "Off");
    text.attribute ("bandGain_wide", "0.0");
    text.attribute ("gain_master", "0.0");
    text.attribute ("dryMix_master", "0.0");
    text.attribute ("eqAutoGainParam", "On");
    if (dynamic)
        text.attribute ("sidechainModeParam", "Int SC (Flat)");
    text.attribute ("filterModeParam", "Musical");
    return text.close();
}
} // namespace vantrel
