// Greedy band fitting on a private core: placement on the target's extrema, coarse and fine passes
// of candidate moves, the amount applied between two stages, the loudness correction and the text.
#include "analysis/BandFit.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/EqResponse.h"
#include "dsp/design/GainCurves.h"
#include "dsp/design/Weighting.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel
{
// The core's own teardown has to run before its memory is freed; it is the counterpart of
// initChannelCore in makePrivateCore().
void PrivateCoreDeleter::operator() (dsp::ChannelCore* core) const noexcept
{
    dsp::destroyChannelCore (*core);
    delete core;
}

PrivateCore makePrivateCore()
{
    PrivateCore core (new dsp::ChannelCore());
    dsp::initChannelCore (*core);
    return core;
}

namespace
{
constexpr int kBands = 6;
// A state holds the level offset in slot 0, four values for each of the six bands in slots 1 to
// 24, and the wide band's gain in dB here.
constexpr int kWideSlot = 25;
constexpr double kMaxGainDb = SmartResultRange::bandGainDb;
constexpr double kLowestLogF = 1.0;                   // 10 Hz
constexpr double kHighestLogF = 4.6020599913279625;   // log10 40000
constexpr double kLowestLnQ = -1.2039728043259361;    // ln 0.3
constexpr double kHighestLnQ = 1.0986122886681098;    // ln 3
constexpr double kShelfHighestLnQ = 0.09531017980432493; // ln 1.1
// The middle of the ln Q range, so Q = sqrt(0.3 * 3), about 0.95. Boosts stop widening their Q
// range here, while cuts may go on to 3.
constexpr double kBoostHighestLnQ = 0.5 * (kLowestLnQ + kHighestLnQ);
// The middle of the range that shelves share with bells, Q = sqrt(0.3 * 1.1), about 0.57, so a
// band can become either shape from its start.
constexpr double kInitialLnQ = 0.5 * (kLowestLnQ + kShelfHighestLnQ);
// A frequency ratio of about 1.3: next to a band at 1000 Hz, the next one up may come no closer
// than about 1296 Hz.
constexpr double kBandSpacing = 0.11256437472899883;  // (log10 40000 − 1)/32 decades
constexpr double kHighShelfFromLogF = 3.3010299956639813; // log10 2000
constexpr int kMaxSweeps = 10000;
// One move that changes nothing, two for the offset, twelve for each of six bands and two for the
// wide band: 1 + 2 + 72 + 2.
constexpr int kMoveCount = 77;
constexpr double kActiveGainDb = 0.05;
constexpr double kLoudnessLimitDb = SmartResultRange::outputGainDb;
// Target levels beyond this are held to it: a curve from a hostile file (levels of 1e303 dB) would
// overflow the squared errors, and no band can follow such a step anyway.
constexpr double kTargetLimitDb = 1000.0;

using FitState = std::array<double, 26>;
// With k counted from 0, band 0 uses slots 1 to 4 and band 5 uses slots 21 to 24. The swap in
// generateBandAttributes() relies on a band's four slots being adjacent.
int freqSlot (int k) { return 1 + 4 * k; }
int gainSlot (int k) { return 2 + 4 * k; }
int qSlot (int k) { return 3 + 4 * k; }
int shapeSlot (int k) { return 4 + 4 * k; }

// Every band and the wide band inside the parameters' ranges: the placement starts from the
// target's levels, and the amount's reshaping moves shelves and Qs, neither bounded by the moves.
void holdInRanges (FitState& s)
{
    for (int k = 0; k < kBands; ++k)
    {
        auto& gain = s[(size_t) gainSlot (k)];
        // The finite test comes first because std::clamp lets a NaN through. The fallbacks are
        // neutral: no gain, 1000 Hz (logF 3) and the initial Q.
        gain = std::isfinite (gain) ? std::clamp (gain, -kMaxGainDb, kMaxGainDb) : 0.0;
        auto& logF = s[(size_t) freqSlot (k)];
        logF = std::isfinite (logF) ? std::clamp (logF, kLowestLogF, kHighestLogF) : 3.0;
        auto& lnQ = s[(size_t) qSlot (k)];
        lnQ = std::isfinite (lnQ) ? std::clamp (lnQ, kLowestLnQ, kHighestLnQ) : kInitialLnQ;
    }
    auto& wide = s[kWideSlot];
    wide = std::isfinite (wide) ? std::clamp (wide, -kMaxGainDb, kMaxGainDb) : 0.0;
}

// The state stores only bell (0) or shelf (1); which shelf follows from the frequency. A shelf
// that is moved across 2000 Hz therefore changes from low to high by itself.
std::int32_t shapeCode (double shape, double logF) noexcept
{
    if (shape == 0.0)
        return dsp::shapeBell;
    return logF >= kHighShelfFromLogF ? dsp::shapeHighShelf : dsp::shapeLowShelf;
}

const char* shapeText (std::int32_t code) noexcept
{
    return code == dsp::shapeLowShelf ? "Low S" : code == dsp::shapeHighShelf ? "High S" : "Bell";
}

// The search's core: prepared at the fit rate, auto gain off.
PrivateCore makeFitCore()
{
    auto core = makePrivateCore();
    dsp::designChannelEngineFilters (*core, 1, kSmartCoreRate, 1.0);
    core->autoGainOn = false;
    return core;
}

// Turns the state's logarithmic values into the filter's units: logF 3 becomes 1000 Hz divided by
// the core's rate, ln Q becomes Q, and dB becomes a linear gain.
void designBand (dsp::ChannelCore& core, int k, const FitState& s, bool withDetector)
{
    const double logF = s[(size_t) freqSlot (k)];
    dsp::designBandFilter (core, k, shapeCode (s[(size_t) shapeSlot (k)], logF), false, ! withDetector,
                           std::pow (10.0, logF) / kSmartCoreRate, std::exp (s[(size_t) qSlot (k)]),
                           smartDbToGain (s[(size_t) gainSlot (k)]), 0.0, 0.0, 1.0);
}

// The threshold and its inverse are set together so that they stay reciprocal, and the auto gain
// is recomputed last, from the new gain.
void setWideGain (dsp::ChannelCore& core, double db)
{
    core.bandGains[dsp::kWideBand] = smartDbToGain (db);
    core.bank.thresholds[dsp::kWideBand] = 1.0;
    core.bank.invThresholds[dsp::kWideBand] = 1.0;
    dsp::computeAutoGain (core);
}

// The search: the private core, the target at its points and the record of the last design.
class BandSearch
{
public:
    // Designs each enabled band from the initial state, so the core and the designed record agree
    // before the first trial. The target's points are converted once, and levels keeps the same
    // order as the points.
    BandSearch (const Curve& target, const BandFitRequest& r, const FitState& initial)
        : request (r), core (makeFitCore()), initialOffset (initial[0])
    {
        std::vector<double> f;
        for (const auto& p : target)
        {
            f.push_back (p.frequency);
            levels.push_back (p.value);
        }
        dsp::computeUnitCirclePoints (points, f.data(), (std::int32_t) f.size(), kSmartCoreRate);
        for (int k = 0; k < kBands; ++k)
        {
            if (enabled (k))
            {
                designBand (*core, k, initial, false);
                dsp::setCoreBandMode (*core, k, true, 0, false);
            }
            else
                dsp::setCoreBandMode (*core, k, false, 0, false);
        }
        designed = initial;
    }

    bool enabled (int k) const { return request.targetOn[(size_t) k]; }
    bool wideOn() const { return request.targetOn[SmartTarget::wideBand]; }

    // The squared error of a trial, or false when the trial equals the design in the core.
    bool evaluate (const FitState& trial, double scale, double& error)
    {
        // Only bands that differ from the record are redesigned. Successive trials start from the
        // same state, so this is often two bands: the one the last trial moved, put back, and the
        // one this trial moves. Exact comparison works because the values are copied, not
        // recomputed.
        bool redesigned = false;
        for (int k = 0; k < kBands; ++k)
        {
            if (! enabled (k))
                continue;
            bool same = true;
            for (const int slot : { freqSlot (k), gainSlot (k), qSlot (k), shapeSlot (k) })
                same = same && trial[(size_t) slot] == designed[(size_t) slot];
            if (same)
                continue;
            designBand (*core, k, trial, false);
            for (const int slot : { freqSlot (k), gainSlot (k), qSlot (k), shapeSlot (k) })
                designed[(size_t) slot] = trial[(size_t) slot];
            redesigned = true;
        }
        if (wideOn() && trial[kWideSlot] != designed[kWideSlot])
        {
            setWideGain (*core, trial[kWideSlot]);
            designed[kWideSlot] = trial[kWideSlot];
            redesigned = true;
        }
        // The offset is not part of the core's design, so it is compared with the starting offset
        // instead. On false, error is untouched and the caller passes over the move.
        if (! redesigned && trial[0] == initialOffset)
            return false;

        dsp::computeEqResponse (*core, points, response);
        double sum = 0.0;
        for (size_t i = 0; i < levels.size() && i < response.size(); ++i)
        {
            const double m = std::abs (response[i]);
            // The logarithm needs a magnitude above zero, so a zero response counts as -200 dB.
            // For a magnitude of 1, an offset of 3 and a target of 8 at scale 0.5, d is 0 + 3 - 4
            // = -1, which adds 1 to the sum.
            const double model = (m > 0.0 ? kSmartDbPerNeper * std::log (m) : -200.0) + trial[0];
            const double d = model - scale * levels[i];
            sum += d * d;
        }
        error = sum;
        return true;
    }

    // Applies move c to the state; false when the move is not applicable.
    bool applyMove (int c, FitState& s, double gainStep, double freqStep, double qStep, bool shapesFree) const
    {
        // Move 0 keeps the state as it is, so the current state competes with the real moves and
        // the pass can tell when none of them helps.
        if (c == 0)
            return true;
        if (c == 1 || c == 2)
        {
            s[0] += c == 1 ? gainStep : -gainStep;
            return true;
        }
        if (c == 75 || c == 76)
        {
            if (! wideOn())
                return false;
            double& w = s[kWideSlot];
            // Written as negated comparisons so that a NaN is refused as well as a gain already at
            // its limit.
            if (c == 75 ? ! (w < kMaxGainDb) : ! (w > -kMaxGainDb))
                return false;
            w = c == 75 ? std::min (w + gainStep, kMaxGainDb) : std::max (w - gainStep, -kMaxGainDb);
            return true;
        }
        // Moves 3 to 74 encode band, shape and step. Move 34, for example, gives 31: band index 31
        // / 12 = 2, shape (31 / 6) % 2 = 1 (shelf) and step 31 % 6 = 1 (gain down).
        const int k = (c - 3) / 12, shape = ((c - 3) / 6) % 2, t = (c - 3) % 6;
        if (! enabled (k))
            return false;
        // With dynamic bands only the first and the last band may be shelves.
        if (request.dynamicBands && shape == 1 && k != 0 && k != kBands - 1)
            return false;
        double& slot = s[(size_t) shapeSlot (k)];
        // With free shapes the move also sets the band's shape, so each step is tried both as bell
        // and as shelf. Otherwise the moves for the other shape are refused and the shape stays.
        if (shapesFree)
            slot = shape;
        else if (slot != shape)
            return false;
        double& gain = s[(size_t) gainSlot (k)];
        double& logF = s[(size_t) freqSlot (k)];
        double& lnQ = s[(size_t) qSlot (k)];
        switch (t)
        {
            case 0:
                // Exact equality is enough because std::min lands precisely on the limit and
                // holdInRanges() brings the state into range beforehand.
                if (gain == kMaxGainDb)
                    return false;
                gain = std::min (gain + gainStep, kMaxGainDb);
                return true;
            case 1:
                if (gain == -kMaxGainDb)
                    return false;
                gain = std::max (gain - gainStep, -kMaxGainDb);
                return true;
            case 2:
            case 3:
            {
                // A band without gain has a flat response, so moving its frequency or Q could not
                // change the error; such moves are refused until it has gain.
                if (gain == 0.0 || logF == (t == 2 ? kHighestLogF : kLowestLogF))
                    return false;
                const double moved = logF + (t == 2 ? freqStep : -freqStep);
                // The new position is tested against each other band, whichever way the move goes,
                // and before it is held to the frequency limits.
                if (request.keepBandSpacing)
                    for (int j = 0; j < kBands; ++j)
                        if (j != k && std::abs (moved - s[(size_t) freqSlot (j)]) < kBandSpacing)
                            return false;
                logF = t == 2 ? std::min (moved, kHighestLogF) : std::max (moved, kLowestLogF);
                return true;
            }
            case 4:
                // The ceiling depends on the case: about Q 0.95 for a boost, 1.1 for a shelf and 3
                // for a bell that cuts. The boost ceiling decides whether a step may start, not
                // where it ends.
                if (lnQ == kHighestLnQ || gain == 0.0 || (gain > 0.0 && lnQ >= kBoostHighestLnQ)
                    || (shape == 1 && lnQ >= kShelfHighestLnQ))
                    return false;
                lnQ = std::min (lnQ + qStep, shape == 0 ? kHighestLnQ : kShelfHighestLnQ);
                return true;
            default:
                if (lnQ == kLowestLnQ || gain == 0.0)
                    return false;
                lnQ = std::max (lnQ - qStep, kLowestLnQ);
                return true;
        }
    }

    // Steepest descent: each sweep tries all the moves from the current state and keeps the single
    // best one. The pass ends when no move lowers the error, when the sweeps run out or when a
    // stop is requested.
    void runPass (FitState& current, double scale, double stepScale, bool coarse, bool shapesFree)
    {
        // Coarse steps are 0.5 dB, 3/32 decade and 1/32 in ln Q, and fine ones are half of that. A
        // stepScale of 0.5 turns the coarse gain step into 0.25 dB.
        const double gainStep = (coarse ? 0.5 : 0.25) * stepScale;
        const double freqStep = (coarse ? 0.09375 : 0.046875) * stepScale;
        const double qStep = (coarse ? 0.03125 : 0.015625) * stepScale;
        // The best error lasts across the sweeps of a pass, so an accepted move has to beat the
        // one before it and the search cannot circle. It starts anew with each pass because the
        // scale, and with it the error, may differ.
        bool hasBest = false;
        double bestError = 0.0;
        for (int sweep = 0; sweep < kMaxSweeps; ++sweep)
        {
            // The learn thread's owner is going: the caller discards the result.
            if (request.stop != nullptr && request.stop->load())
                return;
            FitState best = current;
            int bestMove = 0;
            for (int c = 0; c < kMoveCount; ++c)
            {
                FitState trial = current;
                if (! applyMove (c, trial, gainStep, freqStep, qStep, shapesFree))
                    continue;
                double e = 0.0;
                if (! evaluate (trial, scale, e))
                    continue;
                if (! hasBest || e < bestError)
                {
                    hasBest = true;
                    bestError = e;
                    best = trial;
                    bestMove = c;
                }
            }
            if (bestMove == 0)
                return;
            current = best;
        }
    }

    // Held by reference, so the request has to outlive the search.
    const BandFitRequest& request;
    PrivateCore core;
    const double initialOffset;
    // Invariant: these are the values the core's enabled filters were last designed from. It
    // follows the trials, not the accepted state, so the core has to be redesigned after a search
    // before it is used.
    FitState designed {};
    dsp::UnitCirclePoints points;
    std::vector<double> levels;
    dsp::ComplexResponse response;
};

// Compares the input's loudness, after the EQ and its auto gain, with the reference's loudness and
// returns the difference in dB. The core is left with auto gain off.
double loudnessCorrection (dsp::ChannelCore& core, const std::vector<LoudnessPoint>& loudness)
{
    std::vector<dsp::FrequencyAmplitude> a, b;
    std::vector<double> f;
    for (const auto& p : loudness)
    {
        a.emplace_back (p.frequency, smartDbToGain (p.inputDb));
        b.emplace_back (p.frequency, smartDbToGain (p.referenceDb));
        f.push_back (p.frequency);
    }
    // The fit runs without auto gain, but the written result switches it on, so its factor has to
    // count in the loudness.
    if (! core.autoGainOn)
    {
        core.autoGainOn = true;
        dsp::computeAutoGain (core);
    }
    dsp::UnitCirclePoints grid;
    dsp::computeUnitCirclePoints (grid, f.data(), (std::int32_t) f.size(), kSmartCoreRate);
    dsp::ComplexResponse h;
    dsp::computeEqResponse (core, grid, h);
    const double factor = ! core.delta && ! core.solo && core.autoGainOn ? core.autoGainFactor : 1.0;
    for (size_t i = 0; i < a.size() && i < h.size(); ++i)
        a[i].second *= std::abs (h[i]) * factor;
    const double la = dsp::kWeightedLoudness (a), lb = dsp::kWeightedLoudness (b);
    core.autoGainOn = false;
    // Without a usable loudness on both sides there is no ratio to take, so silent or non-finite
    // levels give no correction.
    if (la == 0.0 || ! std::isfinite (la) || ! std::isfinite (lb) || lb <= 0.0)
        return 0.0;
    // A reference with twice the loudness value gives about +6 dB, subject to the output gain's
    // range.
    return std::clamp (20.0 * std::log10 (lb / la), -kLoudnessLimitDb, kLoudnessLimitDb);
}
} // namespace

// Expects a positive f in Hz and a positive q. The band's times are held to 0.1 to 500 ms and 10
// to 3000 ms, while the wide ones are returned unlimited. For f = 1000 and q = 1 the attack is
// 1/500 s = 2 ms and the release 1/sqrt(1000) s, about 32 ms.
BandDynamicsTimes bandDynamicsTimes (double f, double q)
{
    // The attack follows the band's half-bandwidth, the release a slower period of the band (s).
    const double attack = 1.0 / std::min (f / (2.0 * q), f);
    // The square root decides for most of the range; the bandwidth term takes over for low, narrow
    // bands. At 20 Hz and q = 3 it is 20/12 against 7.7, so the release is 0.6 s.
    const double release = 1.0 / std::min (f / (4.0 * q), std::sqrt (f * q));
    BandDynamicsTimes t;
    t.attackMs = attack < 0.0001 ? 0.1 : 1000.0 * std::min (attack, 0.5);
    t.releaseMs = release < 0.01 ? 10.0 : 1000.0 * std::min (release, 3.0);
    t.wideAttackMs = 1000.0 * attack;
    t.wideReleaseMs = 1000.0 * release;
    return t;
}

double generateThresholdLevel()
{
    dsp::RatioCurve curve;
    dsp::setRatioCurve (curve, false, 2.0);
    const double g = smartDbToGain (-0.1);
    // Solves threshold^(invRatio - 1) = g for the threshold. With an invRatio of 0.5 the exponent
    // is -2, so a change of -0.1 dB leads to a level of +0.2 dB.
    return std::pow (g, 1.0 / (curve.invRatio - 1.0));
}

// Places the bands, fits them to the full target, refits for the requested amount, flips the gains
// for a negative amount, then corrects the loudness, sorts the bands and writes the attributes.
// Fewer than two points give an empty string.
juce::String generateBandAttributes (const Curve& targetIn, const BandFitRequest& request)
{
    const int n = (int) targetIn.size();
    if (n < 2)
        return {};
    Curve target = targetIn;
    for (auto& p : target)
        p.value = std::isfinite (p.value) ? std::clamp (p.value, -kTargetLimitDb, kTargetLimitDb) : 0.0;
    const auto& on = request.targetOn;
    const bool wideOn = on[SmartTarget::wideBand];

    // Target statistics: the mean and the interpolated extrema.
    double mean = 0.0;
    for (const auto& p : target)
        mean += p.value;
    mean /= n;
    struct Extremum
    {
        double frequency, level;
    };
    std::vector<Extremum> extrema;
    for (int i = 1; i + 1 < n; ++i)
    {
        const double a = target[(size_t) i - 1].value, v = target[(size_t) i].value, b = target[(size_t) i + 1].value;
        // A negative product means that the slope changes sign at this point. End points and flat
        // stretches do not count as extrema.
        if ((b - v) * (v - a) >= 0.0)
            continue;
        // The vertex of a parabola through the three points, in steps from the middle one. For
        // levels 0, 4 and 2 it gives 0.5 * 2 / (8 - 2) = 1/6, towards the higher frequency. The
        // denominator cannot be zero, since the middle lies strictly beyond both neighbours.
        const double p = 0.5 * (b - a) / (2.0 * v - a - b);
        const double lf = std::log10 (target[(size_t) i].frequency);
        // The grid may be uneven, so the shift uses the log distance to the neighbour on the side
        // it points to.
        const double side = p < 0.0 ? lf - std::log10 (target[(size_t) i - 1].frequency)
                                    : std::log10 (target[(size_t) i + 1].frequency) - lf;
        extrema.push_back ({ std::pow (10.0, lf + p * side), v });
    }

    // Initial placement: each enabled band on its share of the points, moved to the strongest extremum.
    FitState state {};
    state[0] = mean;
    int m = 0;
    for (int k = 0; k < kBands; ++k)
        m += on[(size_t) k] ? 1 : 0;
    for (int k = 0, j = 0; k < kBands; ++k)
    {
        if (! on[(size_t) k])
            continue;
        // Integer division splits the points without gaps: 10 points for 3 enabled bands give 0 to
        // 3, 3 to 6 and 6 to 10, ends excluded. j counts enabled bands only.
        const int s = n * j / m, e = n * (j + 1) / m;
        ++j;
        double frequency, level = 0.0;
        if (e > s)
        {
            const double fs = target[(size_t) s].frequency, fe = target[(size_t) e - 1].frequency;
            double sum = 0.0;
            for (int i = s; i < e; ++i)
                sum += target[(size_t) i].value;
            const double a = sum / (e - s);
            frequency = std::sqrt (fs * fe);
            level = a;
            // The band starts at the geometric centre with the average level of its share; an
            // extremum replaces that only if it deviates further from the average than the one
            // held so far.
            for (const auto& x : extrema)
                if (x.frequency >= fs && x.frequency < fe && std::abs (x.level - a) > std::abs (level - a))
                {
                    frequency = x.frequency;
                    level = x.level;
                }
        }
        else
        {
            // More bands than points: between the neighbouring points, without gain.
            const auto lo = (size_t) std::max (0, s - 1), hi = (size_t) std::min (s, n - 1);
            frequency = std::sqrt (target[lo].frequency * target[hi].frequency);
        }
        state[(size_t) freqSlot (k)] = std::log10 (frequency);
        state[(size_t) gainSlot (k)] = level;
        state[(size_t) qSlot (k)] = kInitialLnQ;
        state[(size_t) shapeSlot (k)] = 0.0;
    }
    // Has to come before the search, whose constructor designs filters from this state and whose
    // moves test for the exact limits.
    holdInRanges (state);

    BandSearch search (target, request, state);
    const double amount = request.amount;
    const double magnitude = std::abs (amount);
    // Only this pass may choose between bell and shelf; the later ones refine the shapes found
    // here.
    search.runPass (state, 1.0, 1.0, true, true);
    search.runPass (state, 1.0, 1.0, false, false);
    // An amount of -1 needs no second fit either, since its sign is dealt with afterwards.
    if (magnitude != 1.0)
    {
        for (int k = 0; k < kBands; ++k)
        {
            if (! on[(size_t) k])
                continue;
            const double g0 = state[(size_t) gainSlot (k)], g1 = magnitude * g0;
            const double a = smartDbToGain (g0), b = smartDbToGain (g1);
            double& logF = state[(size_t) freqSlot (k)];
            double& lnQ = state[(size_t) qSlot (k)];
            // The shape is read before logF is shifted, so the shift cannot change which case
            // applies.
            const auto code = shapeCode (state[(size_t) shapeSlot (k)], logF);
            // Scaling a gain also shifts where the filter acts, so the start of the refit is moved
            // to match. Going from 12 to 6 dB, b / a is 10^-0.3: a low shelf drops by 0.075
            // decade, a high shelf rises by as much, and a bell's Q falls to about 0.71 of its
            // value. The ratio is inverted for cuts, so -12 to -6 dB gives the same shifts.
            if (code == dsp::shapeLowShelf)
                logF += 0.25 * std::log10 (g0 >= 0.0 ? b / a : a / b);
            else if (code == dsp::shapeHighShelf)
                logF += 0.25 * std::log10 (g0 < 0.0 ? b / a : a / b);
            else
                lnQ = std::clamp (lnQ + 0.5 * std::log (g0 >= 0.0 ? b / a : a / b), kLowestLnQ, kHighestLnQ);
            state[(size_t) gainSlot (k)] = g1;
        }
        if (wideOn)
            state[kWideSlot] *= magnitude;
        holdInRanges (state);
        // The steps shrink with the amount, but the floor keeps them above zero: at amount 0 the
        // moves would otherwise change nothing.
        const double stepScale = std::max (magnitude, 0.1);
        search.runPass (state, magnitude, stepScale, true, false);
        search.runPass (state, magnitude, stepScale, false, false);
    }
    // The fit used the magnitude only; negating the dB gains turns boosts into cuts at the same
    // frequencies and Qs.
    if (amount < 0.0)
    {
        for (int k = 0; k < kBands; ++k)
            if (on[(size_t) k])
                state[(size_t) gainSlot (k)] = -state[(size_t) gainSlot (k)];
        if (wideOn)
            state[kWideSlot] = -state[kWideSlot];
    }

    // The final design, and the output gain that matches the corrected input's loudness.
    auto& core = *search.core;
    // The search leaves its last trial in the core, and the gains may have been flipped since, so
    // the accepted state is designed again before the loudness is measured.
    for (int k = 0; k < kBands; ++k)
        if (on[(size_t) k])
            designBand (core, k, state, false);
    if (wideOn)
        setWideGain (core, state[kWideSlot]);
    const double correction = request.matchLoudness && ! request.loudnessPoints.empty()
                                  ? loudnessCorrection (core, request.loudnessPoints)
                                  : 0.0;

    // Enabled bands in ascending frequency across their slots.
    for (int i = 0; i < kBands - 1; ++i)
        for (int j = i + 1; j < kBands; ++j)
            if (on[(size_t) i] && on[(size_t) j] && state[(size_t) freqSlot (j)] < state[(size_t) freqSlot (i)])
                for (const int offset : { 1, 2, 3, 4 })
                    std::swap (state[(size_t) (4 * i + offset)], state[(size_t) (4 * j + offset)]);

    // Filled after the sort, so its band slots match the numbers in the text. Unlike the search
    // core it is designed with detectors, and disabled bands are switched off.
    if (auto* caller = request.callerCore)
    {
        dsp::designChannelEngineFilters (*caller, 1, kSmartCoreRate, 1.0);
        caller->autoGainOn = false;
        for (int k = 0; k < kBands; ++k)
        {
            if (! on[(size_t) k])
            {
                dsp::setCoreBandMode (*caller, k, false, 0, false);
                continue;
            }
            designBand (*caller, k, state, true);
            dsp::setCoreBandMode (*caller, k, true, 0, false);
        }
        caller->bandGains[dsp::kWideBand] = wideOn ? smartDbToGain (state[kWideSlot]) : 1.0;
        caller->bank.thresholds[dsp::kWideBand] = 1.0;
        caller->bank.invThresholds[dsp::kWideBand] = 1.0;
        dsp::computeAutoGain (*caller);
    }

    ResultText text;
    const double wide = state[kWideSlot];
    for (int k = 0; k < kBands; ++k)
    {
        const auto d = juce::String (k + 1);
        // The String returned here is a temporary that lives until the end of the call it is
        // passed to, so its toRawUTF8() pointer stays valid just that long.
        const auto name = [&d] (const char* stem) { return juce::String (stem) + "_" + d; };
        if (! on[(size_t) k])
        {
            text.attribute (name ("bandActive").toRawUTF8(), "Off");
            continue;
        }
        const double gain = state[(size_t) gainSlot (k)];
        const double f = std::pow (10.0, state[(size_t) freqSlot (k)]);
        const double q = std::exp (state[(size_t) qSlot (k)]);
        // A gain below 0.05 dB switches the band off, unless it is still needed for dynamics, for
        // a result with zeroed gains or beside a working wide band.
        const bool active = std::abs (gain) >= kActiveGainDb || request.dynamicBands || request.zeroGains
                            || (wideOn && std::abs (wide) >= kActiveGainDb);
        text.attribute (name ("bandActive").toRawUTF8(), active ? "On" : "Off");
        text.number (name ("bandGain").toRawUTF8(), request.zeroGains ? 0.0 : gain);
        text.number (name ("bandQ").toRawUTF8(), q);
        text.number (name ("bandFreq").toRawUTF8(), f);
        text.attribute (name ("bandType").toRawUTF8(), shapeText (shapeCode (state[(size_t) shapeSlot (k)], state[(size_t) freqSlot (k)])));
        if (! request.dynamicBands)
        {
            text.attribute (name ("bandDynActive").toRawUTF8(), "Off");
            continue;
        }
        const auto times = bandDynamicsTimes (f, q);
        text.number (name ("bandDynAttack").toRawUTF8(), times.attackMs);
        text.number (name ("bandDynRelease").toRawUTF8(), times.releaseMs);
        // After the sort an enabled band 1 has the lowest frequency of the enabled bands. The wide
        // times are written only when that band is on and dynamic bands are requested.
        if (k == 0)
        {
            // The wide band's times follow band 1 unlimited; the parameters hold them to their ranges.
            text.number ("bandDynAttack_wide", std::clamp (times.wideAttackMs, SmartResultRange::shortestAttackMs,
                                                           SmartResultRange::longestAttackMs));
            text.number ("bandDynRelease_wide", std::clamp (times.wideReleaseMs, SmartResultRange::shortestReleaseMs,
                                                            SmartResultRange::longestReleaseMs));
        }
    }
    if (! request.dynamicBands)
        text.attribute ("bandDynActive_wide", "Off");
    // With the wide band off its slot has stayed at zero, since its moves are refused, so this
    // writes no gain.
    text.number ("bandGain_wide", request.zeroGains ? 0.0 : wide);
    text.attribute ("dryMix_master", "0.0");
    text.attribute ("eqAutoGainParam", "On");
    // Measured with auto gain on, as the attribute above sets it, and zero when no loudness match
    // was requested or no points were given.
    text.number ("gain_master", correction);
    return text.close();
}
} // namespace vantrel
