/*
 * Translates between host stem formats and JUCE channel sets, and settles bus layouts and channel
 * order for a processor. The format tables are tied together by position, so the conversions in
 * both directions read one row number against two lists. Layout derivation starts from the wanted
 * main pair, asks the processor about one bus at a time through a trial layout that each question
 * may alter, and keeps the last complete candidate the processor supports. The channel maps then
 * read the processor's current bus layouts, so they have to be rebuilt after those change.
 */
#include "host/aax/wrapper/StemFormats.h"

#include "framework/processor/BusesLayouts.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VDescriptionHost.h"

#include <cmath>

namespace vantrel::aax
{
namespace
{
using CT = juce::AudioChannelSet::ChannelType;
// Held as bytes to fit the slots of HostChannelOrder, where 0 means unused; JUCE numbers its real
// channel types from 1, so none of these collides with that mark.
constexpr std::uint8_t L = CT::left, R = CT::right, C = CT::centre, LFE = CT::LFE, Ls = CT::leftSurround,
                       Rs = CT::rightSurround, Lc = CT::leftCentre, Rc = CT::rightCentre, Cs = CT::centreSurround,
                       Lss = CT::leftSurroundSide, Rss = CT::rightSurroundSide, Lsr = CT::leftSurroundRear,
                       Rsr = CT::rightSurroundRear, Tsl = CT::topSideLeft, Tsr = CT::topSideRight;

// The order of the list has no effect: an AudioChannelSet is a set of bits and numbers its
// channels by ascending type. The host's own order is kept separately in hostChannelOrderTable.
juce::AudioChannelSet setOf (std::initializer_list<std::uint8_t> types)
{
    juce::AudioChannelSet set;
    for (auto t : types)
        set.addChannel (static_cast<CT> (t));
    return set;
}

// The channel sets of the 15 non-ambisonic rows, in table order.
const std::vector<juce::AudioChannelSet>& namedSets()
{
    // Row n here belongs to row n of stemFormatTable, and matchOrder holds the same row numbers. A
    // set inserted or moved here needs the same change in both, or formats silently map to the
    // wrong speakers.
    static const std::vector<juce::AudioChannelSet> sets {
        setOf ({ C }),
        setOf ({ L, R }),
        setOf ({ L, R, C }),
        setOf ({ L, R, C, Cs }),
        setOf ({ L, R, Ls, Rs }),
        setOf ({ L, R, C, Ls, Rs }),
        setOf ({ L, R, C, LFE, Ls, Rs }),
        setOf ({ L, R, C, Ls, Rs, Cs }),
        setOf ({ L, R, C, LFE, Ls, Rs, Cs }),
        setOf ({ L, R, C, Ls, Rs, Lc, Rc }),
        setOf ({ L, R, C, LFE, Ls, Rs, Lc, Rc }),
        setOf ({ L, R, C, Lss, Rss, Lsr, Rsr }),
        setOf ({ L, R, C, LFE, Lss, Rss, Lsr, Rsr }),
        setOf ({ L, R, C, Lss, Rss, Lsr, Rsr, Tsl, Tsr }),
        setOf ({ L, R, C, LFE, Lss, Rss, Lsr, Rsr, Tsl, Tsr }),
    };
    return sets;
}

// Rows tried when matching a set: the DTS formats before the SDDS ones.
constexpr int matchOrder[] { 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 9, 10, 13, 14 };

// Formats by channel count 0..10 for auxiliary stems.
constexpr AAX_EStemFormat formatByCount[] { stemFormatNone, 0x00000001, 0x00010002, 0x00020003, 0x00040004, 0x00050005,
                                            0x00060006, 0x000B0007, 0x000C0008, 0x00140009, 0x000D000A };

juce::AudioChannelSet disabled() { return juce::AudioChannelSet::disabled(); }

using Layout = juce::AudioProcessor::BusesLayout;

// Returns a reference into the layout, so callers write through it; it dangles once that layout
// goes away.
juce::Array<juce::AudioChannelSet>& setsOf (Layout& layout, bool isInput)
{
    return isInput ? layout.inputBuses : layout.outputBuses;
}

// JUCE's next best layout (AudioProcessor::getNextBestLayout, the same steps), its layouts copied
// with their room made first: JUCE's own copies write into the null block a refused malloc leaves.
Layout nextBestLayout (const juce::AudioProcessor& processor, const Layout& desired, const Layout& actual)
{
    if (processor.checkBusesLayoutSupported (desired))
        return copyOfLayout (desired);

    auto currentState = copyOfLayout (actual);
    // The fallback result: if no trial below is supported, the caller gets the actual layout back.
    // Both layouts need the same bus counts, since the loops index one by the size of the other.
    auto bestSupported = copyOfLayout (actual);
    for (const bool isInput : { false, true })
    {
        const auto& requestedLayouts = isInput ? desired.inputBuses : desired.outputBuses;
        const auto& originalLayouts = isInput ? actual.inputBuses : actual.outputBuses;
        for (int bus = 0; bus < requestedLayouts.size(); ++bus)
        {
            const auto& requested = requestedLayouts.getReference (bus);
            if (originalLayouts.getReference (bus) == requested)
                continue;

            // Each bus starts again from the best layout so far, so changes from a refused trial
            // don't leak into the next one. The reference to the bus is taken after this
            // assignment, which replaces the arrays it points into.
            currentState = copyOfLayout (bestSupported);
            auto& current = setsOf (currentState, isInput).getReference (bus);
            current = requested;
            if (processor.checkBusesLayoutSupported (currentState))
            {
                bestSupported = copyOfLayout (currentState);
                continue;
            }

            // The opposite bus of the same index with the same layout, then with its default.
            const bool opposite = ! isInput;
            if (processor.getBusCount (opposite) > bus)
            {
                auto& oppositeLayout = setsOf (currentState, opposite).getReference (bus);
                oppositeLayout = requested;
                if (processor.checkBusesLayoutSupported (currentState))
                {
                    bestSupported = copyOfLayout (currentState);
                    continue;
                }
                oppositeLayout = processor.getBus (opposite, bus)->getDefaultLayout();
                if (processor.checkBusesLayoutSupported (currentState))
                {
                    bestSupported = copyOfLayout (currentState);
                    continue;
                }
            }

            // Every bus with the same layout.
            Layout allTheSame;
            // This trial drops what was settled for earlier buses: every input and output, side
            // chains included, gets the requested set.
            for (const bool direction : { true, false })
            {
                const int n = processor.getBusCount (direction);
                auto sets = busSetsWithRoom (n);
                sets.insertMultiple (-1, requested, n);
                setsOf (allTheSame, direction) = std::move (sets);
            }
            if (processor.checkBusesLayoutSupported (allTheSame))
            {
                bestSupported = std::move (allTheSame);
                continue;
            }

            // The default where it comes closer than the best so far.
            const auto distance = std::abs (setsOf (bestSupported, isInput).getReference (bus).size() - requested.size());
            // Distance is counted in channels. With 6 requested and 1 in the best layout the
            // distance is 5, so a stereo default, at 4, is tried; an equal distance keeps the
            // best. If an opposite bus exists, it still holds its own default from the trial
            // above.
            const auto& defaultLayout = processor.getBus (isInput, bus)->getDefaultLayout();
            if (std::abs (defaultLayout.size() - requested.size()) < distance)
            {
                current = defaultLayout;
                if (processor.checkBusesLayoutSupported (currentState))
                    bestSupported = copyOfLayout (currentState);
            }
        }
    }
    // Supported as long as the actual layout was, but it need not contain the requested sets;
    // callers have to compare.
    return bestSupported;
}

// Bus::isLayoutSupported with a layout to settle, through nextBestLayout.
bool busTakes (const juce::AudioProcessor& processor, bool isInput, int bus, const juce::AudioChannelSet& set,
               Layout& ioLayout)
{
    // nextBestLayout falls back to the layout it is given, so an unsupported one is first replaced
    // by the processor's own.
    if (! processor.checkBusesLayoutSupported (ioLayout))
        ioLayout = layoutOf (processor);
    if (setsOf (ioLayout, isInput).getReference (bus) == set)
        return true;
    auto desired = copyOfLayout (ioLayout);
    setsOf (desired, isInput).getReference (bus) = set;
    // The layout is replaced even when the answer turns out to be false, and buses other than the
    // one asked about may change. Callers that settled a bus earlier must check it again.
    ioLayout = nextBestLayout (processor, desired, ioLayout);
    return setsOf (ioLayout, isInput).getReference (bus) == set;
}
} // namespace

// The first 15 entries pair with namedSets row by row; the last three are the ambisonic formats,
// which have no row there.
const std::array<AAX_EStemFormat, 18> stemFormatTable {
    0x00000001, 0x00010002, 0x00020003, 0x00030004, 0x00040004, 0x00050005, 0x00060006, 0x00070006, 0x00080007,
    0x00090007, 0x000A0008, 0x000B0007, 0x000C0008, 0x00140009, 0x000D000A, 0x000E0004, 0x00120009, 0x00130010,
};
const std::array<AAX_EStemFormat, 3> ambisonicStemFormats { 0x000E0004, 0x00120009, 0x00130010 };

// Example: for 0x00060006 JUCE counts L, R, C, LFE, Ls, Rs, while the host counts L, C, R, Ls, Rs,
// LFE. Slots left out of a row are zero-filled, which ends the search in hostChannelIndex; the
// ten-channel row has no zero, so that search also needs the array size.
const std::array<HostChannelOrder, 16> hostChannelOrderTable { {
    { 0x00000001, { C } },
    { 0x00010002, { L, R } },
    { 0x00020003, { L, C, R } },
    { 0x00030004, { L, C, R, Cs } },
    { 0x00040004, { L, R, Ls, Rs } },
    { 0x00050005, { L, C, R, Ls, Rs } },
    { 0x00060006, { L, C, R, Ls, Rs, LFE } },
    { 0x00070006, { L, C, R, Ls, Cs, Rs } },
    { 0x00080007, { L, C, R, Ls, Cs, Rs, LFE } },
    { 0x00090007, { L, Lc, C, Rc, R, Ls, Rs } },
    { 0x000A0008, { L, Lc, C, Rc, R, Ls, Rs, LFE } },
    { 0x000B0007, { L, C, R, Lss, Rss, Lsr, Rsr } },
    { 0x000C0008, { L, C, R, Lss, Rss, Lsr, Rsr, LFE } },
    { 0x00140009, { L, C, R, Lss, Rss, Lsr, Rsr, Tsl, Tsr } },
    { 0x000D000A, { L, C, R, Lss, Rss, Lsr, Rsr, LFE, Tsl, Tsr } },
    { stemFormatNone, {} },
} };

juce::AudioChannelSet stemFormatToChannelSet (AAX_EStemFormat format)
{
    // Bounded by namedSets, not by the longer stemFormatTable, whose ambisonic rows would index
    // past the sets.
    for (std::size_t row = 0; row < namedSets().size(); ++row)
        if (stemFormatTable[row] == format)
            return namedSets()[row];
    for (std::size_t order = 0; order < ambisonicStemFormats.size(); ++order)
        if (ambisonicStemFormats[order] == format)
            return juce::AudioChannelSet::ambisonic (int (order) + 1);
    // Reached for stemFormatNone as well as for unknown formats, so a disabled set doesn't tell
    // the two apart.
    return disabled();
}

AAX_EStemFormat channelSetToStemFormat (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return stemFormatNone;
    // Equality compares speakers, not counts: the two four-channel rows, L R C Cs and L R Ls Rs,
    // stay distinct, and a set with one speaker more or less matches neither.
    for (int row : matchOrder)
        if (namedSets()[std::size_t (row)] == set)
            return stemFormatTable[std::size_t (row)];
    for (int order = 1; order <= 3; ++order)
        if (set == juce::AudioChannelSet::ambisonic (order))
            return ambisonicStemFormats[std::size_t (order - 1)];
    return stemFormatUnsupported;
}

AAX_EStemFormat stemFormatForChannelCount (int channels)
{
    // Counts shared by several formats get one fixed answer: 4 gives 0x00040004 and 9 gives
    // 0x00140009, not the ambisonic formats of the same size.
    if (channels >= 0 && channels <= 10)
        return formatByCount[channels];
    // Of the counts above ten, 16 alone passes: root 4, order 3, table entry 2. 12 rounds to root
    // 3 and fails the square test; 25 has root 5, order 4, beyond the table.
    const int root = int (std::lround (std::sqrt (double (channels))));
    if (root * root == channels && root - 1 >= 1 && root - 1 <= 3)
        return ambisonicStemFormats[std::size_t (root - 2)];
    return stemFormatUnsupported;
}

bool hostAcceptsStemFormat (AAX_EStemFormat format, const AAX_VFeatureInfo* feature)
{
    std::int32_t level = 0;
    // The host's property list counts only when the feature reports support by property. A missing
    // feature, a failed query, a missing map or an unlisted format all fall through to the index
    // test.
    if (feature != nullptr && feature->supportLevel (level) == AAX_SUCCESS && level == AAX_eSupportLevel_ByProperty)
    {
        if (auto map = feature->acquireProperties())
        {
            // Hosts list first-order ambisonics under the second-order entry.
            const auto key = format == stemFormatAmbisonicsFirstOrder ? stemFormatAmbisonicsSecondOrder : format;
            AAX_CPropertyValue found = 0;
            if (map->getProperty (key, &found))
                return found == AAX_eSupportLevel_Supported;
        }
    }
    // The format index sits in the high 16 bits, so this compares indexes: 0x000C0008 passes,
    // while 0x000D000A, 0x00140009 and the ambisonic formats do not.
    return format < 0x000D0000;
}

FullLayout deriveFullLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& in,
                             const juce::AudioChannelSet& out)
{
    FullLayout result;
    const int nIn = processor.getBusCount (true), nOut = processor.getBusCount (false);
    auto current = layoutOf (processor, true);

    // All questions share and alter current, so their order matters: a later bus is settled on top
    // of what the earlier ones left.
    auto takes = [&processor, &current] (bool isInput, int bus, const juce::AudioChannelSet& set) {
        return busTakes (processor, isInput, bus, set, current);
    };
    // Settling a further bus can move the mains. Asking for the output may in turn disturb the
    // input just restored, hence the final comparison of both.
    auto mainsStillHold = [&] {
        if (nIn > 0 && ! takes (true, 0, in))
            return false;
        if (nOut > 0 && ! takes (false, 0, out))
            return false;
        return (nIn == 0 || current.inputBuses[0] == in) && (nOut == 0 || current.outputBuses[0] == out);
    };
    // A refused candidate leaves the result alone, so every early return below hands back the last
    // accepted layout, or found as false if there was none.
    auto accept = [&] (const Layout& candidate) {
        if (! processor.checkBusesLayoutSupported (candidate))
            return false;
        result.layout = copyOfLayout (candidate);
        result.found = true;
        return true;
    };

    if ((nIn > 0 && ! takes (true, 0, in)) || (nOut > 0 && ! takes (false, 0, out)))
        return result;
    // The output was settled after the input and may have changed it.
    if (nIn > 0 && current.inputBuses[0] != in)
        return result;

    // The main buses alone.
    {
        auto mainsOnly = copyOfLayout (current);
        for (int b = 1; b < nIn; ++b)
            mainsOnly.inputBuses.getReference (b) = disabled();
        for (int b = 1; b < nOut; ++b)
            mainsOnly.outputBuses.getReference (b) = disabled();
        // A refusal is not final: a processor that insists on its side chain or further outputs
        // can still be satisfied by the candidates below.
        accept (mainsOnly);
    }

    if (nIn > 1)
    {
        // Mono is preferred; disabled is asked for only when mono is refused.
        if (! takes (true, 1, juce::AudioChannelSet::mono()) && ! takes (true, 1, disabled()))
            return result;
        for (int b = 2; b < nIn; ++b)
            if (! takes (true, b, disabled()))
                return result;
        if (! mainsStillHold())
            return result;
        // Disabling the later inputs may have altered the side chain, so it is read again from the
        // settled layout.
        const auto& sideSet = current.inputBuses[1];
        if (sideSet != juce::AudioChannelSet::mono() && ! sideSet.isDisabled())
            return result;
        for (int b = 2; b < nIn; ++b)
            if (! current.inputBuses[b].isDisabled())
                return result;

        // With a mono side chain.
        if (current.inputBuses[1] == juce::AudioChannelSet::mono())
        {
            // Replaces the mains-only result if supported. A disabled side chain needs no
            // candidate of its own, as the mains-only layout already covers it.
            auto withSideChain = copyOfLayout (current);
            for (int b = 1; b < nOut; ++b)
                withSideChain.outputBuses.getReference (b) = disabled();
            accept (withSideChain);
        }
    }

    if (nOut > 1)
    {
        // At most 16 output buses are used, the main one included. With 20, buses 1 to 15 get the
        // main output's set and 16 to 19 are disabled.
        const int m = std::min (16, nOut);
        auto withOutputs = copyOfLayout (current);
        for (int b = 1; b < m; ++b)
            withOutputs.outputBuses.getReference (b) = out;
        for (int b = m; b < nOut; ++b)
            withOutputs.outputBuses.getReference (b) = disabled();
        if (accept (withOutputs))
            return result;

        // Second choice: the further outputs keep the sets the processor settled on, which may
        // differ from the main one. If any of them is off, the layout accepted earlier stands.
        for (int b = 1; b < m; ++b)
            if (current.outputBuses[b].isDisabled())
                return result;
        for (int b = m; b < nOut; ++b)
            if (! takes (false, b, disabled()))
                return result;
        if (! mainsStillHold())
            return result;
        if (nIn > 1 && current.inputBuses[1] != juce::AudioChannelSet::mono() && ! current.inputBuses[1].isDisabled())
            return result;
        for (int b = m; b < nOut; ++b)
            if (! current.outputBuses[b].isDisabled())
                return result;
        accept (current);
    }
    return result;
}

std::int32_t hostChannelIndex (int channel, const juce::AudioChannelSet& set)
{
    // Supported ambisonic sets keep their channel order, and hostChannelOrderTable has no rows for
    // them.
    if (set.getAmbisonicOrder() >= 0 && channelSetToStemFormat (set) != stemFormatUnsupported)
        return channel;
    const auto format = channelSetToStemFormat (set);
    for (const auto& record : hostChannelOrderTable)
    {
        if (record.format != format)
            continue;
        const auto type = std::uint8_t (set.getTypeOfChannel (channel));
        // Example: channel 3 of a 5.1 set is the LFE, found in slot 5, so the six channels map to
        // 0, 2, 1, 5, 3, 4.
        for (std::size_t slot = 0; slot < record.channelTypes.size() && record.channelTypes[slot] != 0; ++slot)
            if (record.channelTypes[slot] == type)
                return std::int32_t (slot);
        return channel;
    }
    return channel;
}

void rebuildChannelMaps (const juce::AudioProcessor& processor, ChannelMaps& maps)
{
    for (const bool isInput : { true, false })
    {
        auto& map = isInput ? maps.inputChannelMap : maps.outputChannelMap;
        map.clear();
        std::int32_t offset = 0;
        for (int b = 0; b < processor.getBusCount (isInput); ++b)
        {
            const auto set = processor.getBus (isInput, b)->getCurrentLayout();
            if (set.isDisabled())
                continue;
            const int n = set.size();
            for (int c = 0; c < n; ++c)
                map.push_back (hostChannelIndex (c, set) + offset);
            // Host indexes run on across the enabled buses of one direction: a 5.1 main bus
            // followed by a mono side chain gives 0, 2, 1, 5, 3, 4, 6. A disabled bus adds no
            // entry and leaves no gap.
            offset += n;
        }
    }
}
} // namespace vantrel::aax
