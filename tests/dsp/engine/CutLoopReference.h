// A reference of the band structure's cut loop, written out one sample and one lane at a time in
// double precision: no vectors, no grouping of bands, no hand-over of states between frames. It is
// attached to a band filter set as its tap, takes the engine's per-sample gains and coefficients
// as each run of the loop used them, runs its own section states and records its output next to
// the engine's.
//
// Per sample, with w the wide gain and c a band's gain: a band with c ≥ w is fed forward (its
// section driven by (c − w)·x, its output added to w·x); the bands with c < w share one delay-free
// loop, each section driven by −B·y with B = w/c − 1, so that
//   y = (w·x + Σ forward outputs + Σ loop memories) / (1 + Σ B·b0).
// Driving −B·y and adding is the same filter as driving B·y and subtracting, with every state
// negated; the sections then carry over without a sign flip where a band crosses w.
//
// A Surgical band runs w·A + (1 − w)·B of its two reference designs, with the weight w of its gain
// from the compensation polynomials, unclamped: the reference blends for itself.
//
// The sections' states are the reference's own from the first run on. They are taken from the
// engine again only where something outside the loop moved them between two runs (a redesign's
// hand-over, a band switched on, the static path or solo listening, the guard): each run's entry
// states are compared with the engine's exit states of the run before.
#pragma once

#include "dsp/base/CutLoopTap.h"
#include "dsp/base/EngineRecords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::dsp::test
{

template <typename T>
class CutLoopReference final : public CutLoopTapT<T>
{
public:
    static constexpr std::size_t kLanes = laneCount<T>;

    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        bool operator== (const State& o) const noexcept { return x1 == o.x1 && x2 == o.x2 && y1 == o.y1 && y2 == o.y2; }
    };

    // Per lane, in run order: the engine's loop output and the reference's, the cascade of single
    // inverses Π 1/(1 + B·N) on states of its own from the first run, taken down as a factor falls
    // (what the response is drawn from, with the same gains), and the wide gain.
    std::vector<double> engine[kLanes], reference[kLanes], cascadeOutput[kLanes], wides[kLanes];
    // Samples of runs the engine took as a cascade of single inverses (the reference never does).
    std::vector<bool> cascade;
    int runs = 0, resyncs = 0;
    // The largest |input| and wide gain any run took.
    double inputPeak = 0.0, widePeak = 0.0;

    void attach (BandFilterSetT<T>& set) noexcept { set.cutLoopTap = this; }

    void entering (const BandFilterSetT<T>& set) noexcept override
    {
        for (std::size_t b = 0; b < kBands; ++b)
            for (std::size_t l = 0; l < kLanes; ++l)
            {
                const State now = stateOf (set.sectionsA[b], l);
                if (! known || ! (now == engineExit[b][l]))
                {
                    own[b][l] = now;
                    resyncs += known ? 1 : 0;
                }
            }
        known = true;
    }

    void ran (const BandFilterSetT<T>& set, const CutLoopRunT<T>& run) noexcept override
    {
        ++runs;
        for (std::int32_t j = 0; j < run.count; ++j)
        {
            const T* row = run.gains + j * run.rowStride;
            for (std::size_t l = 0; l < kLanes; ++l)
            {
                const double x = laneAt (run.x[j], l), w = laneAt (row[kWideBand], l);
                inputPeak = std::max (inputPeak, std::fabs (x));
                widePeak = std::max (widePeak, w);
                double s = w * x, memories = 0.0, loop = 0.0;
                double input[kBands] {}, memory[kBands] {}, factor[kBands] {}, b0[kBands] {};
                Coefficients c[kBands];
                for (std::size_t b = 0; b < kBands; ++b)
                {
                    if (! set.active[b])
                        continue;
                    const double g = laneAt (row[b], l);
                    c[b] = coefficientsFor (set, run.coefficients, b, g);
                    const State& st = own[b][l];
                    memory[b] = c[b].b1 * st.x1 + c[b].b2 * st.x2 + c[b].a1 * st.y1 + c[b].a2 * st.y2;
                    b0[b] = c[b].b0;
                    if (g >= w)
                    {
                        input[b] = (g - w) * x;
                        s += b0[b] * input[b] + memory[b];
                    }
                    else
                    {
                        factor[b] = w / g - 1.0;
                        memories += memory[b];
                        loop += factor[b] * b0[b];
                    }
                }
                const double y = (s + memories) / (1.0 + loop);
                // The cascade: the members fed forward add to w·x, then each cut's inverse in band order.
                double yc = w * x, cascadeMemory[kBands] {};
                for (std::size_t b = 0; b < kBands; ++b)
                {
                    if (! set.active[b])
                        continue;
                    // A cut's states stand for the factor that drove them: taken down as it falls.
                    State& cs = cascadeStates[b][l];
                    if (factor[b] > 0.0 && cascadeFactors[b][l] > factor[b])
                    {
                        const double k = factor[b] / cascadeFactors[b][l];
                        cs = { cs.x1 * k, cs.x2 * k, cs.y1 * k, cs.y2 * k };
                    }
                    cascadeFactors[b][l] = factor[b];
                    cascadeMemory[b] = c[b].b1 * cs.x1 + c[b].b2 * cs.x2 + c[b].a1 * cs.y1 + c[b].a2 * cs.y2;
                    if (factor[b] == 0.0)
                        yc += b0[b] * input[b] + cascadeMemory[b];
                }
                for (std::size_t b = 0; b < kBands; ++b)
                {
                    if (! set.active[b])
                        continue;
                    double u = input[b];
                    if (factor[b] != 0.0)
                    {
                        yc = (yc + cascadeMemory[b]) / (1.0 + factor[b] * b0[b]);
                        u = -factor[b] * yc;
                    }
                    step (cascadeStates[b][l], u, b0[b] * u + cascadeMemory[b]);
                }
                cascadeOutput[l].push_back (yc);
                for (std::size_t b = 0; b < kBands; ++b)
                {
                    if (! set.active[b])
                        continue;
                    const double u = factor[b] != 0.0 ? -factor[b] * y : input[b];
                    step (own[b][l], u, b0[b] * u + memory[b]);
                }
                engine[l].push_back (laneAt (run.y[j], l));
                reference[l].push_back (y);
                wides[l].push_back (w);
            }
            cascade.push_back (run.cascade);
        }
        for (std::size_t b = 0; b < kBands; ++b)
            for (std::size_t l = 0; l < kLanes; ++l)
                engineExit[b][l] = stateOf (set.sectionsA[b], l);
    }

    // The largest departure of the engine from the reference, and the largest reference output.
    struct Departure
    {
        double largest = 0.0, peak = 0.0;
        std::size_t at = 0, lane = 0;
    };
    Departure departure() const
    {
        Departure d;
        for (std::size_t l = 0; l < kLanes; ++l)
        {
            const std::size_t size = engine[l].size();
            for (std::size_t i = 0; i < size; ++i)
            {
                d.peak = std::max (d.peak, std::fabs (reference[l][i]));
                const double e = std::fabs (engine[l][i] - reference[l][i]);
                if (! (e <= d.largest))
                {
                    d.largest = e;
                    d.at = i;
                    d.lane = l;
                }
            }
        }
        return d;
    }

private:
    static constexpr std::size_t kBands = static_cast<std::size_t> (kBandCount);

    struct Coefficients
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // A section's step: input u, output out.
    static void step (State& s, double u, double out) noexcept
    {
        s.x2 = s.x1;
        s.x1 = u;
        s.y2 = s.y1;
        s.y1 = out;
    }

    static State stateOf (const BiquadSectionT<T>& s, std::size_t lane) noexcept
    {
        return { laneAt (s.x1, lane), laneAt (s.x2, lane), laneAt (s.y1, lane), laneAt (s.y2, lane) };
    }

    // The weight of design A (at gain 1.01) against design B (at gain 4) for the gain g: a
    // polynomial in the folded gain, capped at 9 for a bell and at 4 for a shelf, whose
    // coefficients are cubics in Q; 1 for any other code.
    static double surgicalWeight (std::int32_t code, double g, double q) noexcept
    {
        const double a = g < 1.0 ? 1.0 / g : g;
        if (code == 1)
        {
            const double c = std::min (a, 9.0);
            return ((((-0.0001776630385 * c + 0.005247255) * c - 0.061323262) * c + 0.363591163) * c - 1.242257667) * c
                 + 1.916435448;
        }
        if (code == 2)
        {
            static constexpr double k[6][4] = { { -0.458810799, 2.065401007, -1.331619639, 2.7467064 },
                                                { 0.78273531, -3.762017869, 1.971546069, -2.567105098 },
                                                { -0.511600195, 2.661780046, -1.260665915, 1.299677401 },
                                                { 0.166555945, -0.940504488, 0.430476603, -0.398343137 },
                                                { -0.027329201, 0.166310241, -0.075963772, 0.06517162 },
                                                { 0.001807132, -0.011710981, 0.005384571, -0.004359424 } };
            const double c = std::min (a, 4.0);
            double w = 0.0, power = 1.0;
            for (const auto& p : k)
            {
                w += (((p[0] * q + p[1]) * q + p[2]) * q + p[3]) * power;
                power *= c;
            }
            return w;
        }
        return 1.0;
    }

    static Coefficients coefficientsFor (const BandFilterSetT<T>& set, CutLoopCoefficients kind, std::size_t b,
                                         double g) noexcept
    {
        const BiquadSectionT<T>& a = set.sectionsA[b];
        if (kind == CutLoopCoefficients::own)
            return { a.b0, a.b1, a.b2, a.a1, a.a2 };
        const BiquadSectionT<T>& r = set.sectionsB[b];
        const double w = surgicalWeight (set.qCompCodes[b], g, set.sectionQs[b]), v = 1.0 - w;
        return { w * a.b0 + v * r.b0, w * a.b1 + v * r.b1, w * a.b2 + v * r.b2, w * a.a1 + v * r.a1, w * a.a2 + v * r.a2 };
    }

    State own[kBands][kLanes] {}, engineExit[kBands][kLanes] {}, cascadeStates[kBands][kLanes] {};
    double cascadeFactors[kBands][kLanes] {};
    bool known = false;
};

} // namespace vantrel::dsp::test
