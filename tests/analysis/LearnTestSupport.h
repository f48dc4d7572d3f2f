// What the learning tests share: shaped noise with an exactly known spectrum (random phases, set
// magnitudes, one period of an inverse FFT looped), a product processor prepared for learning and
// a driver that renders through it as a host does.
#pragma once

#include "product/processor/TemplateLearnController.h"
#include "product/processor/ProductParameterTable.h"
#include "tests/product/processor/ProductTestProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

namespace vantrel::test
{
constexpr double kLearnRate = 48000.0;
constexpr int kLearnHostBlock = 512;

// In-place radix-2 inverse FFT (unnormalised) of a power-of-two length.
inline void inverseFft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * 3.141592653589793 / (double) len;
        const std::complex<double> w (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// One period of noise whose power per bin follows power(f); rms of the result as given.
inline std::vector<double> shapedNoise (const std::function<double (double)>& power, double rate, int log2Length,
                                        double rms, unsigned seed = 7)
{
    const size_t n = (size_t) 1 << log2Length;
    std::vector<std::complex<double>> spectrum (n);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * 3.141592653589793);
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double f = (double) k * rate / (double) n;
        const auto x = std::polar (std::sqrt (power (f)), phase (random));
        spectrum[k] = x;
        spectrum[n - k] = std::conj (x);
    }
    inverseFft (spectrum);
    std::vector<double> out (n);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        out[i] = spectrum[i].real();
        sum += out[i] * out[i];
    }
    const double scale = rms / std::sqrt (sum / (double) n);
    for (auto& v : out)
        v *= scale;
    return out;
}

// Equal power per band of constant relative width.
inline std::vector<double> pinkNoise (int log2Length = 18, double rms = 0.1)
{
    return shapedNoise ([] (double f) { return 1.0 / f; }, kLearnRate, log2Length, rms);
}

// Quality "Eco" (the learn tap does not depend on it), prepared for the rate; with monoBus the main
// bus in and out is one channel (a mono track).
template <typename Processor>
std::unique_ptr<Processor> prepareForLearning (std::unique_ptr<Processor> p, double rate, bool monoBus = false)
{
    if (monoBus)
    {
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        p->setBusesLayout (layout);
    }
    p->getStateManager().getParameter (ProductParams::quality).setValue (true, 0.0);
    p->setRateAndBufferSizeDetails (rate, kLearnHostBlock);
    p->prepareToPlay (rate, kLearnHostBlock);
    const juce::ScopedLock lock (p->getCallbackLock());
    p->dispatchAllPendingParameters();
    return p;
}

inline std::unique_ptr<ProductTestProcessor> makeLearningProcessor (double rate = kLearnRate)
{
    return prepareForLearning (std::make_unique<ProductTestProcessor>(), rate);
}

// The product's own class, as a host holds it: threads that call into a processor while it is
// destroyed must meet the most-derived class (a test subclass would change the object's dynamic
// type under them when its own destructor ends).
inline std::unique_ptr<VantrelTirnelXEAudioProcessor> makeProductProcessor (double rate = kLearnRate, bool monoBus = false)
{
    return prepareForLearning (std::make_unique<VantrelTirnelXEAudioProcessor>(), rate, monoBus);
}

// Renders `seconds` of the looped signal (every main channel alike, the sidechain silent) through
// the processor.
inline void renderLooped (VantrelTirnelXEAudioProcessor& p, const std::vector<double>& signal, double seconds, double rate = kLearnRate,
                          const std::function<void()>& afterBlock = {})
{
    const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    const int mainChannels = p.getMainBusNumInputChannels();
    juce::AudioBuffer<double> io (channels, kLearnHostBlock);
    juce::MidiBuffer midi;
    const auto total = (size_t) (seconds * rate);
    size_t at = 0;
    for (size_t done = 0; done < total; done += kLearnHostBlock)
    {
        const int n = (int) std::min<size_t> (kLearnHostBlock, total - done);
        io.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const double x = signal[at];
            at = (at + 1) % signal.size();
            for (int ch = 0; ch < channels; ++ch)
                io.setSample (ch, i, ch < mainChannels ? x : 0.0);
        }
        p.processBlock (io, midi);
        if (afterBlock)
            afterBlock();
    }
}

// Learns the signal: start, render, stop.
inline void learn (VantrelTirnelXEAudioProcessor& p, const std::vector<double>& signal, double seconds)
{
    auto& c = p.getLearnController();
    c.prepareLearning();
    c.startLearning();
    renderLooped (p, signal, seconds);
    c.stopLearning();
}

inline int nearestGridIndex (double f)
{
    const auto& g = learnFrequencyGrid();
    int best = 0;
    for (int i = 1; i < kLearnPointCount; ++i)
        if (std::abs (std::log (g[(size_t) i] / f)) < std::abs (std::log (g[(size_t) best] / f)))
            best = i;
    return best;
}
} // namespace vantrel::test
