// The stand-in host driving one instance's effect-parameters object through its host-visible
// interface only: initialisation over an instance host, the parameter list, automation gestures
// with the host's echo, the state chunks and packet dispatch.
#pragma once

#include "host/aax/Interfaces/AAX_IACFEffectParameters.h"
#include "tools/aaxhost/StandInRuntime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aaxhost
{
// A chunk as the host stores it: the record's bytes, header included.
using ChunkRecord = std::vector<std::uint8_t>;

class EffectSession
{
public:
    // Adopts the caller's reference on the object; `host` answers the instance's controller, automation and
    // transport requests and echoes automation writes back into the object.
    EffectSession (IACFUnknown* effectObject, HostRef<StandInInstanceHost> host);
    ~EffectSession();
    EffectSession (const EffectSession&) = delete;
    EffectSession& operator= (const EffectSession&) = delete;

    bool isValid() const noexcept { return effect != nullptr; }
    AAX_IACFEffectParameters* parameters() const noexcept { return effect; }
    StandInInstanceHost& host() const noexcept { return *instanceHost; }

    AAX_Result initialise();
    AAX_Result uninitialise();
    std::vector<std::string> parameterIds() const;
    double normalised (const std::string& id) const;
    std::string valueText (const std::string& id, std::int32_t maxChars = 32) const;

    // A control-surface gesture: touch, set, release, as the host's user moves a control.
    AAX_Result gesture (const std::string& id, double normalised);

    // Saves chunk `id` as the host does (size first, then fill); an empty record on failure.
    ChunkRecord saveChunk (AAX_CTypeID id, AAX_Result& result) const;
    AAX_Result restoreChunk (AAX_CTypeID id, const ChunkRecord& record);
    bool chunkMatches (const ChunkRecord& record) const;

    AAX_Result dispatchPackets() { return effect->dispatchPackets(); }

private:
    AAX_IACFEffectParameters* effect = nullptr;
    HostRef<StandInInstanceHost> instanceHost;
    bool initialised = false;
};

// A record holding `data` as its data area, for chunks built by hand.
ChunkRecord makeChunkRecord (AAX_CTypeID id, const std::vector<std::uint8_t>& data, std::int32_t version = -1);
} // namespace aaxhost
