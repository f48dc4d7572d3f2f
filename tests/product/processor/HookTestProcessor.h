// A processor that runs the product's audio side (block loop, parameter hook, preparation, data
// items) over the product's parameters, for tests of that side without the rest of the product.
#pragma once

#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"
#include "product/processor/ProductBlockLoop.h"
#include "product/processor/ProductData.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductSnapLists.h"
#include "product/processor/QualityMode.h"

namespace vantrel::test
{
// Each override hands the call to the matching product function through a fresh
// ProductHookContext, so the hooks share this object's one engine and state, while the base class
// supplies the parameters.
class HookTestProcessor : public VantrelAudioProcessor
{
public:
    // The bus order puts the stereo input in channels 0 and 1 of the block buffer and the mono
    // sidechain in channel 2.
    HookTestProcessor()
        : VantrelAudioProcessor (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                     .withInput ("Sidechain", juce::AudioChannelSet::mono(), true),
                                 createParameters(), {})
    {
        // Comes first because the sample rate below is written into this engine; the destructor
        // holds the matching destroy call.
        dsp::constructDspEngine (engine);
        installSnapLists (getStateManager());
        dsp::setEngineSampleRate (engine, getCurrentSampleRate());
    }
    ~HookTestProcessor() override { dsp::destroyDspEngine (engine); }

    ProductHookContext context() { return { *this, engine, state }; }

    void prepareToPlay (double rate, int block) override
    {
        // The base prepares before the product does. The block size goes only to the base;
        // prepareProduct gets just the rate.
        VantrelAudioProcessor::prepareToPlay (rate, block);
        auto c = context();
        prepareProduct (c, rate);
    }
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed) override
    {
        auto c = context();
        processProductBlock (c, buffer, bypassed);
    }
    void parameterChanged (std::int32_t index) override
    {
        // Counts direct calls as well as those from flushAll, and is not reset here.
        ++hookCalls;
        auto c = context();
        productParameterChanged (c, index);
    }
    juce::var getData (int id) override
    {
        auto c = context();
        return getProductData (c, id);
    }
    void setData (int id, const juce::var& value) override
    {
        auto c = context();
        setProductData (c, id, value);
    }
    double getTailLengthSeconds() const override { return tailLengthSeconds (engine, getCurrentSampleRate()); }

    // Sets a parameter's value and dispatches every pending change, as a flush does.
    void set (std::int32_t index, double value)
    {
        getStateManager().getParameter (index).setValue (true, value);
        flushAll();
    }
    void flushAll()
    {
        const juce::ScopedLock lock (getCallbackLock());
        auto& s = getStateManager();
        // A hook may change other parameters. If the hook for 5 changes 7, this pass still reaches
        // it; if it changes 2, the next pass does. Three passes bound the loop, so a longer
        // backward chain stays pending.
        for (int pass = 0; pass < 3; ++pass)
            for (std::int32_t i = 0; i < s.getNumParameters(); ++i)
                if (s.getParameter (i).clearChangedBits (ParameterChangedBits::dspUpdate))
                    parameterChanged (i);
    }
    // Setting a value through this reference does not run flushAll, unlike set().
    Parameter& param (std::int32_t index) { return getStateManager().getParameter (index); }

    dsp::DspEngine engine;
    ProductDspState state;
    int hookCalls = 0;
};
} // namespace vantrel::test
