// Weighing the states a pass-filter stage keeps over a redesign against its recent input.
//
// A redesign keeps the stage's states so that the sound goes on. They are the old design's
// response to the input, where the new design's own states would be its response to the same
// input; from the kept ones the stage's output differs from what the new design gives for the input
// by the free response of the difference. For ordinary moves that stays about the signal's size
// (the new corner's own onset). After a steep high-pass jumped from its top corner to a low one
// at a high rate, the old sections' outputs fitted the new sections' inputs so badly that the
// cascade rang to nearly four times what the new design gives for the input. The stage's input is
// kept in a ring, so the new design's states are found by running it over the ring from rest (its
// memory fades within the ring, or to a few per mille of it there). Only where the difference's
// free response passes kIncompatibleRing times what the new design gives for the ring's input are
// the states set to those, and the stage goes on as the new design for the input; elsewhere
// nothing is touched, so the output stays bit for bit what it was.
#pragma once

#include "dsp/base/FilterRecords.h"
#include "dsp/base/Lanes2.h"
#include "dsp/design/StateHandover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel::dsp
{

namespace stagehandover
{
// The largest difference a hand-over may ring out to, in times the new design's peak for the ring's
// input, or where that design takes out most of it, kInputShare of the input's peak: an ordinary
// move (a corner's jump from 711 to 40 Hz at 96 dB/oct) rings out to about once the design's
// peak, and what a corner raised over a low signal leaves to ring out stays within the input's.
constexpr double kIncompatibleRing = 2.5;
constexpr double kInputShare = 0.75;
// The new design's memory is taken as faded after e^−7 of its slowest pole's envelope.
constexpr double kMemoryFade = 7.0;
constexpr int kMaxStageSections = kMaxCascadeSections + 1;

// One section of one lane: y = Σ b[k]·x[n−k] + Σ a[k]·y[n−k] (feedback added), states 1..order.
struct Section
{
    int order = 2;
    double b[4] {}, a[4] {}, x[4] {}, y[4] {};

    double run (double in) noexcept
    {
        double v = b[0] * in;
        for (int k = 1; k <= order; ++k)
            v += b[k] * x[k] + a[k] * y[k];
        for (int k = order; k > 1; --k)
        {
            x[k] = x[k - 1];
            y[k] = y[k - 1];
        }
        x[1] = in;
        y[1] = v;
        return v;
    }

    double slowestRadius() const noexcept
    {
        if (order == 1)
            return std::fabs (a[1]);
        if (order == 2)
            return handover::slowestPoleRadius (a[1], a[2]);
        // A bound on every root of z³ − a1·z² − a2·z − a3 (Cauchy), as the third-order probe takes it.
        const double bound = std::max ({ std::fabs (a[1]), std::sqrt (std::fabs (a[2])), std::cbrt (std::fabs (a[3])) });
        return std::fabs (a[1]) + std::fabs (a[2]) + std::fabs (a[3]) >= 0.999 ? 0.99999 : std::min (0.9999, bound);
    }
};

struct Stage
{
    int count = 0;
    Section sections[kMaxStageSections];

    double run (double in) noexcept
    {
        for (int i = 0; i < count; ++i)
            in = sections[i].run (in);
        return in;
    }
};

template <typename T>
void load (Section& d, const FirstOrderSectionT<T>& s, std::size_t lane) noexcept
{
    d = {};
    d.order = 1;
    d.b[0] = s.b0, d.b[1] = s.b1, d.a[1] = s.a1;
    d.x[1] = laneAt (s.x1, lane), d.y[1] = laneAt (s.y1, lane);
}

template <typename T>
void load (Section& d, const BiquadSectionT<T>& s, std::size_t lane) noexcept
{
    d = {};
    d.order = 2;
    d.b[0] = s.b0, d.b[1] = s.b1, d.b[2] = s.b2, d.a[1] = s.a1, d.a[2] = s.a2;
    d.x[1] = laneAt (s.x1, lane), d.x[2] = laneAt (s.x2, lane);
    d.y[1] = laneAt (s.y1, lane), d.y[2] = laneAt (s.y2, lane);
}

template <typename T>
void load (Section& d, const ThirdOrderSectionT<T>& s, std::size_t lane) noexcept
{
    d = {};
    d.order = 3;
    d.b[0] = s.b0, d.b[1] = s.b1, d.b[2] = s.b2, d.b[3] = s.b3, d.a[1] = s.a1, d.a[2] = s.a2, d.a[3] = s.a3;
    d.x[1] = laneAt (s.x1, lane), d.x[2] = laneAt (s.x2, lane), d.x[3] = laneAt (s.x3, lane);
    d.y[1] = laneAt (s.y1, lane), d.y[2] = laneAt (s.y2, lane), d.y[3] = laneAt (s.y3, lane);
}

template <typename T>
void store (const Section& d, FirstOrderSectionT<T>& s, std::size_t lane) noexcept
{
    laneAt (s.x1, lane) = d.x[1], laneAt (s.y1, lane) = d.y[1];
}

template <typename T>
void store (const Section& d, BiquadSectionT<T>& s, std::size_t lane) noexcept
{
    laneAt (s.x1, lane) = d.x[1], laneAt (s.x2, lane) = d.x[2];
    laneAt (s.y1, lane) = d.y[1], laneAt (s.y2, lane) = d.y[2];
}

template <typename T>
void store (const Section& d, ThirdOrderSectionT<T>& s, std::size_t lane) noexcept
{
    laneAt (s.x1, lane) = d.x[1], laneAt (s.x2, lane) = d.x[2], laneAt (s.x3, lane) = d.x[3];
    laneAt (s.y1, lane) = d.y[1], laneAt (s.y2, lane) = d.y[2], laneAt (s.y3, lane) = d.y[3];
}

// Sets one lane's states (stage: the new coefficients over the kept states) to the new design's
// for the ring's input where the kept ones ring away from it; returns whether it did.
template <typename T>
bool reseatLane (Stage& stage, const StageHistoryT<T>& history, std::size_t lane) noexcept
{
    const auto size = static_cast<std::int32_t> (history.samples.size());
    if (stage.count == 0 || history.filled <= 0 || size == 0)
        return false;
    double rho = 0.0;
    for (int i = 0; i < stage.count; ++i)
        rho = std::max (rho, stage.sections[i].slowestRadius());
    if (! (rho < 1.0)) // not a stable design: the hand-over's own checks and the guard see to it
        return false;
    const double memory = std::min<double> (size, 64.0 + kMemoryFade / (1.0 - rho));
    const auto used = std::min (history.filled, static_cast<std::int32_t> (memory));

    Stage fresh = stage;
    for (int i = 0; i < fresh.count; ++i)
        for (int k = 1; k <= 3; ++k)
            fresh.sections[i].x[k] = fresh.sections[i].y[k] = 0.0;
    double level = 0.0, designed = 0.0;
    std::int32_t at = (history.next - used + size) % size;
    for (std::int32_t i = 0; i < used; ++i)
    {
        const double v = laneAt (history.samples[(std::size_t) at], lane);
        level = std::max (level, std::fabs (v));
        designed = std::max (designed, std::fabs (fresh.run (v)));
        at = at + 1 == size ? 0 : at + 1;
    }
    if (! (level > 0.0) || ! std::isfinite (level))
        return false;

    Stage difference = stage;
    for (int i = 0; i < stage.count; ++i)
        for (int k = 1; k <= 3; ++k)
        {
            difference.sections[i].x[k] -= fresh.sections[i].x[k];
            difference.sections[i].y[k] -= fresh.sections[i].y[k];
        }
    const double limit = kIncompatibleRing * std::max (designed, kInputShare * level);
    const auto length = static_cast<std::int32_t> (memory);
    double peak = 0.0;
    for (std::int32_t n = 0; n < length && peak <= limit; ++n)
    {
        const double v = std::fabs (difference.run (0.0));
        peak = v > peak || ! (v == v) ? v : peak;
    }
    if (peak <= limit)
        return false;
    for (int i = 0; i < stage.count; ++i)
        for (int k = 1; k <= 3; ++k)
        {
            stage.sections[i].x[k] = fresh.sections[i].x[k];
            stage.sections[i].y[k] = fresh.sections[i].y[k];
        }
    return true;
}
} // namespace stagehandover

// Call after a redesign of a stage whose states were kept: the sections in the order they run.
// Returns whether any lane's states were set to the new design's.
template <typename T, typename... S>
bool reseatIncompatibleStates (const StageHistoryT<T>& history, S&... sections) noexcept
{
    bool any = false;
    for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
    {
        stagehandover::Stage stage;
        int i = 0;
        ((stagehandover::load (stage.sections[i++], sections, lane)), ...);
        stage.count = i;
        if (! stagehandover::reseatLane (stage, history, lane))
            continue;
        any = true;
        i = 0;
        ((stagehandover::store (stage.sections[i++], sections, lane)), ...);
    }
    return any;
}

template <typename T>
bool reseatIncompatibleStates (const StageHistoryT<T>& history, BiquadSectionT<T>* sections, std::int32_t count) noexcept
{
    bool any = false;
    const int n = std::min<int> (count, stagehandover::kMaxStageSections);
    for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
    {
        stagehandover::Stage stage;
        for (int i = 0; i < n; ++i)
            stagehandover::load (stage.sections[i], sections[i], lane);
        stage.count = n;
        if (! stagehandover::reseatLane (stage, history, lane))
            continue;
        any = true;
        for (int i = 0; i < n; ++i)
            stagehandover::store (stage.sections[i], sections[i], lane);
    }
    return any;
}

} // namespace vantrel::dsp
