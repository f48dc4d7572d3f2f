// A fake REAPER for the extension and host-callback tests: plain functions, as REAPER hands them
// out, that record what they were asked in `reaper` and answer from it, and stand-ins for the take
// and track objects REAPER names as an instance's parents.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vantrel::test
{
// Stands in for the host's C functions so that tests can run code that looks them up by name.
// lookUpReaperFunction hands out a pointer, each call through it appends a line to reaper.calls,
// and the answer comes from fields the test set beforehand, except for the cursor position, which
// is fixed at 0. The state is one object for the whole program, so calls and answers carry over
// until a test resets it.
inline namespace fake_reaper
{
struct FakeReaper
{
    std::vector<std::string> calls;
    int audioRunning = 0;
    const char* takeName = nullptr;
    std::string trackName;
    bool fillTrackBufferWithoutTerminator = false;
};
inline FakeReaper reaper;

// Only the addresses matter: they let a recorded call show whether the right parent pointer
// arrived, with "?" for a different one.
inline int fakeTake = 0, fakeTrack = 0;

inline double GetCursorPosition() { reaper.calls.push_back ("GetCursorPosition"); return 0.0; }
inline int Audio_IsRunning() { reaper.calls.push_back ("Audio_IsRunning"); return reaper.audioRunning; }
inline void OnPlayButton() { reaper.calls.push_back ("OnPlayButton"); }
inline void OnStopButton() { reaper.calls.push_back ("OnStopButton"); }
inline void CSurf_OnRecord() { reaper.calls.push_back ("CSurf_OnRecord"); }
inline void CSurf_OnStop() { reaper.calls.push_back ("CSurf_OnStop"); }
inline void CSurf_GoStart() { reaper.calls.push_back ("CSurf_GoStart"); }
inline void SetEditCurPos (double t, bool moveView, bool seekPlay)
{
    // std::to_string gives a double six decimals and a bool a digit, so (1.5, true, false) is
    // recorded as "SetEditCurPos 1.500000 1 0".
    reaper.calls.push_back ("SetEditCurPos " + std::to_string (t) + " " + std::to_string (moveView) + " "
                            + std::to_string (seekPlay));
}
inline const char* GetTakeName (void* take)
{
    reaper.calls.push_back (take == &fakeTake ? "GetTakeName take" : "GetTakeName ?");
    return reaper.takeName;
}
inline bool GetSetMediaTrackInfo_String (void* track, const char* parameter, char* buffer, bool set)
{
    reaper.calls.push_back (std::string ("GetSetMediaTrackInfo_String ") + (track == &fakeTrack ? "track " : "? ")
                            + parameter + (set ? " set" : " get"));
    if (reaper.fillTrackBufferWithoutTerminator)
    {
        // Writes 4096 characters and no terminator, so the caller's buffer must be at least that
        // large.
        std::fill (buffer, buffer + 4096, 'x');
        return true;
    }
    // An empty name means failure: the buffer stays untouched.
    if (reaper.trackName.empty())
        return false;
    std::strcpy (buffer, reaper.trackName.c_str());
    return true;
}

// Every function by its REAPER name.
inline const std::map<std::string, void*> allFunctions = {
    { "GetCursorPosition", (void*) &GetCursorPosition },
    { "Audio_IsRunning", (void*) &Audio_IsRunning },
    { "OnPlayButton", (void*) &OnPlayButton },
    { "OnStopButton", (void*) &OnStopButton },
    { "CSurf_OnRecord", (void*) &CSurf_OnRecord },
    { "CSurf_OnStop", (void*) &CSurf_OnStop },
    { "CSurf_GoStart", (void*) &CSurf_GoStart },
    { "SetEditCurPos", (void*) &SetEditCurPos },
    { "GetTakeName", (void*) &GetTakeName },
    { "GetSetMediaTrackInfo_String", (void*) &GetSetMediaTrackInfo_String },
};

// An unknown name gives null. A found pointer has lost its type, so the caller must cast it back
// to the exact signature.
inline void* lookUpReaperFunction (const char* name)
{
    const auto it = allFunctions.find (name);
    return it != allFunctions.end() ? it->second : nullptr;
}
} // namespace fake_reaper
} // namespace vantrel::test
