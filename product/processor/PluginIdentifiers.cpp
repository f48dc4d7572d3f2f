// The legacy AAX plug-in identifiers.
#include "product/processor/PluginIdentifiers.h"

namespace vantrel
{
std::int32_t legacyAaxPluginId (int mainInputChannels, int mainOutputChannels, bool audioSuite) noexcept
{
    std::int32_t index = -1;
    std::int32_t row = 0;
    for (const auto& layout : LegacyPluginIds::layouts)
    {
        if (layout.inputChannels == mainInputChannels && layout.outputChannels == mainOutputChannels)
        {
            index = row;
            break;
        }
        ++row;
    }
    // A 1-in, 1-out layout matches row 2, giving 0x6A636161 + 2 = 0x6A636163 for the native code;
    // without a match index is still −1, giving 0x6A636160.
    return (audioSuite ? LegacyPluginIds::audioSuiteBase : LegacyPluginIds::nativeBase) + index;
}
} // namespace vantrel
