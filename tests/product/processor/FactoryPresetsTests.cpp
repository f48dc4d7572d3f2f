// The factory presets document compiled into the program, read into a ParamManager: names and
// order, full and readable values, the documented presets, what each preset promises a sound
// engineer, and the reader's handling of numbers, deleted and malformed elements.
#include "product/processor/FactoryPresets.h"
#include "product/processor/ProductParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace vantrel
{
namespace
{
using namespace ProductParams;

// The index is the slot number, so the order matters as much as the spelling. The list is kept
// apart from factoryPresetNames so that the document, the compiled names and the filled slots are
// checked against something none of them supplies. Slot 0 must stay "Default", because other tests
// read it as the baseline.
const char* const presetNames[25] = {
    "Default", "Minimum", "Wideband Dyn", "1 Band Dyn", "2 Band Dyn", "3 Band Dyn", "4 Band Dyn", "5 Band Dyn",
    "6 Band Dyn", "LF Density", "Mid Focus", "HF Density", "De-ess (split)", "De-ess (linked)",
    "HF Transient Expansion", "LF to HF Expansion", "Old School Wideband Limiter", "Wideband Upward Compressor",
    "6 Band Upward Compressor", "Upward Enhancement", "Drum Gate", "Vocals I", "Vocals II", "Vocals III",
    "Dynamic Widener",
};

// Gives null when the preset has no such child, unlike the reader, which then falls back to the
// preset's own attributes. The result belongs to the preset, so the document must outlive it.
const juce::XmlElement* valuesOf (const juce::XmlElement& preset)
{
    return preset.getChildByName ("Vantrel");
}

// Searches the factory slots alone, so a user slot with the same name is not found, and the first
// match wins. A miss gives -1, which must not reach a slot lookup: cast to size_t it would become
// a huge index.
std::int32_t slotNamed (const ParamManager& pm, const juce::String& name)
{
    for (std::int32_t s = 0; s < pm.factoryPresetCount; ++s)
        if (pm.presetSlots[(size_t) s].name == name)
            return s;
    return -1;
}

// A fresh manager with named slots holding the construction values, ready for a document.
std::unique_ptr<ParamManager> blankManager()
{
    auto pm = createProductParameters();
    // Names the slots by position: "Default" for slot 0, then names like "PRST002" for slot 2, and
    // "USER001" for slot 25, the first user slot. The reader tests recognise an untouched slot by
    // these names.
    pm->initPresetSlots (factoryPresetCount, userPresetCount);
    return pm;
}
} // namespace

class FactoryPresetsTests : public ::testing::Test
{
protected:
    // Its slots are already filled from the factory document. GoogleTest builds a new fixture for
    // each test, so a preset loaded in one test does not carry over into the next.
    std::unique_ptr<ParamManager> pm = createParameters();
    // A second, separate parse, so the raw text can be held against what the manager stored. It
    // may be null, which is why tests that use it assert that first.
    std::unique_ptr<juce::XmlElement> document = parseFactoryPresetDocument();

    // Reads the value stored in the slot, not the live parameter, so presets can be inspected
    // without loading them.
    double value (std::int32_t slot, std::int32_t index) const { return pm->presetSlots[(size_t) slot].getValue (index); }
    double value (std::int32_t slot, const juce::String& id) const { return value (slot, indexOf (id)); }
    // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot be used
    // in a function that returns one.
    std::int32_t indexOf (const juce::String& id) const
    {
        for (std::int32_t i = 0; i < pm->getNumParameters(); ++i)
            if (pm->getParameter (i).getId() == id)
                return i;
        ADD_FAILURE() << "no parameter " << id;
        return -1;
    }
    // Goes through the parameter's own text conversion, so expected values can be written as they
    // are displayed, such as "inf", "Below T" or "5800".
    double parse (std::int32_t index, const juce::String& text) const
    {
        // NaN equals nothing, itself included, so if the conversion fails without writing a value,
        // the caller's comparison fails as well instead of passing on a leftover number.
        double v = std::nan ("");
        EXPECT_TRUE (pm->getParameter (index).textToValue (text, v)) << text;
        return v;
    }
};

TEST_F (FactoryPresetsTests, DocumentHoldsTheTwentyFivePresetsInSlotOrder)
{
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "presets");
    // The count must be fatal: with fewer children the loop below would dereference a null
    // element.
    ASSERT_EQ (document->getNumChildElements(), 25);
    for (int s = 0; s < 25; ++s)
    {
        const auto* preset = document->getChildElement (s);
        EXPECT_EQ (preset->getTagName(), "preset");
        EXPECT_EQ (preset->getStringAttribute ("_Name_"), presetNames[s]);
        // Without a number or a deletion mark, a preset's slot follows from its position alone. A
        // deleted entry would move each later preset one slot down.
        EXPECT_FALSE (preset->hasAttribute ("_No_"));
        EXPECT_FALSE (preset->hasAttribute ("_Deleted_"));
        EXPECT_NE (valuesOf (*preset), nullptr);
        EXPECT_STREQ (factoryPresetNames[(size_t) s], presetNames[s]);
        EXPECT_EQ (pm->presetSlots[(size_t) s].name, presetNames[s]);
        EXPECT_TRUE (pm->presetSlots[(size_t) s].inUse);
    }
    // Slot 25 is the first user slot, so this shows that the factory presets end at slot 24.
    EXPECT_FALSE (pm->presetSlots[25].inUse);
}

TEST_F (FactoryPresetsTests, EveryPresetSetsEveryParameterAndReadsBack)
{
    ASSERT_NE (document, nullptr);
    for (int s = 0; s < 25; ++s)
    {
        SCOPED_TRACE (presetNames[s]);
        const auto* values = valuesOf (*document->getChildElement (s));
        ASSERT_NE (values, nullptr);

        // Three checks together make the attributes match the parameters exactly: no unknown name,
        // the right count, and each id present. A count alone would miss one misspelled id
        // standing in for the correct one.
        std::set<juce::String> ids;
        for (std::int32_t i = 0; i < count; ++i)
            ids.insert (pm->getParameter (i).getId());
        for (int a = 0; a < values->getNumAttributes(); ++a)
            EXPECT_EQ (ids.count (values->getAttributeName (a)), 1u) << "unknown " << values->getAttributeName (a);
        EXPECT_EQ (values->getNumAttributes(), count);

        // Applies the whole stored state, quality included, which loadSlot passes over. The
        // comparisons below therefore see each value after the live parameter has handled it.
        pm->applyPresetState (pm->presetSlots[(size_t) s]);
        for (std::int32_t i = 0; i < count; ++i)
        {
            auto& p = pm->getParameter (i);
            ASSERT_TRUE (values->hasAttribute (p.getId())) << p.getId();
            const double want = parse (i, values->getStringAttribute (p.getId()));
            // In range as written: nothing was clamped on the way in.
            EXPECT_DOUBLE_EQ (p.getValue(), want) << p.getId();
            // The display text names the value exactly.
            EXPECT_DOUBLE_EQ (parse (i, p.getText()), p.getValue()) << p.getId() << " shows " << p.getText();
        }
    }
}

TEST_F (FactoryPresetsTests, SelectingAPresetPassesOverQualityAndDisplaySettings)
{
    // This preset is chosen because it stores "Insane-" while the live quality is "Precise-", so a
    // load that copied the quality would show.
    const auto slot = slotNamed (*pm, "LF to HF Expansion");
    ASSERT_GE (slot, 0);
    EXPECT_EQ (pm->getParameter (quality).valueToText (value (slot, quality)), "Insane-");
    pm->loadSlot (slot);
    EXPECT_EQ (pm->getParameter (quality).getText(), "Precise-");
    EXPECT_EQ (pm->getParameter (analyzerMode).getText(), "Analyzer: Off");
    EXPECT_EQ (pm->getParameter (bandIndex (0, bandFreq)).getText(), "5800");
    // Loading also moves the parameter's default to the preset's value: band 1 was constructed at
    // 50 Hz and now defaults to 5800.
    EXPECT_EQ (pm->getParameter (bandIndex (0, bandFreq)).getDefault(), 5800.0);
}

// The presets the product documents in detail: exactly these values differ from "Default".
TEST_F (FactoryPresetsTests, DocumentedPresetsDifferFromDefaultExactlyAsGiven)
{
    // Takes band numbers from 1, as the ids are written, while bandIndex counts from 0: band 4
    // here is bandIndex (3, ...).
    const auto bandsOff = [] (std::initializer_list<int> bands) {
        std::map<juce::String, juce::String> m;
        for (int b : bands)
            m["bandActive_" + juce::String (b)] = "Off";
        return m;
    };
    // insert keeps the entry already present, so the first map would win on a shared key. The
    // cases below share none.
    const auto with = [] (std::map<juce::String, juce::String> a, const std::map<juce::String, juce::String>& b) {
        a.insert (b.begin(), b.end());
        return a;
    };

    // A band left out of bandsOff keeps the active state it has in "Default". HF Density omits 4,
    // so that band alone stays on, and its settings follow.
    const std::pair<const char*, std::map<juce::String, juce::String>> cases[] = {
        { "Drum Gate",
          with (bandsOff ({ 1, 2, 3, 4, 5, 6 }),
                { { "bandDynActive_wide", "On" }, { "bandDynThreshold_wide", "-6.0" }, { "bandDynRatio_wide", "inf" },
                  { "bandDynAttack_wide", "0.10" }, { "bandDynDirection_wide", "Below T" },
                  { "bandDynLookahead_wide", "On" }, { "bandDynRelease_wide", "160" } }) },
        { "HF Density",
          with (bandsOff ({ 1, 2, 3, 5, 6 }),
                { { "bandGain_4", "2.5" }, { "bandQ_4", "0.79" }, { "bandSCQ_4", "0.79" }, { "bandFreq_4", "6000" },
                  { "bandSCFreq_4", "6000" }, { "bandType_4", "High S" }, { "bandDynActive_4", "On" },
                  { "bandDynThreshold_4", "-20.0" }, { "bandDynRatio_4", "1.5" }, { "bandDynAttack_4", "3.0" },
                  { "bandDynRelease_4", "40" }, { "gain_master", "0.2" } }) },
        { "LF to HF Expansion",
          with (bandsOff ({ 2, 3, 4, 5, 6 }),
                { { "bandQ_1", "0.26" }, { "bandFreq_1", "5800" }, { "bandSCQ_1", "0.10" }, { "bandSCFreq_1", "141" },
                  { "bandSCType_1", "Unlinked" }, { "bandDynActive_1", "On" }, { "bandDynThreshold_1", "-14.0" },
                  { "bandDynRatio_1", "0.8" }, { "bandDynAttack_1", "0.33" }, { "bandDynRelease_1", "100" },
                  { "qualityParam", "Insane-" } }) },
    };

    for (const auto& [name, differences] : cases)
    {
        SCOPED_TRACE (name);
        const auto slot = slotNamed (*pm, name);
        ASSERT_GE (slot, 0);
        for (std::int32_t i = 0; i < count; ++i)
        {
            const auto id = pm->getParameter (i).getId();
            const auto it = differences.find (id);
            // An unlisted parameter must equal slot 0 exactly, so a setting changed by accident
            // fails here even though the table does not mention it.
            if (it == differences.end())
                EXPECT_EQ (value (slot, i), value (0, i)) << id << " differs from Default";
            else
                EXPECT_DOUBLE_EQ (value (slot, i), parse (i, it->second)) << id;
        }
    }
}

// What a sound engineer expects from each name: which dynamics run and which way they act.
TEST_F (FactoryPresetsTests, PresetsDoWhatTheirNamesPromise)
{
    // The same ratio means different things on either side of the threshold: 0.8 expands upward
    // above it and compresses upward below it.
    enum Action
    {
        none,
        compress,        // above the threshold, ratio above 1
        limit,           // above the threshold, ratio at "inf"
        expandUpward,    // above the threshold, ratio below 1
        compressUpward,  // below the threshold, ratio below 1
        gate             // below the threshold, ratio at "inf"
    };
    // For bands, none means that the action is not checked, not that the bands are idle: "Vocals
    // III" has three dynamic bands and none here. For wide, none requires the wide dynamics to be
    // off. The frequency limits apply to dynamic bands alone.
    struct Case
    {
        const char* name;
        int dynamicBands;
        Action bands;      // how every dynamic band acts
        Action wide;
        double lowest, highest; // band frequencies of the dynamic bands
    };
    const Case cases[] = {
        { "Minimum", 0, none, none, 0, 0 },
        { "Wideband Dyn", 0, none, compress, 0, 0 },
        { "1 Band Dyn", 1, compress, none, 200, 5000 },
        { "2 Band Dyn", 2, compress, none, 100, 10000 },
        { "3 Band Dyn", 3, compress, none, 60, 12000 },
        { "4 Band Dyn", 4, compress, none, 60, 12000 },
        { "5 Band Dyn", 5, compress, none, 50, 14000 },
        { "6 Band Dyn", 6, compress, none, 40, 16000 },
        { "LF Density", 1, compress, none, 40, 250 },
        { "Mid Focus", 2, compress, none, 200, 5000 },
        { "HF Density", 1, compress, none, 4000, 16000 },
        { "De-ess (split)", 1, compress, none, 4000, 10000 },
        { "De-ess (linked)", 1, compress, none, 4000, 10000 },
        { "HF Transient Expansion", 1, expandUpward, none, 3000, 16000 },
        { "LF to HF Expansion", 1, expandUpward, none, 3000, 16000 },
        { "Old School Wideband Limiter", 0, none, limit, 0, 0 },
        { "Wideband Upward Compressor", 0, none, compressUpward, 0, 0 },
        { "6 Band Upward Compressor", 6, compressUpward, none, 40, 16000 },
        { "Upward Enhancement", 3, expandUpward, none, 40, 16000 },
        { "Drum Gate", 0, none, gate, 0, 0 },
        { "Vocals I", 3, compress, none, 150, 10000 },
        { "Vocals II", 3, compress, compress, 150, 10000 },
        { "Vocals III", 3, none, compressUpward, 150, 10000 },
        { "Dynamic Widener", 1, expandUpward, compressUpward, 3000, 16000 },
    };

    const auto actionOf = [this] (std::int32_t slot, std::int32_t direction, std::int32_t ratio) {
        const bool below = value (slot, direction) >= 0.5;
        const double r = value (slot, ratio);
        // Ratios from 11 up count as "inf" and must be tested first, or a limiter would pass as a
        // compressor through the r > 1.0 test below.
        if (r >= 11.0)
            return below ? gate : limit;
        if (below)
            return r < 1.0 ? compressUpward : none; // below the threshold a ratio above 1 would be an expander
        return r > 1.0 ? compress : (r < 1.0 ? expandUpward : none);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto slot = slotNamed (*pm, c.name);
        ASSERT_GE (slot, 0);

        int dynamic = 0;
        for (std::int32_t b = 0; b < numBands; ++b)
        {
            // A band counts when it is active and its dynamics equal dynOn exactly. Dynamics set
            // on a switched-off band do not count.
            if (value (slot, bandIndex (b, bandActive)) < 0.5 || value (slot, bandIndex (b, bandDynActive)) != dynOn)
                continue;
            ++dynamic;
            const double f = value (slot, bandIndex (b, bandFreq));
            EXPECT_GE (f, c.lowest);
            EXPECT_LE (f, c.highest);
            if (c.bands != none)
            {
                EXPECT_EQ (actionOf (slot, bandIndex (b, bandDynDirection), bandIndex (b, bandDynRatio)), c.bands)
                    << "band " << b + 1;
            }
        }
        EXPECT_EQ (dynamic, c.dynamicBands);

        const bool wideOn = value (slot, wideDynActive) >= 0.5;
        EXPECT_EQ (wideOn, c.wide != none);
        // The action is read only when the wide dynamics run, because a switched-off wide band
        // still stores a ratio. "De-ess (linked)" has them off, yet its wide ratio must be at
        // least 3.
        if (wideOn)
        {
            EXPECT_EQ (actionOf (slot, wideDynDirection, wideDynRatio), c.wide);
        }
    }

    // Details the names carry.
    const auto deEssSplit = slotNamed (*pm, "De-ess (split)");
    const auto deEssLinked = slotNamed (*pm, "De-ess (linked)");
    EXPECT_EQ (value (deEssSplit, "bandDynSplit_5"), 1.0);
    EXPECT_EQ (value (deEssLinked, "bandDynSplit_5"), 0.0);
    EXPECT_GE (value (deEssLinked, wideDynRatio), 3.0); // the linked band takes the wide band's ratio
    EXPECT_EQ (pm->getParameter (channels).valueToText (value (slotNamed (*pm, "Dynamic Widener"), channels)), "Diff");
    for (const char* vocal : { "Vocals I", "Vocals II", "Vocals III" })
        EXPECT_EQ (value (slotNamed (*pm, vocal), hpActive), 1.0) << vocal;
    // Stricter than the zero in the table, which rules out dynamic bands but would let active
    // static ones through.
    for (std::int32_t b = 0; b < numBands; ++b)
        EXPECT_EQ (value (slotNamed (*pm, "Minimum"), bandIndex (b, bandActive)), 0.0);
}

// Settings no preset should carry, whatever its purpose.
TEST_F (FactoryPresetsTests, EveryPresetIsSound)
{
    // "Default" is the neutral starting point: six active bands at 0 dB. The others are checked whole.
    for (std::int32_t s = 1; s < factoryPresetCount; ++s)
    {
        SCOPED_TRACE (pm->presetSlots[(size_t) s].name.toStdString());
        for (std::int32_t b = 0; b < numBands; ++b)
        {
            SCOPED_TRACE ("band " + std::to_string (b + 1));
            const auto at = [&] (std::int32_t k) { return value (s, bandIndex (b, k)); };
            // Checked before inactive bands are skipped, so a shelf that is switched off must hold
            // a valid Q too.
            if (at (bandType) != bell)
            {
                // The shelf limits the parameter hook imposes.
                EXPECT_GE (at (bandQ), 0.3);
                EXPECT_LE (at (bandQ), 1.6);
            }
            if (at (bandActive) < 0.5)
                continue;
            // "LF to HF Expansion" is exempt: its unlinked sidechain listens at 141 Hz while the
            // band acts at 5800 Hz.
            if (at (bandSCType) == 1.0)
            {
                // A linked sidechain listens where the band acts.
                EXPECT_EQ (at (bandSCFreq), at (bandFreq));
                EXPECT_EQ (at (bandSCQ), at (bandQ));
            }
            // A dynamic band may rest at 0 dB, since its dynamics still act; a static one works
            // through its gain alone.
            if (at (bandDynActive) == dynOn)
            {
                EXPECT_LT (at (bandDynThreshold), 0.0);
                EXPECT_LT (at (bandDynAttack), at (bandDynRelease));
            }
            else
            {
                EXPECT_NE (at (bandGain), 0.0) << "an active static band that does nothing";
            }
        }
        if (value (s, wideDynActive) >= 0.5)
        {
            EXPECT_LT (value (s, wideDynThreshold), 0.0);
        }
        EXPECT_EQ (value (s, bypass), 0.0);
        EXPECT_EQ (value (s, delta), 0.0);
    }
}

TEST (PresetDocumentReader, NumbersDeletedPresetsAndMissingValues)
{
    auto pm = blankManager();
    const auto gain1 = bandIndex (0, bandGain);
    const auto doc = juce::parseXML (R"(<presets>
        <preset _Name_="First"><Vantrel bandGain_1="1.0"/></preset>
        <preset _Name_="Gone" _Deleted_="1"><Vantrel bandGain_1="9.0"/></preset>
        <preset _Name_="Second"><Vantrel bandGain_1="2.0"/></preset>
        <preset _Name_="User" _No_="1001"><Vantrel bandGain_1="3.0"/></preset>
        <preset _Name_="Zero" _No_="0"><Vantrel bandGain_1="4.0"/></preset>
        <preset _Name_="Beyond" _No_="1060"><Vantrel bandGain_1="4.0"/></preset>
        <preset _Name_="Junk" _No_="abc"><Vantrel bandGain_1="4.0"/></preset>
        <preset _Name_="Inline" bandGain_1="5.0"/>
        <preset><Vantrel bandGain_1="6.0"/></preset>
        <other _Name_="Stranger" bandGain_1="7.0"/>
    </presets>)");
    ASSERT_NE (doc, nullptr);
    // The five are First, Second, User, Inline and the unnamed preset. The deleted one, the
    // numbers 0, 1060 and "abc", and the element with another tag are passed over.
    EXPECT_EQ (readPresetDocument (*pm, *doc), 5);

    const auto& slots = pm->presetSlots;
    EXPECT_EQ (slots[0].name, "First");
    EXPECT_EQ (slots[0].getValue (gain1), 1.0);
    // The preset after a deleted one takes the number the deleted one would have had.
    EXPECT_EQ (slots[1].name, "Second");
    EXPECT_EQ (slots[1].getValue (gain1), 2.0);
    // Numbers from 1000 name user slots: 1000 is the first.
    EXPECT_EQ (slots[26].name, "User");
    EXPECT_EQ (slots[26].getValue (gain1), 3.0);
    EXPECT_EQ (slots[25].name, "USER001");
    // Without a "Vantrel" child the element's own attributes are read; skipped elements use no number.
    EXPECT_EQ (slots[2].name, "PRST002");
    // Inline lands in slot 3, not 2, because User used up position 2 although its values went to
    // slot 26.
    EXPECT_EQ (slots[3].name, "Inline");
    EXPECT_EQ (slots[3].getValue (gain1), 5.0);
    // A missing name reads as empty.
    EXPECT_EQ (slots[4].name, "");
    EXPECT_EQ (slots[4].getValue (gain1), 6.0);
    EXPECT_EQ (slots[5].name, "PRST005");

    // A parameter the element leaves out keeps its construction value.
    EXPECT_EQ (slots[0].getValue (bandIndex (0, bandFreq)), 50.0);
    EXPECT_EQ (slots[0].getValue (quality), 3.0);
}

TEST (PresetDocumentReader, ForeignRootReadsNothing)
{
    auto pm = blankManager();
    const auto doc = juce::parseXML (R"(<Vantrel><preset _Name_="X" bandGain_1="1.0"/></Vantrel>)");
    ASSERT_NE (doc, nullptr);
    // The preset inside is well formed, so it is the root's tag alone that makes the reader refuse
    // it.
    EXPECT_EQ (readPresetDocument (*pm, *doc), 0);
    EXPECT_EQ (pm->presetSlots[0].name, "Default");
    EXPECT_EQ (pm->presetSlots[0].getValue (bandIndex (0, bandGain)), 0.0);
}

// The document is read once per process; every later instance takes copies of the slots it gave.
TEST (FactoryPresets, EveryInstanceGetsTheSlotsTheDocumentGives)
{
    const auto first = createParameters();
    const auto second = createParameters();
    auto fresh = createParameters();
    const auto document = parseFactoryPresetDocument();
    ASSERT_NE (document, nullptr);
    // Sets the slots up anew, so that what fresh holds afterwards comes from the direct read below
    // and not from createParameters.
    fresh->initPresetSlots (factoryPresetCount, userPresetCount);
    readPresetDocument (*fresh, *document);

    // Fatal, because the loop indexes both managers with the same i.
    ASSERT_EQ (first->presetSlots.size(), second->presetSlots.size());
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (second->presetSlots[i].name, first->presetSlots[i].name);
        EXPECT_EQ (second->presetSlots[i].values, first->presetSlots[i].values);
        EXPECT_EQ (second->presetSlots[i].setMask, first->presetSlots[i].setMask);
        EXPECT_EQ (second->presetSlots[i].name, fresh->presetSlots[i].name);
        EXPECT_EQ (second->presetSlots[i].values, fresh->presetSlots[i].values);
    }
}

} // namespace vantrel
