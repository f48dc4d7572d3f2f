// The factory sidechain filter and the core's high-pass and low-pass stages.
#include "dsp/engine/SidechainFilter.h"

#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/Lanes4.h"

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

template <typename T>
void runCoreHighPass (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    switch (core.hpType)
    {
        case highPassFirstOrder:
            runFirstOrder (core.hpFirstOrder, x, n);
            break;
        case highPassCascade:
            runCascade (core.hpCascade, x, n);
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
    switch (core.lpType)
    {
        case lowPassSection:
            runBiquad (core.lpSection, x, n);
            break;
        case lowPassCascade:
            runCascade (core.lpCascade, x, n);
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
