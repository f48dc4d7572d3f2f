// Level statistics of the spectrum analyser on the 49-band learn grid: power average, maximum and
// 0.1 dB level histograms, and the curves read from them (average, gated mean, upper level).
#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel::analysis
{

namespace
{
// Turns the spectrum's bin powers into statistics bands, adds them up frame by frame and reads dB
// curves from the totals. updateBandLayout supplies the bands, accumulateLevelStatistics adds them
// to the shared sums, maxima and histograms, and the getters derive their curves without changing
// that state. sizeStatistics has to size the arrays first, because accumulation skips bands they
// have no room for. reset seeds the average from the bin powers still held and empties the
// histograms.
constexpr double kHistogramLowestDb = -60.0;
constexpr double kHistogramHighestDb = 60.0;
constexpr double kHistogramFloorPower = 1.0e-6;  // -60 dB: quieter frames are not counted
constexpr double kCountedFramePower = 1.0e-9;    // -180 dB amplitude: a frame with signal in it
constexpr double kPowerFloor = 1.0e-10;          // below: -100 dB in the average and maximum
constexpr double kSilentPowerDb = -100.0;
// Marks a band whose histogram is empty, which keeps it apart from a silent band at -100 dB.
constexpr double kNoDataDb = -200.0;
constexpr double kGateBelowMeanDb = 10.0;
constexpr double kUpperRangeBelowMeanDb = 20.0;
constexpr int kUpperPercentile = 95;

// The floor joins the curve without a step, since 10*log10(1e-10) is exactly -100; it also keeps
// log10 away from zero.
inline double powerToDb (double p) noexcept { return p < kPowerFloor ? kSilentPowerDb : 10.0 * std::log10 (p); }

// Rounds to the nearest 0.1 dB step: -3.01 dB gives floor(569.9 + 0.5) = 570, which stands for
// -3.0 dB. Levels outside -60 to +60 dB land in the end bins.
inline int histogramBin (double levelDb) noexcept
{
    const double position = std::floor ((std::min (levelDb, kHistogramHighestDb) - kHistogramLowestDb) * 10.0 + 0.5);
    return static_cast<int> (std::clamp (position, 0.0, static_cast<double> (kHistogramBinCount - 1)));
}
} // namespace

const std::array<double, kHistogramBinCount>& histogramBinPower() noexcept
{
    static const std::array<double, kHistogramBinCount> table = []
    {
        std::array<double, kHistogramBinCount> t {};
        for (int k = 0; k < kHistogramBinCount; ++k)
            t[static_cast<std::size_t> (k)] = std::pow (10.0, (k / 10.0 + kHistogramLowestDb) / 10.0);
        return t;
    }();
    return table;
}

void smoothSpectrumAcrossFrequency (double* bins, int binCount, int fftLength,
                                    SpectrumSmoothingState& state, double width, double rate)
{
    if (binCount <= 0)
        return;
    const auto count = static_cast<std::size_t> (binCount);
    // The coefficients depend on width and bin index alone; a change of rate or N still forces a
    // rebuild.
    if (state.bins.size() != count || state.fftLength != fftLength || state.width != width || state.sampleRate != rate)
    {
        state.bins.resize (count);
        state.fftLength = fftLength;
        state.width = width;
        state.sampleRate = rate;
        // Bin 0 is skipped because its cutoff would divide by zero; neither pass below uses its
        // entry.
        for (std::size_t i = 1; i < count; ++i)
        {
            auto& b = state.bins[i];
            // Cutoff (as a fraction of the bin rate) for a smoothing width of `width` in ln units.
            const double cutoff = width > 0.0 ? 1.0 / (2.0 * static_cast<double> (i) * width) : 1.0;
            b.cutoff = cutoff;
            // With width 0.1, bin 10 gets cutoff 0.5 and passes unchanged, while bin 20 gets 0.25,
            // so k = 1, b0 = b1 = 0.5 and a1 = 0: the mean of two neighbours.
            if (cutoff < 0.5)
            {
                const double k = 1.0 / std::tan (3.141592653589793 * cutoff);
                // (b0 + b1) / (1 - a1) is 1 for every k, so a flat spectrum keeps its level.
                b.b0 = b.b1 = 1.0 / (k + 1.0);
                b.a1 = (k - 1.0) / (k + 1.0);
            }
            else
            {
                b.b0 = 1.0;
                b.b1 = b.a1 = 0.0;
            }
        }
    }
    if (binCount < 2)
        return;

    // Forward from bin 1 (bin 0 stays), then backward down to bin 1: zero phase across frequency.
    double x1 = bins[0], y1 = bins[0];
    for (std::size_t i = 1; i < count; ++i)
    {
        const auto& b = state.bins[i];
        const double x = bins[i];
        const double y = b.b0 * x + b.b1 * x1 + b.a1 * y1;
        x1 = x;
        y1 = y;
        bins[i] = y;
    }
    x1 = y1 = 0.0;
    // Stopping at 1 leaves bin 0 alone and keeps the unsigned index from wrapping below zero.
    for (std::size_t i = count - 1; i >= 1; --i)
    {
        const auto& b = state.bins[i];
        const double x = bins[i];
        const double y = b.b0 * x + b.b1 * x1 + b.a1 * y1;
        x1 = x;
        y1 = y;
        bins[i] = y;
    }
}

bool SpectrumAnalyzer::usesFineGridForStatistics() const noexcept
{
    return coarseGrid.empty() || coarseGrid.size() == static_cast<int> (bandPower.size());
}

int SpectrumAnalyzer::statisticsBandCount() const noexcept
{
    return static_cast<int> (powerSum.size());
}

// resize keeps existing sums and histograms when the band count is unchanged, whereas assign
// restarts every maximum. The -200 start lies below any power, so the first frame replaces it;
// until then powerToDb shows it as -100 dB.
void SpectrumAnalyzer::sizeStatistics()
{
    const std::size_t count = usesFineGridForStatistics() ? bandPower.size() : static_cast<std::size_t> (coarseGrid.size());
    powerSum.resize (count, 0.0);
    powerMax.assign (count, kNoDataDb);
    histograms.resize (count);
    coarsePower.resize (static_cast<std::size_t> (coarseGrid.size()), 0.0);
}

const std::vector<double>& SpectrumAnalyzer::updateBandLayout() noexcept
{
    if (usesFineGridForStatistics())
        return bandPower;

    const std::size_t bins = binPower.size();
    if (bins == 0 || layoutScratch.size() != bins)
    {
        std::fill (coarsePower.begin(), coarsePower.end(), 0.0);
        return coarsePower;
    }
    // Smoothing works in place, so it runs on a copy and binPower stays as the hop left it.
    std::copy (binPower.begin(), binPower.end(), layoutScratch.begin());
    // The cache was built when preparing, so this does not allocate.
    smoothSpectrumAcrossFrequency (layoutScratch.data(), static_cast<int> (bins), left.completedFeeder().length,
                                   coarseSmoothing, coarseGrid.logStep / 4.0, sampleRate);
    integrateBandPowerBins (sampleRate, static_cast<int> (bins), layoutScratch.data(), coarseGrid, coarsePower.data());
    if (coarsePowerGain != 1.0)
        for (auto& p : coarsePower)
            p *= coarsePowerGain;
    return coarsePower;
}

void SpectrumAnalyzer::updateLevelStatistics() noexcept
{
    const auto& p = updateBandLayout();
    accumulateLevelStatistics (p.data(), static_cast<int> (p.size()));
}

void SpectrumAnalyzer::accumulateLevelStatistics (const double* p, int count) noexcept
{
    if (p == nullptr || count <= 0)
        return;
    const auto n = std::min (static_cast<std::size_t> (count), powerSum.size());

    // Only frames with some signal in them count toward the average.
    if (std::any_of (p, p + count, [] (double v) { return v > kCountedFramePower; }))
    {
        // One band above the threshold counts the whole frame, so all bands share a single
        // divisor, frameCount.
        for (std::size_t j = 0; j < n; ++j)
            powerSum[j] += p[j];
        frameCount += 1.0;
    }
    for (std::size_t i = 0; i < std::min (n, powerMax.size()); ++i)
        powerMax[i] = std::max (powerMax[i], p[i]);

    if (statisticsMode != 1)
        return;
    const auto& binPowerTable = histogramBinPower();
    for (std::size_t j = 0; j < std::min (n, histograms.size()); ++j)
    {
        // Written as a negated >= so that NaN is skipped too, before it could reach the bin index.
        if (! (p[j] >= kHistogramFloorPower))
            continue;
        const int k = histogramBin (10.0 * std::log10 (p[j]));
        auto& h = histograms[j];
        ++h.counts[static_cast<std::size_t> (k)];
        ++h.total;
        // Adds the bin's power rather than p[j], so sum always matches the counts: 0.5 falls into
        // bin 570 and adds about 0.5012.
        h.sum += binPowerTable[static_cast<std::size_t> (k)];
    }
}

void SpectrumAnalyzer::getAverageSpectrumDb (double* frequenciesOut, double* levelsOut) const noexcept
{
    const bool fine = usesFineGridForStatistics();
    const std::size_t count = powerSum.size();
    if (frequenciesOut != nullptr)
    {
        const auto& source = fine ? bandGrid.frequencies : coarseGrid.frequencies;
        std::copy (source.begin(), source.begin() + static_cast<std::ptrdiff_t> (std::min (count, source.size())), frequenciesOut);
    }
    if (levelsOut == nullptr)
        return;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Without a counted frame the fine grid falls back to the live display output; the coarse
        // grid has no such curve and gives 0.
        if (frameCount != 0.0)
            levelsOut[i] = powerToDb (powerSum[i] / frameCount);
        else if (fine && i < outputPower.size())
            levelsOut[i] = powerToDb (outputPower[i]);
        else
            levelsOut[i] = 0.0;
    }
}

void SpectrumAnalyzer::getPercentileSpectrumDb (double* out, bool upperLevel) const noexcept
{
    if (out == nullptr)
        return;
    // Without histograms the maxima stand in for both curves, whatever upperLevel says.
    if (statisticsMode != 1)
    {
        for (std::size_t i = 0; i < powerMax.size(); ++i)
            out[i] = powerToDb (powerMax[i]);
        return;
    }

    const auto& binPowerTable = histogramBinPower();
    for (std::size_t band = 0; band < histograms.size(); ++band)
    {
        const auto& h = histograms[band];
        out[band] = kNoDataDb;
        if (h.total <= 0 || ! (h.sum > 0.0))
            continue;
        const double meanDb = 10.0 * std::log10 (h.sum / h.total);
        if (upperLevel)
        {
            const int start = histogramBin (meanDb - kUpperRangeBelowMeanDb);
            std::int64_t inRange = 0;
            for (int k = start; k < kHistogramBinCount; ++k)
                inRange += h.counts[static_cast<std::size_t> (k)];
            // A zero-based rank: 100 frames give 95, the 96th quietest, and 20 give 19, the
            // loudest. It stays below inRange, so a bin is always found. The 64-bit type keeps the
            // product from overflowing.
            const std::int64_t target = inRange * kUpperPercentile / 100;
            std::int64_t below = 0;
            for (int k = start; k < kHistogramBinCount; ++k)
            {
                const std::int64_t c = h.counts[static_cast<std::size_t> (k)];
                if (below <= target && target < below + c)
                {
                    out[band] = k / 10.0 + kHistogramLowestDb;
                    break;
                }
                below += c;
            }
        }
        else
        {
            // The gate stops quiet passages from pulling the mean down. Ten frames at 0 dB and ten
            // at -30 dB average about -3.0 dB, so the gate sits near -13 dB, the quiet ten drop
            // out and the result is 0 dB.
            const int start = histogramBin (meanDb - kGateBelowMeanDb);
            double power = 0.0;
            std::int64_t frames = 0;
            for (int k = start; k < kHistogramBinCount; ++k)
            {
                const auto c = h.counts[static_cast<std::size_t> (k)];
                power += c * binPowerTable[static_cast<std::size_t> (k)];
                frames += c;
            }
            if (frames > 0)
                out[band] = 10.0 * std::log10 (power / static_cast<double> (frames));
        }
    }
}

void SpectrumAnalyzer::reset() noexcept
{
    left.restart();
    right.restart();
    std::fill (bandPower.begin(), bandPower.end(), 0.0);
    for (auto& s : smoothA) s.clearState();
    for (auto& s : smoothB) s.clearState();
    for (auto& f : fall) f.clearState();
    hopCounter = 0;
    for (auto& h : histograms)
        h.clear();
    frameSeen = false;

    // The average restarts with the current frame as its only member.
    const auto& p = updateBandLayout();
    for (std::size_t i = 0; i < std::min (p.size(), powerSum.size()); ++i)
        powerSum[i] = p[i];
    frameCount = 1.0;
    // The maxima do not take in the seeded frame; they and the histograms start with the next one
    // accumulated.
    std::fill (powerMax.begin(), powerMax.end(), 0.0);
}

} // namespace vantrel::analysis
