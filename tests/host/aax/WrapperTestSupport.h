// Instances of the product's AAX wrapper inserted in the stand-in host inside the test process:
// created through the registered procedures and driven only through the host interfaces, and
// signals rendered through them block by block.
#pragma once

#include "host/aax/wrapper/EffectDescription.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tools/aaxhost/HostedInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vantrel::test
{
constexpr AAX_EStemFormat stereoStem = 0x00010002;
constexpr AAX_EStemFormat monoStem = 0x00000001;

inline std::unique_ptr<aaxhost::HostedInstance> insertInstance (AAX_EStemFormat stem = stereoStem, float rate = 48000.0f,
                                                                 const aaxhost::HostedInstance::EarlySetup& early = {})
{
    const auto procedures = vantrel::aax::productProcedures();
    aaxhost::InstanceProcedures p;
    p.createEffectParameters = procedures.createEffectParameters;
    p.process = procedures.processProcedure;
    p.sideChainField = true;
    aaxhost::InstanceConfig config;
    config.sampleRate = rate;
    config.inputStemFormat = config.outputStemFormat = stem;
    std::string error;
    auto instance = aaxhost::HostedInstance::create (p, config, error, early);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

inline AAXClasses::JuceAAX_Processor& wrapperOf (aaxhost::HostedInstance& instance)
{
    return *dynamic_cast<AAXClasses::JuceAAX_Processor*> (instance.session().parameters());
}

inline juce::AudioBuffer<float> noiseSignal (int channels, int length, std::int64_t seed = 1, float level = 0.25f)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

inline juce::AudioBuffer<float> sineSignal (int channels, int length, double cyclesPerSample, float level = 0.5f)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, level * float (std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i)));
    return b;
}

// Runs `input` through the instance in blocks; `beforeBlock` (block index) runs before each block,
// `sideChainFor` gives the side-chain channel of a block (null: none connected).
inline juce::AudioBuffer<float> renderThrough (aaxhost::HostedInstance& instance, const juce::AudioBuffer<float>& input,
                                               int blockSize, const std::function<void (int)>& beforeBlock = {},
                                               const std::function<const float* (int, int)>& sideChainFor = {})
{
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    std::vector<const float*> ins (static_cast<size_t> (channels));
    std::vector<float*> outs (static_cast<size_t> (channels));
    int index = 0;
    for (int start = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        const int n = std::min (blockSize, input.getNumSamples() - start);
        if (beforeBlock)
            beforeBlock (index);
        for (int ch = 0; ch < channels; ++ch)
        {
            ins[size_t (ch)] = input.getReadPointer (ch, start);
            outs[size_t (ch)] = output.getWritePointer (ch, start);
        }
        instance.process (ins.data(), outs.data(), n, sideChainFor ? sideChainFor (index, start) : nullptr);
    }
    return output;
}

inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * size_t (a.getNumSamples())) != 0)
            return false;
    return true;
}

// Which chunks of a saved session come back, in the order they are applied; others are left out.
struct ChunkOrder
{
    const char* what;
    std::vector<AAX_CTypeID> chunks;
};

// The chunks of `saved` that `order` names, in its order.
inline aaxhost::SavedSession chunksInOrder (const aaxhost::SavedSession& saved, const ChunkOrder& order)
{
    aaxhost::SavedSession chosen;
    for (const auto id : order.chunks)
        for (const auto& record : saved.chunks)
            if (record.size() >= AAX_ChunkHeaderSize && reinterpret_cast<const AAX_SPlugInChunk*> (record.data())->fChunkID == id)
                chosen.chunks.push_back (record);
    return chosen;
}

// The host identifier whose parameter has this name.
inline std::string hostIdNamed (aaxhost::HostedInstance& instance, const std::string& name)
{
    for (const auto& id : instance.session().parameterIds())
    {
        AAX_CString text;
        instance.session().parameters()->parameterName (id.c_str(), &text);
        if (text.std() == name)
            return id;
    }
    return {};
}
} // namespace vantrel::test
