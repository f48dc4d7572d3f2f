// The smart operations' shared records: names, targets, option mask, settings, result text and
// the result cache's key rules.
#include "analysis/LearnResultCache.h"
#include "analysis/SmartOperation.h"
#include "product/processor/TemplateLearnController.h"

#include <gtest/gtest.h>

namespace vantrel
{
// Pins down the plain records that the smart operations exchange, without rendering audio or
// learning curves. A raw option array becomes typed settings, an attribute builder produces the
// result text, and a template controller reports which options each operation uses. The last test
// covers the cache that maps a whole request to its text. Each test builds its own objects, so
// they can run in any order.
TEST (SmartOperationRecords, NamesTargetsAndSettings)
{
    const auto names = smartOperationNames();
    ASSERT_EQ (names.size(), SmartOperation::Count);
    EXPECT_EQ (names[SmartOperation::AutoHpLp], "Auto HP/LP");
    EXPECT_EQ (names[SmartOperation::Unnamed], "");
    const auto labels = smartOperationTargetLabels();
    ASSERT_EQ (labels.size(), 10);
    EXPECT_EQ (labels[7], "");

    SmartOperationOptions o {};
    // Slots are written by raw index so that a shifted layout fails here: 0 and 1 are the
    // frequency limits, 3 the loudness match, 11 and 12 the filter targets.
    o[0] = 20;
    o[1] = 20000;
    o[2] = 0.5;
    o[3] = 1;
    o[11] = 1; // HP
    o[12] = 1; // LP
    const auto s = SmartOperationSettings::fromOptions (o);
    EXPECT_EQ (s.lowestHz, 20);
    EXPECT_EQ (s.highestHz, 20000);
    EXPECT_TRUE (s.matchLoudness);
    EXPECT_TRUE (s.targetOn[SmartTarget::highPass]);
    EXPECT_TRUE (s.targetOn[SmartTarget::lowPass]);
    EXPECT_FALSE (s.targetOn[SmartTarget::wideBand]);
    EXPECT_FALSE (s.cornerModeToggle);
}

TEST (SmartOperationRecords, ResultTextFormAndClosing)
{
    ResultText t;
    // Numbers are printed with two decimals, so 84.996 rounds up to 85.00.
    t.attribute ("hpActive_master", "On").number ("hpFreq_master", 84.996);
    EXPECT_EQ (t.close(), "<ZELTirnelXE hpActive_master=\"On\" hpFreq_master=\"85.00\" />");
    EXPECT_EQ (withoutClosingTag (t.close()), t.open());
    // Text that is nothing but the closing tag, or shorter than it, must give an empty string.
    EXPECT_EQ (withoutClosingTag ("/>"), "");
    EXPECT_EQ (withoutClosingTag (""), "");
}

TEST (SmartOperationRecords, OptionMaskPerOperation)
{
    VantrelTemplateLearnController c (nullptr, {});
    // Returns the indices whose mask entry is false; an empty list means the operation keeps every
    // option.
    const auto cleared = [&c] (int op) {
        SmartOperationOptionMask m;
        c.getOptionMask (op, m);
        std::vector<int> off;
        for (int i = 0; i < kSmartOperationOptionCount; ++i)
            if (! m[(size_t) i])
                off.push_back (i);
        return off;
    };
    EXPECT_EQ (cleared (0), std::vector<int> {});
    EXPECT_EQ (cleared (2), (std::vector<int> { 3, 10, 11, 12 }));
    EXPECT_EQ (cleared (4), std::vector<int> {});
    EXPECT_EQ (cleared (5), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (cleared (6), (std::vector<int> { 2, 3, 11, 12 }));
    // Only slots 11 and 12, the HP and LP targets, stay enabled.
    EXPECT_EQ (cleared (7), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    c.resetReference(); // flat: the match operations drop the loudness option
    EXPECT_EQ (cleared (1), std::vector<int> { 3 });

    EXPECT_TRUE (c.operationNeedsReference (1));
    EXPECT_FALSE (c.operationNeedsReference (-1));
    EXPECT_FALSE (c.isFilterTarget ("HP"));
    EXPECT_FALSE (c.isFilterTarget ("LP"));
    EXPECT_TRUE (c.isFilterTarget ("WB"));
    EXPECT_TRUE (c.canShowReferenceOnMainDisplay());
    EXPECT_FALSE (c.isCurveAvailable (1000));
}

TEST (LearnResultCacheTests, SignedZerosMatchNanNeverDoesAndTheSizeIsBounded)
{
    LearnResultCache cache;
    LearnResultKey a { 7, {}, { { 100.0, 0.0, 0, 0, 0, 0, 0 } } };
    LearnResultKey b = a;
    b.options[5] = -0.0;
    b.points[0].inGated = -0.0;
    // 0.0 and -0.0 compare equal but differ in their bits, so hashing the raw bytes would send
    // equal keys to different buckets.
    EXPECT_EQ (LearnResultKeyHash() (a), LearnResultKeyHash() (b));
    cache.store (a, "x");
    ASSERT_NE (cache.find (b), nullptr);
    EXPECT_EQ (*cache.find (b), "x");

    LearnResultKey n = a;
    // NaN is unequal even to itself, so a lookup with the very key just stored still misses.
    n.options[0] = std::nan ("");
    cache.store (n, "y");
    EXPECT_EQ (cache.find (n), nullptr);

    // The first option runs from 1 to 150, so each key is distinct and needs its own entry.
    for (int i = 0; i < 150; ++i)
    {
        LearnResultKey k { 0, {}, {} };
        k.options[0] = i + 1.0;
        cache.reserveEntry (k);
        EXPECT_LE (cache.size(), LearnResultCache::kMaximumEntries);
    }
    EXPECT_EQ (cache.size(), LearnResultCache::kMaximumEntries);
}
} // namespace vantrel
