// Band filter banks of the dynamic path.
#include "dsp/engine/BandBanks.h"

#include "dsp/design/CutLoop.h"
#include "dsp/design/QCompensation.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/CutForm.h"
#include "dsp/engine/Lanes4.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/StateHandover.h"

namespace vantrel::dsp
{

template <typename T>
void refreshSurgicalSection (BandFilterSetT<T>& set, std::size_t b, double c) noexcept
{
    if (set.cachedSectionGains[b] == T (c))
        return;
    set.cachedSectionGains[b] = T (c);
    const double q = qCompensation (set.qCompCodes[b], c, set.sectionQs[b]);
    const auto blend = blendReferenceSections (coefficientsOf (set.sectionsA[b]), coefficientsOf (set.sectionsB[b]), q);
    auto& s = set.sectionsC[b];
    s.b0 = blend.b0;
    s.b1 = blend.b1;
    s.b2 = blend.b2;
    s.a1 = blend.a1;
    s.a2 = blend.a2;
}

template void refreshSurgicalSection<double> (BandFilterSet&, std::size_t, double) noexcept;
template void refreshSurgicalSection<Lanes2> (BandFilterSet2&, std::size_t, double) noexcept;

namespace
{
// Solo: the sum of the selected bands' sections driven by their gains, then (codes 1 and 2) the
// hysteresis stage on that sum.
void soloBank (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g, bool surgical) noexcept
{
    const std::int32_t n = block.count;
    double out[kAudioBlockCapacity] {};
    set.lastCutFactors = {};
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! set.active[b] || ! set.bandSelected[b])
            continue;
        auto& state = set.sectionsA[b];
        for (std::int32_t j = 0; j < n; ++j)
        {
            const double c = g.gains[j][b];
            if (surgical)
                refreshSurgicalSection (set, b, c);
            const auto& coeffs = surgical ? set.sectionsC[b] : set.sectionsA[b];
            const double u = c * block.samples[j];
            const double y = coeffs.b0 * u + biquadMemory (state, coeffs);
            advanceBiquad (state, u, y);
            out[j] += y;
        }
    }
    if (hasSaturationStages (set.qualityCode))
        processHysteresisStage (set.hysteresis, out, n, kNonlinearStageLevel);
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

// The per-sample loop of the Count cut bands cuts[0..Count) (solved together, not in cascade) with
// the bands two at a time in a lane pair: each lane takes its band's steps of the one-band loop
// below in their order, and the frame's sums still add band by band. An odd count leaves the last
// pair's right lane empty (no coefficients, no state, a gain level with w).
template <std::size_t Count>
void solveCutsInPairs (BandFilterSet& set, const std::size_t* cuts, double* out, const double* x,
                       const BandGainBlock& g, std::int32_t n) noexcept
{
    constexpr std::size_t pairs = (Count + 1) / 2;
    BiquadPair2 sections[pairs] {};
    Lanes2 last[pairs] {};
    VANTREL_UNROLLED
    for (std::size_t k = 0; k < Count; ++k)
    {
        const auto& sec = set.sectionsA[cuts[k]];
        auto& p = sections[k / 2];
        const std::size_t lane = k % 2;
        for (auto [to, from] : { std::pair { &p.b0, sec.b0 }, { &p.b1, sec.b1 }, { &p.b2, sec.b2 }, { &p.a1, sec.a1 },
                                 { &p.a2, sec.a2 }, { &p.x1, sec.x1 }, { &p.x2, sec.x2 }, { &p.y1, sec.y1 }, { &p.y2, sec.y2 } })
            laneAt (*to, lane) = from;
        laneAt (last[k / 2], lane) = set.lastCutFactors[cuts[k]];
    }

    for (std::int32_t j = 0; j < n; ++j)
    {
        const double* const gains = g.gains[j];
        const double w = gains[kWideBand];
        double s = out[j], memorySum = 0.0, loop = 0.0;
        Lanes2 memory[pairs], factor[pairs], input[pairs];
        bool forward[2 * pairs];
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < pairs; ++p)
        {
            const std::size_t k = 2 * p;
            const Lanes2 c (gains[cuts[k]], k + 1 < Count ? gains[cuts[k + 1]] : w);
            forward[k] = c.left >= w;
            forward[k + 1] = c.right >= w;
            Lanes2 f = Lanes2 (w) / c - 1.0;
            if (forward[k])
                f.left = 0.0;
            if (forward[k + 1])
                f.right = 0.0;
            followLoopFactor (sections[p], last[p], f);
            memory[p] = biquadMemory (sections[p], sections[p]);
            factor[p] = f;
            input[p] = (c - w) * x[j];
        }
        VANTREL_UNROLLED
        for (std::size_t k = 0; k < Count; ++k)
        {
            const std::size_t p = k / 2, lane = k % 2;
            const double b0 = laneAt (sections[p].b0, lane);
            if (forward[k])
                s += b0 * laneAt (input[p], lane) + laneAt (memory[p], lane);
            else
            {
                memorySum += laneAt (memory[p], lane);
                loop += laneAt (factor[p], lane) * b0;
            }
        }
        const double y = (s + memorySum) / (1.0 + loop);
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < pairs; ++p)
        {
            auto& sec = sections[p];
            Lanes2 u = -factor[p] * Lanes2 (y);
            if (forward[2 * p])
                u.left = input[p].left;
            if (forward[2 * p + 1])
                u.right = input[p].right;
            advanceBiquad (sec, u, sec.b0 * u + memory[p]);
        }
        out[j] = y;
    }

    VANTREL_UNROLLED
    for (std::size_t k = 0; k < Count; ++k)
    {
        auto& sec = set.sectionsA[cuts[k]];
        const auto& p = sections[k / 2];
        const std::size_t lane = k % 2;
        sec.x1 = laneAt (p.x1, lane);
        sec.x2 = laneAt (p.x2, lane);
        sec.y1 = laneAt (p.y1, lane);
        sec.y2 = laneAt (p.y2, lane);
        set.lastCutFactors[cuts[k]] = laneAt (last[k / 2], lane);
    }
}

void solveCutsInPairs (BandFilterSet& set, const std::size_t* cuts, std::size_t count, double* out, const double* x,
                       const BandGainBlock& g, std::int32_t n) noexcept
{
    switch (count)
    {
        case 2: solveCutsInPairs<2> (set, cuts, out, x, g, n); break;
        case 3: solveCutsInPairs<3> (set, cuts, out, x, g, n); break;
        case 4: solveCutsInPairs<4> (set, cuts, out, x, g, n); break;
        case 5: solveCutsInPairs<5> (set, cuts, out, x, g, n); break;
        default: solveCutsInPairs<6> (set, cuts, out, x, g, n); break;
    }
}
} // namespace

void processBandBank (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g) noexcept
{
    if (set.soloActive)
    {
        soloBank (set, block, g, false);
        return;
    }

    const std::int32_t n = block.count;
    const double* x = block.samples;

    bool cut[kBandCount] {};
    bool anyCut = false;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! set.active[b])
            continue;
        for (std::int32_t j = 0; j < n && ! cut[b]; ++j)
            cut[b] = g.gains[j][b] < g.gains[j][kWideBand];
        anyCut = anyCut || cut[b];
    }

    double out[kAudioBlockCapacity];
    for (std::int32_t j = 0; j < n; ++j)
        out[j] = g.gains[j][kWideBand] * x[j];

    // Boost bands block by block; a band level with w still runs (on zeros) so its states ring down.
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! cut[b])
            set.lastCutFactors[b] = 0.0;
        if (! set.active[b] || cut[b])
            continue;
        double t[kAudioBlockCapacity];
        for (std::int32_t j = 0; j < n; ++j)
            t[j] = (g.gains[j][b] - g.gains[j][kWideBand]) * x[j];
        runBiquad (set.sectionsA[b], t, n);
        for (std::int32_t j = 0; j < n; ++j)
            out[j] += t[j];
    }

    // Cut bands, per sample. A cut band whose gain stands above w at some sample of the block is fed
    // forward at that sample: its inverse with the negative factor w/g − 1 is only stable where the
    // band's boost design, used as a cut, is minimum-phase, which shelves with overshoot are not.
    // Close to the crossing both forms give nearly the same, as in the Surgical bank.
    auto ownSection = [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsA[b]; };
    bool cascade = false;
    if (anyCut && n > 0)
    {
        double factor[kBandCount] {};
        const double w = g.gains[n - 1][kWideBand];
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            if (set.active[b] && cut[b] && g.gains[n - 1][b] < w)
                factor[b] = w / g.gains[n - 1][b] - 1.0;
        cascade = cutsInCascade (set, factor, ownSection);
    }

    std::size_t cuts[kBandCount];
    std::size_t cutCount = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (set.active[b] && cut[b])
            cuts[cutCount++] = b;
    if (! cascade && cutCount > 1)
        solveCutsInPairs (set, cuts, cutCount, out, x, g, n);
    else if (anyCut)
    {
        for (std::int32_t j = 0; j < n; ++j)
        {
            const double w = g.gains[j][kWideBand];
            double s = out[j], memorySum = 0.0, loop = 0.0;
            double input[kBandCount] {}, memory[kBandCount] {}, factor[kBandCount] {};
            bool forward[kBandCount] {};
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b] || ! cut[b])
                    continue;
                auto& sec = set.sectionsA[b];
                const double c = g.gains[j][b];
                forward[b] = c >= w;
                if (! forward[b])
                    factor[b] = w / c - 1.0;
                followLoopFactor (sec, set.lastCutFactors[b], factor[b]);
                memory[b] = biquadMemory (sec, sec);
                if (forward[b])
                {
                    input[b] = (c - w) * x[j];
                    s += sec.b0 * input[b] + memory[b];
                }
                else
                {
                    memorySum += memory[b];
                    loop += factor[b] * sec.b0;
                }
            }
            double y = cascade ? s : (s + memorySum) / (1.0 + loop);
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b] || ! cut[b])
                    continue;
                auto& sec = set.sectionsA[b];
                if (cascade && ! forward[b])
                    y = (y + memory[b]) / (1.0 + factor[b] * sec.b0);
                const double u = forward[b] ? input[b] : -factor[b] * y;
                advanceBiquad (sec, u, sec.b0 * u + memory[b]);
            }
            out[j] = y;
        }
    }

    if (hasSaturationStages (set.qualityCode))
    {
        double d[kAudioBlockCapacity];
        for (std::int32_t j = 0; j < n; ++j)
            d[j] = out[j] - x[j];
        processHysteresisStage (set.hysteresis, d, n, kNonlinearStageLevel);
        for (std::int32_t j = 0; j < n; ++j)
            block.samples[j] = x[j] + d[j];
        return;
    }
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

void processBandBankInterpolated (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g) noexcept
{
    if (set.soloActive)
    {
        soloBank (set, block, g, true);
        return;
    }

    const std::int32_t n = block.count;
    // The form is chosen once per block, from the gains of its last sample.
    bool cascade = false;
    if (n > 0)
    {
        double factor[kBandCount] {};
        const double w = g.gains[n - 1][kWideBand];
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            const double c = g.gains[n - 1][b];
            if (! set.active[b] || ! (c < w))
                continue;
            refreshSurgicalSection (set, b, c);
            factor[b] = w / c - 1.0;
        }
        cascade = cutsInCascade (set, factor, [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsC[b]; });
    }

    double out[kAudioBlockCapacity];
    for (std::int32_t j = 0; j < n; ++j)
    {
        const double x = block.samples[j];
        const double w = g.gains[j][kWideBand];
        double s = w * x, memorySum = 0.0, loop = 0.0;
        double input[kBandCount] {}, memory[kBandCount] {}, factor[kBandCount] {};
        bool boost[kBandCount] {};

        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            if (! set.active[b])
            {
                set.lastCutFactors[b] = 0.0;
                continue;
            }
            const double c = g.gains[j][b];
            refreshSurgicalSection (set, b, c);
            const auto& coeffs = set.sectionsC[b];
            boost[b] = w <= c;
            if (! boost[b])
                factor[b] = w / c - 1.0;
            followLoopFactor (set.sectionsA[b], set.lastCutFactors[b], factor[b]);
            memory[b] = biquadMemory (set.sectionsA[b], coeffs);
            if (boost[b])
            {
                input[b] = (c - w) * x;
                s += coeffs.b0 * input[b] + memory[b];
            }
            else
            {
                memorySum += memory[b];
                loop += factor[b] * coeffs.b0;
            }
        }

        if (cascade)
        {
            // Boosts feed forward; each cut band's inverse follows in band order on its own stage.
            double y = s;
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b])
                    continue;
                const double b0 = set.sectionsC[b].b0;
                if (! boost[b])
                    y = (y + memory[b]) / (1.0 + factor[b] * b0);
                const double u = boost[b] ? input[b] : -factor[b] * y;
                advanceBiquad (set.sectionsA[b], u, b0 * u + memory[b]);
            }
            out[j] = y;
            continue;
        }
        const double y = (s + memorySum) / (1.0 + loop);
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            if (! set.active[b])
                continue;
            const double u = boost[b] ? input[b] : -factor[b] * y;
            advanceBiquad (set.sectionsA[b], u, set.sectionsC[b].b0 * u + memory[b]);
        }
        out[j] = y;
    }

    if (hasSaturationStages (set.qualityCode))
    {
        double d[kAudioBlockCapacity];
        for (std::int32_t j = 0; j < n; ++j)
            d[j] = out[j] - block.samples[j];
        processDcDifferenceStage (set.dcStage, d, n);
        for (std::int32_t j = 0; j < n; ++j)
            block.samples[j] = block.samples[j] + d[j];
        return;
    }
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

} // namespace vantrel::dsp
