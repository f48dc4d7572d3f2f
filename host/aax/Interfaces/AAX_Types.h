// Plain value types shared by the host interfaces and the layer: type codes, property numbers,
// field indices, stem formats and the trace priorities.
#pragma once

#include <cstdint>

using AAX_CTypeID = std::uint32_t;        // four-character codes, first letter in the highest byte
using AAX_CPropertyValue = std::int32_t;
using AAX_CFieldIndex = std::int32_t;
using AAX_CBoolean = std::uint8_t;
using AAX_CParamID = const char*;
using AAX_CSelector = std::uint32_t;
using AAX_EStemFormat = std::int32_t;      // high 16 bits: format index (signed), low 16: channels

constexpr AAX_CTypeID fourCharCode (const char (&code)[5]) noexcept
{
    return (AAX_CTypeID (std::uint8_t (code[0])) << 24) | (AAX_CTypeID (std::uint8_t (code[1])) << 16)
         | (AAX_CTypeID (std::uint8_t (code[2])) << 8) | AAX_CTypeID (std::uint8_t (code[3]));
}

// Property numbers of the property maps that the layer itself interprets or sets.
enum AAX_EProperty : std::int32_t
{
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_PlugInID_TI = 15,
    AAX_eProperty_NativeProcessProc = 36,
    AAX_eProperty_NativeInstanceInitProc = 37,
    AAX_eProperty_NativeBackgroundProc = 38,
    AAX_eProperty_TIDLLFileName = 39,
    AAX_eProperty_TIProcessProc = 40,
    AAX_eProperty_TIInstanceInitProc = 41,
    AAX_eProperty_TIBackgroundProc = 42,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_NativeAudioBufferLength = 54,
    AAX_eProperty_CanBypass = 60,
    AAX_eProperty_SupportsSideChainInput = 116,
    AAX_eProperty_MeterType = 200,
    AAX_eProperty_MeterOrientation = 201,
    AAX_eProperty_UsesTransport = 304,
};
constexpr std::int32_t AAX_eProperty_FirstCopied = 10;  // property numbers a map copy carries over
constexpr std::int32_t AAX_eProperty_LastCopied = 401;

constexpr std::int32_t AAX_eTracePriority_Normal = 0x04000000;
constexpr std::int32_t AAX_eTracePriority_High = 0x08000000;

constexpr std::int32_t AAX_eAssertFlags_Continue = 1;

// Support levels a host gives for a client feature.
constexpr std::int32_t AAX_eSupportLevel_Supported = 2;
constexpr std::int32_t AAX_eSupportLevel_ByProperty = 4;
