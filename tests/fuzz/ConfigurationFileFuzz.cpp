// Configuration-file loading: the same bytes as "global.conf" and as the product's file, read the
// way a processor's construction and the preset code read them. A file that cannot be read must
// stay exactly as it was.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/ConfigurationStore.h"
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/ParamManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductParameterTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    static const auto parameters = createParameters();
    const juce::String productFile = VantrelAudioProcessor::kConfigFileName;

    const auto global = fuzz::makerFolder().getChildFile (GlobalParamList::kFileName);
    const auto product = fuzz::makerFolder().getChildFile (productFile);
    fuzz::writeBytes (global, data, size);
    fuzz::writeBytes (product, data, size);
    const bool readable = readConfigurationFile (product).ok();

    GlobalParamList settings;
    settings.load();
    for (std::int32_t i = 0; i < settings.getNumParameters(); ++i)
        fuzz::require (std::isfinite (settings.getParameter (i).getValue()), "settings stay finite");

    ConfigurationStore::releaseSharedTrees();
    ConfigurationStore store (productFile);
    juce::String value;
    store.getConfigValue ("rendering", "always_highest_quality", {}, value);
    for (std::int32_t i = 0; i < parameters->getNumParameters(); ++i)
    {
        auto& p = parameters->getParameter (i);
        p.setSnapValues (store.readSnapText (p.getId(), "0"));
    }

    // A user preset slot read back from the file, as reverting it does.
    parameters->findFreeUserPresetSlot (productFile);
    parameters->currentPreset = parameters->factoryPresetCount;
    parameters->reloadCurrentPresetFromFile (productFile);
    for (std::int32_t i = 0; i < parameters->getNumParameters(); ++i)
        fuzz::require (std::isfinite (parameters->getParameter (i).getValue()), "preset values stay finite");

    if (! readable)
    {
        // Writers must leave it alone too (a readable file is written, which is slow and not reading).
        fuzz::require (store.setConfigValue ("ui_scale", "scale", "1.5") == ConfigWriteResult::notLoaded,
                       "no setting is written over an unreadable file");
        fuzz::require (! parameters->writeCurrentPresetToFile (productFile), "no preset is written over it");
        juce::MemoryBlock after;
        product.loadFileAsData (after);
        fuzz::require (after.getSize() == size && (size == 0 || std::memcmp (after.getData(), data, size) == 0),
                       "an unreadable file is left as it was");
    }
    while (takeConfigurationFileNotice().isNotEmpty()) {}
    return 0;
}
