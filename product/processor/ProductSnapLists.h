// The snap lists the product's controls are drawn to: built-in texts for the level, frequency,
// threshold, ratio and time parameters, each replaced by the user's own text when the product's
// configuration file holds one in section "snap" under the parameter's id.
#pragma once

#include "framework/processor/StateManager.h"

namespace vantrel
{
namespace ProductSnapTexts
{
inline constexpr const char* gain = ":::0.5";
inline constexpr const char* threshold = ":::1.0";
inline constexpr const char* ratio = ":::0.1";
inline constexpr const char* dryMix = ":::5.0";
inline constexpr const char* frequency =
    "10,15,20,25,30,40,50,60,70,80,90,100,120,140,160,200,240,280,320,360,400,500,750,1.2k,1.8k,2.8k,4.4k,7k,10k,16k,"
    "25k,40k";
inline constexpr const char* attack =
    "0.1,0.5,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,10.0,12.0,15.0,18.0,20.0,25.0,30.0,35.0,40.0,50.0,60.0,80.0,100.0,"
    "150.0,180.0,200.0,250.0,500.0";
inline constexpr const char* release =
    "10.0,12.0,15.0,18.0,20.0,25.0,30.0,35.0,40.0,50.0,60.0,80.0,100.0,150.0,180.0,200.0,250.0,300.0,400.0,500.0,"
    "600.0,800.0,1000.0,1500.0,2000.0,3000.0";
// The band Q follows the band's type; the parameter hook installs these when the type changes.
inline constexpr const char* bellQ = ":0.1:12.0:0.1";
inline constexpr const char* shelfQ = "0.3,0.35,0.4,0.5,0.6,0.7,0.8,1.0,1.3,1.6";
} // namespace ProductSnapTexts

// The built-in snap text of a parameter, or an empty text for parameters that keep the default grid
// (and for the band Q, whose list depends on the band's type).
juce::String builtInSnapText (std::int32_t index);

// Installs every built-in list, each overridden by its entry in section "snap", then writes the
// lists of all parameters that section lacks into it. The file is left alone when it cannot be
// read or written; the lists then stay in force.
void installSnapLists (StateManager& state);
} // namespace vantrel
