// VantrelAudioProcessor: the host state blob ("VC2!", a length, one line of XML, a zero byte)
// carrying the session (values, preset, A/B records, version, instance attributes), its restore,
// the latency report and the number form of version texts.
#include "framework/processor/VantrelAudioProcessor.h"

#include "framework/processor/GuardedXml.h"
#include "framework/processor/HostEnvironment.h"
#include "framework/processor/NumberText.h"
#include "framework/processor/StringArrays.h"

#include <charconv>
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
constexpr const char* kParamTag = "param";
// The session: the parameters' values and defaults with the extra attributes, the current preset,
// and the A/B records. Numbers are written in their shortest exact form.
constexpr const char* kValuesTag = "values";
constexpr const char* kDefaultsTag = "defaults";
constexpr const char* kExtraTag = "extra";
// Each parameter's value and host position exactly as held, beside the values: a value alone does
// not give back a position between steps, inside a range that maps to one value, or outside the
// limited range. Blobs without them still read.
constexpr const char* kPositionsTag = "positions";
constexpr const char* kStoredValuesTag = "storedValues";
constexpr const char* kRecordATag = "recordA";
constexpr const char* kRecordBTag = "recordB";
constexpr const char* kPresetAttribute = "preset";
constexpr const char* kBSelectedAttribute = "bSelected";
constexpr const char* kABLinkedAttribute = "abLinked";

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

template <typename Number>
juce::String numberText (Number value)
{
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

// A finite number and nothing else; anything else (damaged text) counts as absent.
template <typename Number>
bool readNumber (const juce::XmlElement& e, const juce::String& name, Number& out)
{
    if (! e.hasAttribute (name))
        return false;
    const auto text = e.getStringAttribute (name).toStdString();
    Number v = 0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

void writeRecord (juce::XmlElement& e, const ParamManager& pm, const std::vector<double>& values,
                  const std::vector<double>& defaults, const ExtraAttributes& extra)
{
    auto* defaultsElement = e.createNewChildElement (kDefaultsTag);
    for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
    {
        const auto& id = pm.getParameter (i).getId();
        if ((size_t) i < values.size())
            e.setAttribute (id, numberText (values[(size_t) i]));
        if ((size_t) i < defaults.size())
            defaultsElement->setAttribute (id, numberText (defaults[(size_t) i]));
    }
    auto* extraElement = e.createNewChildElement (kExtraTag);
    for (const auto& [name, text] : extra)
        extraElement->setAttribute (name, text);
}

// What the element carries goes into values, defaults and extra; what it lacks or cannot be read
// stays as it was. Extra attributes the product does not register are ignored.
void readRecord (const juce::XmlElement& e, const ParamManager& pm, std::vector<double>& values,
                 std::vector<double>& defaults, ExtraAttributes& extra)
{
    const auto* defaultsElement = e.getChildByName (kDefaultsTag);
    for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
    {
        const auto& id = pm.getParameter (i).getId();
        if ((size_t) i < values.size())
            readNumber (e, id, values[(size_t) i]);
        if (defaultsElement != nullptr && (size_t) i < defaults.size())
            readNumber (*defaultsElement, id, defaults[(size_t) i]);
    }
    if (const auto* extraElement = e.getChildByName (kExtraTag))
        for (const auto& name : pm.extraAttributeNames)
            if (extraElement->hasAttribute (name))
                extra[name] = extraElement->getStringAttribute (name);
}

void writeABRecord (juce::XmlElement& root, const char* tag, const ParamManager& pm, const PresetState& record)
{
    auto* e = root.createNewChildElement (tag);
    writeRecord (*e, pm, record.values, record.defaults, record.extraAttributes);
}

void readABRecord (const juce::XmlElement& root, const char* tag, const ParamManager& pm, PresetState& record)
{
    const auto* e = root.getChildByName (tag);
    if (e == nullptr)
        return;
    auto values = record.values;
    auto defaults = record.defaults;
    values.resize ((size_t) record.count, 0.0);
    defaults.resize ((size_t) record.count, 0.0);
    readRecord (*e, pm, values, defaults, record.extraAttributes);
    for (std::int32_t i = 0; i < record.count; ++i)
        record.setValue (i, values[(size_t) i]);
    record.defaults = defaults;
}

// The session the blob carries, applied over the current state.
void applySession (StateManager& sm, const juce::XmlElement& root, const juce::XmlElement& values)
{
    auto& pm = *sm.paramManager;
    const auto count = pm.getNumParameters();

    const auto preset = readIntAttribute (root, kPresetAttribute, -1);
    if (pm.isValidSlot (preset) && (preset < pm.factoryPresetCount || pm.presetSlots[(size_t) preset].inUse))
    {
        if (pm.currentPreset.exchange (preset) != preset)
            pm.presetSelectionChanged = true;
        pm.presetChosen = pm.presetChosen || preset != 0;
    }

    std::vector<double> current (pm.currentValues());
    std::vector<double> defaults ((size_t) count);
    for (std::int32_t i = 0; i < count; ++i)
        defaults[(size_t) i] = pm.getParameter (i).getDefault();
    auto extra = pm.currentExtraAttributes;
    readRecord (values, pm, current, defaults, extra);
    const auto* positions = values.getChildByName (kPositionsTag);
    const auto* storedValues = values.getChildByName (kStoredValuesTag);
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto& p = pm.getParameter (i);
        p.setValue (true, current[(size_t) i]);
        // Only beside a value that was read: a damaged value keeps what the instance had.
        float position = 0.0f;
        double stored = current[(size_t) i];
        if (double read = 0.0; positions != nullptr && readNumber (values, p.getId(), read)
                               && readNumber (*positions, p.getId(), position))
        {
            if (storedValues != nullptr)
                readNumber (*storedValues, p.getId(), stored);
            p.restoreValueAndPosition (stored, position);
        }
        p.setDefault (defaults[(size_t) i]);
    }
    pm.currentExtraAttributes = extra;

    readABRecord (root, kRecordATag, pm, pm.abRecordA);
    readABRecord (root, kRecordBTag, pm, pm.abRecordB);
    if (root.hasAttribute (kBSelectedAttribute))
        pm.bSelected = root.getBoolAttribute (kBSelectedAttribute);
    if (root.hasAttribute (kABLinkedAttribute))
        pm.abLinked = root.getBoolAttribute (kABLinkedAttribute);
}
} // namespace

//==============================================================================
void VantrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    updateInstanceNameFromHost();

    juce::XmlElement root (kStateTag);
    {
        const juce::ScopedLock lock (stateManager.getLock());
        // The version whose conventions the session follows, not the one writing it: a session taken
        // from a version before a change of the host's grid keeps that version, since the host's own
        // record of it (controls chunk, automation) stays on the old grid and is read beside this state.
        root.setAttribute (kVersionAttribute, versionText);
        const auto& pm = *stateManager.paramManager;
        root.setAttribute (kPresetAttribute, pm.currentPreset.load());
        root.setAttribute (kBSelectedAttribute, pm.bSelected.load() ? 1 : 0);
        root.setAttribute (kABLinkedAttribute, pm.abLinked.load() ? 1 : 0);
        root.addChildElement (new juce::XmlElement (stateParamElement));

        std::vector<double> defaults ((size_t) pm.getNumParameters());
        for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
            defaults[(size_t) i] = pm.getParameter (i).getDefault();
        auto* values = root.createNewChildElement (kValuesTag);
        writeRecord (*values, pm, pm.currentValues(), defaults, pm.currentExtraAttributes);
        auto* positions = values->createNewChildElement (kPositionsTag);
        auto* storedValues = values->createNewChildElement (kStoredValuesTag);
        for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
        {
            const auto& p = pm.getParameter (i);
            positions->setAttribute (p.getId(), numberText (p.getStoredPosition()));
            storedValues->setAttribute (p.getId(), numberText (p.getStoredValue()));
        }
        writeABRecord (root, kRecordATag, pm, pm.abRecordA);
        writeABRecord (root, kRecordBTag, pm, pm.abRecordB);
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

    // Bytes that are no state of ours (damaged, cut short, foreign, empty) change nothing.
    const auto xml = parseBlob (data, sizeInBytes);
    lastStateAccepted = xml != nullptr;
    if (xml == nullptr)
        return;

    {
        const StateManager::ScopedRecall recall (stateManager);
        if (const auto* values = xml->getChildByName (kValuesTag))
        {
            applySession (stateManager, *xml, *values);
        }
        else
        {
            // A state written before sessions were carried: the parameters return to the stored presets.
            stateManager.paramManager->resetToStoredPresets();
            // The stored copies know nothing of the user's presets; they stay reachable.
            stateManager.loadUserPresetsFromFile();
        }
        stateManager.refreshEditorFlags();
    }

    // A blob that does not carry them leaves the version text and the instance's attributes as they are.
    if (xml->hasAttribute (kVersionAttribute))
    {
        // Chunks are saved and restored on whichever host thread asks.
        const juce::ScopedLock lock (stateManager.getLock());
        versionText = xml->getStringAttribute (kVersionAttribute);
    }
    if (auto* param = xml->getChildByName (kParamTag))
        stateParamElement = keptInstanceAttributes (*param);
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
        latencyChangePending = false;
        if (! dispatchingInBlock.load (std::memory_order_relaxed))
        {
            latencyForMessageThread = false;
            applyLatency (samples);
        }
        else
            latencyForMessageThread = true;
    }
    else
    {
        latencyChangePending = true;
    }
}

bool VantrelAudioProcessor::applyLatencyLeftToMessageThread()
{
    if (! latencyForMessageThread.exchange (false))
        return false;
    applyLatency (requestedLatency.load());
    return true;
}

void VantrelAudioProcessor::applyLatency (std::int32_t samples)
{
    // JUCE tells the listeners (the host wrapper among them) only when the value changes.
    setLatencySamples (samples);
}

//==============================================================================
double parseVersionNumber (const juce::String& text)
{
    const auto parts = tokensWithRoom (text, ".", "\"");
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
