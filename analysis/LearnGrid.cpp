// The 49-point learn grid, computed once from the analyser's coarse grid definition.
#include "analysis/LearnGrid.h"
#include "dsp/spectrum/LogFrequencyGrid.h"

#include <algorithm>

namespace vantrel
{

const LearnCurve& learnFrequencyGrid() noexcept
{
    static const LearnCurve grid = []
    {
        analysis::LogFrequencyGrid g;
        analysis::initLogFrequencyGrid (g, kLearnPointCount);
        LearnCurve out {};
        std::copy (g.frequencies.begin(), g.frequencies.end(), out.begin());
        return out;
    }();
    return grid;
}

} // namespace vantrel
