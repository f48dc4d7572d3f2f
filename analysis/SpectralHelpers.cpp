// Corner fitting, HP/LP attributes and curve limiting for the smart operations.
#include "analysis/SpectralHelpers.h"

#include "framework/processor/StringArrays.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
// Corners and curve points are compared in log10 Hz, so dividing a difference by this constant
// gives octaves: 100 Hz against 50 Hz is 0.30103 / 0.30103 = 1 octave.
constexpr double kLog10Of2 = 0.30102999566398120;
constexpr double kQuietTopDb = -60.0;
constexpr int kMaxSearchSteps = 1000;
// 128 steps across the whole parameter range 10 Hz .. 40 kHz.
constexpr double kSearchStep = 0.028141093682249707;   // (log10 40000 - log10 10) / 128
constexpr double kHighPassStart = 1.3010299956639813;  // log10 20
constexpr double kHighPassLowest = 1.0;                // log10 10
constexpr double kHighPassHighest = 2.3979400086720375; // log10 250
constexpr double kLowPassStart = 4.301029995663981;    // log10 20000
constexpr double kLowPassLowest = 3.7781512503836434;  // log10 6000
constexpr double kLowPassHighest = 4.6020599913279625; // log10 40000
// This limit lies above the highest high-pass corner (250 Hz), as the 4 kHz limit below lies under
// the lowest low-pass corner (6 kHz), so a range for the flat level remains at each position
// searched.
constexpr double kHighPassReferenceTop = 2.7781512503836434;    // log10 600
constexpr double kLowPassReferenceBottom = 3.6020599913279625;  // log10 4000
constexpr double kMinimumHpHz = 10.0;
constexpr double kMaximumLpHz = 40000.0;
constexpr double kUsableDistanceDb = 18.0;

// Result of one corner search: position is in log10 Hz, error is a sum of squared dB differences.
struct SideSearch
{
    double position = 0.0;
    double error = 0.0;
};

// Walks downhill from start in fixed steps of about 0.09 octave, keeping whichever neighbour
// lowers the fit error more. It stops at the first position neither neighbour improves, so it
// finds a local minimum that can depend on start.
SideSearch searchCorner (int side, const Curve& logPoints, double slope, double start, double lowest, double highest)
{
    double x = start;
    double e = averageSpectrumRange (side, logPoints, x, slope);
    for (int step = 0; step < kMaxSearchSteps; ++step)
    {
        const double from = x;
        double best = e;
        // At a limit the clamp returns the current position, whose equal error fails the strict
        // comparison, so the walk cannot leave the range.
        const double up = std::clamp (from + kSearchStep, lowest, highest);
        if (const double eu = averageSpectrumRange (side, logPoints, up, slope); eu < best)
        {
            x = up;
            best = eu;
        }
        // Measured from the same origin as the upward trial and compared with its result, so a
        // step down wins only when it beats both staying and going up.
        const double down = std::clamp (from - kSearchStep, lowest, highest);
        if (const double ed = averageSpectrumRange (side, logPoints, down, slope); ed < best)
        {
            x = down;
            best = ed;
        }
        e = best;
        // Each move strictly lowers the error, so no position is visited twice; the step limit is
        // only a backstop.
        if (x == from)
            break;
    }
    return { x, e };
}
} // namespace

const juce::StringArray& filterSlopeTexts()
{
    // The order must follow kFilterSlopesDbPerOctave, because the fitted type index selects from
    // both lists.
    static const juce::StringArray texts = stringArrayOf ({ "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct",
                                                            "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct" });
    return texts;
}

// Takes the mean level on the passing side of the corner, then sums the squared distances to a
// model that is flat there and falls by slope beyond it. The result is a sum, not an average.
double averageSpectrumRange (int side, const Curve& logPoints, double corner, double slope)
{
    if (logPoints.empty())
        return 0.0;
    const bool high = side == 0;
    double sum = 0.0;
    int count = 0;
    for (const auto& p : logPoints)
    {
        // A point exactly on the corner stays out of the mean but is still compared with the flat
        // level below.
        const bool inReference = high ? (p.frequency > corner && p.frequency <= kHighPassReferenceTop)
                                      : (p.frequency >= kLowPassReferenceBottom && p.frequency < corner);
        if (inReference)
        {
            sum += p.value;
            ++count;
        }
    }
    const double m = count > 0 ? sum / count : 0.0;

    double error = 0.0;
    for (const auto& p : logPoints)
    {
        const bool beyond = high ? p.frequency < corner : p.frequency > corner;
        // For corners within the search limits this counts the same points wherever the corner
        // stands (all up to 600 Hz, or all from 4 kHz), which keeps the sums comparable between
        // positions and slopes.
        const bool counted = beyond || (high ? p.frequency <= kHighPassReferenceTop : p.frequency >= kLowPassReferenceBottom);
        if (! counted)
            continue;
        const double octaves = (high ? corner - p.frequency : p.frequency - corner) / kLog10Of2;
        // With a mean of -20 dB, a 12 dB/oct slope and a corner at 100 Hz, the model at 50 Hz is
        // -20 - 1 * 12 = -32 dB.
        const double model = beyond ? m - octaves * slope : m;
        const double d = p.value - model;
        error += d * d;
    }
    return error;
}

FilterCorners findFilterCorners (const CurvePoint* begin, const CurvePoint* end, bool moreSlopes)
{
    FilterCorners corners;
    if (begin == nullptr || end <= begin)
        return corners;

    Curve logPoints;
    logPoints.reserve ((size_t) (end - begin));
    for (auto* p = begin; p != end; ++p)
        logPoints.push_back ({ std::log10 (p->frequency), p->value });
    // A quiet top end (no content up there) would pull the low-pass down: drop it.
    while (! logPoints.empty() && logPoints.back().value < kQuietTopDb)
        logPoints.pop_back();
    // Only the top end is trimmed, so the curve is empty here when every point was below -60 dB;
    // the defaults then stand.
    if (logPoints.empty())
        return corners;

    const int slopes = moreSlopes ? (int) kFilterSlopesDbPerOctave.size() : kGentleSlopeCount;
    // The two sides are fitted independently and may end with different slope types.
    SideSearch bestHp, bestLp;
    for (int t = 0; t < slopes; ++t)
    {
        const double s = kFilterSlopesDbPerOctave[(size_t) t];
        const auto hp = searchCorner (0, logPoints, s, kHighPassStart, kHighPassLowest, kHighPassHighest);
        const auto lp = searchCorner (1, logPoints, s, kLowPassStart, kLowPassLowest, kLowPassHighest);
        // Strictly better only: on equal errors the gentler slope stays.
        if (t == 0 || hp.error < bestHp.error)
        {
            bestHp = hp;
            corners.hpType = t;
        }
        if (t == 0 || lp.error < bestLp.error)
        {
            bestLp = lp;
            corners.lpType = t;
        }
    }
    // The fitted corner is where the slope meets the level; the -3 dB point lies 3/s octaves outward.
    corners.hpFreq = std::pow (10.0, bestHp.position) * std::exp2 (-3.0 / kFilterSlopesDbPerOctave[(size_t) corners.hpType]);
    // At 6 dB/oct the shift is half an octave, so a fit at 10000 Hz gives about 14142 Hz. The
    // shift can carry a corner past the search limits, and it is not clamped here.
    corners.lpFreq = std::pow (10.0, bestLp.position) * std::exp2 (3.0 / kFilterSlopesDbPerOctave[(size_t) corners.lpType]);
    return corners;
}

void writeFilterAttributes (juce::String& out, const CurvePoint* begin, const CurvePoint* end,
                            const SmartOperationSettings& settings, bool b)
{
    // The inequality acts as an exclusive or: with the toggle off, b selects the four gentle
    // slopes and its absence all seven; the toggle reverses that.
    auto c = findFilterCorners (begin, end, (! b) != settings.cornerModeToggle);
    if (b)
    {
        c.hpFreq *= 0.5;
        c.lpFreq *= 2.0;
    }
    // The limits are applied after the octave shift: a 16 Hz corner halved to 8 Hz is written as
    // 10 Hz. A filter that is off gets no type or frequency attribute.
    ResultText text;
    if (settings.targetOn[SmartTarget::highPass])
        text.attribute ("hpActive_master", "On")
            .attribute ("hpType_master", filterSlopeTexts()[c.hpType])
            .number ("hpFreq_master", std::max (c.hpFreq, kMinimumHpHz));
    else
        text.attribute ("hpActive_master", "Off");
    if (settings.targetOn[SmartTarget::lowPass])
        text.attribute ("lpActive_master", "On")
            .attribute ("lpType_master", filterSlopeTexts()[c.lpType])
            .number ("lpFreq_master", std::min (c.lpFreq, kMaximumLpHz));
    else
        text.attribute ("lpActive_master", "Off");
    out = text.close();
}

void resampleSpectrum (const std::vector<MatchPoint>& points, double& hpOut, double& lpOut)
{
    Curve input, reference;
    input.reserve (points.size());
    reference.reserve (points.size());
    for (const auto& p : points)
    {
        input.push_back ({ p.frequency, p.inGated });
        reference.push_back ({ p.frequency, p.refGated });
    }
    // Only the gentle slopes are tried, and the fitted types are dropped. Corners of 40 and 60 Hz
    // give 60, and 18000 and 16000 Hz give 16000, the band both curves share.
    const auto a = findFilterCorners (input, false);
    const auto r = findFilterCorners (reference, false);
    hpOut = std::max (a.hpFreq, r.hpFreq);
    lpOut = std::min (a.lpFreq, r.lpFreq);
}

void flattenSpectrumBelow (Curve& points, double low, double high, double meanLow, double meanHigh)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& p : points)
        if (p.frequency >= meanLow && p.frequency <= meanHigh)
        {
            sum += p.value;
            ++count;
        }
    if (count == 0)
        return;
    const double m = sum / count;
    // The mean is taken once, before any value is replaced, so both ends are judged alike: with a
    // mean of -20 dB, levels strictly between -38 and -2 dB are usable.
    const auto usable = [m] (const CurvePoint& p) { return std::abs (p.value - m) < kUsableDistanceDb; };

    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        if (points[i].frequency >= low && usable (points[i]))
        {
            for (size_t j = 0; j < i; ++j)
                points[j].value = points[i].value;
            break;
        }
    // Visits the last index down to 1 and never index 0; the test before the decrement also keeps
    // the unsigned index from wrapping on an empty curve.
    for (size_t i = n; i-- > 1;)
        if (points[i].frequency <= high && usable (points[i]))
        {
            for (size_t j = i + 1; j < n; ++j)
                points[j].value = points[i].value;
            break;
        }
    // Removal comes last and happens even when no usable point was found, in which case the
    // remaining levels are unchanged.
    points.erase (std::remove_if (points.begin(), points.end(),
                                  [low, high] (const CurvePoint& p) { return p.frequency < low || p.frequency > high; }),
                  points.end());
}
} // namespace vantrel
