// A state chunk record as the host hands it to the plug-in: a header the plug-in partly fills, then
// the data area. Header fields are 32-bit in the machine's byte order.
#pragma once

#include "host/aax/Interfaces/AAX_Types.h"

#include <cstddef>
#include <cstdint>

struct AAX_SPlugInChunk
{
    std::int32_t fSize;       // bytes in the data area
    std::int32_t fVersion;
    AAX_CTypeID fManID;       // filled by the host
    AAX_CTypeID fProdID;
    AAX_CTypeID fPlugID;
    AAX_CTypeID fChunkID;
    char fName[32];
    // The data area; the host allocates the header plus fSize bytes.
    unsigned char fData[1];
};

constexpr std::size_t AAX_ChunkHeaderSize = 56;
static_assert (offsetof (AAX_SPlugInChunk, fData) == AAX_ChunkHeaderSize, "the data area follows the 56-byte header");
