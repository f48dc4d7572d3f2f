// "Static Match", the two Generate operations and "Dynamic Match": the target curves they hand to
// the band fit, and what each adds to the fitted bands (filters, thresholds, ratios, dynamics).
#include "analysis/BandResponseLevels.h"
#include "analysis/SmartWriters.h"

#include "dsp/design/EqResponse.h"
#include "dsp/design/GainCurves.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/DspEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel
{
namespace
{
// Writes the result text of the matching and generating operations along one path: a target curve
// goes to generateBandAttributes, the closing of the returned text is cut off, more attributes are
// appended and the element is closed again. The static match adds only the HP/LP part. The
// generate and dynamic writers also hand a private core to the fit, set the modes of its enabled
// bands afterwards and measure levels through its bank, from which thresholds follow; fit, mode
// setting and measuring must stay in that order. Loops up to and including kBands take in the wide
// band, those below it the numbered bands.
constexpr int kBands = 6;
constexpr double kFilterSearchAmount = 0.9; // below it the gentle slopes and the octave outward move
constexpr double kMinRatio = 0.5, kMaxRatio = 10.9;
constexpr double kRatioDeadAbove = 1.1, kRatioDeadBelow = 0.9;
constexpr double kNewtonStepLimit = 0.001;
constexpr int kNewtonMaxSteps = 100;
constexpr double kGenerateRatio = 2.0;

// A level of 0 gives minus infinity and a negative one NaN, so callers test the result before it
// is written.
double gainToDb (double g) noexcept { return 20.0 * std::log10 (g); }

// A threshold in dB as the parameter takes it (0 dB at most).
double thresholdDb (double db) noexcept
{
    // The test for finite values comes first because std::clamp would let NaN through. Plus
    // infinity also ends at the lowest threshold, not at 0 dB.
    return std::isfinite (db) ? std::clamp (db, SmartResultRange::lowestThresholdDb, 0.0) : SmartResultRange::lowestThresholdDb;
}

std::vector<LoudnessPoint> loudnessPointsOf (const std::vector<MatchPoint>& points)
{
    std::vector<LoudnessPoint> out;
    out.reserve (points.size());
    for (const auto& p : points)
        out.push_back ({ p.frequency, p.inGated, p.refGated });
    return out;
}

// (reference gated mean − its mean) − (input gated mean − its mean), the means over [low, high],
// flattened outside the usable range and trimmed to the operation's range.
Curve matchTarget (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings, double low, double high)
{
    // Taking each curve's own mean away leaves only the difference in shape. With a reference
    // point at -20 dB (mean -30) and an input point at -35 dB (mean -40) the target is 10 - 5 = +5
    // dB, although the levels are 15 dB apart.
    double meanIn = 0.0, meanRef = 0.0;
    int count = 0;
    for (const auto& p : points)
        if (p.frequency >= low && p.frequency <= high)
        {
            meanIn += p.inGated;
            meanRef += p.refGated;
            ++count;
        }
    // With no point inside the range both means stay 0 and the target is the plain difference of
    // the levels.
    if (count > 0)
    {
        meanIn /= count;
        meanRef /= count;
    }
    Curve target;
    target.reserve (points.size());
    for (const auto& p : points)
        target.push_back ({ p.frequency, (p.refGated - meanRef) - (p.inGated - meanIn) });
    flattenSpectrumBelow (target, settings.lowestHz, settings.highestHz, low, high);
    return target;
}

// The HP/LP part of writeFilterAttributes' text without its element name and closing, or both
// filters switched off.
juce::String filterFragment (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings)
{
    if (! settings.targetOn[SmartTarget::highPass] && ! settings.targetOn[SmartTarget::lowPass])
        return "hpActive_master=\"Off\" lpActive_master=\"Off\" ";
    Curve reference;
    for (const auto& p : points)
        reference.push_back ({ p.frequency, p.refGated });
    juce::String text;
    writeFilterAttributes (text, reference.data(), reference.data() + reference.size(), settings,
                           settings.amount < kFilterSearchAmount);
    // Cutting at the first blank removes the element name, so the rest can be appended to an
    // element that is already open.
    return withoutClosingTag (text.fromFirstOccurrenceOf (" ", false, false));
}

// What both matches take over from the settings. The generate writer fills its own request
// instead, because it fixes the amount.
BandFitRequest fitRequest (const SmartOperationSettings& settings)
{
    BandFitRequest r;
    r.amount = settings.amount;
    r.matchLoudness = settings.matchLoudness;
    r.targetOn = settings.targetOn;
    r.stop = settings.stop;
    return r;
}
} // namespace

// Finds the level, relative to the threshold, at which the curve's gain is g. Beyond the knee the
// gain is x^(e - 1), so x = g^(1 / (e - 1)): with e = 0.5 and g = 0.5 that is 0.5^-2 = 4, and
// indeed 4^0.5 / 4 = 0.5. With e = 1 the exponent is infinite, and g = 1 still gives 1.
double dynamicMatchLevelForGain (const dsp::RatioCurve& curve, double g)
{
    const double e = curve.invRatio;
    const double c0 = curve.knee, c1 = curve.kneeA, c2 = curve.kneeB;
    const auto q = [c1, c2] (double x) { return 1.0 + (c2 * x + c1) * x * x; };
    // A gain of exactly 1 is special when the polynomial is below 1 at the knee: the power formula
    // would answer 1, so the point where q returns to 1 is searched by Newton steps from the
    // middle of the knee.
    if (g == 1.0 && q (c0) < 1.0)
    {
        double x = c0 / 2.0;
        for (int i = 0; i < kNewtonMaxSteps; ++i)
        {
            const double slope = 3.0 * c2 * x * x + 2.0 * c1 * x;
            const double step = (q (x) - 1.0) / slope;
            // A flat slope makes the step infinite or NaN; x then keeps its last value. A step
            // under the limit ends the search without being applied.
            if (! std::isfinite (step) || std::abs (step) < kNewtonStepLimit)
                break;
            x -= step;
        }
        return x;
    }
    return std::pow (g, 1.0 / (e - 1.0));
}

// Takes linear levels and derives ratio and threshold from their distances in dB. For -10, -15 and
// -20 dB, r = 10 / 5 = 2; the gain l2 / l1 is -5 dB, which a curve with e = 0.5 reaches 10 dB
// above its threshold, so the threshold becomes -20 - 10 = -30 dB. On false, ratio and threshold
// are left untouched.
bool dynamicMatchBand (double l1, double l2, double l3, double& ratio, double& threshold)
{
    // An infinite r (the moved curve at the average level) is full compression; 0/0 says nothing.
    const double r = (gainToDb (l1) - gainToDb (l3)) / (gainToDb (l2) - gainToDb (l3));
    if (std::isnan (r))
        return false;
    // Ratios close to 1 are pushed away from it: 1.05 becomes 1.1 and 0.95 becomes 0.9, while
    // exactly 1 stays. The clamp then turns an infinite r into 10.9 and a negative one into 0.5.
    double R = r > 1.0 ? std::max (r, kRatioDeadAbove) : r < 1.0 ? std::min (r, kRatioDeadBelow) : 1.0;
    R = std::clamp (R, kMinRatio, kMaxRatio);
    dsp::RatioCurve curve;
    dsp::setRatioCurve (curve, false, R);
    const double h = dynamicMatchLevelForGain (curve, l2 / l1);
    // Only a level above the threshold (h > 1) moves it down from l3; otherwise, and for a NaN h,
    // l3 itself is the threshold.
    const double t = h > 1.0 ? l3 / h : l3;
    if (! std::isfinite (t) || ! (t > 0.0))
        return false;
    ratio = R;
    threshold = t;
    return true;
}

// Replaces the input levels above the corner by a fall of 6 dB per octave from the last point at
// or below it: -40 dB at 10 kHz continues as -46 dB at 20 kHz. The points must be in ascending
// frequency, since the last one kept sets the start. With none kept, the line starts from 0 dB at
// 1 Hz. Reference levels are not changed.
void continueInputAboveCorner (std::vector<MatchPoint>& points, double highCorner)
{
    double f0 = 1.0, a = 0.0;
    for (auto& p : points)
    {
        if (p.frequency <= highCorner)
        {
            f0 = p.frequency;
            a = p.inAverage;
            continue;
        }
        const double level = a + 6.0 * std::log2 (f0 / p.frequency);
        p.inGated = p.inAverage = p.inUpper = level;
    }
}

namespace
{
// The curve a match fits: the input against the reference over the detected range, the input
// continued above its corner when the reference is flat.
Curve matchTargetOf (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings, bool referenceIsFlat)
{
    double low = 0.0, high = 0.0;
    resampleSpectrum (points, low, high);
    // The range has been detected by now, so the continued part cannot shift it, and the caller's
    // points stay as measured.
    auto copy = points;
    if (! copy.empty() && referenceIsFlat)
        continueInputAboveCorner (copy, high);
    return matchTarget (copy, settings, low, high);
}
} // namespace

juce::String writeStaticMatchAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                         bool referenceIsFlat)
{
    const auto target = matchTargetOf (points, settings, referenceIsFlat);

    auto request = fitRequest (settings);
    // Loudness is taken from the measured points, not from the copy that may have been continued
    // above its corner.
    request.loudnessPoints = loudnessPointsOf (points);
    juce::String text = withoutClosingTag (generateBandAttributes (target, request));
    text << filterFragment (points, settings) << "/>";
    return text;
}

juce::String writeGenerateAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                      bool multiband)
{
    Curve upper;
    for (const auto& p : points)
        upper.push_back ({ p.frequency, p.inUpper });
    const auto corners = findFilterCorners (upper, false);
    flattenSpectrumBelow (upper, settings.lowestHz, settings.highestHz, corners.hpFreq, corners.lpFreq);

    auto core = makePrivateCore();
    // The request is filled by hand: the user's amount and loudness option have no influence on a
    // generated starting point.
    BandFitRequest request;
    request.callerCore = core.get();
    request.dynamicBands = true;
    request.zeroGains = true;
    request.keepBandSpacing = true;
    request.amount = 1.0;
    request.targetOn = settings.targetOn;
    juce::String text = withoutClosingTag (generateBandAttributes (upper, request));

    const auto& on = settings.targetOn;
    // The wide band is included. The modes are set after the fit and before the measuring, which
    // reads this core's bank.
    for (int k = 0; k <= kBands; ++k)
        if (on[(size_t) k])
            dsp::setCoreBandMode (*core, k, true, 1, false);
    std::array<double, kBandLevelCount> levels;
    levels.fill (1.0);
    Curve gated;
    // The fit was given dB values, whereas the measuring gets linear gains.
    for (const auto& p : points)
        gated.push_back ({ p.frequency, smartDbToGain (p.inGated) });
    measureBandResponses (core->bank, gated, levels);

    const double x = generateThresholdLevel();
    // A band whose level gives no threshold keeps the highest the parameter takes (0 dB), the value
    // the processor would hold a larger text to, so that what is written is what is applied.
    std::array<double, kBandLevelCount> thresholds;
    thresholds.fill (0.0);
    for (int k = 0; k <= kBands; ++k)
    {
        if (! on[(size_t) k])
            continue;
        // A level at half of x gives about -6 dB. A level at or above x gives no negative value,
        // and a level of 0 gives minus infinity; both leave the preset 0 dB.
        const double d = kSmartDbPerNeper * std::log (levels[(size_t) k] / x);
        if (d < 0.0 && std::isfinite (d))
            thresholds[(size_t) k] = thresholdDb (d);
    }

    // The two operations differ only here: ratios and thresholds are written either way, and the
    // switch decides whether they act.
    const char* dynamics = multiband ? "On" : "Off";
    ResultText tail;
    for (int k = 0; k < kBands; ++k)
    {
        if (! on[(size_t) k])
            continue;
        // Parameter names count the bands from 1, so k = 0 gives the suffix "_1".
        const auto name = [k] (const char* stem) { return juce::String (stem) + "_" + juce::String (k + 1); };
        tail.number (name ("bandDynRatio").toRawUTF8(), kGenerateRatio);
        tail.attribute (name ("bandDynSplit").toRawUTF8(), "On");
        tail.number (name ("bandDynThreshold").toRawUTF8(), thresholds[(size_t) k]);
        tail.attribute (name ("bandSCType").toRawUTF8(), "Linked");
        tail.attribute (name ("bandDynDirection").toRawUTF8(), "Above T");
        tail.attribute (name ("bandDynActive").toRawUTF8(), dynamics);
    }
    // A wide band that is no target is switched off explicitly, while a numbered band that is none
    // gets no attributes from this tail.
    if (on[SmartTarget::wideBand])
    {
        tail.number ("bandDynRatio_wide", kGenerateRatio);
        tail.number ("bandDynThreshold_wide", thresholds[SmartTarget::wideBand]);
        tail.attribute ("bandDynActive_wide", dynamics);
    }
    else
        tail.attribute ("bandDynActive_wide", "Off");
    tail.attribute ("sidechainModeParam", "Int SC (Flat)");
    tail.attribute ("filterModeParam", "Musical");

    Curve gatedDb;
    for (const auto& p : points)
        gatedDb.push_back ({ p.frequency, p.inGated });
    // The filters follow the gated mean; the corners found earlier from the upper levels served
    // only to flatten the fitted curve.
    const auto filters = findFilterCorners (gatedDb, false);
    const auto& slopes = filterSlopeTexts();
    if (on[SmartTarget::highPass])
    {
        tail.attribute ("hpActive_master", "On");
        tail.attribute ("hpType_master", slopes[filters.hpType]);
        // One octave below the corner, so a corner at 80 Hz puts the filter at 40 Hz; the low pass
        // goes one octave up in the same way.
        tail.number ("hpFreq_master", std::clamp (filters.hpFreq * 0.5, SmartResultRange::lowestHz, SmartResultRange::highestHz));
    }
    if (on[SmartTarget::lowPass])
    {
        tail.attribute ("lpActive_master", "On");
        tail.attribute ("lpType_master", slopes[filters.lpType]);
        tail.number ("lpFreq_master", std::clamp (filters.lpFreq * 2.0, SmartResultRange::lowestHz, SmartResultRange::highestHz));
    }
    // The tail's own element opening is dropped: it continues the fitted bands' element.
    text << tail.open().fromFirstOccurrenceOf (" ", false, false) << "/>";
    return text;
}

juce::String writeDynamicMatchAttributes (const std::vector<MatchPoint>& points, const SmartOperationSettings& settings,
                                          bool referenceIsFlat)
{
    const auto target = matchTargetOf (points, settings, referenceIsFlat);

    auto core = makePrivateCore();
    auto request = fitRequest (settings);
    request.callerCore = core.get();
    request.dynamicBands = true;
    request.loudnessPoints = loudnessPointsOf (points);
    juce::String fit = withoutClosingTag (generateBandAttributes (target, request));

    const auto& on = settings.targetOn;
    for (int k = 0; k <= kBands; ++k)
        if (on[(size_t) k])
            dsp::setCoreBandMode (*core, k, true, 1, false);
    // The text written below selects the "Surgical" filter mode, so the core is brought into it
    // before its bank is measured.
    if (! core->surgical)
    {
        core->surgical = true;
        dsp::computeAutoGain (*core);
    }

    const double amount = settings.amount;
    Curve c1, c2, c3;
    for (const auto& p : points)
    {
        // At full amount the input's distance between gated mean and average becomes that of the
        // reference. With input -20 and -26 dB and reference -22 and -25 dB, moved = -20 + (-6 +
        // 3) = -23 dB. A band measuring these levels gets r = 6 / 3 = 2. At amount 0 the curve
        // does not move.
        const double moved = p.inGated + amount * ((p.inAverage - p.inGated) + (p.refGated - p.refAverage));
        c1.push_back ({ p.frequency, smartDbToGain (p.inGated) });
        c2.push_back ({ p.frequency, smartDbToGain (moved) });
        c3.push_back ({ p.frequency, smartDbToGain (p.inAverage) });
    }
    std::array<double, kBandLevelCount> l1 {}, l2 {}, l3 {};
    const double b1 = measureBandResponses (core->bank, c1, l1);
    const double b2 = measureBandResponses (core->bank, c2, l2);
    measureBandResponses (core->bank, c3, l3);

    // Ratio and threshold per enabled band; a band whose statistics give no finite answer (0/0 when
    // the moved curve and the average coincide there) keeps its dynamics as they are.
    std::array<double, kBandLevelCount> ratios, thresholds;
    std::array<bool, kBandLevelCount> usable {};
    ratios.fill (1.0);
    thresholds.fill (1.0);
    for (int k = 0; k <= kBands; ++k)
    {
        if (! on[(size_t) k])
            continue;
        double ratio = 1.0, t = 1.0;
        if (! dynamicMatchBand (l1[(size_t) k], l2[(size_t) k], l3[(size_t) k], ratio, t))
            continue;
        ratios[(size_t) k] = ratio;
        thresholds[(size_t) k] = t;
        usable[(size_t) k] = true;
    }

    // The broadband level change of the moved curve goes into the output gain.
    double change = gainToDb (b1 / b2);
    // If the moved curve measures 2 dB lower, the change is +2 dB and an output gain of 1.50
    // becomes 3.50, range permitting. A change that is not finite leaves the gain alone.
    if (! std::isfinite (change))
        change = 0.0;
    const juce::String key ("gain_master=\"");
    // The fitted value is replaced in place because an XML element may not carry the same
    // attribute twice. A text without the attribute gets no gain correction.
    if (const int at = fit.indexOf (key); at >= 0)
    {
        const int start = at + key.length();
        const int end = fit.indexOfChar (start, '"');
        const double old = fit.substring (start, end).getDoubleValue();
        // ResultText serves for the number format only; its opening and trailing blank are cut, as
        // the text after the old closing quote brings its own separator.
        ResultText gain;
        gain.number ("gain_master", std::clamp (old + change, -SmartResultRange::outputGainDb, SmartResultRange::outputGainDb));
        fit = fit.substring (0, at) + gain.open().fromFirstOccurrenceOf (" ", false, false).trimEnd()
              + (end >= 0 ? fit.substring (end + 1) : juce::String());
    }

    ResultText tail;
    for (int k = 0; k < kBands; ++k)
    {
        if (! on[(size_t) k] || ! usable[(size_t) k])
            continue;
        const auto name = [k] (const char* stem) { return juce::String (stem) + "_" + juce::String (k + 1); };
        tail.attribute (name ("bandDynActive").toRawUTF8(), "On");
        // These thresholds are linear levels, unlike those of the generate writer, and have to be
        // converted first.
        tail.number (name ("bandDynThreshold").toRawUTF8(), thresholdDb (gainToDb (thresholds[(size_t) k])));
        tail.number (name ("bandDynRatio").toRawUTF8(), ratios[(size_t) k]);
        tail.attribute (name ("bandDynSplit").toRawUTF8(), "On");
        tail.attribute (name ("bandSCType").toRawUTF8(), "Linked");
        tail.attribute (name ("bandDynDirection").toRawUTF8(), "Above T");
    }
    if (on[SmartTarget::wideBand])
    {
        // A targeted wide band without a usable result gets no dynamics attributes at all, neither
        // on nor off.
        if (usable[SmartTarget::wideBand])
        {
            tail.attribute ("bandDynActive_wide", "On");
            tail.number ("bandDynThreshold_wide", thresholdDb (gainToDb (thresholds[SmartTarget::wideBand])));
            tail.number ("bandDynRatio_wide", ratios[SmartTarget::wideBand]);
        }
    }
    else
        tail.attribute ("bandDynActive_wide", "Off");
    tail.attribute ("sidechainModeParam", "Int SC (Flat)");
    tail.attribute ("filterModeParam", "Surgical");
    fit << tail.open().fromFirstOccurrenceOf (" ", false, false) << filterFragment (points, settings) << "/>";
    return fit;
}
} // namespace vantrel
