// What the plug-in tells the host at registration: the effect's names, category, meters and
// identity, the per-instance procedures, and one component per main stem-format pair that both the
// host and the processor can use, with its fields, stem formats and plug-in type identifiers.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::aax
{
constexpr const char* effectIdentifier = "com.vantrel.ZELTirnelXE";
constexpr const char* manufacturerName = "Vantrel";
constexpr const char* packageName = "ZEL Tirnel XE";
constexpr std::uint32_t packageVersion = 0x20106;
constexpr AAX_CTypeID manufacturerCode = fourCharCode ("Zelv");
constexpr AAX_CTypeID productCode = fourCharCode ("Zlq7");
constexpr std::uint32_t effectCategory = 1;

// Makes the processor the description reads; the product's factory by default.
using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;
ProcessorFactory productProcessorFactory();

// The procedures the host calls per instance (the product's: productProcedures). A null one is not
// offered, except the process procedure, which carries the component's properties.
struct DescriptionProcedures
{
    void* processProcedure = nullptr;
    void* createEffectParameters = nullptr; // procedure identifier 0
    void* createGUI = nullptr;              // procedure identifier 1
};

// Describes the effect into the collection; 0, or -20004 when the host gives no effect descriptor.
AAX_Result buildEffectDescription (AAX_VCollection& collection);
AAX_Result buildEffectDescription (AAX_VCollection& collection, const ProcessorFactory& makeProcessor,
                                   const DescriptionProcedures& procedures);

// The product's own procedures: the process callback, the instance and the GUI object.
DescriptionProcedures productProcedures();

// Fills one component for a full layout: its fields, manufacturer and product codes, stem formats
// and plug-in type identifiers (the older scheme's with `legacy`), then registers the process
// procedure with those properties. Appends the native identifier to `pluginIds`.
void fillComponentDescriptor (AAX_VComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& layout,
                              const juce::AudioProcessor& processor, std::vector<AAX_CTypeID>& pluginIds,
                              const DescriptionProcedures& procedures, int meterCount, bool legacy);
} // namespace vantrel::aax
