// FFTW-backed forward real transform with one shared setup per length, made once per process.
#include "dsp/spectrum/RealFft.h"

#include <fftw3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace vantrel::analysis
{

void AlignedFloatBuffer::Free::operator() (float* p) const noexcept { std::free (p); }

void AlignedFloatBuffer::allocate (std::size_t newCount)
{
    release();
    if (newCount == 0)
        return;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t bytes = (newCount * sizeof (float) + kFftBufferAlignment - 1) / kFftBufferAlignment * kFftBufferAlignment;
    auto* p = static_cast<float*> (std::aligned_alloc (kFftBufferAlignment, bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, bytes);
    values.reset (p);
    count = newCount;
}

void AlignedFloatBuffer::release() noexcept
{
    values.reset();
    count = 0;
}

void AlignedFloatBuffer::clear() noexcept
{
    if (count > 0)
        std::memset (values.get(), 0, count * sizeof (float));
}

bool isValidRealFftLength (int length) noexcept
{
    if (length < 32 || length % 32 != 0)
        return false;
    int rest = length / 32;
    for (int factor : { 2, 3, 5 })
        while (rest % factor == 0)
            rest /= factor;
    return rest == 1;
}

std::mutex& fftPlannerMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}

namespace
{
constexpr std::size_t kPlanningRoomPerPoint = 16 * sizeof (float);
constexpr std::size_t kPlanningRoomBase = std::size_t { 1 } << 20;

struct SharedSetup
{
    fftwf_plan plan = nullptr;
    int length = 0;
};

// Guarded by fftPlannerMutex. Map nodes never move, so holders keep plain pointers to them. Never
// destroyed: a holder released while the process exits may still point into it.
std::map<int, SharedSetup>& sharedSetups()
{
    static auto* setups = new std::map<int, SharedSetup>();
    return *setups;
}

std::atomic<int> plansMade { 0 };
} // namespace

int realFftPlansMade() noexcept
{
    return plansMade.load();
}

FftPlanHolder::FftPlanHolder (FftPlanHolder&& other) noexcept
    : setup (other.setup), fftLength (other.fftLength)
{
    other.setup = nullptr;
    other.fftLength = 0;
}

FftPlanHolder& FftPlanHolder::operator= (FftPlanHolder&& other) noexcept
{
    if (this != &other)
    {
        release();
        setup = other.setup;
        fftLength = other.fftLength;
        other.setup = nullptr;
        other.fftLength = 0;
    }
    return *this;
}

bool FftPlanHolder::acquire (int length)
{
    if (setup != nullptr && fftLength == length)
        return true;
    release();
    if (! isValidRealFftLength (length))
        return false;

    // Planning buffers with the alignment every execution will use, so new-array execution is valid.
    AlignedFloatBuffer in (static_cast<std::size_t> (length));
    AlignedFloatBuffer out (workSize (length));

    const std::lock_guard<std::mutex> lock (fftPlannerMutex());
    auto& setups = sharedSetups();
    auto it = setups.find (length);
    if (it == setups.end())
    {
        // FFTW aborts the process where its own allocation fails: planning starts only with room to
        // spare for its tables (a few times the transform's size), else it fails here.
        if (void* volatile room = std::malloc (kPlanningRoomPerPoint * static_cast<std::size_t> (length) + kPlanningRoomBase); room != nullptr)
            std::free (room);
        else
            return false;
        // ESTIMATE keeps planning quick and the chosen algorithm (hence the rounding) reproducible.
        fftwf_plan plan = fftwf_plan_dft_r2c_1d (length, in.data(), reinterpret_cast<fftwf_complex*> (out.data()),
                                                 FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        if (plan == nullptr)
            return false;
        ++plansMade;
        try
        {
            it = setups.emplace (length, SharedSetup { plan, length }).first;
        }
        catch (const std::bad_alloc&)
        {
            fftwf_destroy_plan (plan);
            return false;
        }
    }
    setup = &it->second;
    fftLength = length;
    return true;
}

void FftPlanHolder::release() noexcept
{
    // The plan stays: made again later, its planning could end the process (see the header).
    setup = nullptr;
    fftLength = 0;
}

void FftPlanHolder::forward (const float* input, float* output, float* work) const noexcept
{
    if (setup == nullptr)
        return;
    const auto* shared = static_cast<const SharedSetup*> (setup);
    // fftwf_execute_dft_r2c does not write its input with FFTW_PRESERVE_INPUT.
    fftwf_execute_dft_r2c (shared->plan, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (work));

    // FFTW gives N/2+1 interleaved complex bins; bins 1..N/2-1 already sit where the ordered layout
    // wants them (floats 2..N-1). Only DC and the real Nyquist term move into slots 0 and 1.
    const int n = fftLength;
    output[0] = work[0];
    output[1] = work[n];
    std::memcpy (output + 2, work + 2, static_cast<std::size_t> (n - 2) * sizeof (float));
}

} // namespace vantrel::analysis
