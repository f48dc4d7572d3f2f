// Forward real FFT for the spectrum analyser: a thin adapter over FFTW (single precision) that keeps
// the contract the analyser was written against: unnormalised forward transform, "ordered" output
// layout (out[0] = DC, out[1] = Nyquist, then re/im of bins 1..N/2-1), lengths 32 * 2^a * 3^b * 5^c,
// one shared setup per length and 64-byte aligned buffers.
//
// FFTW's planner is not thread-safe, so every plan is made under one process-wide mutex
// (fftPlannerMutex), and only while preparing. FFTW ends the process where an allocation of its
// planner fails, which no caller can catch: a length's plan is therefore made once, at a moment that
// is guarded (its room tried first, a refusal said as memory), and kept for the process, so that
// later users of the length never plan. Executing a plan is lock-free and allocation-free.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace vantrel::analysis
{

constexpr std::size_t kFftBufferAlignment = 64;

// Zero-initialised float array aligned to 64 bytes. Sized only when preparing.
class AlignedFloatBuffer
{
public:
    AlignedFloatBuffer() = default;
    explicit AlignedFloatBuffer (std::size_t count) { allocate (count); }

    // Replaces the contents with `count` zeros (throws std::bad_alloc on failure).
    void allocate (std::size_t count);
    void release() noexcept;
    void clear() noexcept;   // zero the contents, keep the size

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (std::size_t i) noexcept { return values[i]; }
    float operator[] (std::size_t i) const noexcept { return values[i]; }

private:
    struct Free { void operator() (float* p) const noexcept; };
    std::unique_ptr<float[], Free> values;
    std::size_t count = 0;
};

// True for the lengths the transform accepts: N = 32 * 2^a * 3^b * 5^c.
bool isValidRealFftLength (int length) noexcept;

// The process-wide lock around FFTW's planner. Anyone else in the process who plans with FFTW
// must hold it too.
std::mutex& fftPlannerMutex() noexcept;

// Plans FFTW made in this process so far (each length once).
int realFftPlansMade() noexcept;

// Handle to the shared FFT setup of one length (the four feeders of an analyser and all analysers
// at the same rate share one plan, which outlives them all). Move-only.
class FftPlanHolder
{
public:
    FftPlanHolder() = default;
    ~FftPlanHolder() { release(); }
    FftPlanHolder (FftPlanHolder&& other) noexcept;
    FftPlanHolder& operator= (FftPlanHolder&& other) noexcept;
    FftPlanHolder (const FftPlanHolder&) = delete;
    FftPlanHolder& operator= (const FftPlanHolder&) = delete;

    // Takes (or makes, once per process) the setup for `length`. Returns false, holding nothing, when
    // the length is not valid or FFTW cannot plan it (no room for its planning: memory ran short).
    // Blocks on the planner mutex: never call from the audio thread.
    bool acquire (int length);
    void release() noexcept;

    bool valid() const noexcept { return setup != nullptr; }
    int length() const noexcept { return fftLength; }

    // Forward transform of `input` (length floats) into `output` (length floats, ordered layout).
    // `work` must hold at least workSize(length) floats. All three must be 64-byte aligned and must
    // not overlap. Does nothing when the holder is empty.
    void forward (const float* input, float* output, float* work) const noexcept;

    static std::size_t workSize (int length) noexcept { return static_cast<std::size_t> (length) + 2; }

private:
    void* setup = nullptr;   // the shared per-length setup
    int fftLength = 0;
};

} // namespace vantrel::analysis
