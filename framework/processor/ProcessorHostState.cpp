// VantrelAudioProcessor: the host state blob ("VC2!", a length, one line of XML, a zero byte),
// its restore, the latency report and the number form of version texts.
#include "framework/processor/VantrelAudioProcessor.h"

#include "framework/processor/GuardedXml.h"
#include "framework/processor/HostEnvironment.h"
#include "framework/processor/NumberText.h"

#include <cmath>
#include <cstring>

namespace vantrel
{
namespace
{
constexpr char kMagic[4] = { 'V', 'C', '2', '!' };
constexpr int kHeaderBytes = 8;  // magic and length
constexpr int kFrameBytes = 9;   // header and the closing zero byte
constexpr const char* kVersionAttribute = "version";

bool carriesInstanceState (const juce::XmlElement& param)
{
    return param.getNumAttributes() > 0 || param.getNumChildElements() > 0;
}

// The instance's element as the system writes it: attributes only. Whatever else a foreign or
// damaged blob put there is dropped, so the next save never meets a shape it cannot write.
juce::XmlElement keptInstanceAttributes (const juce::XmlElement& param)
{
    juce::XmlElement kept ("param");
    for (int i = 0; i < param.getNumAttributes(); ++i)
        kept.setAttribute (param.getAttributeName (i), param.getAttributeValue (i));
    return kept;
}

// A blob holds one small element; nothing a host hands back needs more.
XmlLimits blobLimits()
{
    XmlLimits limits;
    limits.maxBytes = 1u << 20;
    limits.maxDepth = 8;
    return limits;
}

// The XML of a blob, or none when the bytes are no blob of ours.
std::unique_ptr<juce::XmlElement> parseBlob (const void* data, int size)
{
    if (data == nullptr || size < kFrameBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, kMagic, sizeof (kMagic)) != 0)
        return nullptr;
    const auto declared = (std::int64_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared < 1)
        return nullptr;
    // A length larger than the bytes present is cut to them; the text stops at its zero byte.
    const auto available = (std::int64_t) size - kHeaderBytes;
    const auto length = (size_t) juce::jmin (declared, available);
    const auto* text = bytes + kHeaderBytes;
    const auto textLength = strnlen (text, length);
    auto read = parseGuardedXml (text, textLength, blobLimits());
    if (! read.ok() || ! read.root->getTagName().equalsIgnoreCase (VantrelAudioProcessor::kStateTag))
        return nullptr;
    return std::move (read.root);
}
} // namespace

//==============================================================================
void VantrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    updateInstanceNameFromHost();

    juce::XmlElement root (kStateTag);
    // A fresh instance writes the bare element; per-instance attributes travel with the version
    // that wrote them, so a later version can tell how to read them.
    if (carriesInstanceState (stateParamElement))
    {
        root.setAttribute (kVersionAttribute, kVersionText);
        root.addChildElement (new juce::XmlElement (stateParamElement));
    }

    {
        juce::MemoryOutputStream out (destData, false);
        out.write (kMagic, sizeof (kMagic));
        out.writeInt (0); // the length, set below
        root.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto length = (juce::uint32) (destData.getSize() - kFrameBytes);
    auto* lengthField = static_cast<juce::uint8*> (destData.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        lengthField[i] = (juce::uint8) (length >> (8 * i));
}

void VantrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    updateInstanceNameFromHost();

    // Whatever the bytes hold, the parameters return to the stored presets.
    const auto xml = parseBlob (data, sizeInBytes);
    {
        const juce::ScopedLock lock (stateManager.getLock());
        stateManager.paramManager->resetToStoredPresets();
        // The stored copies know nothing of the user's presets; they stay reachable.
        stateManager.loadUserPresetsFromFile();
        stateManager.refreshEditorFlags();
    }

    // A blob that does not carry them leaves the version text and the instance's attributes as they are.
    if (xml != nullptr)
    {
        if (xml->hasAttribute (kVersionAttribute))
            versionText = xml->getStringAttribute (kVersionAttribute);
        if (auto* param = xml->getChildByName ("param"))
            stateParamElement = keptInstanceAttributes (*param);
    }
}

//==============================================================================
void VantrelAudioProcessor::setPluginLatency (std::int32_t samples)
{
    samples = juce::jmax (0, samples);
    if (samples == requestedLatency.load())
        return;
    requestedLatency = samples;

    const auto& host = hostEnvironment();
    const auto wrapper = host.getWrapperType (*this);
    const bool takesLatencyWhileRunning =
        wrapper == juce::AudioProcessor::wrapperType_AAX
        || (wrapper == juce::AudioProcessor::wrapperType_AudioUnit && (host.isReaper() || host.isLogic()));

    if (takesLatencyWhileRunning || ! isAudioRunning())
    {
        applyLatency (samples);
        latencyChangePending = false;
    }
    else
    {
        latencyChangePending = true;
    }
}

void VantrelAudioProcessor::applyLatency (std::int32_t samples)
{
    // JUCE tells the listeners (the host wrapper among them) only when the value changes.
    setLatencySamples (samples);
}

//==============================================================================
double parseVersionNumber (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "\"");
    double result = 0.0, weight = 1.0;
    for (const auto& part : parts)
    {
        double number = 0.0; // no number reads 0
        if (! readLeadingNumber (part, number))
            number = 0.0;
        result += number * weight;
        weight *= 0.001;
    }
    return result;
}
} // namespace vantrel
