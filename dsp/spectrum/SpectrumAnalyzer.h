// The spectrum analyser of the audio engines (each is handed one once something reads it; the
// audio-file analysis runs one of its own): turns a stream of samples into 400 smoothed band powers
// on a logarithmic grid for the display, and keeps level statistics (average, maximum, 0.1 dB level
// histograms) on the 49-band learn grid.
//
// Two feeders per channel, offset by half a frame, collect Blackman-Harris-windowed frames; each
// completed frame is transformed (single precision) and handed over under the frame mutex; once per
// hop (about 100 per second) the newest frame is turned into bin powers, integrated into bands and
// smoothed. Everything is sized by setSampleRate(); feeding and hops never allocate or plan.
//
// Threading: feeding, hops, statistics updates and reset() run on the thread that owns the analyser
// (the audio thread for the engines). Other threads read the outputs (outputPower, the statistics
// getters) only while that thread is kept out, e.g. under the processor's callback lock; a
// concurrent reader would see a half-updated array. copyLatestFrames() may be called from anywhere.
//
// Names the engine uses, and what they are here:
//   "window type" selector      -> scalingMode (3: band integration with DC/Nyquist halved)
//   the "flag pair"             -> rawOutput, peakFall
//   "level-histogram mode"      -> statisticsMode (1: histograms on)
//   newFrameReady               -> frameSeen (also via newFrameReady())
//   latestFrame                 -> frameL (also via latestFrame(); N floats, ordered FFT layout)
//   band frequencies and count  -> bandFrequencies(), bandCount()
//   the engine's reset          -> resetFeeding()
//
// Blocks: analyzeMonoBlock takes a pointer and a count of doubles; the template overload takes any
// block record with `samples` (indexable doubles) and `count` members, so the engine's AudioBlock can
// be passed directly without this library depending on the engine's headers.
#pragma once

#include "dsp/spectrum/LogFrequencyGrid.h"
#include "dsp/spectrum/RealFft.h"

#include <array>
#include <cstdint>
#include <pthread.h>
#include <vector>

namespace vantrel::analysis
{

constexpr int kDisplayBandCount = 400;
constexpr int kStatisticsBandCount = 49;
constexpr int kHistogramBinCount = 1201;        // 0.1 dB steps from -60 to +60 dB
constexpr double kDefaultResolutionHz = 4.5;    // frame length >= 0.5 * rate / resolution
constexpr double kDefaultHopsPerSecond = 100.0;
constexpr double kDefaultSmoothingTime = 0.409; // seconds ("Fast" and "Original" analyser speed)
// Every user passes 10^(-9.708/20) to init().
constexpr double kAnalyzerInputGain = 0.32703934175663923;
// Highest sample rate the analyser accepts: above it the frames would take more memory than any real
// stream justifies. The lowest is the one that still gives a frame of 32 samples (just above 135 Hz
// at the default resolution).
constexpr double kMaximumAnalyzerSampleRate = 1536000.0;
constexpr int kMinimumFrameLength = 32;

// Recursive mutex with priority inheritance (the audio thread takes it for the frame hand-over).
class FrameMutex
{
public:
    FrameMutex();
    ~FrameMutex();
    FrameMutex (const FrameMutex&) = delete;
    FrameMutex& operator= (const FrameMutex&) = delete;
    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

private:
    pthread_mutex_t mutex;
};

// One windowed frame accumulator with its FFT setup.
struct FrameFeeder
{
    int length = 0;              // frame length N
    std::uint32_t position = 0;  // next write index, 0..N-1
    AlignedFloatBuffer input;    // windowed samples of the frame being filled
    AlignedFloatBuffer output;   // FFT of the last completed frame (ordered layout)
    AlignedFloatBuffer work;     // scratch for the transform
    FftPlanHolder plan;

    // Allocates zeroed buffers and takes the setup for n; keeps existing buffers when n is unchanged.
    // Returns false (and holds nothing) when n cannot be transformed.
    bool init (int n);
    void release() noexcept;
    bool hasBuffers() const noexcept { return ! input.empty(); }

    // Writes one windowed sample; transforms and wraps when the frame is full. Returns true when
    // this sample completed a frame. Ignores the sample without buffers.
    bool write (const float* window, float x) noexcept;
};

// Two feeders offset by half a frame: together they complete a frame every N/2 samples.
struct FeederPair
{
    FrameFeeder first, second;
    int startDelay = 0;  // samples the second feeder still skips
    int completed = 0;   // which feeder completed a frame last (0 or 1)

    // Returns true when this sample completed a frame (of feeder `completed`).
    bool push (const float* window, float x) noexcept;
    const FrameFeeder& completedFeeder() const noexcept { return completed == 0 ? first : second; }
    void restart() noexcept;  // positions 0, start delay N/2
};

// Output smoothers. y = b0*u + b1*x1 + b2*x2 + a1*y1 + a2*y2 (feedback stored with the adding sign).
struct SmoothingBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double step (double u) noexcept
    {
        const double y = b0 * u + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1; x1 = u; y2 = y1; y1 = y;
        return y;
    }
    void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};

// The peak-fall filter: y = b0*u + b1*x1 + a1*y1.
struct FallOnePole
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0, x1 = 0.0, y1 = 0.0;
    void clearState() noexcept { x1 = y1 = 0.0; }
};

// Level histogram of one statistics band: counts of frame levels in 0.1 dB bins from -60 dB.
struct BandHistogram
{
    std::array<std::int32_t, kHistogramBinCount> counts {};
    std::int32_t total = 0;
    double sum = 0.0;  // sum of histogramBinPower()[bin] over the counted frames

    void clear() noexcept { counts.fill (0); total = 0; sum = 0.0; }
};

// The display grid (kDisplayBandCount bands) and the statistics grid (kStatisticsBandCount) every
// analyser works on, built once per process: for users that need the bands before, or without, an
// analyser of their own.
const LogFrequencyGrid& displayBandGrid();
const LogFrequencyGrid& statisticsBandGrid();

// binPower[k] = 10^((k/10 - 60)/10): the power of the level of histogram bin k.
const std::array<double, kHistogramBinCount>& histogramBinPower() noexcept;

// Coefficient cache of smoothSpectrumAcrossFrequency.
struct SpectrumSmoothingState
{
    struct Bin { double b0 = 1.0, b1 = 0.0, a1 = 0.0, cutoff = 0.0; };
    std::vector<Bin> bins;
    double sampleRate = 0.0;
    int fftLength = 0;
    double width = 0.0;
};

// Smooths a bin spectrum across frequency in place: a one-pole low-pass whose cutoff narrows with
// the bin index (constant relative width `width` in ln units), run forward and then backward.
// Rebuilds the cache when the bin count, N, width or rate changed (allocates only then).
void smoothSpectrumAcrossFrequency (double* bins, int binCount, int fftLength,
                                    SpectrumSmoothingState& state, double width, double rate);

// The smallest 2^a * 3^b * 5^c (a >= 5) not below L = ceil(0.5 * rate / resolutionHz); for L < 32
// the power of two above L. Returns 0 when the inputs are not positive and finite or L is too large.
int chooseAnalyzerFrameLength (double rate, double resolutionHz) noexcept;

// Samples per hop: the whole fraction of half a frame nearest above rate / hopsPerSecond samples
// (half a frame when that is longer). At least 1 for any frame length of 2 or more.
int chooseAnalyzerHopSize (double rate, double hopsPerSecond, int frameLength) noexcept;

// Samples an analyser with the default resolution and hop rate takes at this rate before its
// statistics count a first frame: the frame length, up to the hop that processes it. 0 for a rate
// that gives no frame.
int samplesBeforeFirstStatisticsFrame (double rate) noexcept;

class SpectrumAnalyzer
{
public:
    SpectrumAnalyzer();                         // as init(1.0)
    explicit SpectrumAnalyzer (double gain);    // as init(gain)
    ~SpectrumAnalyzer();
    SpectrumAnalyzer (const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator= (const SpectrumAnalyzer&) = delete;

    // Back to the defaults (both grids, unity smoothing, no frames, unprepared); the coarse band
    // powers are scaled by gain^2. Allocates.
    void init (double gain);
    // init with the configuration every user of the analyser runs: the input gain
    // kAnalyzerInputGain, band integration (scaling mode 3), histograms on, peak fall, smoothed output.
    void initAsEngineAnalyzer();

    // Chooses the frame length and rebuilds feeders, window, bin tables, window gain, hop, smoothing
    // and the statistics sizes. Plans FFTs and allocates: call only when preparing. A rate that is not
    // finite, not positive, above kMaximumAnalyzerSampleRate or too low for a frame of
    // kMinimumFrameLength samples is refused: the
    // analyser becomes inert (ignores samples, no hops), lastError() says why, and false is returned.
    // So is a rate whose FFT setup finds no memory (refusedForWantOfMemory() then says so).
    bool setSampleRate (double rate);

    // Designs the output smoothers for a time constant T (s), the hop period (ms) and a fall time
    // (s, 0: use T). Keeps filter states. Non-positive or non-finite values give pass-through filters.
    void setSmoothing (double smoothingSeconds, double hopPeriodMs, double fallSeconds);

    // Feeding (owning thread). Doubles are fed as floats.
    void analyzeMonoBlock (const double* samples, int count) noexcept;
    template <typename Block>
    void analyzeMonoBlock (const Block& block) noexcept { analyzeMonoBlock (&block.samples[0], static_cast<int> (block.count)); }
    // Left and right samples at left[i*stride], right[i*stride] (stride 2 for interleaved frames).
    void analyzeStereoBlock (const double* left, const double* right, int count, int stride = 1) noexcept;
    // One sample into each pair; true when a frame completed. Does not run hops.
    bool pushSamplePair (float left, float right) noexcept;
    // One hop: the pending frame (if any) to bin and band powers, then the output smoothing.
    void processFrame() noexcept;
    // After n samples were pushed by pushSamplePair: run the hops that became due.
    void advanceHops (int sampleCount) noexcept;

    // Level statistics.
    const std::vector<double>& updateBandLayout() noexcept;
    void updateLevelStatistics() noexcept;
    void accumulateLevelStatistics (const double* bandPowers, int count) noexcept;
    // frequenciesOut and levelsOut may be null; each receives statisticsBandCount() values.
    void getAverageSpectrumDb (double* frequenciesOut, double* levelsOut) const noexcept;
    // upperLevel = true: 95th percentile above mean - 20 dB; false: gated mean above mean - 10 dB.
    void getPercentileSpectrumDb (double* out, bool upperLevel) const noexcept;
    int statisticsBandCount() const noexcept;
    bool usesFineGridForStatistics() const noexcept;
    // Restart of display and statistics (the learn controller's reset): the average restarts with
    // the current frame as its only member.
    void reset() noexcept;

    // Frees every buffer and FFT setup (the engine's teardown); the analyser stays inert until
    // the next setSampleRate.
    void release() noexcept;

    // The engine's reset: feeders restart (positions 0, start delays N/2), hop counter 0, band
    // powers, smoothing states and display output 0, no frame pending, frameSeen cleared.
    // Statistics are left alone.
    void resetFeeding() noexcept;

    // Engine-facing views.
    bool& newFrameReady() noexcept { return frameSeen; }
    const std::vector<float>& latestFrame() const noexcept { return frameL; }
    const double* bandFrequencies() const noexcept { return bandGrid.frequencies.data(); }
    int bandCount() const noexcept { return bandGrid.size(); }
    int frameLength() const noexcept { return left.first.length; }
    bool isPrepared() const noexcept { return hopSize > 0; }
    const char* lastError() const noexcept { return errorText; }
    bool refusedForWantOfMemory() const noexcept { return memoryShort; }

    // Copies of the last completed frames under the frame mutex (any thread). Either pointer may be
    // null; each receives frameLength() floats. Returns false when nothing is prepared.
    bool copyLatestFrames (float* leftOut, float* rightOut) const noexcept;

    // ---- state (fields in the order of the analyser record) ----
    FeederPair left;                    // left (or mono) pair
    FeederPair right;
    std::vector<float> window;          // window values, N
    int windowType = 1;                 // 1: four-term Blackman-Harris (the only shape)
    int scalingMode = 1;                // every user sets 3 (the only mode implemented)
    double sampleRate = 44100.0;
    double resolutionHz = kDefaultResolutionHz;
    std::vector<float> frameL, frameR;  // copies of the last completed FFT outputs
    bool framePending = false;
    mutable FrameMutex frameMutex;
    bool frameIsStereo = false;
    std::vector<double> binPower;       // N/2+1
    LogFrequencyGrid bandGrid;          // 400 display bands
    std::vector<double> bandPower;      // band powers of the last processed frame
    std::vector<double> outputPower;    // smoothed band powers: the display output
    std::vector<SmoothingBiquad> smoothA;  // output low-pass without peak fall
    std::vector<SmoothingBiquad> smoothB;  // fixed pre-smoothing with peak fall
    std::vector<FallOnePole> fall;         // fall filter with peak fall
    bool rawOutput = false;
    bool peakFall = false;
    std::vector<double> binFrequency;   // k * rate / N
    double windowGain = 0.0;
    double smoothingTime = kDefaultSmoothingTime;
    double fallTime = 0.0;              // 0: smoothingTime
    double hopsPerSecond = kDefaultHopsPerSecond;
    double hopPeriod = 0.01;            // hopSize / sampleRate, s
    LogFrequencyGrid coarseGrid;        // 49 statistics bands
    std::vector<double> coarsePower;
    double coarsePowerGain = 1.0;
    int hopSize = 0;                    // 0 while unprepared: no hops run
    int hopCounter = 0;
    std::vector<double> powerSum;
    double frameCount = 0.0;
    std::vector<double> powerMax;
    bool statisticsEnabled = true;
    int statisticsMode = 0;             // 0: sums and maxima; 1: also histograms
    std::vector<BandHistogram> histograms;
    SpectrumSmoothingState coarseSmoothing;
    bool frameSeen = false;             // a feed call completed a frame; cleared by its consumer

private:
    void refuseSampleRate (double rate, const char* reason) noexcept;
    void sizeStatistics();
    void feedMono (float x) noexcept;

    std::vector<double> layoutScratch;  // bin-power copy for updateBandLayout, sized when preparing
    char errorText[160] {};
    bool memoryShort = false;
};

} // namespace vantrel::analysis

namespace vantrel
{
using analysis::SpectrumAnalyzer;
}
