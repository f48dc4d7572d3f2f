/*
 * Links parameter identifiers to packets and posts the changed ones to the controller.
 * Registration keeps one packet per field and can tie several identifiers and handlers to it;
 * setDirty only marks packets, and dispatch later has the handlers fill them and posts the bytes.
 * Registration, marking and dispatch take the same lock, which its owning thread can enter again,
 * so a handler may call back into the dispatcher. Until initialise has supplied a controller and
 * an effect, posting and the single-value handler yield an error.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_CPacketDispatcher.h"

#include "host/aax/Interfaces/AAX_IACFEffectParameters.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VController.h"

#include <cstring>

bool RecursiveOwnerMutex::lock()
{
    const auto self = std::this_thread::get_id();
    // Only this thread stores its own id here, so a match proves that it already holds the mutex.
    // Relaxed order is enough, since the mutex itself orders the guarded data.
    if (owner.load (std::memory_order_relaxed) == self)
        return false;
    mutex.lock();
    owner.store (self, std::memory_order_relaxed);
    return true;
}

void RecursiveOwnerMutex::unlock()
{
    if (owner.load (std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    // Cleared while the mutex is still held; done afterwards, it could wipe out the id the next
    // owner has just stored.
    owner.store (std::thread::id(), std::memory_order_relaxed);
    mutex.unlock();
}

AAX_CPacketDispatcher::~AAX_CPacketDispatcher()
{
    RecursiveOwnerMutex::Guard guard (lock);
    handlers.clear();
    packets.clear();
}

void AAX_CPacketDispatcher::initialise (AAX_VController* controllerProxy, AAX_IACFEffectParameters* effectParameters)
{
    RecursiveOwnerMutex::Guard guard (lock);
    controller = controllerProxy;
    effect = effectParameters;
}

AAX_Result AAX_CPacketDispatcher::registerPacket (AAX_CParamID identifier, AAX_CFieldIndex field, const AAX_IPacketHandler& handler)
{
    if (identifier == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    if (field < 0)
        return AAX_ERROR_INVALID_FIELD_INDEX;
    RecursiveOwnerMutex::Guard guard (lock);
    auto& packet = packets[field];
    if (packet == nullptr)
        packet = std::make_unique<AAX_CPacket> (field);
    // The clone is owned here, so the caller's handler may be a temporary, as in the overload
    // below.
    handlers.emplace (identifier, Registration { packet.get(), std::unique_ptr<AAX_IPacketHandler> (handler.clone()) });
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::registerPacket (AAX_CParamID identifier, AAX_CFieldIndex field)
{
    return registerPacket (identifier, field,
                           AAX_CPacketHandler<AAX_CPacketDispatcher> (this, &AAX_CPacketDispatcher::generateSingleValuePacket));
}

AAX_Result AAX_CPacketDispatcher::setDirty (AAX_CParamID identifier, bool dirty)
{
    if (identifier == nullptr)
        return AAX_SUCCESS;
    RecursiveOwnerMutex::Guard guard (lock);
    const auto range = handlers.equal_range (identifier);
    for (auto it = range.first; it != range.second; ++it)
        it->second.packet->dirty = dirty;
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::dispatch()
{
    RecursiveOwnerMutex::Guard guard (lock);
    AAX_Result result = AAX_SUCCESS;
    for (auto& [identifier, registration] : handlers)
    {
        auto& packet = *registration.packet;
        // Identifiers sharing a packet are visited in sorted order; the first to find it dirty
        // handles it and clears the mark, so the later ones skip it.
        if (! packet.dirty)
            continue;
        if (registration.handler->call (identifier.c_str(), packet) == AAX_SUCCESS)
            result = controller != nullptr ? controller->postPacket (packet.fieldIndex, packet.data.data(), packet.size)
                                           : AAX_ERROR_NULL_OBJECT;
        packet.dirty = false;
    }
    return result;
}

AAX_Result AAX_CPacketDispatcher::generateSingleValuePacket (AAX_CParamID identifier, AAX_CPacket& packet)
{
    AAX_IParameter* parameter = nullptr;
    if (effect == nullptr || effect->findParameter (identifier, &parameter) != AAX_SUCCESS || parameter == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    auto store = [&packet] (const void* bytes, std::uint32_t length) {
        packet.size = length;
        packet.data.resize (length);
        std::memcpy (packet.data.data(), bytes, length);
        return AAX_SUCCESS;
    };
    bool b = false;
    float f = 0.0f;
    std::int32_t i = 0;
    double d = 0.0;
    if (parameter->valueAsBool (b))
    {
        // A bool travels as a 32-bit 0 or 1, so its packet takes 4 bytes, as a float or int32
        // does; a double takes 8.
        const std::int32_t asInt = b ? 1 : 0;
        return store (&asInt, 4);
    }
    if (parameter->valueAsFloat (f))
        return store (&f, 4);
    if (parameter->valueAsInt32 (i))
        return store (&i, 4);
    if (parameter->valueAsDouble (d))
        return store (&d, 8);
    return AAX_ERROR_NULL_OBJECT;
}
