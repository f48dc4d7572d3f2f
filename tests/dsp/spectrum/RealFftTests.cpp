// The FFT adapter against a naive double-precision DFT, in the ordered output layout.
#include "dsp/spectrum/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

namespace vantrel::analysis
{
namespace
{
// Checks the single-precision FFT adapter from three sides: which lengths it accepts, whether its
// packed output agrees with a direct double-precision DFT, and how plans behave when holders are
// released, moved or left empty. The direct sum is slow but plain, and it yields bins 0 to n/2
// because the rest mirror them for real input. A holder has to acquire a length before forward()
// does any work, and the caller supplies the input, output and work buffers.
std::vector<std::complex<double>> naiveDft (const std::vector<double>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> bins (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Exact phase reduction keeps the reference accurate at large n.
            const double phase = -2.0 * M_PI * static_cast<double> ((k * i) % n) / static_cast<double> (n);
            sum += x[i] * std::complex<double> (std::cos (phase), std::sin (phase));
        }
        bins[k] = sum;
    }
    return bins;
}

bool isAligned (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % kFftBufferAlignment == 0; }
} // namespace

TEST (RealFft, AcceptsOnlyThirtyTwoTimesProductsOfTwoThreeFive)
{
    struct Case { int length; bool valid; };
    // The factor left after dividing by 32 decides: 20000 is 32 · 625 and passes, while 48 is no
    // multiple of 32, 224 leaves a 7 and 352 leaves an 11.
    const Case cases[] = { { 0, false }, { 16, false }, { 31, false }, { 32, true }, { 48, false }, { 64, true },
                           { 96, true }, { 160, true }, { 224, false }, { 352, false }, { 5120, true },
                           { 5760, true }, { 21600, true }, { 20000, true }, { 32 * 7, false }, { -32, false } };
    for (const auto& c : cases)
        EXPECT_EQ (isValidRealFftLength (c.length), c.valid) << c.length;

    FftPlanHolder holder;
    EXPECT_FALSE (holder.acquire (48));
    EXPECT_FALSE (holder.valid());
}

TEST (RealFft, MatchesNaiveDftInOrderedLayout)
{
    // Lengths with factors 2, 3 and 5, including the analyser's frame lengths at 44.1 and 48 kHz.
    for (const int n : { 32, 96, 160, 480, 1440, 2400, 5120, 5760 })
    {
        SCOPED_TRACE (n);
        // Seeding with the length gives every length its own noise, the same on each run, so a
        // failure can be repeated.
        std::mt19937 random (static_cast<std::uint32_t> (n));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        AlignedFloatBuffer input (static_cast<std::size_t> (n)), output (static_cast<std::size_t> (n)),
            work (FftPlanHolder::workSize (n));
        ASSERT_TRUE (isAligned (input.data()) && isAligned (output.data()) && isAligned (work.data()));
        std::vector<double> reference (static_cast<std::size_t> (n));
        // The chained assignment stores the rounded float in both arrays, so the reference DFT
        // sees exactly the samples the FFT sees.
        for (int i = 0; i < n; ++i)
            reference[static_cast<std::size_t> (i)] = input[static_cast<std::size_t> (i)] = uniform (random);
        const std::vector<float> inputCopy (input.data(), input.data() + n);

        FftPlanHolder plan;
        ASSERT_TRUE (plan.acquire (n));
        plan.forward (input.data(), output.data(), work.data());

        const auto expected = naiveDft (reference);
        // Unnormalised: values grow like sqrt(n); single precision error grows like log n.
        const double tolerance = 2e-5 * std::sqrt (static_cast<double> (n)) * std::log2 (static_cast<double> (n));
        // Bins 0 and n/2 have no imaginary part for real input, so their real parts share the
        // first two slots.
        EXPECT_NEAR (output[0], expected[0].real(), tolerance);
        EXPECT_NEAR (output[1], expected[static_cast<std::size_t> (n / 2)].real(), tolerance);
        double worst = 0.0;
        // The other bins follow as real and imaginary pairs at 2k and 2k + 1; for n = 32 the last
        // pair, bin 15, fills slots 30 and 31.
        for (int k = 1; k < n / 2; ++k)
        {
            const auto& e = expected[static_cast<std::size_t> (k)];
            worst = std::max (worst, std::abs (output[2 * static_cast<std::size_t> (k)] - e.real()));
            worst = std::max (worst, std::abs (output[2 * static_cast<std::size_t> (k) + 1] - e.imag()));
        }
        EXPECT_LT (worst, tolerance);
        // The input is left as it was.
        EXPECT_EQ (0, std::memcmp (inputCopy.data(), input.data(), inputCopy.size() * sizeof (float)));
    }
}

TEST (RealFft, SharedSetupOutlivesEarlierHoldersAndMoves)
{
    const int n = 96;
    FftPlanHolder a, b;
    ASSERT_TRUE (a.acquire (n));
    ASSERT_TRUE (b.acquire (n));
    a.release();  // b's setup must stay usable

    AlignedFloatBuffer input (n), output (n), work (FftPlanHolder::workSize (n));
    input[0] = 1.0f;  // an impulse: every bin is 1
    // Moving hands the plan over, so b has to end up invalid while the new holder transforms with
    // it.
    FftPlanHolder moved (std::move (b));
    EXPECT_FALSE (b.valid());
    ASSERT_TRUE (moved.valid());
    moved.forward (input.data(), output.data(), work.data());
    EXPECT_FLOAT_EQ (output[0], 1.0f);
    EXPECT_FLOAT_EQ (output[1], 1.0f);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_NEAR (output[2 * static_cast<std::size_t> (k)], 1.0f, 1e-6f);
        EXPECT_NEAR (output[2 * static_cast<std::size_t> (k) + 1], 0.0f, 1e-6f);
    }

    // An empty holder does nothing.
    FftPlanHolder empty;
    // The input still holds the impulse, so a transform would write 1 to output[0]; clearing first
    // makes a remaining 0 prove that nothing ran.
    output.clear();
    empty.forward (input.data(), output.data(), work.data());
    EXPECT_EQ (output[0], 0.0f);
}
} // namespace vantrel::analysis
