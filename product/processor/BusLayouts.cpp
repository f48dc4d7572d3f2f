// Bus declarations and accepted layouts.
#include "product/processor/BusLayouts.h"

#include "product/processor/TirnelProcessor.h"

namespace vantrel
{
juce::AudioProcessor::BusesProperties VantrelTirnelXEAudioProcessor::productBuses()
{
    using Set = juce::AudioChannelSet;
    // JUCE creates the input buses in this order, so the sidechain is input bus 1.
    return juce::AudioProcessor::BusesProperties()
        .withInput ("Input", Set::stereo(), true)
        .withOutput ("Output", Set::stereo(), true)
        .withInput ("Sidechain", Set::mono(), true);
}

bool isProductBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout)
{
    using Set = juce::AudioChannelSet;
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();
    // A layout with a single input bus has no entry 1 to read, so it counts as having its
    // sidechain disabled.
    const auto sidechain = layout.inputBuses.size() >= 2 ? layout.inputBuses.getReference (1) : Set::disabled();

    // A stereo sidechain is refused here, while a mono or disabled one is accepted.
    if (mainIn == Set::mono() && mainOut == Set::mono())
        return sidechain.isDisabled() || sidechain == Set::mono();

    // The stereo main bus accepts either sidechain width.
    if (mainIn == Set::stereo() && mainOut == Set::stereo())
        return sidechain.isDisabled() || sidechain == Set::mono() || sidechain == Set::stereo();

    // Reached by mixed widths such as mono in and stereo out, by wider sets and by a disabled main
    // bus.
    return false;
}
} // namespace vantrel
