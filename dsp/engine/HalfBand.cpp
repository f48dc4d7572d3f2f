// Half-band stage design and the 2x / 4x resampling loops, for both lane types.
#include "dsp/engine/HalfBand.h"

#include "dsp/engine/DelayLines.h"
#include "dsp/base/Lanes4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vantrel::dsp
{

namespace
{

constexpr double kPi = 3.141592653589793;

// Seven-term cosine window of the prototype (a minimum-sidelobe Blackman-Harris family member).
constexpr double kWindowTerms[] = { 0.2712203605850388,    -0.4334446123274422,   0.2180041228929303,
                                    -0.06578534329560609, 0.01076186730534183, -0.0007700127105808265,
                                    1.368088305992921e-05 };

constexpr std::uint32_t kBlockFormLimit = static_cast<std::uint32_t> (kHalfbandHistorySamples);

std::int32_t sanitisedTapCount (std::int32_t tapCount) noexcept
{
    return std::max<std::int32_t> (3, tapCount | 1);
}

// Σ taps[j]·history[j] over the n off-centre taps. The taps are symmetric (taps[j] = taps[n − 1 − j]
// up to the last bit of the window's cosines), so each pair of history samples is added before the
// one multiply by the first tap of the pair: half the multiplies, and with SSE2 both lanes of a
// pair (or two taps of a single lane) in one vector. Both ways of running a stage use this one
// sum, so they agree to the bit. n is even for every half-band length.
#if defined(__SSE2__)
// One vector holds the even-tap and the odd-tap partial sums, so each lane of a two-lane stage
// (below) rounds exactly as this single-lane sum does.
inline double offCentreSum (const double* taps, const double* history, std::int32_t n) noexcept
{
    const std::int32_t half = n / 2;
    __m128d s = _mm_setzero_pd();
    std::int32_t j = 0;
    for (; j + 2 <= half; j += 2)
    {
        // history[n − 1 − j] and history[n − 2 − j], reversed into tap order.
        __m128d mirrored = _mm_loadu_pd (history + n - 2 - j);
        mirrored = _mm_shuffle_pd (mirrored, mirrored, 1);
        s = _mm_add_pd (s, _mm_mul_pd (_mm_loadu_pd (taps + j), _mm_add_pd (_mm_loadu_pd (history + j), mirrored)));
    }
    double even = _mm_cvtsd_f64 (s);
    const double odd = _mm_cvtsd_f64 (_mm_unpackhi_pd (s, s));
    for (; j < half; ++j)
        even += taps[j] * (history[j] + history[n - 1 - j]);
    if (n % 2 != 0)
        even += taps[half] * history[half];
    return even + odd;
}

inline Lanes2 offCentreSum (const double* taps, const Lanes2* history, std::int32_t n) noexcept
{
    const double* h = &history[0].left;
    const std::int32_t half = n / 2;
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    std::int32_t j = 0;
    for (; j + 2 <= half; j += 2)
    {
        const __m128d a0 = _mm_add_pd (_mm_loadu_pd (h + 2 * j), _mm_loadu_pd (h + 2 * (n - 1 - j)));
        const __m128d a1 = _mm_add_pd (_mm_loadu_pd (h + 2 * (j + 1)), _mm_loadu_pd (h + 2 * (n - 2 - j)));
        s0 = _mm_add_pd (s0, _mm_mul_pd (_mm_set1_pd (taps[j]), a0));
        s1 = _mm_add_pd (s1, _mm_mul_pd (_mm_set1_pd (taps[j + 1]), a1));
    }
    for (; j < half; ++j)
        s0 = _mm_add_pd (s0, _mm_mul_pd (_mm_set1_pd (taps[j]), _mm_add_pd (_mm_loadu_pd (h + 2 * j), _mm_loadu_pd (h + 2 * (n - 1 - j)))));
    if (n % 2 != 0)
        s0 = _mm_add_pd (s0, _mm_mul_pd (_mm_set1_pd (taps[half]), _mm_loadu_pd (h + 2 * half)));
    Lanes2 out;
    _mm_storeu_pd (&out.left, _mm_add_pd (s0, s1));
    return out;
}

// The sums with 256-bit vectors where the processor has them, several outputs at a time: a
// vector holds the four doubles of outputs i + O − 1 (low) .. i (high), O = 2 two-lane or 4
// single-lane outputs (output i + 1's history starts one sample before output i's, so each load
// of the history holds the same tap of every output). One sum gathers the even taps, another the
// odd ones, and the tail joins the even sum, so every lane adds and rounds exactly as the SSE2
// forms above. wideTaps holds each tap four times. Compiled for AVX alone (no FMA), so no
// multiply and add are fused.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VANTREL_HALFBAND_WIDE 1
// taps[j] · (history[j] + history[n − 1 − j]) for every output; near and far point at the
// samples of tap j on each side.
__attribute__ ((target ("avx"))) inline __m256d foldedTerm (const double* wideTap, const double* near, const double* far) noexcept
{
    return _mm256_mul_pd (_mm256_load_pd (wideTap), _mm256_add_pd (_mm256_loadu_pd (near), _mm256_loadu_pd (far)));
}

// The outputs of one vector into sums[i] .. sums[i + O − 1], output i being the high end.
__attribute__ ((target ("avx"))) inline void storeOutputs (__m256d both, Lanes2* sums) noexcept
{
    _mm_storeu_pd (&sums[1].left, _mm256_castpd256_pd128 (both));
    _mm_storeu_pd (&sums[0].left, _mm256_extractf128_pd (both, 1));
}

__attribute__ ((target ("avx"))) inline void storeOutputs (__m256d both, double* sums) noexcept
{
    const __m256d swapped = _mm256_permute2f128_pd (both, both, 1);
    _mm256_storeu_pd (sums, _mm256_permute_pd (swapped, 0x5));
}

// Two vectors of outputs at once, A (outputs i + O − 1 .. i) and B (the O outputs after them),
// each summed exactly as one vector alone. B's history starts O samples before A's, so the near
// side of A's tap j is the near side of B's tap j + O: B runs O taps ahead of A, and each near
// vector is loaded once for both. O is even, so the two taps are both even or both odd.
// FixedN: the stage's tap count where the caller knows it at compile time (0: taken from n), so
// that the loops over the taps unroll with their bounds and the tails need no test of each tap.
template <typename T, std::int32_t FixedN = 0>
__attribute__ ((target ("avx"))) inline void offCentreSumsTwoVectors (const double* wideTaps, const T* newestA,
                                                                      std::int32_t runtimeN, T* sums) noexcept
{
    const std::int32_t n = FixedN > 0 ? FixedN : runtimeN;
    constexpr std::int32_t S = static_cast<std::int32_t> (sizeof (T) / sizeof (double));
    constexpr std::int32_t O = 4 / S;
    constexpr std::int32_t U = 8; // taps a step
    const std::int32_t half = n / 2;
    const std::int32_t paired = 2 * (half / 2);
    // Tap j of each on each side: B's sides lie O samples before A's.
    const double* nearA = reinterpret_cast<const double*> (newestA - (O - 1));
    const double* farA = nearA + (n - 1) * S;
    const double* nearB = nearA - O * S;
    const double* farB = farA - O * S;
    __m256d even[2] = { _mm256_setzero_pd(), _mm256_setzero_pd() };
    __m256d odd[2] = { _mm256_setzero_pd(), _mm256_setzero_pd() };
    auto add = [&] (std::int32_t v, std::int32_t tap, __m256d term) __attribute__ ((target ("avx")))
    {
        if (tap % 2 == 0)
            even[v] = _mm256_add_pd (even[v], term);
        else
            odd[v] = _mm256_add_pd (odd[v], term);
    };
    std::int32_t jB = 0;
#pragma GCC unroll 4
    for (; jB < O && jB < half; ++jB)
        add (1, jB, foldedTerm (wideTaps + 4 * jB, nearB + jB * S, farB - jB * S));
    std::int32_t jA = 0;
    if (half >= O)
    {
        for (; jA + U + O <= paired; jA += U)
        {
            for (std::int32_t k = 0; k < U; ++k)
            {
                __m256d shared = _mm256_loadu_pd (nearA + (jA + k) * S);
                // Held in a register, so that both far sides are read as operands of their adds
                // (left to itself the compiler reads the shared side twice and loads each far side).
                asm ("" : "+x" (shared));
                const std::int32_t tA = jA + k, tB = jA + k + O;
                add (0, tA, _mm256_mul_pd (_mm256_load_pd (wideTaps + 4 * tA), _mm256_add_pd (shared, _mm256_loadu_pd (farA - tA * S))));
                add (1, tB, _mm256_mul_pd (_mm256_load_pd (wideTaps + 4 * tB), _mm256_add_pd (shared, _mm256_loadu_pd (farB - tB * S))));
            }
        }
        jB = jA + O;
    }
#pragma GCC unroll 16
    for (; jA < half; ++jA)
        add (0, jA, foldedTerm (wideTaps + 4 * jA, nearA + jA * S, farA - jA * S));
#pragma GCC unroll 16
    for (; jB < half; ++jB)
        add (1, jB, foldedTerm (wideTaps + 4 * jB, nearB + jB * S, farB - jB * S));
    storeOutputs (_mm256_add_pd (even[0], odd[0]), sums);
    storeOutputs (_mm256_add_pd (even[1], odd[1]), sums + O);
}

// The last outputs of an odd count, one at a time: kept out of line, where the tap count the
// caller knows would only unroll a loop that runs for one sample of some blocks.
#if defined(__clang__)
#define TIRNEL_APART __attribute__ ((noinline)) // clang has no noipa
#else
#define TIRNEL_APART __attribute__ ((noipa))
#endif
template <typename T>
TIRNEL_APART T offCentreSumApart (const double* taps, const T* history, std::int32_t n) noexcept
{
    return offCentreSum (taps, history, n);
}
#undef TIRNEL_APART

template <typename T, std::int32_t FixedN = 0>
__attribute__ ((target ("avx"))) void offCentreSumsWide (const double* taps, const double* wideTaps, const T* newest0,
                                                         std::int32_t n, std::uint32_t count, T* sums) noexcept
{
    constexpr std::int32_t S = static_cast<std::int32_t> (sizeof (T) / sizeof (double)); // doubles per sample
    constexpr std::uint32_t O = 4 / static_cast<std::uint32_t> (S);                      // outputs per vector
    const std::int32_t half = n / 2;
    const std::int32_t pairs = half / 2;
    std::uint32_t i = 0;
    for (; i + 2 * O <= count; i += 2 * O)
        offCentreSumsTwoVectors<T, FixedN> (wideTaps, newest0 - i, n, sums + i);
    for (; i + O <= count; i += O)
    {
        // Tap j of outputs i + O − 1 (low) .. i (high) on each side.
        const double* near = reinterpret_cast<const double*> (newest0 - i - (O - 1));
        const double* far = reinterpret_cast<const double*> (newest0 - i - (O - 1) + (n - 1));
        const double* t = wideTaps;
        __m256d even = _mm256_setzero_pd(), odd = _mm256_setzero_pd();
        std::int32_t j = 0;
        for (; j + 8 <= half; j += 8, t += 32, near += 8 * S, far -= 8 * S)
        {
            even = _mm256_add_pd (even, foldedTerm (t, near, far));
            odd = _mm256_add_pd (odd, foldedTerm (t + 4, near + S, far - S));
            even = _mm256_add_pd (even, foldedTerm (t + 8, near + 2 * S, far - 2 * S));
            odd = _mm256_add_pd (odd, foldedTerm (t + 12, near + 3 * S, far - 3 * S));
            even = _mm256_add_pd (even, foldedTerm (t + 16, near + 4 * S, far - 4 * S));
            odd = _mm256_add_pd (odd, foldedTerm (t + 20, near + 5 * S, far - 5 * S));
            even = _mm256_add_pd (even, foldedTerm (t + 24, near + 6 * S, far - 6 * S));
            odd = _mm256_add_pd (odd, foldedTerm (t + 28, near + 7 * S, far - 7 * S));
        }
        for (; j + 2 <= 2 * pairs; j += 2, t += 8, near += 2 * S, far -= 2 * S)
        {
            even = _mm256_add_pd (even, foldedTerm (t, near, far));
            odd = _mm256_add_pd (odd, foldedTerm (t + 4, near + S, far - S));
        }
        for (; j < half; ++j, t += 4, near += S, far -= S)
            even = _mm256_add_pd (even, foldedTerm (t, near, far));
        storeOutputs (_mm256_add_pd (even, odd), sums + i);
    }
    for (; i < count; ++i)
        sums[i] = offCentreSumApart (taps, newest0 - i, n);
}

// Decided once when the library loads, never on the audio thread.
const bool kWideSumsAvailable = processorHasAvx();
#endif
#else
template <typename T>
inline T offCentreSum (const double* taps, const T* history, std::int32_t n) noexcept
{
    const std::int32_t half = n / 2;
    T s0 {}, s1 {};
    std::int32_t j = 0;
    for (; j + 2 <= half; j += 2)
    {
        s0 += taps[j] * (history[j] + history[n - 1 - j]);
        s1 += taps[j + 1] * (history[j + 1] + history[n - 2 - j]);
    }
    for (; j < half; ++j)
        s0 += taps[j] * (history[j] + history[n - 1 - j]);
    if (n % 2 != 0)
        s0 += taps[half] * history[half];
    return s0 + s1;
}
#endif

template <typename T>
inline bool wideSumsFit (const HalfbandFirT<T>& stage) noexcept
{
#if defined(VANTREL_HALFBAND_WIDE)
    return kWideSumsAvailable && stage.oddCount % 2 == 0 && stage.wideTaps.capacity() >= 4 * static_cast<std::size_t> (stage.oddCount);
#else
    (void) stage;
    return false;
#endif
}

// sums[i] = the off-centre sum of the history whose newest sample is newest0 − i, for i < count.
template <typename T>
inline void offCentreSums (const HalfbandFirT<T>& stage, const T* newest0, std::uint32_t count, T* sums,
                           bool allowWide = true) noexcept
{
#if defined(VANTREL_HALFBAND_WIDE)
    if (allowWide && wideSumsFit (stage))
    {
        const double* taps = stage.oddTaps.data();
        const double* wideTaps = stage.wideTaps.data();
        // The engine's three stage lengths get loops of their own length.
        switch (stage.oddCount)
        {
            case halfbandOddCount (kLongHalfbandTaps):
                offCentreSumsWide<T, halfbandOddCount (kLongHalfbandTaps)> (taps, wideTaps, newest0, stage.oddCount, count, sums);
                break;
            case halfbandOddCount (kMediumHalfbandTaps):
                offCentreSumsWide<T, halfbandOddCount (kMediumHalfbandTaps)> (taps, wideTaps, newest0, stage.oddCount, count, sums);
                break;
            case halfbandOddCount (kShortHalfbandTaps):
                offCentreSumsWide<T, halfbandOddCount (kShortHalfbandTaps)> (taps, wideTaps, newest0, stage.oddCount, count, sums);
                break;
            default:
                offCentreSumsWide<T> (taps, wideTaps, newest0, stage.oddCount, count, sums);
                break;
        }
        return;
    }
#endif
    (void) allowWide;
    for (std::uint32_t i = 0; i < count; ++i)
        sums[i] = offCentreSum (stage.oddTaps.data(), newest0 - i, stage.oddCount);
}

// Block form, step 1: input i goes to position workPosition − 1 − i (into the headroom if need be).
// Returns the position of input 0.
template <typename T>
inline T* writeHistoryBlock (HalfbandFirT<T>& stage, const T* input, std::uint32_t count, std::uint32_t stride) noexcept
{
    T* newest0 = workBase (stage) + stage.workPosition - 1;
    for (std::uint32_t i = 0; i < count; ++i)
        *(newest0 - i) = input[i * stride];
    return newest0;
}

// Block form, last step: move the window once for the whole block.
template <typename T>
inline void moveWindowAfterBlock (HalfbandFirT<T>& stage, std::uint32_t count) noexcept
{
    const auto n = static_cast<std::int32_t> (count);
    if (stage.workPosition < n)
    {
        T* base = workBase (stage);
        std::memmove (static_cast<void*> (base + stage.halfLength), base + (stage.workPosition - n),
                      sizeof (T) * static_cast<std::size_t> (stage.halfLength));
        stage.workPosition = stage.halfLength;
    }
    else
    {
        stage.workPosition -= n;
    }
}

inline bool isExactZero (double v) noexcept { return v == 0.0; }
inline bool isExactZero (Lanes2 v) noexcept { return v.left == 0.0 && v.right == 0.0; }

// Whether `count` inputs at `stride` are all exactly zero.
template <typename T>
inline bool allZero (const T* input, std::uint32_t count, std::uint32_t stride) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (! isExactZero (input[i * stride]))
            return false;
    return true;
}

// Counts the block's inputs into the stage's run of zeros; true when the history the block reads
// is all zero, so that its outputs are exact zeros (a linear stage on zeros from rest).
template <typename T>
inline bool silentBlock (HalfbandFirT<T>& stage, bool inputsZero, std::uint32_t count) noexcept
{
    const bool silent = inputsZero && stage.silentInputs >= stage.halfLength;
    stage.silentInputs = inputsZero ? std::min<std::int64_t> (stage.halfLength, (std::int64_t) stage.silentInputs + count) : 0;
    return silent;
}

} // namespace

//==============================================================================
void computeHalfbandPrototype (std::int32_t tapCount, double* taps) noexcept
{
    const std::int32_t n = tapCount;
    if (n <= 0 || taps == nullptr)
        return;
    if (n == 1)
    {
        taps[0] = 1.0;
        return;
    }

    // Each tap is computed once for its mirror pair too, so the filter is symmetric to the bit
    // (the runners fold the pairs before multiplying).
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        if (i > (n - 1) / 2)
        {
            taps[i] = taps[n - 1 - i];
            sum += taps[i];
            continue;
        }
        const double x = (i - 0.5 * (n - 1)) * 0.5;
        double h;
        if (x == 0.0)
            h = 1.0;
        else if (std::floor (x) == x)
            h = 0.0; // the zeros of a half-band filter
        else
            h = std::sin (kPi * x) / (kPi * x);

        const double c = static_cast<double> (i) / (n - 1);
        double w = kWindowTerms[0];
        for (int k = 1; k < 7; ++k)
            w += kWindowTerms[k] * std::cos (2.0 * k * kPi * c);

        taps[i] = h * w;
        sum += taps[i];
    }
    for (std::int32_t i = 0; i < n; ++i)
        taps[i] /= sum;
}

template <typename T>
void designHalfbandFir (HalfbandFirT<T>& stage, std::int32_t tapCount, double gain)
{
    const std::int32_t n = sanitisedTapCount (tapCount);
    const std::int32_t centre = n / 2;
    const std::int32_t oddCount = halfbandOddCount (n);
    const std::int32_t halfLength = halfbandHalfLength (n);

    // Build into fresh buffers so a failed allocation leaves the stage as it was.
    AlignedBuffer<double> taps (static_cast<std::size_t> (n));
    AlignedBuffer<double> oddTaps (static_cast<std::size_t> (oddCount));
    AlignedBuffer<double> wideTaps (4 * static_cast<std::size_t> (oddCount));
    AlignedBuffer<T> history (static_cast<std::size_t> (kHalfbandHistorySamples));
    // Headroom, the doubled window and room for reads up to one window past the newest sample.
    const auto workSamples = std::max<std::size_t> (static_cast<std::size_t> (n) + 33,
                                                    static_cast<std::size_t> (kHalfbandHistorySamples + 2 * halfLength + 8));
    AlignedBuffer<T> work (workSamples);

    computeHalfbandPrototype (n, taps.data());
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (i != centre && (i % 2) != (centre % 2))
            oddTaps[static_cast<std::size_t> (k++)] = taps[static_cast<std::size_t> (i)] * gain;
    for (std::size_t j = 0; j < static_cast<std::size_t> (k); ++j)
        for (std::size_t copy = 0; copy < 4; ++copy)
            wideTaps[4 * j + copy] = oddTaps[j];

    stage.taps.swap (taps);
    stage.oddTaps.swap (oddTaps);
    stage.wideTaps.swap (wideTaps);
    stage.history.swap (history);
    stage.work.swap (work);
    stage.historyUsed = 0;
    stage.historyPosition = 0;
    stage.oddCount = k;
    stage.workCount = 0;
    stage.halfLength = halfLength;
    stage.workPosition = halfLength;
    stage.centreTap = stage.taps[static_cast<std::size_t> (centre)] * gain;
    stage.silentInputs = halfLength;
}

template <typename T>
void designHalfbandFirPair (HalfbandFirPairT<T>& pair, std::int32_t na, std::int32_t nb)
{
    designHalfbandFir (pair.first, na, kInterpolatorGain);
    try
    {
        designHalfbandFir (pair.second, nb, kInterpolatorGain);
    }
    catch (...)
    {
        releaseHalfbandFir (pair.first);
        throw;
    }
}

template <typename T>
void designResampler2x (Resampler2xT<T>& resampler, std::int32_t tapCount)
{
    designHalfbandFir (resampler.upMain, tapCount, kInterpolatorGain);
    designHalfbandFir (resampler.upSidechain, tapCount, kInterpolatorGain);
    designHalfbandFir (resampler.down, tapCount, kDecimatorGain);
    resizeDelayLine (resampler.centreDelay, static_cast<std::uint32_t> (halfbandCentreDelay (resampler.down.oddCount)));
    clearDelayLine (resampler.centreDelay);
    resampler.centreTap = resampler.down.centreTap;
}

template <typename T>
void designResampler4x (Resampler4xT<T>& resampler, std::int32_t na, std::int32_t nb)
{
    designHalfbandFirPair (resampler.upMain, na, nb);
    designHalfbandFirPair (resampler.upSidechain, na, nb);

    auto& down = resampler.down;
    designHalfbandFir (down.first, na, kDecimatorGain);
    resizeDelayLine (down.firstDelay, static_cast<std::uint32_t> (halfbandCentreDelay (down.first.oddCount)));
    clearDelayLine (down.firstDelay);
    down.firstCentre = down.first.centreTap;
    designHalfbandFir (down.second, nb, kDecimatorGain);
    resizeDelayLine (down.secondDelay, static_cast<std::uint32_t> (halfbandCentreDelay (down.second.oddCount)));
    clearDelayLine (down.secondDelay);
    down.secondCentre = down.second.centreTap;
    resampler.downState = T {};
}

template <typename T>
void resetHalfbandFir (HalfbandFirT<T>& stage) noexcept
{
    stage.workPosition = stage.halfLength;
    if (! stage.work.empty())
        std::memset (static_cast<void*> (workBase (stage)), 0, sizeof (T) * 2 * static_cast<std::size_t> (stage.halfLength));
    stage.silentInputs = stage.halfLength;
}

template <typename T>
void releaseHalfbandFir (HalfbandFirT<T>& stage) noexcept
{
    stage.taps.release();
    stage.oddTaps.release();
    stage.wideTaps.release();
    stage.history.release();
    stage.work.release();
    stage.oddCount = 0;
    stage.halfLength = 0;
    stage.workPosition = 0;
}

template <typename T>
void destroyHalfbandFirPair (HalfbandFirPairT<T>& pair) noexcept
{
    releaseHalfbandFir (pair.first);
    releaseHalfbandFir (pair.second);
}

template <typename T>
void destroyDownsamplerPair (DownsamplerPairT<T>& pair) noexcept
{
    releaseHalfbandFir (pair.first);
    releaseHalfbandFir (pair.second);
    releaseDelayLine (pair.firstDelay);
    releaseDelayLine (pair.secondDelay);
}

template <typename T>
void destroyResampler2x (Resampler2xT<T>& resampler) noexcept
{
    releaseHalfbandFir (resampler.upMain);
    releaseHalfbandFir (resampler.upSidechain);
    releaseHalfbandFir (resampler.down);
    releaseDelayLine (resampler.centreDelay);
}

template <typename T>
void destroyResampler4x (Resampler4xT<T>& resampler) noexcept
{
    destroyDownsamplerPair (resampler.down);
    destroyHalfbandFirPair (resampler.upMain);
    destroyHalfbandFirPair (resampler.upSidechain);
}

//==============================================================================
bool wideHalfbandSumsAvailable() noexcept
{
#if defined(VANTREL_HALFBAND_WIDE)
    return kWideSumsAvailable;
#else
    return false;
#endif
}

void halfbandOffCentreSums (const HalfbandFir& stage, const double* newest0, std::uint32_t count, double* sums,
                            bool allowWide) noexcept
{
    offCentreSums (stage, newest0, count, sums, allowWide);
}

void halfbandOffCentreSums (const HalfbandFir2& stage, const Lanes2* newest0, std::uint32_t count, Lanes2* sums,
                            bool allowWide) noexcept
{
    offCentreSums (stage, newest0, count, sums, allowWide);
}

template <typename T>
void upsample2x (HalfbandFirT<T>& stage, const T* input, T* output, std::uint32_t count) noexcept
{
    if (count == 0)
        return;
    if (stage.work.empty())
    {
        // An unprepared stage gives silence; callers hand it unset buffers.
        std::fill (output, output + 2 * count, T {});
        return;
    }
    const std::int32_t centreOffset = stage.halfLength / 2;
    const double g = stage.centreTap;

    // Runs of at most the block form's length, each as a piece of its own (the same output as one
    // call per run). An input inside the output region stays safe: a run's outputs end where the
    // next run's inputs begin at the earliest.
    for (std::uint32_t start = 0; start < count; start += kBlockFormLimit)
    {
        const std::uint32_t run = std::min (kBlockFormLimit, count - start);
        const T* in = input + start;
        T* out = output + 2 * start;
        const bool silent = silentBlock (stage, allZero (in, run, 1), run);
        // Every input of the run is stored before any of its outputs is written.
        T* newest0 = writeHistoryBlock (stage, in, run, 1);
        if (silent)
        {
            for (std::uint32_t i = 0; i < 2 * run; ++i)
                out[i] = T {};
        }
        else
        {
            // Unset: the lane type's zero-initialisation cleared the whole array every run.
            UnsetArray<T, kBlockFormLimit> sumSlots;
            T* const sums = sumSlots.data();
            offCentreSums (stage, newest0, run, sums);
            for (std::uint32_t i = 0; i < run; ++i)
            {
                out[2 * i] = g * newest0[centreOffset - static_cast<std::int32_t> (i)];
                out[2 * i + 1] = sums[i];
            }
        }
        moveWindowAfterBlock (stage, run);
    }
}

template <typename T>
void zeroStuff2x (HalfbandFirT<T>& stage, const T* input, T* output, std::uint32_t count) noexcept
{
    if (stage.work.empty())
    {
        std::fill (output, output + 2 * count, T {});
        return;
    }
    const std::int32_t centreOffset = stage.halfLength / 2;
    // The interpolator's runs of the block form: the same history, moved once a run.
    for (std::uint32_t start = 0; start < count; start += kBlockFormLimit)
    {
        const std::uint32_t run = std::min (kBlockFormLimit, count - start);
        const T* in = input + start;
        T* out = output + 2 * start;
        silentBlock (stage, allZero (in, run, 1), run);
        const T* newest0 = writeHistoryBlock (stage, in, run, 1);
        for (std::uint32_t i = 0; i < run; ++i)
        {
            out[2 * i] = 2.0 * newest0[centreOffset - static_cast<std::int32_t> (i)];
            out[2 * i + 1] = T {};
        }
        moveWindowAfterBlock (stage, run);
    }
}

template <typename T>
void downsample2x (HalfbandFirT<T>& stage, DelayLineT<T>& centreDelay, double centreTap,
                   const T* input, T* output, std::uint32_t count) noexcept
{
    if (count == 0 || stage.work.empty())
        return;

    // Runs of at most the block form's length, each as a piece of its own. An output inside the
    // input region stays safe: a run's inputs are all read before its outputs are written, and
    // they end before the next run's inputs begin.
    for (std::uint32_t start = 0; start < count; start += kBlockFormLimit)
    {
        const std::uint32_t run = std::min (kBlockFormLimit, count - start);
        const T* in = input + 2 * start;
        T* out = output + start;

        // Zeros from rest give zeros: the window still takes the zeros in, and the centre delay (no
        // longer than the window, all zeros) may stand still, a ring of zeros looking the same at
        // any position.
        if (silentBlock (stage, allZero (in, 2 * run, 1), run) && centreDelay.length <= (std::uint32_t) stage.halfLength)
        {
            writeHistoryBlock (stage, in + 1, run, 2);
            moveWindowAfterBlock (stage, run);
            for (std::uint32_t e = 0; e < run; ++e)
                out[e] = T {};
            continue;
        }

        UnsetArray<T, kHalfbandHistorySamples> centreSlots;
        T* const centre = centreSlots.data();
        // The pairs split in one pass: even inputs to the centre branch, odd ones into the history.
        T* const newest0 = workBase (stage) + stage.workPosition - 1;
        for (std::uint32_t e = 0; e < run; ++e)
        {
            centre[e] = in[2 * e];
            *(newest0 - e) = in[2 * e + 1];
        }
        passThroughDelayLine (centreDelay, centre, run);
        UnsetArray<T, kBlockFormLimit> sumSlots;
        T* const sums = sumSlots.data();
        offCentreSums (stage, newest0, run, sums);
        for (std::uint32_t e = 0; e < run; ++e)
            out[e] = centreTap * centre[e] + sums[e];
        moveWindowAfterBlock (stage, run);
    }
}

template <typename T>
void downsampleMulti (DownsamplerPairT<T>& pair, T& carried, const T* input, T* output, std::uint32_t count) noexcept
{
    // Groups of up to 16 outputs: `second` turns 4m inputs into 2m intermediate samples behind the
    // carried one, `first` halves those 2m (the last intermediate sample waits for the next group).
    constexpr std::uint32_t kGroup = 16;
    UnsetArray<T, 2 * kGroup + 1> intermediateSlots;
    T* const intermediate = intermediateSlots.data();

    for (std::uint32_t done = 0; done < count;)
    {
        const std::uint32_t m = std::min (kGroup, count - done);
        intermediate[0] = carried;
        downsample2x (pair.second, pair.secondDelay, pair.secondCentre, input + 4 * done, intermediate + 1, 2 * m);
        carried = intermediate[2 * m];
        downsample2x (pair.first, pair.firstDelay, pair.firstCentre, intermediate, output + done, m);
        done += m;
    }
}

template <typename T>
void interpolateBlock (HalfbandFirT<T>* up2, HalfbandFirPairT<T>* up4, std::int32_t factor, const T* input,
                       std::int32_t count, T* output, bool zeroStuff) noexcept
{
    const auto c = static_cast<std::uint32_t> (count);
    auto stage = [zeroStuff] (HalfbandFirT<T>& s, const T* src, T* dst, std::uint32_t m)
    {
        if (zeroStuff)
            zeroStuff2x (s, src, dst, m);
        else
            upsample2x (s, src, dst, m);
    };

    UnsetArray<T, 4 * kMaxBlockSamples> midSlots;
    T* const mid = midSlots.data();
    switch (factor)
    {
        case 2:
            stage (*up2, input, output, c);
            break;
        case 4:
            stage (up4->first, input, mid, c);
            stage (up4->second, mid, output, c);
            stage (up4->second, mid + count, output + 2 * count, c);
            break;
        case 8:
        {
            UnsetArray<T, 2 * kMaxBlockSamples> twiceSlots;
            T* const twice = twiceSlots.data();
            upsample2x (*up2, input, twice, c);
            upsample2x (up4->first, twice, mid, 2 * c);
            upsample2x (up4->second, mid, output, 2 * c);
            upsample2x (up4->second, mid + 2 * count, output + 4 * count, 2 * c);
            break;
        }
        default:
            break;
    }
}

//==============================================================================
#define VANTREL_HALFBAND_INSTANTIATE(T)                                                                           \
    template void designHalfbandFir<T> (HalfbandFirT<T>&, std::int32_t, double);                                  \
    template void designHalfbandFirPair<T> (HalfbandFirPairT<T>&, std::int32_t, std::int32_t);                    \
    template void designResampler2x<T> (Resampler2xT<T>&, std::int32_t);                                          \
    template void designResampler4x<T> (Resampler4xT<T>&, std::int32_t, std::int32_t);                           \
    template void resetHalfbandFir<T> (HalfbandFirT<T>&) noexcept;                                                \
    template void releaseHalfbandFir<T> (HalfbandFirT<T>&) noexcept;                                              \
    template void destroyHalfbandFirPair<T> (HalfbandFirPairT<T>&) noexcept;                                      \
    template void destroyDownsamplerPair<T> (DownsamplerPairT<T>&) noexcept;                                      \
    template void destroyResampler2x<T> (Resampler2xT<T>&) noexcept;                                              \
    template void destroyResampler4x<T> (Resampler4xT<T>&) noexcept;                                              \
    template void upsample2x<T> (HalfbandFirT<T>&, const T*, T*, std::uint32_t) noexcept;                         \
    template void zeroStuff2x<T> (HalfbandFirT<T>&, const T*, T*, std::uint32_t) noexcept;                        \
    template void downsample2x<T> (HalfbandFirT<T>&, DelayLineT<T>&, double, const T*, T*, std::uint32_t) noexcept; \
    template void downsampleMulti<T> (DownsamplerPairT<T>&, T&, const T*, T*, std::uint32_t) noexcept;            \
    template void interpolateBlock<T> (HalfbandFirT<T>*, HalfbandFirPairT<T>*, std::int32_t, const T*, std::int32_t, \
                                       T*, bool) noexcept;

VANTREL_HALFBAND_INSTANTIATE (double)
VANTREL_HALFBAND_INSTANTIATE (Lanes2)

#undef VANTREL_HALFBAND_INSTANTIATE

} // namespace vantrel::dsp
