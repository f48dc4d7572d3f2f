// The product's built-in snap lists and their installation.
#include "product/processor/ProductSnapLists.h"

#include "product/processor/ProductParameterTable.h"

namespace vantrel
{
namespace
{
// Pairs parameter indices with built-in snap texts in one table that both the lookup and the
// installation read, so the two cannot disagree. The table is built anew on each call, and its
// rows point to string constants that outlive it. Installation hands the rows to the state manager
// one at a time and saves once, after the last.
struct SnapAssignment
{
    std::int32_t index;
    const char* text;
};

// In the order of installation: band by band, then the wide band, the filters and the output.
std::vector<SnapAssignment> snapAssignments()
{
    using namespace ProductParams;
    namespace T = ProductSnapTexts;
    std::vector<SnapAssignment> list;
    for (std::int32_t b = 0; b < numBands; ++b)
    {
        // The index follows from the band: for b = 2 the gain row is 18 * 2 + 2 = 38.
        list.push_back ({ bandIndex (b, bandGain), T::gain });
        list.push_back ({ bandIndex (b, bandFreq), T::frequency });
        list.push_back ({ bandIndex (b, bandDynThreshold), T::threshold });
        list.push_back ({ bandIndex (b, bandDynRatio), T::ratio });
        list.push_back ({ bandIndex (b, bandDynAttack), T::attack });
        list.push_back ({ bandIndex (b, bandDynRelease), T::release });
    }
    list.push_back ({ wideGain, T::gain });
    list.push_back ({ wideDynThreshold, T::threshold });
    list.push_back ({ wideDynRatio, T::ratio });
    list.push_back ({ wideDynAttack, T::attack });
    list.push_back ({ wideDynRelease, T::release });
    list.push_back ({ hpFreq, T::frequency });
    list.push_back ({ lpFreq, T::frequency });
    // Takes the threshold text ":::1.0", not the ":::0.5" of the band and wide gains.
    list.push_back ({ outputGain, T::threshold });
    list.push_back ({ dryMix, T::dryMix });
    return list;
}
} // namespace

juce::String builtInSnapText (std::int32_t index)
{
    for (const auto& a : snapAssignments())
        if (a.index == index)
            return a.text;
    return {};
}

void installSnapLists (StateManager& state)
{
    for (const auto& a : snapAssignments())
        state.loadSnapValues (a.index, a.text, true);
    state.saveSnapValues();
}
} // namespace vantrel
