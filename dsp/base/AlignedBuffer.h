// The heap buffer behind delay lines, resampler histories and detector windows: zeroed, aligned
// for vector loads, its capacity rounded up to a multiple of 8 samples so loops may run in blocks
// of 8. It owns its memory, so records that hold it copy deeply and free themselves; the engine
// still sizes every buffer only when preparing, never on the audio thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vantrel::dsp
{

template <typename T>
class AlignedBuffer
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "samples are copied as bytes");
    static constexpr std::size_t alignment = 64;
    static constexpr std::size_t granule = 8;

    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer (std::size_t samples) { allocate (samples); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (const AlignedBuffer& other)
    {
        if (other.data_ != nullptr)
        {
            allocate (other.capacity_);
            std::memcpy (static_cast<void*> (data_), other.data_, other.capacity_ * sizeof (T));
        }
    }

    AlignedBuffer& operator= (const AlignedBuffer& other)
    {
        if (this != &other)
        {
            AlignedBuffer copy (other);
            swap (copy);
        }
        return *this;
    }

    AlignedBuffer (AlignedBuffer&& other) noexcept { swap (other); }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap (other);
        }
        return *this;
    }

    // Replaces the buffer by a zeroed one of at least `samples` (rounded up to a multiple of 8).
    // On allocation failure the old buffer is kept and std::bad_alloc propagates.
    void allocate (std::size_t samples)
    {
        const auto rounded = (samples + granule - 1) / granule * granule;
        if (rounded == 0)
        {
            release();
            return;
        }
        auto* fresh = static_cast<T*> (::operator new (rounded * sizeof (T), std::align_val_t { alignment }));
        std::memset (static_cast<void*> (fresh), 0, rounded * sizeof (T));
        release();
        data_ = fresh;
        capacity_ = rounded;
    }

    void release() noexcept
    {
        if (data_ != nullptr)
            ::operator delete (static_cast<void*> (data_), std::align_val_t { alignment });
        data_ = nullptr;
        capacity_ = 0;
    }

    void clear() noexcept
    {
        if (data_ != nullptr)
            std::memset (static_cast<void*> (data_), 0, capacity_ * sizeof (T));
    }

    void swap (AlignedBuffer& other) noexcept
    {
        std::swap (data_, other.data_);
        std::swap (capacity_, other.capacity_);
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return data_ == nullptr; }
    T& operator[] (std::size_t i) noexcept { return data_[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace vantrel::dsp
