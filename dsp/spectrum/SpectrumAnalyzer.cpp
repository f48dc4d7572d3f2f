// Spectrum analyser: frame feeders, window, hop, band integration and output smoothing.
// The level statistics live in SpectrumStatistics.cpp.
#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <type_traits>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace vantrel::analysis
{

namespace
{
constexpr double kPi = 3.141592653589793;

// Four-term Blackman-Harris window coefficients.
constexpr double kWindowA0 = 0.358750287312166;
constexpr double kWindowA1 = 0.4882901074726;
constexpr double kWindowA2 = 0.141279712970519;
constexpr double kWindowA3 = 0.011679892244715;

// Level offset of the display scaling, in dB.
constexpr double kScalingOffsetDb = 34.962;

// The pre-smoothing used with peak fall: a critically damped low-pass at 0.1 of the hop rate.
constexpr double kPreSmoothB0 = 0.060141321173410506;
constexpr double kPreSmoothB1 = 0.12028264234682101;
constexpr double kPreSmoothA1 = 1.0190508989888578;
constexpr double kPreSmoothA2 = -0.2596161836824998;

// Samples below this magnitude (about -400 dB) are fed as zero, so no denormal reaches the transform.
constexpr float kSampleFlushLevel = 1.0e-20f;
// Smoothed powers below this (-300 dB) are flushed, so decaying filters never go denormal.
constexpr double kPowerFlushLevel = 1.0e-30;

inline float sanitiseSample (double x) noexcept
{
    const auto f = static_cast<float> (x);
    if (! std::isfinite (f) || std::abs (f) < kSampleFlushLevel)
        return 0.0f;
    return f;
}

inline void flushTiny (double& v) noexcept
{
    if (std::abs (v) < kPowerFlushLevel)
        v = 0.0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
FrameMutex::FrameMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Where priority inheritance is unavailable the mutex is still a correct recursive mutex.
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init (&mutex, &attributes) != 0)
    {
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init (&mutex, &attributes);
    }
    pthread_mutexattr_destroy (&attributes);
}

FrameMutex::~FrameMutex() { pthread_mutex_destroy (&mutex); }
void FrameMutex::lock() noexcept { pthread_mutex_lock (&mutex); }
bool FrameMutex::try_lock() noexcept { return pthread_mutex_trylock (&mutex) == 0; }
void FrameMutex::unlock() noexcept { pthread_mutex_unlock (&mutex); }

// ---------------------------------------------------------------------------------------------
bool FrameFeeder::init (int n)
{
    if (n == length && hasBuffers() && plan.valid())
    {
        input.clear();
        output.clear();
        work.clear();
        position = 0;
        return true;
    }
    release();
    if (! plan.acquire (n))
        return false;
    const auto count = static_cast<std::size_t> (n);
    input.allocate (count);
    output.allocate (count);
    work.allocate (FftPlanHolder::workSize (n));
    length = n;
    position = 0;
    return true;
}

void FrameFeeder::release() noexcept
{
    input.release();
    output.release();
    work.release();
    plan.release();
    length = 0;
    position = 0;
}

bool FrameFeeder::write (const float* window, float x) noexcept
{
    if (! hasBuffers())
        return false;
    input[position] = window[position] * x;
    if (++position < static_cast<std::uint32_t> (length))
        return false;
    plan.forward (input.data(), output.data(), work.data());
    position = 0;
    return true;
}

bool FeederPair::push (const float* window, float x) noexcept
{
    bool done = false;
    if (first.write (window, x))
    {
        completed = 0;
        done = true;
    }
    if (startDelay > 0)
    {
        --startDelay;
    }
    else if (second.write (window, x))
    {
        completed = 1;
        done = true;
    }
    return done;
}

void FeederPair::restart() noexcept
{
    first.position = 0;
    second.position = 0;
    startDelay = first.length / 2;
}

// ---------------------------------------------------------------------------------------------
int chooseAnalyzerFrameLength (double rate, double resolutionHz) noexcept
{
    if (! (std::isfinite (rate) && rate > 0.0 && std::isfinite (resolutionHz) && resolutionHz > 0.0))
        return 0;
    const double wanted = std::ceil (0.5 * rate / resolutionHz);
    // Keeps every candidate product (at most about 8 * L) inside int range.
    if (! (wanted < static_cast<double> (std::numeric_limits<int>::max() / 16)))
        return 0;
    const auto l = static_cast<long long> (wanted);
    if (l == 0)
        return 1;

    int log2L = 0;
    while ((2LL << log2L) <= l)
        ++log2L;
    long long best = 2LL << log2L;  // the power of two above L's highest set bit
    if (l >= 32)
    {
        for (long long p2 = 32; p2 <= l; p2 *= 2)
            for (long long p3 = p2; p3 / p2 <= l; p3 *= 3)
                for (long long p = p3; p / p3 <= l; p *= 5)
                {
                    if (p == l)
                        return static_cast<int> (p);
                    if (p > l && p < best)
                        best = p;
                }
    }
    return static_cast<int> (best);
}

int chooseAnalyzerHopSize (double rate, double hopsPerSecond, int frameLength) noexcept
{
    const int half = frameLength / 2;
    if (half <= 0)
        return 0;
    double samplesPerHop = (std::isfinite (hopsPerSecond) && hopsPerSecond > 0.0) ? std::trunc (rate / hopsPerSecond) : half;
    if (! std::isfinite (samplesPerHop))
        samplesPerHop = half;
    const int e = static_cast<int> (std::clamp (samplesPerHop, 1.0, static_cast<double> (half)));
    return e < half ? half / (half / e) : half;
}

int samplesBeforeFirstStatisticsFrame (double rate) noexcept
{
    const int n = chooseAnalyzerFrameLength (rate, kDefaultResolutionHz);
    if (n < kMinimumFrameLength)
        return 0;
    const int hop = std::max (1, chooseAnalyzerHopSize (rate, kDefaultHopsPerSecond, n));
    return (n + hop - 1) / hop * hop;
}

const LogFrequencyGrid& displayBandGrid()
{
    static const LogFrequencyGrid grid = [] {
        LogFrequencyGrid g;
        initLogFrequencyGrid (g, kDisplayBandCount);
        return g;
    }();
    return grid;
}

const LogFrequencyGrid& statisticsBandGrid()
{
    static const LogFrequencyGrid grid = [] {
        LogFrequencyGrid g;
        initLogFrequencyGrid (g, kStatisticsBandCount);
        return g;
    }();
    return grid;
}

// ---------------------------------------------------------------------------------------------
SpectrumAnalyzer::SpectrumAnalyzer() { init (1.0); }
SpectrumAnalyzer::SpectrumAnalyzer (double gain) { init (gain); }

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    left.first.release();
    left.second.release();
    right.first.release();
    right.second.release();
}

void SpectrumAnalyzer::init (double gain)
{
    if (! std::isfinite (gain))
        gain = 1.0;

    for (auto* feeder : { &left.first, &left.second, &right.first, &right.second })
        feeder->release();
    left.startDelay = right.startDelay = 0;
    left.completed = right.completed = 0;
    window.clear();
    windowType = 1;
    scalingMode = 1;
    sampleRate = 44100.0;
    resolutionHz = kDefaultResolutionHz;
    frameL.clear();
    frameR.clear();
    framePending = false;
    frameIsStereo = false;
    binPower.clear();
    initLogFrequencyGrid (bandGrid, kDisplayBandCount);
    bandPower.assign (kDisplayBandCount, 0.0);
    outputPower.assign (kDisplayBandCount, 0.0);
    smoothA.assign (kDisplayBandCount, SmoothingBiquad {});
    smoothB.assign (kDisplayBandCount, SmoothingBiquad {});
    fall.assign (kDisplayBandCount, FallOnePole {});
    rawOutput = false;
    peakFall = false;
    binFrequency.clear();
    windowGain = 0.0;
    smoothingTime = kDefaultSmoothingTime;
    fallTime = 0.0;
    hopsPerSecond = kDefaultHopsPerSecond;
    hopPeriod = 0.01;
    initLogFrequencyGrid (coarseGrid, kStatisticsBandCount);
    coarsePower.assign (kStatisticsBandCount, 0.0);
    coarsePowerGain = gain * gain;
    hopSize = 0;
    hopCounter = 0;
    powerSum.clear();
    frameCount = 0.0;
    powerMax.clear();
    statisticsEnabled = true;
    statisticsMode = 0;
    histograms.clear();
    coarseSmoothing = SpectrumSmoothingState {};
    frameSeen = false;
    layoutScratch.clear();
    errorText[0] = '\0';
    memoryShort = false;
    // Sized here already so that the statistics getters always deliver a full curve.
    sizeStatistics();
}

void SpectrumAnalyzer::refuseSampleRate (double rate, const char* reason) noexcept
{
    memoryShort = false;
    std::snprintf (errorText, sizeof (errorText), "Spectrum analyser: sample rate %g Hz refused: %s", rate, reason);
    for (auto* feeder : { &left.first, &left.second, &right.first, &right.second })
        feeder->release();
    left.startDelay = right.startDelay = 0;
    hopSize = 0;
    hopCounter = 0;
    framePending = false;
    frameSeen = false;
    window.clear();
    frameL.clear();
    frameR.clear();
    binPower.clear();
    binFrequency.clear();
    layoutScratch.clear();
    windowGain = 0.0;
    std::fill (bandPower.begin(), bandPower.end(), 0.0);
    std::fill (outputPower.begin(), outputPower.end(), 0.0);
}

void SpectrumAnalyzer::initAsEngineAnalyzer()
{
    init (kAnalyzerInputGain);
    scalingMode = 3;
    statisticsMode = 1;
    rawOutput = false;
    peakFall = true;
}

void SpectrumAnalyzer::release() noexcept
{
    for (auto* feeder : { &left.first, &left.second, &right.first, &right.second })
        feeder->release();
    const auto freeVector = [] (auto& v) noexcept { std::decay_t<decltype (v)>().swap (v); };
    {
        const std::lock_guard<FrameMutex> lock (frameMutex);
        freeVector (frameL);
        freeVector (frameR);
        framePending = false;
    }
    freeVector (window);
    freeVector (binPower);
    freeVector (bandPower);
    freeVector (outputPower);
    freeVector (smoothA);
    freeVector (smoothB);
    freeVector (fall);
    freeVector (binFrequency);
    freeVector (coarsePower);
    freeVector (powerSum);
    freeVector (powerMax);
    freeVector (histograms);
    freeVector (layoutScratch);
    hopSize = 0;
    hopCounter = 0;
    frameCount = 0.0;
    frameSeen = false;
}

bool SpectrumAnalyzer::setSampleRate (double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
    {
        refuseSampleRate (rate, "it must be a positive, finite number");
        return false;
    }
    if (rate > kMaximumAnalyzerSampleRate)
    {
        refuseSampleRate (rate, "it is above the highest supported rate of 1536000 Hz");
        return false;
    }
    if (! (std::isfinite (resolutionHz) && resolutionHz > 0.0))
    {
        refuseSampleRate (rate, "the frequency resolution must be a positive, finite number");
        return false;
    }
    const int n = chooseAnalyzerFrameLength (rate, resolutionHz);
    if (n < kMinimumFrameLength || ! isValidRealFftLength (n))
    {
        refuseSampleRate (rate, "it is too low for an analysis frame of at least 32 samples");
        return false;
    }

    // The statistics' power table is built on first use: here, not on the audio thread.
    histogramBinPower();

    bool planned = true;
    for (auto* feeder : { &left.first, &left.second, &right.first, &right.second })
        planned = planned && feeder->init (n);
    if (! planned)
    {
        // The length is valid: the setup is refused only where memory runs short.
        refuseSampleRate (rate, "");
        std::snprintf (errorText, sizeof (errorText), "Spectrum analyser: not enough memory for the FFT setup of %d points", n);
        memoryShort = true;
        return false;
    }
    errorText[0] = '\0';
    left.restart();
    right.restart();
    left.completed = right.completed = 0;
    const auto size = static_cast<std::size_t> (n);
    const auto bins = size / 2 + 1;
    frameL.resize (size, 0.0f);
    frameR.resize (size, 0.0f);
    framePending = false;
    sampleRate = rate;

    window.resize (size);
    float windowSum = 0.0f;  // formed in single precision, as the frames are
    for (std::size_t i = 0; i < size; ++i)
    {
        const double x = static_cast<double> (i) / static_cast<double> (n - 1);
        window[i] = static_cast<float> (kWindowA0 - kWindowA1 * std::cos (2.0 * kPi * x)
                                        + kWindowA2 * std::cos (4.0 * kPi * x) - kWindowA3 * std::cos (6.0 * kPi * x));
        windowSum += window[i];
    }

    binFrequency.resize (bins);
    for (std::size_t k = 0; k < bins; ++k)
        binFrequency[k] = static_cast<double> (k) / n * rate;
    binPower.assign (bins, 0.0);
    layoutScratch.assign (bins, 0.0);

    // Power spectrum scaling of the band integration (DC and Nyquist halved in processFrame).
    windowGain = (2.0 / n) / std::sqrt (static_cast<double> (windowSum) / n) * std::pow (10.0, kScalingOffsetDb / 20.0);

    std::fill (bandPower.begin(), bandPower.end(), 0.0);
    for (auto& s : smoothA) s.clearState();
    for (auto& s : smoothB) s.clearState();
    for (auto& f : fall) f.clearState();

    hopSize = chooseAnalyzerHopSize (rate, hopsPerSecond, n);
    hopCounter = 0;
    hopPeriod = hopSize / rate;
    setSmoothing (smoothingTime, hopPeriod * 1000.0, fallTime);

    sizeStatistics();
    // Build the across-frequency smoothing cache now, so the first statistics update does not allocate.
    if (! usesFineGridForStatistics())
        smoothSpectrumAcrossFrequency (layoutScratch.data(), static_cast<int> (bins), n, coarseSmoothing,
                                       coarseGrid.logStep / 4.0, sampleRate);
    return true;
}

void SpectrumAnalyzer::setSmoothing (double smoothingSeconds, double hopPeriodMs, double fallSeconds)
{
    const double hopRate = 1000.0 / hopPeriodMs;
    const double fallSecondsUsed = fallSeconds != 0.0 ? fallSeconds : smoothingSeconds;
    const double fA = (1.0 / smoothingSeconds) / hopRate;
    const double fB = (1.0 / fallSecondsUsed) / hopRate;
    // A cutoff that is not a positive finite fraction of the hop rate gives a pass-through filter.
    const bool designA = std::isfinite (fA) && fA > 0.0 && fA < 0.5;
    const bool designB = std::isfinite (fB) && fB > 0.0 && fB < 0.5;

    const std::size_t bands = std::max ({ smoothA.size(), smoothB.size(), fall.size(), bandPower.size() });
    smoothA.resize (bands);
    smoothB.resize (bands);
    fall.resize (bands);

    double a[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    if (designA)
    {
        // Critically damped bilinear low-pass: two equal poles.
        const double g = 1.0 / std::tan (kPi * fA);
        const double e = g * g + 2.0 * g + 1.0;
        a[0] = 1.0 / e;
        a[1] = 2.0 / e;
        a[2] = 1.0 / e;
        a[3] = -2.0 * (1.0 - g * g) / e;
        a[4] = -(g * g - 2.0 * g + 1.0) / e;
    }
    double f[3] = { 1.0, 0.0, 0.0 };
    if (designB)
    {
        const double k = 1.0 / std::tan (kPi * fB);
        f[0] = f[1] = 1.0 / (k + 1.0);
        f[2] = (k - 1.0) / (k + 1.0);
    }
    for (std::size_t i = 0; i < bands; ++i)
    {
        auto& sa = smoothA[i];
        sa.b0 = a[0]; sa.b1 = a[1]; sa.b2 = a[2]; sa.a1 = a[3]; sa.a2 = a[4];
        auto& sb = smoothB[i];
        sb.b0 = kPreSmoothB0; sb.b1 = kPreSmoothB1; sb.b2 = kPreSmoothB0; sb.a1 = kPreSmoothA1; sb.a2 = kPreSmoothA2;
        auto& fl = fall[i];
        fl.b0 = f[0]; fl.b1 = f[1]; fl.a1 = f[2];
    }
}

// ---------------------------------------------------------------------------------------------
void SpectrumAnalyzer::feedMono (float x) noexcept
{
    if (left.push (window.data(), x))
    {
        const auto& out = left.completedFeeder().output;
        const std::lock_guard<FrameMutex> lock (frameMutex);
        std::copy (out.data(), out.data() + std::min (out.size(), frameL.size()), frameL.begin());
        frameIsStereo = false;
        framePending = true;
        frameSeen = true;
    }
}

void SpectrumAnalyzer::analyzeMonoBlock (const double* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0 || hopSize <= 0)
        return;
    for (int i = 0; i < count; ++i)
        feedMono (sanitiseSample (samples[i]));
    advanceHops (count);
}

bool SpectrumAnalyzer::pushSamplePair (float l, float r) noexcept
{
    if (hopSize <= 0)
        return false;
    if (! std::isfinite (l) || std::abs (l) < kSampleFlushLevel) l = 0.0f;
    if (! std::isfinite (r) || std::abs (r) < kSampleFlushLevel) r = 0.0f;
    const bool leftDone = left.push (window.data(), l);
    right.push (window.data(), r);  // same timing as the left pair
    if (! leftDone)
        return false;
    const auto& outL = left.completedFeeder().output;
    const auto& outR = right.completedFeeder().output;
    const std::lock_guard<FrameMutex> lock (frameMutex);
    std::copy (outL.data(), outL.data() + std::min (outL.size(), frameL.size()), frameL.begin());
    std::copy (outR.data(), outR.data() + std::min (outR.size(), frameR.size()), frameR.begin());
    frameIsStereo = true;
    framePending = true;
    return true;
}

void SpectrumAnalyzer::analyzeStereoBlock (const double* l, const double* r, int count, int stride) noexcept
{
    if (l == nullptr || r == nullptr || count <= 0 || hopSize <= 0)
        return;
    bool any = false;
    for (int i = 0; i < count; ++i)
        any |= pushSamplePair (sanitiseSample (l[i * stride]), sanitiseSample (r[i * stride]));
    frameSeen = frameSeen || any;
    advanceHops (count);
}

void SpectrumAnalyzer::advanceHops (int sampleCount) noexcept
{
    if (hopSize <= 0 || sampleCount <= 0)
        return;
    hopCounter += sampleCount;
    while (hopCounter >= hopSize)
    {
        const bool newFrame = framePending;
        processFrame();
        hopCounter -= hopSize;
        if (newFrame && statisticsEnabled)
            updateLevelStatistics();
    }
}

void SpectrumAnalyzer::processFrame() noexcept
{
    const int n = left.completedFeeder().length / 2;
    if (framePending && n > 0 && binPower.size() == static_cast<std::size_t> (n) + 1)
    {
        const double g = windowGain;
        auto powerOf = [g, n] (const std::vector<float>& frame, int k)
        {
            if (k == 0)
                return (frame[0] * g) * (frame[0] * g);
            const double re = k == n ? frame[1] : frame[2 * static_cast<std::size_t> (k)];
            const double im = k == n ? 0.0 : frame[2 * static_cast<std::size_t> (k) + 1];
            return (re * g) * (re * g) + (im * g) * (im * g);
        };
        {
            const std::lock_guard<FrameMutex> lock (frameMutex);
            for (int k = 0; k <= n; ++k)
            {
                double p = powerOf (frameL, k);
                if (frameIsStereo)
                    p = 0.5 * (p + powerOf (frameR, k));
                binPower[static_cast<std::size_t> (k)] = p;
            }
            binPower[0] *= 0.5;
            binPower[static_cast<std::size_t> (n)] *= 0.5;
            framePending = false;
        }
        integrateBandPowerBins (sampleRate, n + 1, binPower.data(), bandGrid, bandPower.data());
    }

    // Every hop moves the display toward the band powers, new frame or not.
    const std::size_t bands = std::min ({ bandPower.size(), outputPower.size(), smoothA.size(), smoothB.size(), fall.size() });
    for (std::size_t i = 0; i < bands; ++i)
    {
        const double in = bandPower[i];
        if (rawOutput)
        {
            outputPower[i] = in;
        }
        else if (peakFall)
        {
            auto& pre = smoothB[i];
            pre.step (in);
            flushTiny (pre.y1);
            const double y = pre.y1;
            auto& f = fall[i];
            if (y >= f.y1)
            {
                // Instant rise.
                f.x1 = y;
                f.y1 = y;
                outputPower[i] = y;
            }
            else
            {
                const double o = f.b0 * y + f.b1 * f.x1 + f.a1 * f.y1;
                f.x1 = y;
                f.y1 = o;
                flushTiny (f.y1);
                outputPower[i] = f.y1;
            }
        }
        else
        {
            auto& s = smoothA[i];
            s.step (in);
            flushTiny (s.y1);
            outputPower[i] = s.y1;
        }
    }
}

void SpectrumAnalyzer::resetFeeding() noexcept
{
    left.restart();
    right.restart();
    hopCounter = 0;
    std::fill (bandPower.begin(), bandPower.end(), 0.0);
    std::fill (outputPower.begin(), outputPower.end(), 0.0);
    for (auto& s : smoothA) s.clearState();
    for (auto& s : smoothB) s.clearState();
    for (auto& f : fall) f.clearState();
    {
        const std::lock_guard<FrameMutex> lock (frameMutex);
        framePending = false;
    }
    frameSeen = false;
}

bool SpectrumAnalyzer::copyLatestFrames (float* leftOut, float* rightOut) const noexcept
{
    const std::lock_guard<FrameMutex> lock (frameMutex);
    if (frameL.empty())
        return false;
    if (leftOut != nullptr)
        std::copy (frameL.begin(), frameL.end(), leftOut);
    if (rightOut != nullptr)
        std::copy (frameR.begin(), frameR.end(), rightOut);
    return true;
}

} // namespace vantrel::analysis
