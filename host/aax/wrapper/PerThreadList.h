// One value per thread without a lock: holders are pushed at the head by compare-and-swap and
// live until the list goes. A thread finds its own holder by identity; the values of other threads
// are never touched.
#pragma once

#include <atomic>
#include <thread>

template <typename Value>
class PerThreadList
{
public:
    PerThreadList() = default;
    PerThreadList (const PerThreadList&) = delete;
    PerThreadList& operator= (const PerThreadList&) = delete;

    ~PerThreadList()
    {
        for (auto* h = head.load(); h != nullptr;)
        {
            auto* next = h->next;
            delete h;
            h = next;
        }
    }

    // The calling thread's value, made (value-initialised) on its first request.
    Value& get()
    {
        const auto self = std::this_thread::get_id();
        for (auto* h = head.load (std::memory_order_acquire); h != nullptr; h = h->next)
            if (h->owner == self)
                return h->value;
        auto* holder = new Holder { self, head.load (std::memory_order_relaxed), Value {} };
        while (! head.compare_exchange_weak (holder->next, holder, std::memory_order_release, std::memory_order_relaxed))
        {
        }
        return holder->value;
    }

private:
    struct Holder
    {
        std::thread::id owner;
        Holder* next;
        Value value;
    };
    std::atomic<Holder*> head { nullptr };
};
