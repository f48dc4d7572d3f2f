// Parameter values reach the audio algorithm as packets posted to numbered fields of its context.
// The dispatcher remembers which packet each parameter feeds and how it is filled, marks packets
// dirty when values change and posts the dirty ones when the host asks.
#pragma once

#include "host/aax/Interfaces/AAX_Errors.h"
#include "host/aax/Interfaces/AAX_Types.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AAX_VController;
class AAX_IACFEffectParameters;

struct AAX_CPacket
{
    explicit AAX_CPacket (AAX_CFieldIndex field) : fieldIndex (field) {}
    AAX_CFieldIndex fieldIndex;
    bool dirty = true;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data = std::vector<std::uint8_t> (8, 0);
};

class AAX_IPacketHandler
{
public:
    virtual ~AAX_IPacketHandler() = default;
    virtual AAX_IPacketHandler* clone() const = 0;
    virtual AAX_Result call (AAX_CParamID identifier, AAX_CPacket& packet) const = 0;
};

// Fills a packet through a member operation of a worker, with or without the identifier.
template <typename Worker>
class AAX_CPacketHandler : public AAX_IPacketHandler
{
public:
    using WithPacket = AAX_Result (Worker::*) (AAX_CPacket&);
    using WithIdentifier = AAX_Result (Worker::*) (AAX_CParamID, AAX_CPacket&);

    AAX_CPacketHandler (Worker* worker, WithIdentifier operation) : worker (worker), withIdentifier (operation) {}
    AAX_CPacketHandler (Worker* worker, WithPacket operation) : worker (worker), withPacket (operation) {}

    AAX_IPacketHandler* clone() const override { return new AAX_CPacketHandler (*this); }
    AAX_Result call (AAX_CParamID identifier, AAX_CPacket& packet) const override
    {
        if (worker != nullptr && withIdentifier != nullptr)
            return (worker->*withIdentifier) (identifier, packet);
        if (worker != nullptr && withPacket != nullptr)
            return (worker->*withPacket) (packet);
        return AAX_ERROR_NULL_OBJECT;
    }

private:
    Worker* worker;
    WithPacket withPacket = nullptr;
    WithIdentifier withIdentifier = nullptr;
};

// A mutex its owning thread can re-enter: the inner lock attempt reports false and only the outer
// guard unlocks.
class RecursiveOwnerMutex
{
public:
    bool lock();
    void unlock();

    class Guard
    {
    public:
        explicit Guard (RecursiveOwnerMutex& m) : mutex (m), locked (m.lock()) {}
        ~Guard()
        {
            if (locked)
                mutex.unlock();
        }
        Guard (const Guard&) = delete;
        Guard& operator= (const Guard&) = delete;

    private:
        RecursiveOwnerMutex& mutex;
        bool locked;
    };

private:
    std::mutex mutex;
    std::atomic<std::thread::id> owner {};
};

class AAX_CPacketDispatcher
{
public:
    AAX_CPacketDispatcher() = default;
    ~AAX_CPacketDispatcher();
    AAX_CPacketDispatcher (const AAX_CPacketDispatcher&) = delete;
    AAX_CPacketDispatcher& operator= (const AAX_CPacketDispatcher&) = delete;

    void initialise (AAX_VController* controller, AAX_IACFEffectParameters* effect);
    // A negative field index is refused: no packet may lack a field.
    AAX_Result registerPacket (AAX_CParamID identifier, AAX_CFieldIndex field, const AAX_IPacketHandler& handler);
    // The handler every single-value parameter uses.
    AAX_Result registerPacket (AAX_CParamID identifier, AAX_CFieldIndex field);
    AAX_Result setDirty (AAX_CParamID identifier, bool dirty = true);
    // Posts every dirty packet; the result of the last post, or 0 when none was posted.
    AAX_Result dispatch();
    // Fills the packet with the parameter's value in its first value form (bool, float, int, double).
    AAX_Result generateSingleValuePacket (AAX_CParamID identifier, AAX_CPacket& packet);

    std::size_t packetCount() const { return packets.size(); }
    // Held around a value change so that a dispatch on another thread never reads a half-made one.
    RecursiveOwnerMutex& mutex() noexcept { return lock; }

private:
    struct Registration
    {
        AAX_CPacket* packet;
        std::unique_ptr<AAX_IPacketHandler> handler;
    };

    std::map<AAX_CFieldIndex, std::unique_ptr<AAX_CPacket>> packets;
    std::multimap<std::string, Registration> handlers;
    AAX_VController* controller = nullptr;
    AAX_IACFEffectParameters* effect = nullptr;
    RecursiveOwnerMutex lock;
};
