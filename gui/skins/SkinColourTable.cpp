// Applying skin colour tables.
#include "gui/skins/SkinColourTable.h"

namespace vantrel
{
void applySkinColourTable (juce::LookAndFeel& skin, const SkinColour* table, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        skin.setColour ((int) table[i].id, juce::Colour (table[i].argb));
}
} // namespace vantrel
