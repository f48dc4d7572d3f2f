// The skin base and its colour tables: the standard lists, the standard colours and how tables
// land in constructed skins.
#include "gui/skins/ScalableLookAndFeel.h"
#include "gui/skins/SkinColourTable.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel::test
{
namespace
{
// A skin's table as the skins write theirs: only the rows that differ from the standard colours (here
// those of the main controls' skin), the rest filled in from the list.
constexpr auto mainTable = makeSkinColourTable (colourIds::standard98, {
    { 0x1000100, 0xffffffff }, { 0x1000101, 0xffffffff }, { 0x1000103, 0xffffffff }, { 0x1000102, 0xffffffff },
    { 0x1006501, 0xffffffff }, { 0x1000200, 0xffe0e0e0 }, { 0x1000202, 0xffaaaaaa }, { 0x1000206, 0x00000000 },
    { 0x1000281, 0xffffffff }, { 0x1000700, 0xff151515 }, { 0x1000600, 0xffffffff }, { 0x1000601, 0x66ffffff },
    { 0x1000900, 0xff323232 }, { 0x1000a00, 0xffffffff }, { 0x1000b00, 0xff000000 }, { 0x1001300, 0xffffffff },
    { 0x1001600, 0xffaaaaaa }, { 0x1001b00, 0xffffffff }, { 0x1000540, 0xffaaaaaa },
    { colourIds::labelTextWhenEditing, 0xff000000 }, { 0x1004502, 0xffaaaaaa }, { 0x1007001, 0xffffffff } });

// A derived skin's own rows, over a 79-id list.
constexpr auto greyTable = makeSkinColourTable (colourIds::short79, {
    { 0x1000281, 0xff202020 }, { 0x1000700, 0xffdddddd }, { colourIds::labelTextWhenEditing, 0xff333333 } });

class MainSkin : public juce::ScalableLookAndFeel
{
public:
    MainSkin() { applySkinColourTable (*this, mainTable); }
};

class GreySkin : public MainSkin
{
public:
    GreySkin() { applySkinColourTable (*this, greyTable); }
};

TEST (SkinColourTable, StandardListsHaveTheirLengthsAndOrder)
{
    EXPECT_EQ (std::set<std::uint32_t> (colourIds::standard98.begin(), colourIds::standard98.end()).size(), 98u);
    EXPECT_EQ (colourIds::standard98.front(), 0x1000100u);
    EXPECT_EQ (colourIds::standard98.back(), 0x1000850u);
    EXPECT_EQ (colourIds::short79[76], colourIds::labelTextWhenEditing);
    EXPECT_EQ (colourIds::short79[77], 0x1004100u);
    for (auto id : colourIds::short79)
        EXPECT_FALSE (id == 0x1000440 || (id >= 0x1005000 && id <= 0x1005007) || id == 0x1004500 || id == 0x100ad01);
    const auto& doc = colourIds::withDocumentWindow98;
    for (std::size_t i = 0; i < doc.size(); ++i)
    {
        EXPECT_NE (doc[i], colourIds::labelTextWhenEditing);
        if (doc[i] == 0x1001820)
        {
            EXPECT_EQ (doc[i + 1], colourIds::documentWindowText);
        }
    }
}

TEST (SkinColourTable, StandardColoursAreTheClassicLookAndFeels)
{
    const juce::LookAndFeel_V2 classic;
    for (auto id : colourIds::standard98)
    {
        if (id == colourIds::labelTextWhenEditing)
            continue;
        // This JUCE renumbered the keyboard's last two ids; the tables keep the older numbering.
        if (id == 0x1005006 || id == 0x1005007)
            continue;
        EXPECT_EQ (standardSkinColour (id), classic.findColour ((int) id).getARGB()) << std::hex << id;
    }
    EXPECT_EQ (standardSkinColour (0x1005006), 0xffd3d3d3u);
    EXPECT_THROW (standardSkinColour (colourIds::labelTextWhenEditing), std::invalid_argument);
    EXPECT_THROW (standardSkinColour (colourIds::documentWindowText), std::invalid_argument);
}

TEST (SkinColourTable, ConstructedSkinReadsBackItsTable)
{
    const MainSkin skin;
    EXPECT_EQ (skin.scale, 1.0f);
    for (const auto& row : mainTable)
        EXPECT_EQ (skin.findColour ((int) row.id).getARGB(), row.argb) << std::hex << row.id;
    // Rows the table sets and rows left to the standard colours.
    EXPECT_EQ (skin.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff151515u);
    EXPECT_EQ (skin.findColour (juce::TreeView::linesColourId).getARGB(), 0x4c000000u);
    EXPECT_EQ (skin.findColour (juce::TextEditor::shadowColourId).getARGB(), 0x38000000u);
    EXPECT_EQ (skin.findColour (juce::AlertWindow::outlineColourId).getARGB(), 0xff666666u);
    // An id outside the list keeps JUCE's V4 colour.
    const juce::LookAndFeel_V4 v4;
    EXPECT_EQ (skin.findColour (juce::ToggleButton::tickColourId), v4.findColour (juce::ToggleButton::tickColourId));
}

TEST (SkinColourTable, ApplyingTwiceChangesNothingAndDerivedTablesOverrideOnlyTheirIds)
{
    MainSkin skin;
    applySkinColourTable (skin, mainTable);
    for (const auto& row : mainTable)
        EXPECT_EQ (skin.findColour ((int) row.id).getARGB(), row.argb);

    const GreySkin grey;
    for (const auto& row : greyTable)
        EXPECT_EQ (grey.findColour ((int) row.id).getARGB(), row.argb) << std::hex << row.id;
    // Ids of the base's list that the derived list lacks keep the base's colours.
    for (const auto& row : mainTable)
    {
        bool inGrey = false;
        for (const auto& g : greyTable)
            inGrey = inGrey || g.id == row.id;
        if (! inGrey)
        {
            EXPECT_EQ (grey.findColour ((int) row.id).getARGB(), row.argb) << std::hex << row.id;
        }
    }
}

TEST (SkinColourTable, ScaleIsAPlainFieldTheOwnerWrites)
{
    MainSkin skin;
    skin.scale = 1.25f;
    juce::ScalableLookAndFeel& base = skin;
    EXPECT_EQ (base.scale, 1.25f);
}
} // namespace
} // namespace vantrel::test
