// Stem formats against channel sets both ways, the host-acceptance test, full layouts and the
// channel maps between processor and host order.
#include "host/aax/Libs/AAXLibrary/source/AAX_VDescriptionHost.h"
#include "host/aax/wrapper/StemFormats.h"
#include "tools/aaxhost/StandInDescription.h"
#include "tests/support/StubProcessor.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
using juce::AudioChannelSet;
using namespace vantrel::aax;

// Checks the table, both translations and the channel count against one list, so adding or moving
// a format in stemFormatTable means changing the same row here.
TEST (StemFormats, EveryOfferedFormatTranslatesBothWays)
{
    struct Case
    {
        AAX_EStemFormat format;
        AudioChannelSet set;
    };
    // Rows are in table order. The low sixteen bits equal the set's channel count: 0x000D000A ends
    // in 0x000A, and 7.1.2 has 10 channels; third-order ambisonics has (3 + 1) squared, or 16,
    // matching 0x0010.
    const Case cases[] {
        { 0x00000001, AudioChannelSet::mono() },
        { 0x00010002, AudioChannelSet::stereo() },
        { 0x00020003, AudioChannelSet::createLCR() },
        { 0x00030004, AudioChannelSet::createLCRS() },
        { 0x00040004, AudioChannelSet::quadraphonic() },
        { 0x00050005, AudioChannelSet::create5point0() },
        { 0x00060006, AudioChannelSet::create5point1() },
        { 0x00070006, AudioChannelSet::create6point0() },
        { 0x00080007, AudioChannelSet::create6point1() },
        { 0x00090007, AudioChannelSet::create7point0SDDS() },
        { 0x000A0008, AudioChannelSet::create7point1SDDS() },
        { 0x000B0007, AudioChannelSet::create7point0() },
        { 0x000C0008, AudioChannelSet::create7point1() },
        { 0x00140009, AudioChannelSet::create7point0point2() },
        { 0x000D000A, AudioChannelSet::create7point1point2() },
        { 0x000E0004, AudioChannelSet::ambisonic (1) },
        { 0x00120009, AudioChannelSet::ambisonic (2) },
        { 0x00130010, AudioChannelSet::ambisonic (3) },
    };
    // Stops the test on a size mismatch, since the loop indexes stemFormatTable by this list's
    // positions.
    ASSERT_EQ (std::size (cases), stemFormatTable.size());
    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (stemFormatTable[i], c.format) << i;
        EXPECT_EQ (stemFormatToChannelSet (c.format), c.set) << std::hex << c.format;
        // The way back must tell apart sets of equal size: LCRS, quadraphonic and first-order
        // ambisonics each have four channels but return three different formats.
        EXPECT_EQ (channelSetToStemFormat (c.set), c.format) << c.set.getDescription();
        EXPECT_EQ (stemFormatChannels (c.format), c.set.size());
    }
}

TEST (StemFormats, SetsWithoutAFormat)
{
    // No channels at all is "none", which is distinct from a set that has channels but no matching
    // format.
    EXPECT_EQ (channelSetToStemFormat (AudioChannelSet::disabled()), stemFormatNone);
    // One channel is not enough to be mono: JUCE's mono set holds the centre channel, so a lone
    // left channel finds no match.
    AudioChannelSet leftOnly;
    leftOnly.addChannel (AudioChannelSet::left);
    EXPECT_EQ (channelSetToStemFormat (leftOnly), stemFormatUnsupported);
    EXPECT_EQ (channelSetToStemFormat (AudioChannelSet::ambisonic (4)), stemFormatUnsupported);
    EXPECT_TRUE (stemFormatToChannelSet (stemFormatNone).isDisabled());
    EXPECT_TRUE (stemFormatToChannelSet (stemFormatUnsupported).isDisabled());
    // The low half reads as two channels, yet the value is not in the table, so the result is a
    // disabled set and not stereo.
    EXPECT_TRUE (stemFormatToChannelSet (0x00150002).isDisabled());
    EXPECT_EQ (stemFormatIndex (stemFormatNone), -100);
}

// A count alone is ambiguous, so this pins which format wins. Four channels give quadraphonic, not
// LCRS or first-order ambisonics; six give 5.1, not 6.0; seven and eight give 7.0 and 7.1, not the
// SDDS sets; nine gives 7.0.2, not second-order ambisonics. Counts with no format, and negative
// ones, give unsupported.
TEST (StemFormats, FormatsByChannelCount)
{
    const std::pair<int, AAX_EStemFormat> cases[] {
        { 0, stemFormatNone }, { 1, 0x00000001 }, { 2, 0x00010002 }, { 3, 0x00020003 }, { 4, 0x00040004 },
        { 5, 0x00050005 },     { 6, 0x00060006 }, { 7, 0x000B0007 }, { 8, 0x000C0008 }, { 9, 0x00140009 },
        { 10, 0x000D000A },    { 11, stemFormatUnsupported },        { 12, stemFormatUnsupported },
        { 16, 0x00130010 },    { 25, stemFormatUnsupported },        { -1, stemFormatUnsupported },
    };
    for (const auto& [count, format] : cases)
        EXPECT_EQ (stemFormatForChannelCount (count), format) << count;
}

// The stem-format feature as a host reports it, through the proxies the description uses.
std::unique_ptr<AAX_VFeatureInfo> stemFeature (aaxhost::StandInHost& host)
{
    // This description is gone when the function returns, while the feature it handed out lives on
    // with the caller. Both callers declare the host first, so the feature is destroyed before it.
    AAX_VDescriptionHost description (static_cast<IACFComponentFactory*> (&host));
    return description.acquireFeatureInfo (AAXATTR_ClientFeature_StemFormat);
}

// By table position, 7.1 at 12 is the last format accepted; 7.0.2 at 13, 7.1.2 at 14 and
// first-order ambisonics at 15 are refused. "None" passes and "unsupported" does not.
TEST (StemFormats, HostAcceptanceWithoutFeatureInfoStopsAtIndexTwelve)
{
    const std::pair<AAX_EStemFormat, bool> cases[] {
        { 0x00000001, true }, { 0x000C0008, true },  { 0x000D000A, false }, { 0x00140009, false },
        { 0x000E0004, false }, { stemFormatNone, true }, { stemFormatUnsupported, false },
    };
    for (const auto& [format, accepted] : cases)
        EXPECT_EQ (hostAcceptsStemFormat (format, nullptr), accepted) << std::hex << format;

    // A feature that does not decide per format falls back to the same rule.
    aaxhost::HostConfig config;
    config.offerStemFormatFeature = true;
    config.stemFormatSupportLevel = 2;
    auto host = aaxhost::StandInHost::create (config);
    auto feature = stemFeature (*host);
    // Needed because a null feature gives the same two answers below, so the test would pass
    // without having asked any feature.
    ASSERT_NE (feature, nullptr);
    EXPECT_FALSE (hostAcceptsStemFormat (0x000D000A, feature.get()));
    EXPECT_TRUE (hostAcceptsStemFormat (0x00010002, feature.get()));
}

// With the overall level at 4, the per-format levels decide: 2 accepts and 1 refuses, even against
// the index rule. Formats without a level fall back to that rule.
TEST (StemFormats, HostAcceptanceByFeatureProperties)
{
    aaxhost::HostConfig config;
    config.offerStemFormatFeature = true;
    config.stemFormatSupportLevel = 4;
    // The two ambisonic entries disagree on purpose: first order has 1 and second order 2, so
    // accepting first order shows that its own entry was not the one used.
    config.stemFormatLevels = { { 0x000E0004, 1 }, { 0x00120009, 2 }, { 0x000D000A, 2 }, { 0x00010002, 1 } };
    auto host = aaxhost::StandInHost::create (config);
    auto feature = stemFeature (*host);
    ASSERT_NE (feature, nullptr);
    // First-order ambisonics is looked up under the second-order entry.
    EXPECT_TRUE (hostAcceptsStemFormat (0x000E0004, feature.get()));
    // Position 14 would fail the index rule, so only the listed level can accept it.
    EXPECT_TRUE (hostAcceptsStemFormat (0x000D000A, feature.get()));
    // The reverse case: the index rule alone would accept stereo, and the listed level overrides
    // it.
    EXPECT_FALSE (hostAcceptsStemFormat (0x00010002, feature.get()));
    // Not listed: the index rule.
    EXPECT_TRUE (hostAcceptsStemFormat (0x00000001, feature.get()));
    // Third-order ambisonics is the last table entry, at position 17, well past the limit of 12.
    EXPECT_FALSE (hostAcceptsStemFormat (0x00130010, feature.get()));
}

// One bus for LayoutProcessor. Order in the list counts within each direction: the first input is
// the main one and a second input is the side chain.
struct BusDef
{
    bool isInput;
    const char* name;
    AudioChannelSet set;
};

// A processor with the given buses and a layout rule.
class LayoutProcessor final : public test::StubProcessor
{
public:
    // The base is built before the rule is stored, so the bus list goes through a static function
    // that touches no member. A layout query made by the base constructor would not reach this
    // class's override, so the empty rule can't be called then.
    LayoutProcessor (std::initializer_list<BusDef> buses, std::function<bool (const BusesLayout&)> rule)
        : test::StubProcessor (properties (buses)), accepts (std::move (rule)) {}
    const juce::String getName() const override { return "layout"; }
    // The rule must hold a callable, since calling an empty std::function throws.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return accepts (layout); }

private:
    static BusesProperties properties (std::initializer_list<BusDef> buses)
    {
        BusesProperties p;
        // Each bus is added enabled, so its given set is also its starting layout.
        for (const auto& b : buses)
            p.addBus (b.isInput, b.name, b.set, true);
        return p;
    }
    std::function<bool (const BusesLayout&)> accepts;
};

bool stereoToStereoOnly (const juce::AudioProcessor::BusesLayout& l)
{
    return l.getMainInputChannelSet() == AudioChannelSet::stereo() && l.getMainOutputChannelSet() == AudioChannelSet::stereo();
}

TEST (StemFormats, FullLayoutOfMainsOnlyProcessor)
{
    LayoutProcessor processor ({ { true, "In", AudioChannelSet::stereo() }, { false, "Out", AudioChannelSet::stereo() } },
                               stereoToStereoOnly);
    const auto stereo = deriveFullLayout (processor, AudioChannelSet::stereo(), AudioChannelSet::stereo());
    EXPECT_TRUE (stereo.found);
    EXPECT_EQ (stereo.layout.getMainInputChannelSet(), AudioChannelSet::stereo());
    EXPECT_EQ (stereo.layout.getMainOutputChannelSet(), AudioChannelSet::stereo());
    // The rule refuses a mono output, and there is no other bus whose set could be varied to
    // satisfy it.
    EXPECT_FALSE (deriveFullLayout (processor, AudioChannelSet::stereo(), AudioChannelSet::mono()).found);
}

TEST (StemFormats, FullLayoutKeepsAMonoSideChain)
{
    // Mains must match and be mono or stereo. The side chain may be off or mono with either, but
    // stereo only with stereo mains. The size check lets the rule also judge layouts that have no
    // second input.
    auto rule = [] (const juce::AudioProcessor::BusesLayout& l) {
        const auto in = l.getMainInputChannelSet(), out = l.getMainOutputChannelSet();
        const auto side = l.inputBuses.size() > 1 ? l.inputBuses[1] : AudioChannelSet::disabled();
        return in == out && (in == AudioChannelSet::mono() || in == AudioChannelSet::stereo())
            && (side.isDisabled() || side == AudioChannelSet::mono() || (in == AudioChannelSet::stereo() && side == AudioChannelSet::stereo()));
    };
    LayoutProcessor processor ({ { true, "Input", AudioChannelSet::stereo() },
                                 { false, "Output", AudioChannelSet::stereo() },
                                 { true, "Sidechain", AudioChannelSet::mono() } },
                               rule);
    const auto mono = deriveFullLayout (processor, AudioChannelSet::mono(), AudioChannelSet::mono());
    // Must hold before inputBuses[1] is read on the next line.
    ASSERT_TRUE (mono.found);
    // The rule would also accept a disabled side chain, so this shows that the derivation keeps
    // the bus and doesn't settle for dropping it.
    EXPECT_EQ (mono.layout.inputBuses[1], AudioChannelSet::mono());
    // The mains match, but 5.1 is neither mono nor stereo, so no choice of side chain can make the
    // layout pass.
    EXPECT_FALSE (deriveFullLayout (processor, AudioChannelSet::create5point1(), AudioChannelSet::create5point1()).found);
}

TEST (StemFormats, ChannelMapsFollowTheHostOrder)
{
    LayoutProcessor surround ({ { true, "In", AudioChannelSet::create5point1() },
                                { false, "Out", AudioChannelSet::create5point1() } },
                              [] (const auto&) { return true; });
    ChannelMaps maps;
    rebuildChannelMaps (surround, maps);
    // Entry i is the host slot of processor channel i. JUCE orders 5.1 as L R C LFE Ls Rs, and the
    // map sends R to 2, C to 1, LFE to 5 and the surrounds to 3 and 4, so the host order is L C R
    // Ls Rs LFE.
    EXPECT_EQ (maps.inputChannelMap, (std::vector<std::int32_t> { 0, 2, 1, 5, 3, 4 }));
    EXPECT_EQ (maps.outputChannelMap, maps.inputChannelMap);

    LayoutProcessor withSideChain ({ { true, "In", AudioChannelSet::stereo() },
                                     { false, "Out", AudioChannelSet::stereo() },
                                     { true, "Side", AudioChannelSet::mono() } },
                                   [] (const auto&) { return true; });
    // Reuses the maps filled with six entries above, so the rebuild must replace the old contents.
    // The side chain follows the main input's two channels at slot 2, and the output map has no
    // entry for it.
    rebuildChannelMaps (withSideChain, maps);
    EXPECT_EQ (maps.inputChannelMap, (std::vector<std::int32_t> { 0, 1, 2 }));
    EXPECT_EQ (maps.outputChannelMap, (std::vector<std::int32_t> { 0, 1 }));

    // Every named format maps its processor channels onto distinct host slots.
    for (auto format : stemFormatTable)
    {
        const auto set = stemFormatToChannelSet (format);
        // A set drops duplicates, so two channels sharing a slot would leave it smaller than the
        // channel count.
        std::set<std::int32_t> slots;
        for (int c = 0; c < set.size(); ++c)
            slots.insert (hostChannelIndex (c, set));
        EXPECT_EQ (int (slots.size()), set.size()) << std::hex << format;
        // The highest slot must be the last channel's index: 5.1 needs six distinct slots ending
        // at 5. A gap that pushed a channel past the end would show here.
        EXPECT_EQ (*slots.rbegin(), set.size() - 1);
    }
    EXPECT_EQ (hostChannelIndex (1, AudioChannelSet::createLCR()), 2); // R is the host's third
}
} // namespace
} // namespace vantrel::test
