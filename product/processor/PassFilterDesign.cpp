// High-pass and low-pass designs of the cores.
#include "product/processor/PassFilterDesign.h"

#include "dsp/design/SlopePrototypes.h"
#include "dsp/design/StageHandover.h"
#include "dsp/design/StateHandover.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr double kPi = 3.141592653589793;
// Prewarp of the third-order Bessel low-pass so that its −3 dB point lands at the corner.
constexpr double kBessel3Prewarp = 1.7556723686812092;
// The second-order Bessel low-pass is designed at the corner over this factor for the same reason.
constexpr double kBessel2Scale = 1.361654;
// √(1 + √2): the "Eco" low-pass's matched corner.
constexpr double kMatchedCornerScale = 1.5537739740300371;
constexpr double kMaxHighPassCorner = 0.25;

template <typename T>
void clear (dsp::FirstOrderSectionT<T>& s) noexcept { s.x1 = s.y1 = T {}; }
template <typename T>
void clear (dsp::BiquadSectionT<T>& s) noexcept { s.x1 = s.x2 = s.y1 = s.y2 = T {}; }
template <typename T>
void clear (dsp::ThirdOrderSectionT<T>& s) noexcept { s.x1 = s.x2 = s.x3 = s.y1 = s.y2 = s.y3 = T {}; }

// Whether a redesign left a section's coefficients as they were (its states then need no look).
template <typename T>
bool sameDesign (const dsp::FirstOrderSectionT<T>& a, const dsp::FirstOrderSectionT<T>& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.a1 == b.a1;
}
template <typename T>
bool sameDesign (const dsp::BiquadSectionT<T>& a, const dsp::BiquadSectionT<T>& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}
template <typename T>
bool sameDesign (const dsp::ThirdOrderSectionT<T>& a, const dsp::ThirdOrderSectionT<T>& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.b3 == b.b3 && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
}

// Kept states ring away from a new design only where its corner jumped: a move within this factor
// of the last corner (a sweep's or an automation's steps) keeps them without the look over the ring,
// which would cost each step up to two runs of the stage over it. A jump looks only where the stage
// has earned the look by running as many samples as the ring holds since the last one: a 120 dB/oct
// high-pass automated between 10 Hz and 20 kHz every 32 frames at Insane took 4.4 s a second of
// audio with a look at every jump (0.8 s without).
constexpr double kFarCornerMove = 2.0;

template <typename T>
void noteCorner (dsp::StageHistoryT<T>& history, double W) noexcept
{
    const bool far = ! (history.corner > 0.0) || std::max (W / history.corner, history.corner / W) >= kFarCornerMove;
    history.farMove = far && history.credit >= dsp::kStageHistoryLength;
    if (history.farMove)
        history.credit -= dsp::kStageHistoryLength;
    history.corner = W;
}

// After a redesign that kept a stage's states: where the stage's form stayed and its
// coefficients moved, the kept states are weighed against the stage's recent input.
template <typename T, typename... S>
void weighKeptStates (const dsp::StageHistoryT<T>& history, bool kept, bool moved, S&... sections) noexcept
{
    if (kept && moved && history.farMove)
        dsp::reseatIncompatibleStates (history, sections...);
}

template <typename T>
void setPassThrough (dsp::BiquadSectionT<T>& s) noexcept
{
    s.b0 = 1.0;
    s.b1 = s.b2 = s.a1 = s.a2 = 0.0;
    s.a0 = 1.0;
}

template <typename T>
void firstOrderHighPass (dsp::FirstOrderSectionT<T>& s, double K) noexcept
{
    const double g = K + 1.0;
    s.b0 = K / g;
    s.b1 = -K / g;
    s.a1 = -(1.0 - K) / g;
}

// A cascade of n sections from prototypes; a change of form restarts every state, the sections
// that stay keep theirs, new ones start at rest, and states that no longer fit the design for the
// recent input are set to the design's. Grows within the reserved storage.
template <typename T>
void designCascade (dsp::BiquadCascadeT<T>& cascade, const dsp::StageHistoryT<T>& history, bool formChanged,
                    const SlopePrototypeTable::Sections& proto, std::int32_t n, double K) noexcept
{
    bool moved = cascade.count != n;
    if (formChanged)
        for (auto& s : cascade.sections)
            clear (s);
    const auto count = (std::size_t) n;
    if (cascade.sections.size() < count)
    {
        const auto kept = cascade.sections.size();
        cascade.sections.resize (count); // within the reserved capacity
        for (auto i = kept; i < count; ++i)
            cascade.sections[i] = dsp::BiquadSectionT<T> {};
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto before = cascade.sections[i];
        dsp::applyBilinear (cascade.sections[i], proto[i], K);
        moved = moved || ! sameDesign (before, cascade.sections[i]);
        dsp::settleInheritedStates (cascade.sections[i]);
    }
    cascade.count = n;
    if (! formChanged && moved && history.farMove)
        dsp::reseatIncompatibleStates (history, cascade.sections.data(), n);
}
} // namespace

template <typename T>
void designHighPass (dsp::CoreT<T>& core, const SlopePrototypeTable& slopes, bool on, std::int32_t slope, double hz,
                     double fs, std::int32_t factor) noexcept
{
    if (! on)
    {
        core.hpType = dsp::highPassNone;
        return;
    }
    const double W = std::min (kMaxHighPassCorner, hz / fs / std::max (1, factor) * core.hpRateRatio);
    const double K = 1.0 / std::tan (kPi * W);
    const auto previous = core.hpType;
    noteCorner (core.hpHistory, W);

    if (slope == 6)
    {
        if (previous != dsp::highPassFirstOrder)
            clear (core.hpFirstOrder);
        const auto before = core.hpFirstOrder;
        firstOrderHighPass (core.hpFirstOrder, K);
        weighKeptStates (core.hpHistory, previous == dsp::highPassFirstOrder, ! sameDesign (before, core.hpFirstOrder),
                         core.hpFirstOrder);
        core.hpType = dsp::highPassFirstOrder;
    }
    else if (slope == 18)
    {
        if (previous != dsp::highPassMixed)
        {
            clear (core.hpMixedFirstOrder);
            clear (core.hpMixedSection);
        }
        const auto beforeFirst = core.hpMixedFirstOrder;
        const auto beforeSection = core.hpMixedSection;
        firstOrderHighPass (core.hpMixedFirstOrder, K);
        // Second-order high-pass with Q 1.
        const double w = 2.0 * kPi * W;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / 2.0;
        auto& s = core.hpMixedSection;
        s.b0 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.b2 = s.b0;
        s.a0 = 1.0;
        s.a1 = 2.0 * c / (1.0 + alpha);
        s.a2 = -(1.0 - alpha) / (1.0 + alpha);
        dsp::settleInheritedStates (s);
        weighKeptStates (core.hpHistory, previous == dsp::highPassMixed,
                         ! sameDesign (beforeFirst, core.hpMixedFirstOrder) || ! sameDesign (beforeSection, s),
                         core.hpMixedFirstOrder, s);
        core.hpType = dsp::highPassMixed;
    }
    else
    {
        const std::int32_t n = std::max (1, std::min (SlopePrototypeTable::kMaxSections, slope / 12));
        const double Kc = 2.0 * kPi * W < kPi ? K : 0.0;
        designCascade (core.hpCascade, core.hpHistory, previous != dsp::highPassCascade, slopes.get (core.surgical, true, n), n, Kc);
        core.hpType = dsp::highPassCascade;
    }
}

template <typename T>
void designLowPass (dsp::CoreT<T>& core, const SlopePrototypeTable& slopes, bool on, std::int32_t slope, double hz,
                    double fs, std::int32_t factor) noexcept
{
    if (! on)
    {
        core.lpType = dsp::lowPassNone;
        return;
    }
    const double W = hz / fs / std::max (1, factor);
    const auto previous = core.lpType;
    noteCorner (core.lpHistory, W);
    auto& s = core.lpSection;

    if (core.qualityCode == dsp::qualityEco)
    {
        // One matched second-order low-pass whatever the slope.
        const double w = 2.0 * kPi * std::min (kMaxHighPassCorner, W) * kMatchedCornerScale;
        const double c = std::cos (w);
        const double p = 1.0 / (1.0 + std::pow (kPi / (2.0 * w), 2.0));
        const double A = 3.0 * p * (c + 1.0) + 2.0 * p * p * (c - 1.0);
        const double B = p * (c + 1.0) + 2.0 * p * p * (c - 1.0);
        const double r = std::sqrt ((4.0 * p * p - 1.0) * p * (c * c - 1.0) / ((B - c + 1.0) * (A + c - 1.0)));
        const double u = std::sqrt (p) / r;
        const double Tn = p + 1.0 + u;
        if (previous != dsp::lowPassSection)
            clear (s);
        const auto before = s;
        s.b0 = p * (p + 1.0 + u) / Tn;
        s.b1 = -2.0 * p * (p - 1.0) / Tn;
        s.b2 = p * (p + 1.0 - u) / Tn;
        s.a0 = 1.0;
        s.a1 = -2.0 * (p - 1.0) / Tn;
        s.a2 = -(p + 1.0 - u) / Tn;
        dsp::settleInheritedStates (s);
        weighKeptStates (core.lpHistory, previous == dsp::lowPassSection, ! sameDesign (before, s), s);
        core.lpType = dsp::lowPassSection;
        return;
    }

    if (slope == 18)
    {
        auto& t = core.lpThirdOrder;
        if (previous != dsp::lowPassThirdOrder)
            clear (t);
        const auto before = t;
        if (W >= 0.5)
        {
            t.b0 = 1.0;
            t.b1 = t.b2 = t.b3 = t.a1 = t.a2 = t.a3 = 0.0;
        }
        else
        {
            const double K = kBessel3Prewarp / std::tan (kPi * W);
            const double K2 = K * K, K3 = K2 * K;
            const double D = K3 + 6.0 * K2 + 15.0 * K + 15.0;
            t.b0 = 15.0 / D;
            t.b1 = 45.0 / D;
            t.b2 = 45.0 / D;
            t.b3 = 15.0 / D;
            t.a1 = (3.0 * K3 + 6.0 * K2 - 15.0 * K - 45.0) / D;
            t.a2 = (-3.0 * K3 + 6.0 * K2 + 15.0 * K - 45.0) / D;
            t.a3 = (K3 - 6.0 * K2 + 15.0 * K - 15.0) / D;
        }
        t.a0 = 1.0;
        dsp::settleInheritedStates (t);
        weighKeptStates (core.lpHistory, previous == dsp::lowPassThirdOrder, ! sameDesign (before, t), t);
        core.lpType = dsp::lowPassThirdOrder;
    }
    else if (slope >= 24)
    {
        const std::int32_t n = std::max (1, std::min (SlopePrototypeTable::kMaxSections, slope / 12));
        const double K = 2.0 * kPi * W < kPi ? 1.0 / std::tan (kPi * W) : 0.0;
        designCascade (core.lpCascade, core.lpHistory, previous != dsp::lowPassCascade, slopes.get (core.surgical, false, n), n, K);
        core.lpType = dsp::lowPassCascade;
    }
    else
    {
        if (previous != dsp::lowPassSection)
            clear (s);
        const auto before = s;
        if (slope == 12)
        {
            const double Wb = W / kBessel2Scale;
            if (Wb < 0.5)
            {
                const double w = 2.0 * kPi * Wb;
                const double c = std::cos (w), sn = std::sin (w);
                const double L = 3.0 * sn + 4.0 - 2.0 * c;
                s.b0 = 3.0 * (1.0 - c) / L;
                s.b1 = 2.0 * s.b0;
                s.b2 = s.b0;
                s.a0 = 1.0;
                s.a1 = (8.0 * c - 4.0) / L;
                s.a2 = (2.0 * c + 3.0 * sn - 4.0) / L;
            }
            else
            {
                setPassThrough (s);
            }
        }
        else if (W < 0.5)
        {
            const double K = 1.0 / std::tan (kPi * W);
            const double g = K + 1.0;
            s.b0 = 1.0 / g;
            s.b1 = 1.0 / g;
            s.b2 = 0.0;
            s.a0 = 1.0;
            s.a1 = -(1.0 - K) / g;
            s.a2 = 0.0;
        }
        else
        {
            setPassThrough (s);
        }
        dsp::settleInheritedStates (s);
        weighKeptStates (core.lpHistory, previous == dsp::lowPassSection, ! sameDesign (before, s), s);
        core.lpType = dsp::lowPassSection;
    }
}

template void designHighPass<double> (dsp::ChannelCore&, const SlopePrototypeTable&, bool, std::int32_t, double, double, std::int32_t) noexcept;
template void designHighPass<dsp::Lanes2> (dsp::StereoCore&, const SlopePrototypeTable&, bool, std::int32_t, double, double, std::int32_t) noexcept;
template void designLowPass<double> (dsp::ChannelCore&, const SlopePrototypeTable&, bool, std::int32_t, double, double, std::int32_t) noexcept;
template void designLowPass<dsp::Lanes2> (dsp::StereoCore&, const SlopePrototypeTable&, bool, std::int32_t, double, double, std::int32_t) noexcept;
} // namespace vantrel
