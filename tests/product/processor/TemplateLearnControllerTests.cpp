// Learning the live input through the product processor: the learned curves against the physics of
// the signal (pink noise is flat on a grid of constant relative width, a sine peaks at its grid
// point), the signal watch's flag counts, the fine spectrum, the curves served to the display and
// "Auto HP/LP" applied end to end.
#include "tests/analysis/LearnTestSupport.h"
#include "product/processor/ProductDataIds.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel::test
{
namespace
{
namespace P = ProductParams;

// A processor whose short-term curve (data item 12) the test scripts.
class ScriptedProcessor : public ProductTestProcessor
{
public:
    LearnCurve shortTerm = CurveTriple::filled (-200.0).gatedMean;
    juce::var getData (int item) override
    {
        if (item != ProductDataId::GatedMeanLevelDb)
            return ProductTestProcessor::getData (item);
        juce::Array<juce::var> values;
        for (const double v : shortTerm)
            values.add (v);
        return values;
    }
};

class LearnTest : public AppDataTest
{
};

// One editor tick: fresh values arrive, then the panel updates the statistics.
void tick (ScriptedProcessor& p, double level, double ripple = 0.0)
{
    for (int i = 0; i < kLearnPointCount; ++i)
        p.shortTerm[(size_t) i] = level + ((i % 2) != 0 ? ripple : 0.0);
    p.requestValue (ProductDataId::GatedMeanLevelDb);
    p.receiveRemoteValues();
    p.getLearnController().updateSignalStatistics (-1);
}
} // namespace

TEST_F (LearnTest, PinkNoiseLearnsFlatOnTheConstantRelativeWidthGrid)
{
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    EXPECT_FALSE (c.hasLearnedData());
    learn (*p, pinkNoise(), 12.0);
    ASSERT_TRUE (c.hasLearnedData());
    EXPECT_FALSE (c.isLearning());
    EXPECT_FALSE (c.isInputTooLow());

    // Between 40 Hz and 16 kHz every band holds the same power: each curve is flat around its
    // mean within 1 dB (its slope 0 dB per octave).
    const auto learned = c.getLearnedCurves();
    const auto& grid = learnFrequencyGrid();
    for (const auto* curve : { &learned.average, &learned.gatedMean })
    {
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < kLearnPointCount; ++i)
            if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
            {
                sum += (*curve)[(size_t) i];
                ++count;
            }
        const double mean = sum / count;
        EXPECT_GT (mean, -60.0);
        for (int i = 0; i < kLearnPointCount; ++i)
            if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
            {
                EXPECT_NEAR ((*curve)[(size_t) i], mean, 1.0) << grid[(size_t) i] << " Hz";
            }
    }

    // The fine spectrum: one value per bin of the analyser's frame up to Nyquist, floored at -100 dB.
    const auto fine = c.getFineSpectrum();
    ASSERT_NE (p->getEngine().stereo.analysis, nullptr); // learning made the analyser data
    const int frame = p->getEngine().stereo.analysis->analyzer.frameLength();
    ASSERT_EQ ((int) fine.size(), frame / 2 + 1);
    for (const double v : fine)
        ASSERT_TRUE (std::isfinite (v) && v >= -100.0);
}

TEST_F (LearnTest, SinePeaksAtItsGridPoint)
{
    const int index = 30;
    const double f = learnFrequencyGrid()[(size_t) index];
    std::vector<double> sine ((size_t) kLearnRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3 * std::sin (2.0 * 3.141592653589793 * f * (double) i / kLearnRate);
    auto p = makeLearningProcessor();
    learn (*p, sine, 3.0);
    const auto learned = p->getLearnController().getLearnedCurves();
    const auto peak = std::max_element (learned.gatedMean.begin(), learned.gatedMean.end()) - learned.gatedMean.begin();
    EXPECT_EQ (peak, index);
    EXPECT_EQ (nearestGridIndex (f), index);
}

TEST_F (LearnTest, LowVarianceAfter61SteadyUpdatesNoAudioAfter12QuietOnes)
{
    ScriptedProcessor p;
    auto& c = p.getLearnController();
    p.shortTerm.fill (-20.0);
    c.startLearning();
    for (int i = 0; i < 60; ++i)
        tick (p, -20.0, 0.4);
    EXPECT_FALSE (c.isLowVariance());
    tick (p, -20.0);
    EXPECT_TRUE (c.isLowVariance());
    tick (p, -10.0); // loud and changing: both flags and counters fall
    EXPECT_FALSE (c.isLowVariance());

    tick (p, -40.0); // previous still loud: counts as changing
    for (int i = 0; i < 11; ++i)
        tick (p, -40.0); // exactly -40 counts as quiet
    EXPECT_FALSE (c.isNoAudio());
    tick (p, -40.0);
    EXPECT_TRUE (c.isNoAudio());
    tick (p, -20.0); // judged by the quiet previous curve: still quiet
    EXPECT_TRUE (c.isNoAudio());
    tick (p, -5.0);
    EXPECT_FALSE (c.isNoAudio());
    EXPECT_FALSE (c.isLowVariance());

    // Without learning the flags are left alone; the curve stays as it was.
    c.stopLearning();
    double last[kLearnPointCount];
    c.getLastShortTermCurve (last);
    tick (p, -70.0);
    double after[kLearnPointCount];
    c.getLastShortTermCurve (after);
    EXPECT_TRUE (std::equal (std::begin (last), std::end (last), std::begin (after)));
}

TEST_F (LearnTest, AMonoTrackLearnsInTheDefaultChannelModeAsAStereoTrackDoes)
{
    // Learn is pressed before the first block, as a host may: the mono track's processor moves to
    // its single-lane engine only with that block, and learning must follow it there.
    const auto pink = pinkNoise();
    auto stereo = makeProductProcessor();
    learn (*stereo, pink, 6.0);
    const auto s = stereo->getLearnController().getLearnedCurves();

    auto mono = makeProductProcessor (kLearnRate, true);
    ASSERT_EQ (mono->getMainBusNumInputChannels(), 1);
    ASSERT_EQ (mono->getStateManager().getParameter (P::channels).getText(), "Stereo");
    EXPECT_FALSE (mono->hasLearnAudio());
    auto& c = mono->getLearnController();
    learn (*mono, pink, 6.0);
    ASSERT_TRUE (c.hasLearnedData());
    EXPECT_FALSE (c.isInputTooLow());
    EXPECT_TRUE (mono->hasLearnAudio());
    const auto m = c.getLearnedCurves();
    ASSERT_TRUE (m.holdsMeasuredFrame());
    // The same noise in one channel or two: the same curves, within the scatter of two learns.
    const auto& grid = learnFrequencyGrid();
    for (int i = 0; i < kLearnPointCount; ++i)
        if (grid[(size_t) i] >= 40.0 && grid[(size_t) i] <= 16000.0)
        {
            EXPECT_NEAR (m.gatedMean[(size_t) i], s.gatedMean[(size_t) i], 0.3) << grid[(size_t) i];
            EXPECT_NEAR (m.average[(size_t) i], s.average[(size_t) i], 0.3) << grid[(size_t) i];
        }
    // The smart operations work on it.
    EXPECT_TRUE (c.whyOperationCannotRun (SmartOperation::StaticDeresonate).isEmpty());
    EXPECT_FALSE (c.getFineSpectrum().empty());
}

TEST_F (LearnTest, QuietInputIsTooLowAndRefusedAsReference)
{
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    learn (*p, pinkNoise (16, 1.0e-5), 2.0);
    EXPECT_TRUE (c.hasLearnedData());
    EXPECT_TRUE (c.isInputTooLow());
    EXPECT_FALSE (c.useLearnedAsReference());
    EXPECT_FALSE (c.hasReference());
    EXPECT_TRUE (c.saveLearnedAsReferenceFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("x.tirnelxeref")).failed());
}

TEST_F (LearnTest, CurvesServedToTheDisplayAreBoundedAndReferenceSwaps)
{
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    learn (*p, pinkNoise(), 3.0);

    double grid[kLearnPointCount];
    ASSERT_TRUE (c.getCurveFrequencies (grid));
    EXPECT_NEAR (grid[0], 9.290681, 1e-5);
    std::vector<double> spectrumFrequencies (VantrelTemplateLearnController::kMaxSpectrumSize);
    EXPECT_TRUE (c.getSpectrumFrequencies (spectrumFrequencies.data()));

    // getCurve: the EQ response on the learn grid plus the learned curve; false for other codes.
    double curve[kLearnPointCount + 1];
    curve[kLearnPointCount] = 12345.0;
    c.updateSignalStatistics (SmartOperation::StaticMatch);
    p->receiveRemoteValues();
    EXPECT_FALSE (c.getCurve (SmartOperation::StaticDeresonate, curve));
    if (c.getCurve (SmartOperation::StaticMatch, curve))
    {
        const auto learned = c.getLearnedCurves();
        EXPECT_NEAR (curve[20], learned.gatedMean[20], 30.0);
    }
    EXPECT_EQ (curve[kLearnPointCount], 12345.0);

    double low = 0, high = 0;
    c.getContentFrequencyRange (low, high);
    EXPECT_GE (low, 5.0);
    EXPECT_LE (high, 60000.0);
    EXPECT_LT (low, high);

    ASSERT_TRUE (c.useLearnedAsReference());
    EXPECT_TRUE (c.hasReference());
    EXPECT_FALSE (c.isReferenceFlat());
    EXPECT_EQ (c.getReferenceTriple().average, c.getLearnedCurves().average);
    ASSERT_TRUE (c.useReferenceAsLearned());
    EXPECT_TRUE (c.getFineSpectrum().empty());
}

TEST_F (LearnTest, AutoHpLpIsAppliedThroughTheLearnThread)
{
    // Noise band-limited by a 12 dB/oct high-pass at 150 Hz and a 24 dB/oct low-pass at 8 kHz.
    const auto band = shapedNoise (
        [] (double f) {
            const double hp = std::pow (f / 150.0, 4.0) / (1.0 + std::pow (f / 150.0, 4.0));
            const double lp = 1.0 / (1.0 + std::pow (f / 8000.0, 8.0));
            return hp * lp / f;
        },
        kLearnRate, 18, 0.1);
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    learn (*p, band, 8.0);
    p->param (P::hpActive).setValue (true, 0.0);
    p->param (P::lpActive).setValue (true, 0.0);
    p->flushAll();

    SmartOperationOptions o {};
    o[SmartOption::firstTarget + SmartTarget::highPass] = 1.0;
    o[SmartOption::firstTarget + SmartTarget::lowPass] = 1.0;
    c.postOperation (SmartOperation::AutoHpLp, o);
    for (int i = 0; i < 5000 && c.busy.load() != 0; ++i)
        juce::Thread::sleep (1);
    ASSERT_EQ (c.busy.load(), 0);

    const auto text = c.getLastResultText();
    ASSERT_TRUE (text.startsWith ("<ZELTirnelXE hpActive_master=\"On\" hpType_master=\"")) << text;
    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (p->param (P::hpActive).getValue(), 1.0);
    EXPECT_EQ (p->param (P::lpActive).getValue(), 1.0);
    EXPECT_NEAR (p->param (P::hpFreq).getValue(), element->getDoubleAttribute ("hpFreq_master"), 0.01);
    EXPECT_NEAR (p->param (P::lpFreq).getValue(), element->getDoubleAttribute ("lpFreq_master"), 1.0);
    // The corners sit near the band edges, moved an octave outward.
    EXPECT_GT (element->getDoubleAttribute ("hpFreq_master"), 30.0);
    EXPECT_LT (element->getDoubleAttribute ("hpFreq_master"), 150.0);
    EXPECT_GT (element->getDoubleAttribute ("lpFreq_master"), 8000.0);
}

TEST_F (LearnTest, NothingIsAppliedWithoutLearnedData)
{
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    const double before = p->param (P::hpActive).getValue();
    SmartOperationOptions o {};
    o[SmartOption::firstTarget + SmartTarget::highPass] = 1.0;
    c.runSmartOperation (SmartOperation::AutoHpLp, o);
    EXPECT_EQ (c.getLastResultText(), "");
    EXPECT_EQ (p->param (P::hpActive).getValue(), before);
}

namespace template_learn_controller_tests
{
// Counts the lines said on the log.
struct CountingLogger final : juce::Logger
{
    void logMessage (const juce::String&) override { ++lines; }
    int lines = 0;
};

// Where memory runs short in a learning: at its start (the analyser cannot be made), at its stop
// after the channel mode changed from "Stereo" to "Sum" (the fine spectrum's buffers, sized when it
// started, must grow), or at the stop of a second one in the same mode (its buffers fit).
enum class ShortAt
{
    start,
    stop,
    secondStop
};

// Exit 0: a learning short of memory learned nothing and said why, in the failure, the banner and
// the log, or a second one learned what it heard.
[[noreturn]] void learnShortOfMemoryAndExit (ShortAt when)
{
    auto p = makeLearningProcessor();
    auto& c = p->getLearnController();
    CountingLogger log;
    juce::Logger::setCurrentLogger (&log);
    const auto signal = pinkNoise (16);
    if (when == ShortAt::secondStop)
        learn (*p, signal, 1.0);
    c.prepareLearning();
    {
        std::optional<NoBlockOf> noAnalyser;
        if (when == ShortAt::start)
            noAnalyser.emplace (std::size_t (64) << 10);
        c.startLearning();
    }
    renderLooped (*p, signal, 1.0);
    if (when == ShortAt::stop)
        p->set (P::channels, 2.0);
    {
        // The fine spectrum's buffers take more than 16 KB.
        std::optional<NoBlockOf> noSpectrum;
        if (when != ShortAt::start)
            noSpectrum.emplace (std::size_t (16) << 10);
        c.stopLearning();
    }
    juce::Logger::setCurrentLogger (nullptr);
    if (c.isLearning())
        std::_Exit (2);
    if (when == ShortAt::secondStop)
        std::_Exit (c.hasLearnedData() && ! c.isInputTooLow() && ! c.getFineSpectrum().empty()
                            && c.getLearningFailure().isEmpty()
                        ? 0
                        : 3);
    const juce::String expected = when == ShortAt::start ? VantrelTemplateLearnController::kNoAnalyserText
                                                         : VantrelTemplateLearnController::kShortOfMemoryToLearnText;
    const bool said = c.getLearningFailure() == expected && p->takePendingBannerText() == expected && log.lines >= 1;
    std::_Exit (c.hasLearnedData() ? 4 : said ? 0 : 5);
}

class LearnShortOfMemoryTest : public LearnTest, public ::testing::WithParamInterface<ShortAt>
{
protected:
    void SetUp() override
    {
        if (kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        LearnTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

TEST_P (LearnShortOfMemoryTest, LearningShortOfMemoryLearnsNothingAndSaysWhy)
{
    EXPECT_EXIT (learnShortOfMemoryAndExit (GetParam()), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Where, LearnShortOfMemoryTest, ::testing::Values (ShortAt::start, ShortAt::stop, ShortAt::secondStop),
                          [] (const ::testing::TestParamInfo<ShortAt>& info) -> std::string {
                              return info.param == ShortAt::start ? "AtTheStart"
                                     : info.param == ShortAt::stop ? "AtTheStopAfterTheModeChanged"
                                                                   : "AtTheStopOfASecondLearning";
                          });
} // namespace template_learn_controller_tests
} // namespace vantrel::test
