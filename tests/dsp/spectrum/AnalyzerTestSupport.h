// What the analyser tests share: an analyser prepared the way the engine prepares it.
#pragma once

#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

namespace vantrel::analysis
{
inline void prepareAsEngine (SpectrumAnalyzer& a, double rate)
{
    a.initAsEngineAnalyzer();
    ASSERT_TRUE (a.setSampleRate (rate)) << a.lastError();
}
} // namespace vantrel::analysis
