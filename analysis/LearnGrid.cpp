// The 49-point learn grid, computed once from the analyser's coarse grid definition.
#include "analysis/LearnGrid.h"
#include "dsp/spectrum/LogFrequencyGrid.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{

const LearnCurve& learnFrequencyGrid() noexcept
{
    // initLogFrequencyGrid's points, made without allocating: the first call may come on a thread
    // that has no memory to spare, where an allocation's failure would end the process here.
    static const LearnCurve grid = []() noexcept
    {
        LearnCurve out {};
        const double logStep = analysis::kGridLogSpan / (kLearnPointCount - 1);
        for (int i = 0; i < kLearnPointCount; ++i)
            out[(size_t) i] = std::exp (analysis::kGridLowestLogFrequency + i * logStep);
        return out;
    }();
    return grid;
}

} // namespace vantrel
