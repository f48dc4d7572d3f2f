/*
 * Describes the plug-in to the host as one effect with a component for each usable channel layout.
 * A temporary processor supplies the names, meters and buses; each pair of input and output stem
 * formats is then tested against the host and the processor, and a pair that passes both gets a
 * component. The meters are counted before the components are built, since each component declares
 * them too. The processor is destroyed before the finished effect joins the collection.
 */
#include "host/aax/wrapper/EffectDescription.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "host/aax/wrapper/JuceAAXGUI.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "host/aax/wrapper/MemoryRoom.h"
#include "host/aax/wrapper/StemFormats.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantrel::aax
{
namespace
{
using namespace AAXClasses;
constexpr std::uint32_t meterCategory = 2;

juce::AudioChannelSet mainSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    // getReference needs an existing element, so a layout without buses in this direction gives
    // the disabled set instead.
    return buses.isEmpty() ? juce::AudioChannelSet::disabled() : buses.getReference (0);
}

// The set's stem format, or none for a missing bus.
AAX_EStemFormat stemFormatOf (const juce::Array<juce::AudioChannelSet>& buses)
{
    return channelSetToStemFormat (mainSet (buses));
}

// JUCE's own identifier scheme, whatever the product overrides.
AAX_CTypeID stockPluginId (const juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& layout,
                           bool audioSuite)
{
    // The qualified name calls the base version without virtual dispatch, while legacyPluginId
    // makes the same call virtually; the two differ only where the processor overrides it.
    return AAX_CTypeID (processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (
        mainSet (layout.inputBuses), mainSet (layout.outputBuses), audioSuite));
}

// The identifier sessions of the product's older versions carry.
AAX_CTypeID legacyPluginId (const juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& layout,
                            bool audioSuite)
{
    return AAX_CTypeID (processor.getAAXPluginIDForMainBusConfig (mainSet (layout.inputBuses), mainSet (layout.outputBuses),
                                                                  audioSuite));
}

bool isMeter (const juce::AudioProcessorParameter& p)
{
    // The upper 16 bits of a JUCE category hold its group: 0x20001 shifts to 2 and is a meter, a
    // generic parameter's 0 stays 0 and is not.
    return (std::uint32_t (p.getCategory()) >> 16) == meterCategory;
}

// Holds JUCE's message-thread environment for the description, as a real instance has it.
struct ScopedAaxProcessor
{
    explicit ScopedAaxProcessor (const ProcessorFactory& makeProcessor)
    {
        // A JUCE processor takes its wrapper type from this setting while it is constructed, so it
        // must be set before the factory runs. Both ways out reset it, the throwing one too, or a
        // processor created later would take itself for an AAX one.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        try
        {
            processor = makeProcessor();
        }
        catch (...)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            throw;
        }
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
    std::unique_ptr<juce::AudioProcessor> processor;
};
} // namespace

ProcessorFactory productProcessorFactory()
{
    return [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
}

DescriptionProcedures productProcedures()
{
    DescriptionProcedures procedures;
    // The casts drop the signatures, so the compiler can't notice when one of these functions no
    // longer fits the way it is called.
    procedures.processProcedure = reinterpret_cast<void*> (&hostProcessCallback);
    procedures.createEffectParameters = reinterpret_cast<void*> (&JuceAAX_Processor::Create);
    procedures.createGUI = reinterpret_cast<void*> (&JuceAAX_GUI::Create);
    return procedures;
}

AAX_Result buildEffectDescription (AAX_VCollection& collection)
{
    return buildEffectDescription (collection, productProcessorFactory(), productProcedures());
}

void fillComponentDescriptor (AAX_VComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& layout,
                              const juce::AudioProcessor& processor, std::vector<AAX_CTypeID>& pluginIds,
                              const DescriptionProcedures& procedures, int meterCount, bool legacy)
{
    component.addAudioInputPort (audioInputsField);
    component.addAudioOutputPort (audioOutputsField);
    component.addBufferLengthField (bufferLengthField);
    component.addDataInputPort (bypassField, 4, 1);
    component.addPrivateData (instanceField, 8, 0);
    component.addPrivateData (preparedField, 4, 0);
    if (meterCount > 0)
    {
        std::vector<AAX_CTypeID> meterIds;
        // The ids run on from meterIdBase, so three meters get base, base + 1 and base + 2. They
        // must match the ids buildEffectDescription gives the meter descriptions.
        for (int k = 0; k < meterCount; ++k)
            meterIds.push_back (meterIdBase + AAX_CTypeID (k));
        component.addMeters (meterTapsField, meterIds.data(), std::uint32_t (meterCount));
    }
    else
        component.addPrivateData (meterTapsField, 8, 0);

    auto* properties = component.newPropertyMap();
    if (properties == nullptr)
        return;
    properties->addProperty (AAX_eProperty_ManufacturerID, AAX_CPropertyValue (manufacturerCode));
    properties->addProperty (AAX_eProperty_ProductID, AAX_CPropertyValue (productCode));
    properties->addProperty (AAX_eProperty_CanBypass, 1);
    properties->addProperty (AAX_eProperty_InputStemFormat, stemFormatOf (layout.inputBuses));
    properties->addProperty (AAX_eProperty_OutputStemFormat, stemFormatOf (layout.outputBuses));
    // One scheme is chosen for the whole call, so the native and the AudioSuite id of a component
    // come from the same source.
    const auto pluginId = legacy ? legacyPluginId : stockPluginId;
    const auto nativeId = pluginId (processor, layout, false);
    pluginIds.push_back (nativeId);
    properties->addProperty (AAX_eProperty_PlugInID_Native, AAX_CPropertyValue (nativeId));
    properties->addProperty (AAX_eProperty_PlugInID_AudioSuite, AAX_CPropertyValue (pluginId (processor, layout, true)));
    properties->addProperty (AAX_eProperty_UsesTransport, 1);

    // Only a second input bus that is exactly mono is offered as a side chain; a stereo or
    // disabled one takes the other branch.
    if (layout.inputBuses.size() >= 2 && layout.inputBuses.getReference (1) == juce::AudioChannelSet::mono())
    {
        component.addSideChainInput (sideChainField);
        properties->addProperty (AAX_eProperty_SupportsSideChainInput, 1);
    }
    else
        component.addPrivateData (sideChainField, 8, 0);

    // Bus 0 is the main output and isn't counted: one output bus gives 0 auxiliary stems, four
    // give 3, and twenty are limited to 15.
    const int auxBuses = std::min (std::max (layout.outputBuses.size() - 1, 0), 15);
    for (int b = 1; b <= auxBuses; ++b)
    {
        const auto& set = layout.outputBuses.getReference (b);
        // The first disabled bus ends the list, even if enabled ones follow; a bus whose channel
        // count has no usable format is merely passed over.
        if (set.isDisabled())
            break;
        const auto format = stemFormatForChannelCount (set.size());
        if (format != stemFormatNone && format != stemFormatUnsupported)
            if (auto* bus = processor.getBus (false, b))
                component.addAuxOutputStem (0, format, bus->getName().toRawUTF8());
    }

    AAX_CSelector procedureId = 0;
    component.addNativeProcessProcedure (procedures.processProcedure, properties, nullptr, nullptr, &procedureId);
}

AAX_Result buildEffectDescription (AAX_VCollection& collection, const ProcessorFactory& makeProcessor,
                                   const DescriptionProcedures& procedures)
{
    // Without room the registration ends here with bad_alloc, which the host hears as memory.
    requireRoom (registrationRoom);
    // Declared before the processor so that it is destroyed after it: JUCE has to stay initialised
    // for the processor's whole life, early returns included.
    const juce::ScopedJuceInitialiser_GUI juceScope;

    // Stays null when the collection has no description host, and hostAcceptsStemFormat is then
    // called with null.
    std::unique_ptr<AAX_VFeatureInfo> stemFeature;
    if (auto* description = collection.descriptionHost())
        stemFeature = description->acquireFeatureInfo (AAXATTR_ClientFeature_StemFormat);

    auto* effect = collection.newEffectDescriptor();
    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    ScopedAaxProcessor scoped (makeProcessor);
    auto& processor = *scoped.processor;

    juce::StringArray names (processor.getAlternateDisplayNames());
    // The package name ends up once and in front, even if the processor lists it as well:
    // alternates A, package, B become package, A, B. Passing false compares with case, so names
    // that differ only in case are both kept.
    names.insert (0, packageName);
    names.insert (0, packageName);
    names.removeDuplicates (false);
    for (const auto& name : names)
        effect->addName (name.toRawUTF8());
    effect->addCategory (effectCategory);

    int meterCount = 0;
    for (auto* parameter : processor.getParameters())
    {
        if (! isMeter (*parameter))
            continue;
        auto* meterProperties = effect->newPropertyMap();
        if (meterProperties != nullptr)
        {
            const auto category = std::int32_t (parameter->getCategory());
            // The offset within the meter group is the type, capped at 5: 0x20002 gives 2, 0x20009
            // gives 5.
            meterProperties->addProperty (AAX_eProperty_MeterType, std::min (category - 0x20000, 5));
            meterProperties->addProperty (AAX_eProperty_MeterOrientation, 1);
        }
        // A meter is described and counted even without a property map, so the ids have no gaps
        // and agree with the count handed to the components.
        effect->addMeterDescription (meterIdBase + AAX_CTypeID (meterCount), parameter->getName (1024).toRawUTF8(), meterProperties);
        ++meterCount;
    }

    if (procedures.createGUI != nullptr)
        effect->addProcedure (procedures.createGUI, 1);
    if (procedures.createEffectParameters != nullptr)
        effect->addProcedure (procedures.createEffectParameters, 0);

    const bool hasInputs = processor.getBusCount (true) > 0;
    const bool hasOutputs = processor.getBusCount (false) > 0;
    // A direction without buses still needs one round of the loop below. An empty list would give
    // a processor without inputs no components at all.
    const std::vector<AAX_EStemFormat> noBus { stemFormatNone };
    const std::vector<AAX_EStemFormat> allFormats (stemFormatTable.begin(), stemFormatTable.end());
    std::vector<AAX_CTypeID> pluginIds;

    for (auto inFormat : hasInputs ? allFormats : noBus)
    {
        for (auto outFormat : hasOutputs ? allFormats : noBus)
        {
            if (! hostAcceptsStemFormat (inFormat, stemFeature.get()) || ! hostAcceptsStemFormat (outFormat, stemFeature.get()))
                continue;
            // Only the main buses are known from the pair; the processor has to yield a complete
            // layout around them, or the pair is left out.
            const auto full = deriveFullLayout (processor, stemFormatToChannelSet (inFormat), stemFormatToChannelSet (outFormat));
            if (! full.found)
                continue;
            auto* component = effect->newComponentDescriptor();
            if (component == nullptr)
                continue;
            // Where the schemes differ and the switch is on, the component is filled under the
            // legacy id first and then under the stock id. Where they agree, the single fill
            // avoids giving the same id twice.
            const bool legacyDiffers = stockPluginId (processor, full.layout, false) != legacyPluginId (processor, full.layout, false);
            if (legacyDiffers && vantrel::aaxUseLegacyPluginID.load())
                fillComponentDescriptor (*component, full.layout, processor, pluginIds, procedures, meterCount, true);
            fillComponentDescriptor (*component, full.layout, processor, pluginIds, procedures, meterCount, false);
            effect->addComponent (component);
        }
    }
    // The reference named processor dangles from here on, so nothing below may use it.
    scoped.processor.reset();

    collection.addEffect (effectIdentifier, effect);
    collection.setManufacturerName (manufacturerName);
    collection.addPackageName (packageName);
    collection.addPackageName (packageName);
    collection.setPackageVersion (packageVersion);
    return AAX_SUCCESS;
}
} // namespace vantrel::aax
