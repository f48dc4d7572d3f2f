// The product's part of a host state restore.
#include "product/processor/ProductStateRestore.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductParameterTable.h"

namespace vantrel
{
bool recordSteppedAutomationSetting (juce::XmlElement& properties, bool forceOldBehaviour)
{
    using namespace ProductStateRestore;
    const bool differs = properties.hasAttribute (steppedAttribute)
                         && properties.getBoolAttribute (steppedAttribute) != forceOldBehaviour;
    properties.setAttribute (steppedAttribute, forceOldBehaviour ? 1 : 0);
    return differs;
}

bool predatesCurrentChoices (const juce::String& stateVersion)
{
    return parseVersionNumber (stateVersion) < parseVersionNumber (ProductStateRestore::currentChoicesVersion);
}

const std::array<LegacyChoiceCount, 4>& legacyChoiceCounts()
{
    using namespace ProductParams;
    // "Precise-|Insane-", the two sidechain-splitting channel modes, "Display: Hidden" and
    // "Int SC (Flat)" came later.
    static const std::array<LegacyChoiceCount, 4> counts { {
        { quality, 3 },
        { channels, 7 },
        { analyzerMode, 4 },
        { sidechainMode, 2 },
    } };
    return counts;
}

void applyLegacyChoiceScales (StateManager& state, bool legacy)
{
    const juce::ScopedLock lock (state.getLock());
    for (const auto& entry : legacyChoiceCounts())
    {
        if (! legacy)
        {
            state.hostValueScale.erase (entry.parameterIndex);
            continue;
        }
        const auto& parameter = state.getParameter (entry.parameterIndex);
        const auto currentSpan = parameter.getIntMaximum() - parameter.getIntMinimum();
        if (currentSpan <= 0 || entry.choiceCount < 2)
            continue;
        // Old choice i sat at host position i / (old count − 1) and now sits at i / (current span).
        state.hostValueScale.set (entry.parameterIndex, (float) (entry.choiceCount - 1) / (float) currentSpan);
    }
}
} // namespace vantrel
