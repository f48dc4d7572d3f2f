// The factory sidechain filter and the core's high-pass and low-pass stages.
#include "dsp/engine/SidechainFilter.h"

#include "dsp/engine/BlockFilters.h"

namespace vantrel::dsp
{

template <typename T>
void applySidechainFilter (std::array<FirstOrderSectionT<T>, 3>& sections, AudioBlockT<T>& block) noexcept
{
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
