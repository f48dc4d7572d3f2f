// The names of the user-preset records in the product configuration file, shared by the code that
// writes them (ParamManager) and the code that reads them back (StateManager).
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel::presetfile
{
inline constexpr const char* presetsTag = "presets";
inline constexpr const char* presetTag = "preset";
inline constexpr const char* numberAttribute = "_No_";
inline constexpr const char* nameAttribute = "_Name_";
inline constexpr const char* deletedAttribute = "_Deleted_";

// The first child whose tag equals `tag` ignoring case, or null.
template <typename Element>
Element* firstChildIgnoringCase (Element& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace vantrel::presetfile
