// Free functions that prepare level curves for the smart operations: the high-pass and low-pass
// corners fitted to a curve, the HP/LP attribute text (the whole result of "Auto HP/LP"), the common
// corners of an input and a reference curve, and the limiting of a curve to an operation's range.
// They run on the learn thread on data the caller owns and take no lock.
#pragma once

#include "analysis/SmartOperation.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vantrel
{
// A curve is a sequence of points in ascending frequency; the value is a level in dB unless a
// function says otherwise.
struct CurvePoint
{
    double frequency = 0.0;
    double value = 0.0;
};
using Curve = std::vector<CurvePoint>;

// Slopes in dB per octave by filter type index; the index also selects the choice text of the
// high-pass and low-pass type parameters (index 7, 120 dB/oct, is never fitted).
constexpr std::array<double, 7> kFilterSlopesDbPerOctave { 6.0, 12.0, 18.0, 24.0, 48.0, 72.0, 96.0 };
constexpr int kGentleSlopeCount = 4;
const juce::StringArray& filterSlopeTexts(); // "6dB/oct" .. "120dB/oct"

struct FilterCorners
{
    double hpFreq = 10.0;
    int hpType = 0;
    double lpFreq = 40000.0;
    int lpType = 0;
};

// Fits a high-pass and a low-pass slope to the curve: the corner positions are searched in
// [10, 250] Hz and [6000, 40000] Hz for each of the first 4 slopes (7 with moreSlopes); the best fit
// wins and its corner is moved outward by 3/slope octaves. An empty curve, or one that is below
// -60 dB everywhere, gives the defaults (10 Hz, 40000 Hz, type 0).
FilterCorners findFilterCorners (const CurvePoint* begin, const CurvePoint* end, bool moreSlopes);
inline FilterCorners findFilterCorners (const Curve& curve, bool moreSlopes)
{
    return findFilterCorners (curve.data(), curve.data() + curve.size(), moreSlopes);
}

// The fit error of a slope of `slope` dB/oct below (side 0) or above (side 1) `corner` (log10 Hz)
// against a flat level, on points whose frequency is already log10 Hz. An empty curve gives 0.
double averageSpectrumRange (int side, const Curve& logPoints, double corner, double slope);

// The HP/LP attribute text: one complete element "<ZELTirnelXE ... />". With b the gentler slopes
// are searched and the corners moved one octave outward; the HP and LP targets of the settings
// decide whether each filter is switched on with its type and frequency or only switched off.
void writeFilterAttributes (juce::String& out, const CurvePoint* begin, const CurvePoint* end,
                            const SmartOperationSettings& settings, bool b);

// The common corners of the input's and the reference's gated-mean curves: the higher high-pass
// and the lower low-pass corner.
void resampleSpectrum (const std::vector<MatchPoint>& points, double& hpOut, double& lpOut);

// Limits a curve to [low, high]: points outside the usable range (further than 18 dB from the mean
// between meanLow and meanHigh) at either end take the value of the first usable point, then the
// points outside [low, high] are removed. Without a point between meanLow and meanHigh the curve
// stays as it is.
void flattenSpectrumBelow (Curve& points, double low, double high, double meanLow, double meanHigh);
} // namespace vantrel
