// The product's snap lists: built-in texts for every level, frequency, threshold, ratio and time
// parameter, the user's lists in section "snap" taking precedence, and the section filled with
// every list it lacks.
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductSnapLists.h"

#include "framework/processor/ConfigurationFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductParams;
constexpr const char* configFileName = "ZEL Tirnel XE.conf";

SnapList snapsOf (const Parameter& p)
{
    const auto list = p.getSnapValues();
    return list != nullptr ? *list : SnapList {};
}

// The ":::0.5" gain list: half-dB steps up from -18 dB. The steps advance in position, so whether the
// last one lands on +18 or just beyond it is a matter of float rounding.
bool isHalfDbGrid (const SnapList& list)
{
    if (list.size() < 72 || list.front() != -18.0 || list.back() < 17.5 - 1e-6)
        return false;
    for (size_t i = 1; i < list.size(); ++i)
        if (std::abs (list[i] - list[i - 1] - 0.5) > 1e-4)
            return false;
    return true;
}
} // namespace

class ProductSnapListsTests : public test::AppDataTest
{
protected:
    ~ProductSnapListsTests() override { ConfigurationStore::releaseSharedTrees(); }

    juce::File configFile() const { return appData.makerFolder().getChildFile (configFileName); }
    void writeConfig (const juce::String& text)
    {
        ASSERT_TRUE (appData.makerFolder().createDirectory());
        ASSERT_TRUE (configFile().replaceWithText (text));
    }
    std::unique_ptr<StateManager> makeState() { return std::make_unique<StateManager> (createParameters(), configFileName); }
};

TEST_F (ProductSnapListsTests, BuiltInTextsByParameter)
{
    namespace T = ProductSnapTexts;
    for (std::int32_t b = 0; b < numBands; ++b)
    {
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandGain)), T::gain);
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandFreq)), T::frequency);
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandDynThreshold)), T::threshold);
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandDynRatio)), T::ratio);
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandDynAttack)), T::attack);
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandDynRelease)), T::release);
        // Q lists follow the band type; the sidechain keeps its default grid.
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandQ)), "");
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandSCQ)), "");
        EXPECT_EQ (builtInSnapText (bandIndex (b, bandSCFreq)), "");
    }
    EXPECT_EQ (builtInSnapText (wideGain), T::gain);
    EXPECT_EQ (builtInSnapText (wideDynThreshold), T::threshold);
    EXPECT_EQ (builtInSnapText (wideDynRatio), T::ratio);
    EXPECT_EQ (builtInSnapText (wideDynAttack), T::attack);
    EXPECT_EQ (builtInSnapText (wideDynRelease), T::release);
    EXPECT_EQ (builtInSnapText (hpFreq), T::frequency);
    EXPECT_EQ (builtInSnapText (lpFreq), T::frequency);
    EXPECT_EQ (builtInSnapText (outputGain), T::threshold);
    EXPECT_EQ (builtInSnapText (dryMix), T::dryMix);
    EXPECT_EQ (builtInSnapText (quality), "");
    EXPECT_EQ (builtInSnapText (-1), "");
}

TEST_F (ProductSnapListsTests, BuiltInListsAndTheSectionFilledOnFirstRun)
{
    auto state = makeState();
    installSnapLists (*state);

    // Half-dB gain steps across the whole range, frequencies from the list with the range ends.
    EXPECT_TRUE (isHalfDbGrid (snapsOf (state->getParameter (bandIndex (2, bandGain)))));
    EXPECT_TRUE (isHalfDbGrid (snapsOf (state->getParameter (wideGain))));

    const auto freq = snapsOf (state->getParameter (hpFreq));
    ASSERT_EQ (freq.size(), 32u);
    EXPECT_EQ (freq.front(), 10.0);
    EXPECT_EQ (freq[23], 1200.0);
    EXPECT_EQ (freq.back(), 40000.0);

    const auto attack = snapsOf (state->getParameter (wideDynAttack));
    // The list form puts the full range's minimum (0.01 ms) in front of the list's 0.1 ms.
    ASSERT_EQ (attack.size(), 29u);
    EXPECT_DOUBLE_EQ (attack.front(), 0.01);
    EXPECT_DOUBLE_EQ (attack[1], 0.1);
    EXPECT_DOUBLE_EQ (attack.back(), 500.0);

    const auto release = snapsOf (state->getParameter (bandIndex (5, bandDynRelease)));
    ASSERT_EQ (release.size(), 26u);
    EXPECT_DOUBLE_EQ (release.front(), 10.0);
    EXPECT_DOUBLE_EQ (release.back(), 3000.0);

    const auto mix = snapsOf (state->getParameter (dryMix));
    ASSERT_EQ (mix.size(), 21u);
    EXPECT_NEAR (mix[1], 5.0, 1e-9);

    // Every continuous parameter has a list and an entry in section "snap"; switches have neither.
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto& p = state->getParameter (i);
        const bool continuous = p.getNumSteps() == 0;
        juce::String stored;
        EXPECT_EQ (! snapsOf (p).empty(), continuous) << p.getId();
        EXPECT_EQ (state->getConfigValue ("snap", p.getId(), "", stored), continuous) << p.getId();
        if (continuous)
        {
            EXPECT_FALSE (stored.startsWith (":")) << "stored expanded: " << p.getId();
        }
    }
    juce::String q;
    ASSERT_TRUE (state->getConfigValue ("snap", "bandQ_1", "", q));
}

TEST_F (ProductSnapListsTests, UsersListInSectionSnapOverridesTheBuiltIn)
{
    writeConfig (R"(<?xml version="1.0" encoding="UTF-8"?><Vantrel><snap bandGain_1="0,1,2"/></Vantrel>)");
    auto state = makeState();
    installSnapLists (*state);

    // The list form puts the range ends around the user's values.
    EXPECT_EQ (snapsOf (state->getParameter (bandIndex (0, bandGain))), (SnapList { -18.0, 0.0, 1.0, 2.0, 18.0 }));
    EXPECT_TRUE (isHalfDbGrid (snapsOf (state->getParameter (bandIndex (1, bandGain)))));

    juce::String stored;
    ASSERT_TRUE (state->getConfigValue ("snap", "bandGain_1", "", stored));
    EXPECT_EQ (stored, "0,1,2");
    ASSERT_TRUE (state->getConfigValue ("snap", "bandGain_2", "", stored));
    EXPECT_TRUE (stored.startsWith ("-18.0,-17.5,-17.0"));
}

TEST_F (ProductSnapListsTests, SecondConstructionTakesTheStoredLists)
{
    {
        auto first = makeState();
        installSnapLists (*first);
    }
    const auto before = configFile().loadFileAsString();
    ASSERT_TRUE (before.contains ("bandFreq_1"));

    auto second = makeState();
    installSnapLists (*second);
    EXPECT_EQ (configFile().loadFileAsString(), before);
    EXPECT_EQ (snapsOf (second->getParameter (lpFreq)).size(), 32u);
}

TEST_F (ProductSnapListsTests, UnreadableConfigurationKeepsTheBuiltInLists)
{
    writeConfig ("<Vantrel><snap bandGain_1=");
    auto state = makeState();
    installSnapLists (*state);
    EXPECT_TRUE (isHalfDbGrid (snapsOf (state->getParameter (bandIndex (0, bandGain)))));
    EXPECT_EQ (snapsOf (state->getParameter (bandIndex (0, bandFreq))).size(), 32u);
    EXPECT_EQ (configFile().loadFileAsString(), "<Vantrel><snap bandGain_1=");
}
} // namespace vantrel
