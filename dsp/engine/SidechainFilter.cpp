// The factory sidechain filter and the core's high-pass and low-pass stages.
#include "dsp/engine/SidechainFilter.h"

#include "dsp/engine/BlockFilters.h"

#include <type_traits>

namespace vantrel::dsp
{

template <typename T>
void applySidechainFilter (std::array<FirstOrderSectionT<T>, 3>& sections, AudioBlockT<T>& block) noexcept
{
    const std::int32_t n = block.count;
    AudioBlockT<T> first, second;
    for (std::int32_t i = 0; i < n; ++i)
        first.samples[i] = second.samples[i] = block.samples[i];
    // Parallel, not cascaded: every section sees the unfiltered input.
    runFirstOrder (sections[0], first.samples, n);
    runFirstOrder (sections[1], second.samples, n);
    runFirstOrder (sections[2], block.samples, n);
    for (std::int32_t i = 0; i < n; ++i)
        block.samples[i] = (first.samples[i] + second.samples[i]) + block.samples[i];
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

namespace
{
#if defined(VANTREL_HAS_LANES4)
// The single-lane loop in code for the wide-lane processors: the three-operand forms spare the
// register copies of the baseline's two-operand ones (nothing is fused, so the bits stay). The
// two-lane loop gains nothing from it.
VANTREL_WIDE_LANES void runBiquadWide (BiquadSection& s, double* x, std::int32_t n) noexcept
{
    runBiquad (s, x, n);
}
#endif

// A lone section at the internal rate.
template <typename T>
void runSection (BiquadSectionT<T>& s, T* x, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, double>)
    {
        if (kWideLanesAvailable)
        {
            runBiquadWide (s, x, n);
            return;
        }
    }
#endif
    runBiquad (s, x, n);
}
} // namespace

template <typename T>
void runCoreLowPass (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    switch (core.lpType)
    {
        case lowPassSection:
            runSection (core.lpSection, x, n);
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
