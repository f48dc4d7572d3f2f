// The learn grid: the 49 points on which learned, reference and statistics curves live, and the
// triple of level curves exchanged between the analyser, the learn controller and the smart operations.
#pragma once

#include <array>

namespace vantrel
{

constexpr int kLearnPointCount = 49;
// The level of a statistics band that no measured frame reached.
constexpr double kNoLevelDb = -200.0;

using LearnCurve = std::array<double, kLearnPointCount>;

// f_i = exp(2.229011854767727 + i * 8.49105303661972 / 48), i = 0..48: 9.290681 Hz .. about 45254.8 Hz.
// The same points as the analyser's coarse statistics grid.
const LearnCurve& learnFrequencyGrid() noexcept;

// Three level curves in dB on learnFrequencyGrid. Where the triple is exchanged point by point
// (data items, reference files, other instances) the order per point is average, gatedMean, upperLevel.
struct CurveTriple
{
    LearnCurve gatedMean {};   // mean power of the frames not more than 10 dB below the band's mean
    LearnCurve average {};     // long-term power average
    LearnCurve upperLevel {};  // 95th percentile of the levels not more than 20 dB below the mean

    static CurveTriple filled (double levelDb) noexcept
    {
        CurveTriple t;
        t.gatedMean.fill (levelDb);
        t.average.fill (levelDb);
        t.upperLevel.fill (levelDb);
        return t;
    }

    // Whether any measured analysis frame stands behind the curves: statistics of no frame (a
    // silent stream, or one shorter than a frame) leave every gated-mean point at kNoLevelDb.
    bool holdsMeasuredFrame() const noexcept
    {
        for (const double v : gatedMean)
            if (v > kNoLevelDb)
                return true;
        return false;
    }
};

} // namespace vantrel
