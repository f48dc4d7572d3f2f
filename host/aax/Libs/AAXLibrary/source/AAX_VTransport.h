// The host's transport as one instance reads it: tempo, meter, play state and positions. Ticks
// count 960000 per quarter note.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

// Gives one plug-in instance the host's tempo, play state and positions through getters that
// return a result code. Values come back through reference parameters and count only when the
// result is a success. The object holds a reference on each interface it obtained, which is why it
// cannot be copied.
class AAX_VTransport
{
public:
    explicit AAX_VTransport (IACFUnknown* host);
    ~AAX_VTransport();
    AAX_VTransport (const AAX_VTransport&) = delete;
    AAX_VTransport& operator= (const AAX_VTransport&) = delete;

    AAX_Result tempo (double& outBeatsPerMinute) const;
    AAX_Result meter (std::int32_t& outNumerator, std::int32_t& outDenominator) const;
    AAX_Result isPlaying (bool& outPlaying) const;
    AAX_Result tickPosition (std::int64_t& outTicks) const;
    AAX_Result loopPosition (bool& outLooping, std::int64_t& outStartTicks, std::int64_t& outEndTicks) const;
    AAX_Result samplePosition (std::int64_t& outSamples) const;
    AAX_Result tickPositionAt (std::int64_t& outTicks, std::int64_t samplePosition) const;
    AAX_Result operation10 (std::intptr_t argument);
    AAX_Result operation11 (std::intptr_t argument);
    AAX_Result operation12 (std::intptr_t argument);
    AAX_Result stoppedSamplePosition (std::int64_t& outSamples) const;
    AAX_Result timeCodeInfo (std::int32_t& outFrameRate, std::int32_t& outOffset) const;
    AAX_Result operation15 (std::intptr_t argument);
    AAX_Result operation16 (std::intptr_t argument);

    // A 4/4 bar is 4 x 960000 = 3840000 ticks; at 120 beats per minute, with a quarter note as the
    // beat, 960000 ticks last half a second.
    static constexpr std::int64_t ticksPerQuarterNote = 960000;

private:
    AAX_IACFTransport* version1 = nullptr;
    AAX_IACFTransport_V2* version2 = nullptr;
};
