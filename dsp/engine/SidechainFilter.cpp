// The factory sidechain filter and the core's high-pass and low-pass stages.
#include "dsp/engine/SidechainFilter.h"

#include "dsp/engine/BlockFilters.h"
#include "dsp/base/Lanes4.h"

#include <algorithm>
#include <type_traits>

namespace vantrel::dsp
{

namespace
{
#if defined(VANTREL_HAS_LANES4)
// The three sections side by side in the wide lanes, each lane as runFirstOrder runs it: single-lane
// sections in lanes 0 to 2 (the fourth idle), two-lane ones the first two as pairs and the third in
// a lane pair. The outputs are added in section order.
VANTREL_WIDE_LANES void runSidechainWide (std::array<FirstOrderSection, 3>& s, double* x, std::int32_t n) noexcept
{
    const Lanes4 b0 { _mm256_setr_pd (s[0].b0, s[1].b0, s[2].b0, 0.0) };
    const Lanes4 b1 { _mm256_setr_pd (s[0].b1, s[1].b1, s[2].b1, 0.0) };
    const Lanes4 a1 { _mm256_setr_pd (s[0].a1, s[1].a1, s[2].a1, 0.0) };
    Lanes4 x1 { _mm256_setr_pd (s[0].x1, s[1].x1, s[2].x1, 0.0) };
    Lanes4 y1 { _mm256_setr_pd (s[0].y1, s[1].y1, s[2].y1, 0.0) };
    for (std::int32_t i = 0; i < n; ++i)
    {
        const Lanes4 in = broadcast4 (x[i]);
        const Lanes4 y = b0 * in + b1 * x1 + a1 * y1;
        x1 = in;
        y1 = y;
        const __m128d low = _mm256_castpd256_pd128 (y.v);
        const __m128d sum = _mm_add_sd (low, _mm_unpackhi_pd (low, low));
        x[i] = _mm_cvtsd_f64 (_mm_add_sd (sum, _mm256_extractf128_pd (y.v, 1)));
    }
    for (std::size_t k = 0; k < 3; ++k)
    {
        s[k].x1 = laneOf (x1, k);
        s[k].y1 = laneOf (y1, k);
    }
}

VANTREL_WIDE_LANES void runSidechainWide (std::array<FirstOrderSection2, 3>& s, Lanes2* x, std::int32_t n) noexcept
{
    const Lanes4 b0 = pairOf (s[0].b0, s[1].b0), b1 = pairOf (s[0].b1, s[1].b1), a1 = pairOf (s[0].a1, s[1].a1);
    Lanes4 x1 = pairOf (s[0].x1, s[1].x1), y1 = pairOf (s[0].y1, s[1].y1);
    const double hb0 = s[2].b0, hb1 = s[2].b1, ha1 = s[2].a1;
    Lanes2 hx = s[2].x1, hy = s[2].y1;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const Lanes2 in = x[i];
        const Lanes4 in4 = pairOf (in, in);
        const Lanes4 y = b0 * in4 + b1 * x1 + a1 * y1;
        x1 = in4;
        y1 = y;
        const Lanes2 c = hb0 * in + hb1 * hx + ha1 * hy;
        hx = in;
        hy = c;
        x[i] = (lowPair (y) + highPair (y)) + c;
    }
    s[0].x1 = lowPair (x1), s[1].x1 = highPair (x1), s[0].y1 = lowPair (y1), s[1].y1 = highPair (y1);
    s[2].x1 = hx, s[2].y1 = hy;
}
#endif
} // namespace

template <typename T>
void applySidechainFilter (std::array<FirstOrderSectionT<T>, 3>& sections, AudioBlockT<T>& block) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
    {
        runSidechainWide (sections, block.samples, block.count);
        return;
    }
#endif
    // Parallel, not cascaded: every section sees the unfiltered input. One pass runs the three,
    // each as runFirstOrder does, and adds their outputs in section order.
    auto& [f, g, h] = sections;
    const double fb0 = f.b0, fb1 = f.b1, fa1 = f.a1, gb0 = g.b0, gb1 = g.b1, ga1 = g.a1, hb0 = h.b0, hb1 = h.b1, ha1 = h.a1;
    T fx = f.x1, fy = f.y1, gx = g.x1, gy = g.y1, hx = h.x1, hy = h.y1;
    const std::int32_t n = block.count;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const T in = block.samples[i];
        const T a = fb0 * in + fb1 * fx + fa1 * fy;
        const T b = gb0 * in + gb1 * gx + ga1 * gy;
        const T c = hb0 * in + hb1 * hx + ha1 * hy;
        fx = gx = hx = in;
        fy = a;
        gy = b;
        hy = c;
        block.samples[i] = (a + b) + c;
    }
    f.x1 = fx, f.y1 = fy, g.x1 = gx, g.y1 = gy, h.x1 = hx, h.y1 = hy;
}

namespace
{
#if defined(VANTREL_HAS_LANES4)
// A section's loop in code for the wide-lane processors: the three-operand forms spare the
// register copies of the baseline's two-operand ones (nothing is fused, so the bits stay).
VANTREL_WIDE_LANES void runBiquadWide (BiquadSection& s, double* x, std::int32_t n) noexcept
{
    runBiquad (s, x, n);
}

// The two-lane form on the lanes' vector itself (the lane pair's operators go through memory).
VANTREL_WIDE_LANES void runBiquadWide (BiquadSection2& s, Lanes2* x, std::int32_t n) noexcept
{
    const __m128d b0 = _mm_set1_pd (s.b0), b1 = _mm_set1_pd (s.b1), b2 = _mm_set1_pd (s.b2), a1 = _mm_set1_pd (s.a1),
                  a2 = _mm_set1_pd (s.a2);
    __m128d x1 = lanesVector (s.x1), x2 = lanesVector (s.x2), y1 = lanesVector (s.y1), y2 = lanesVector (s.y2);
    double* samples = &x[0].left;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const __m128d u = _mm_loadu_pd (samples + 2 * i);
        // Summed left to right, as runBiquad does.
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, u), _mm_mul_pd (b1, x1)),
                                                             _mm_mul_pd (b2, x2)),
                                                  _mm_mul_pd (a1, y1)),
                                      _mm_mul_pd (a2, y2));
        x2 = x1, x1 = u, y2 = y1, y1 = y;
        _mm_storeu_pd (samples + 2 * i, y);
    }
    s.x1 = fromVector (x1), s.x2 = fromVector (x2), s.y1 = fromVector (y1), s.y2 = fromVector (y2);
}

// Two single-lane sections in a chain as a wavefront in one lane pair: at step t the first runs
// sample t, the second sample t − 1 on what the first gave the step before, each rounding as
// runBiquad does (the sum left to right, nothing fused). At the block's edges the section without
// a sample keeps its states. n ≥ 1.
VANTREL_WIDE_LANES void runTwoSectionsWide (BiquadSection& first, BiquadSection& second, double* x, std::int32_t n) noexcept
{
    auto both = [] (const BiquadSection& a, const BiquadSection& b, double BiquadSection::*field)
        __attribute__ ((target ("avx2"), always_inline)) { return _mm_setr_pd (a.*field, b.*field); };
    const __m128d b0 = both (first, second, &BiquadSection::b0), b1 = both (first, second, &BiquadSection::b1),
                  b2 = both (first, second, &BiquadSection::b2), a1 = both (first, second, &BiquadSection::a1),
                  a2 = both (first, second, &BiquadSection::a2);
    __m128d x1 = both (first, second, &BiquadSection::x1), x2 = both (first, second, &BiquadSection::x2),
            y1 = both (first, second, &BiquadSection::y1), y2 = both (first, second, &BiquadSection::y2);
    auto step = [&] (__m128d u) __attribute__ ((target ("avx2"), always_inline))
    {
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, u), _mm_mul_pd (b1, x1)),
                                                             _mm_mul_pd (b2, x2)),
                                                  _mm_mul_pd (a1, y1)),
                                      _mm_mul_pd (a2, y2));
        x2 = x1, x1 = u, y2 = y1, y1 = y;
        return y;
    };
    // An edge step: the lanes of `kept` (1 first, 2 second) keep their states.
    auto edgeStep = [&] (__m128d u, int kept) __attribute__ ((target ("avx2"), always_inline))
    {
        const __m128d bx1 = x1, bx2 = x2, by1 = y1, by2 = y2;
        const __m128d y = step (u);
        const __m128d keep = _mm_castsi128_pd (_mm_set_epi64x (-((kept >> 1) & 1), -(kept & 1)));
        x1 = _mm_blendv_pd (x1, bx1, keep), x2 = _mm_blendv_pd (x2, bx2, keep);
        y1 = _mm_blendv_pd (y1, by1, keep), y2 = _mm_blendv_pd (y2, by2, keep);
        return y;
    };
    __m128d y = edgeStep (_mm_set_sd (x[0]), 2);
    for (std::int32_t t = 1; t < n; ++t)
    {
        y = step (_mm_unpacklo_pd (_mm_load_sd (x + t), y));
        _mm_storeh_pd (x + t - 1, y);
    }
    y = edgeStep (_mm_unpacklo_pd (_mm_setzero_pd(), y), 1);
    _mm_storeh_pd (x + n - 1, y);
    first.x1 = _mm_cvtsd_f64 (x1), first.x2 = _mm_cvtsd_f64 (x2), first.y1 = _mm_cvtsd_f64 (y1), first.y2 = _mm_cvtsd_f64 (y2);
    second.x1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (x1, x1)), second.x2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (x2, x2));
    second.y1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y1, y1)), second.y2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (y2, y2));
}

// The two-lane form: the first section in the low pair of the wide lanes, the second in the high.
VANTREL_WIDE_LANES void runTwoSectionsWide (BiquadSection2& first, BiquadSection2& second, Lanes2* x, std::int32_t n) noexcept
{
    const __m256d b0 = pairOf (first.b0, second.b0).v, b1 = pairOf (first.b1, second.b1).v,
                  b2 = pairOf (first.b2, second.b2).v, a1 = pairOf (first.a1, second.a1).v,
                  a2 = pairOf (first.a2, second.a2).v;
    __m256d x1 = loadPairs (first.x1, second.x1).v, x2 = loadPairs (first.x2, second.x2).v,
            y1 = loadPairs (first.y1, second.y1).v, y2 = loadPairs (first.y2, second.y2).v;
    auto step = [&] (__m256d u) __attribute__ ((target ("avx2"), always_inline))
    {
        const __m256d y = _mm256_add_pd (
            _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (b0, u), _mm256_mul_pd (b1, x1)), _mm256_mul_pd (b2, x2)),
                           _mm256_mul_pd (a1, y1)),
            _mm256_mul_pd (a2, y2));
        x2 = x1, x1 = u, y2 = y1, y1 = y;
        return y;
    };
    auto edgeStep = [&] (__m256d u, std::int64_t keepLow, std::int64_t keepHigh) __attribute__ ((target ("avx2"), always_inline))
    {
        const __m256d bx1 = x1, bx2 = x2, by1 = y1, by2 = y2;
        const __m256d y = step (u);
        const __m256d keep = _mm256_castsi256_pd (_mm256_setr_epi64x (-keepLow, -keepLow, -keepHigh, -keepHigh));
        x1 = _mm256_blendv_pd (x1, bx1, keep), x2 = _mm256_blendv_pd (x2, bx2, keep);
        y1 = _mm256_blendv_pd (y1, by1, keep), y2 = _mm256_blendv_pd (y2, by2, keep);
        return y;
    };
    auto input = [&] (__m128d sample, __m256d y) __attribute__ ((target ("avx2"), always_inline))
    {
        return _mm256_permute2f128_pd (_mm256_castpd128_pd256 (sample), y, 0x20);
    };
    double* samples = &x[0].left;
    __m256d y = edgeStep (input (_mm_loadu_pd (samples), _mm256_setzero_pd()), 0, 1);
    for (std::int32_t t = 1; t < n; ++t)
    {
        y = step (input (_mm_loadu_pd (samples + 2 * t), y));
        _mm_storeu_pd (samples + 2 * (t - 1), _mm256_extractf128_pd (y, 1));
    }
    y = edgeStep (input (_mm_setzero_pd(), y), 1, 0);
    _mm_storeu_pd (samples + 2 * (n - 1), _mm256_extractf128_pd (y, 1));
    storePairs ({ x1 }, first.x1, second.x1);
    storePairs ({ x2 }, first.x2, second.x2);
    storePairs ({ y1 }, first.y1, second.y1);
    storePairs ({ y2 }, first.y2, second.y2);
}
#endif

// A cascade of the core: two sections (24 dB/oct) as a wavefront (single-lane sections in a lane
// pair, two-lane ones in the wide lanes) where the processor has the wide lanes, any other as
// runCascade runs it.
template <typename T>
void runCoreCascade (BiquadCascadeT<T>& c, T* x, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable && n > 0 && c.count == 2 && c.sections.size() >= 2)
    {
        runTwoSectionsWide (c.sections[0], c.sections[1], x, n);
        return;
    }
#endif
    runCascade (c, x, n);
}

// The stage's input goes into its ring before the stage runs; a stage that is off forgets it.
template <typename T>
void recordStageInput (StageHistoryT<T>& h, const T* x, std::int32_t n) noexcept
{
    const auto length = static_cast<std::int32_t> (h.samples.size());
    if (length == 0 || n <= 0)
        return;
    const std::int32_t take = std::min (n, length);
    const T* from = x + (n - take);
    const std::int32_t first = std::min (take, length - h.next);
    std::copy (from, from + first, h.samples.data() + h.next);
    std::copy (from + first, from + take, h.samples.data());
    h.next = (h.next + take) % length;
    h.filled = std::min (length, h.filled + take);
    h.credit = std::min (kStageLookCredit, h.credit + n);
}

// A lone section at the internal rate.
template <typename T>
void runSection (BiquadSectionT<T>& s, T* x, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
    {
        runBiquadWide (s, x, n);
        return;
    }
#endif
    runBiquad (s, x, n);
}
} // namespace

template <typename T>
void runCoreHighPass (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    if (core.hpType == highPassNone)
        core.hpHistory.filled = 0;
    else
        recordStageInput (core.hpHistory, x, n);
    switch (core.hpType)
    {
        case highPassFirstOrder:
            runFirstOrder (core.hpFirstOrder, x, n);
            break;
        case highPassCascade:
            runCoreCascade (core.hpCascade, x, n);
            break;
        case highPassMixed:
            runFirstOrder (core.hpMixedFirstOrder, x, n);
            runBiquad (core.hpMixedSection, x, n);
            break;
        default:
            break;
    }
}


template <typename T>
void runCoreLowPass (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    if (core.lpType == lowPassNone)
        core.lpHistory.filled = 0;
    else
        recordStageInput (core.lpHistory, x, n);
    switch (core.lpType)
    {
        case lowPassSection:
            runSection (core.lpSection, x, n);
            break;
        case lowPassCascade:
            runCoreCascade (core.lpCascade, x, n);
            break;
        case lowPassThirdOrder:
            runThirdOrder (core.lpThirdOrder, x, n);
            break;
        default:
            break;
    }
}

template <typename T>
void applyBaseRateHighPass (CoreT<T>& core, AudioBlockT<T>& block) noexcept
{
    if (core.qualityCode != qualityEco)
        return;
    runCoreHighPass (core, block.samples, block.count);
}

#define VANTREL_SIDECHAIN_INSTANTIATE(T)                                                                     \
    template void applySidechainFilter<T> (std::array<FirstOrderSectionT<T>, 3>&, AudioBlockT<T>&) noexcept; \
    template void applyBaseRateHighPass<T> (CoreT<T>&, AudioBlockT<T>&) noexcept;                            \
    template void runCoreHighPass<T> (CoreT<T>&, T*, std::int32_t) noexcept;                                 \
    template void runCoreLowPass<T> (CoreT<T>&, T*, std::int32_t) noexcept;

VANTREL_SIDECHAIN_INSTANTIATE (double)
VANTREL_SIDECHAIN_INSTANTIATE (Lanes2)

#undef VANTREL_SIDECHAIN_INSTANTIATE

} // namespace vantrel::dsp
