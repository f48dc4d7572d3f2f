// The numbered data items the product processor serves through DataInterface, and the commands it
// takes. Editor, smart-operations panel and learn controller address them by these numbers.
#pragma once

#include <cstdint>

namespace vantrel
{
namespace ProductDataId
{
enum : std::int32_t
{
    SidechainPresent = 0,
    MainBusMono = 1,
    HostBypassed = 2,
    SoloSwitch = 3,
    DynamicsInUse = 4,
    AnalyzerMode = 5,
    LearningOn = 6,
    SpectrumFrequencies = 7,
    SpectrumDb = 8,
    SoloSpectrumDb = 9,
    LearnFrequencies = 10,
    AverageLevelDb = 11,
    GatedMeanLevelDb = 12,
    UpperLevelDb = 13,
    LearnStatistics = 14,
    EqCurveDisplay = 15,
    EqCurveLearn = 16,
    DynamicCurveDisplay = 17,
    DynamicCurveLearn = 18,
    BandLevelsDb = 19,
    BandGainChangesDb = 20,
    ThresholdCurve = 21,
    AutoGainDb = 22,
    LoudnessRatioDb = 23,
    LearnSpectrum = 24, // per bin the RMS magnitude of the learned frames (real slot), 0 in the imaginary slot
    PendingBanner = 25
};
} // namespace ProductDataId

namespace ProductCommandId
{
enum : std::int32_t
{
    ResetAnalyzer = 0,
    Learning = 1,
    RefreshEqCurveDisplay = 2,
    RefreshEqCurveLearn = 3,
    RefreshThresholdCurve = 4,
    DisplayFrequencies = 5,
    LearnGridFrequencies = 6,
    BandSolo = 7
};
} // namespace ProductCommandId
} // namespace vantrel
