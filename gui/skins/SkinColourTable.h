// Skin colour tables: (JUCE colour id, ARGB) pairs a skin's constructor applies over JUCE's V4
// colours, in table order. Tables follow one of the standard id lists below; a skin writes only the
// rows that differ from the classic standard colours, and makeSkinColourTable fills in the rest.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace vantrel
{
struct SkinColour
{
    std::uint32_t id;
    std::uint32_t argb;
};

namespace colourIds
{
// The ids that JUCE's classic look-and-feel constructor leaves unset.
constexpr std::uint32_t labelTextWhenEditing = 0x1000284;
constexpr std::uint32_t documentWindowText = 0x1005701;

// The standard list: 98 ids in skin-table order.
constexpr std::array<std::uint32_t, 98> standard98 {
    0x1000100, 0x1000101, 0x1000103, 0x1000102,                                 // TextButton
    0x1006501,                                                                  // ToggleButton
    0x1000200, 0x1000201, 0x1000202, 0x1000203, 0x1000205, 0x1000206, 0x1000207, // TextEditor
    0x1000204,                                                                  // caret
    0x1000280, 0x1000281, 0x1000282,                                            // Label
    0x1000300, 0x1000400,                                                       // ScrollBar
    0x1000501, 0x1000500, 0x1000502,                                            // TreeView
    0x1000700, 0x1000600, 0x1000601, 0x1000800, 0x1000900,                      // PopupMenu
    0x1000d00, 0x1000c00, 0x1000a00, 0x1000b00, 0x1000e00,                      // ComboBox
    0x100e401, 0x100e402, 0x100e403,                                            // TextPropertyComponent
    0x1002800, 0x1002810, 0x1002820,                                            // ListBox
    0x1001200, 0x1001300, 0x1001310, 0x1001311, 0x1001312, 0x1001400, 0x1001500, 0x1001600, 0x1001700, // Slider
    0x1005700,                                                                  // ResizableWindow
    0x1001800, 0x1001810, 0x1001820,                                            // AlertWindow
    0x1001900, 0x1001a00,                                                       // ProgressBar
    0x1001b00, 0x1001c00, 0x1001c10,                                            // TooltipWindow
    0x1005800, 0x1005801, 0x1005812, 0x1005814,                                 // tabs
    0x1003200, 0x1003210, 0x1003220, 0x1003230, 0x1003240, 0x1003250,           // Toolbar
    0x1004010, 0x1004013, 0x1004011, 0x1004012,                                 // DrawableButton
    0x1001f00, 0x1005400, 0x1005410, 0x1000af0, 0x1000af1, 0x1000540, 0x1000541, // hyperlink .. directory
    labelTextWhenEditing,
    0x1000440, 0x1000441,                                                       // lasso
    0x1005000, 0x1005001, 0x1005002, 0x1005003, 0x1005004, 0x1005005, 0x1005006, 0x1005007, // keyboard
    0x1004500, 0x1004502, 0x1004503, 0x1004504, 0x1004505,                      // code editor
    0x1007000, 0x1007001, 0x100ad00, 0x100ad01,                                 // colour selector, key mapping
    0x1004100, 0x1000850,                                                       // file search path, chooser title
};

// The standard list without the lasso, keyboard, code-editor, colour-selector and key-mapping ids.
constexpr std::array<std::uint32_t, 79> short79 = [] {
    std::array<std::uint32_t, 79> ids {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < standard98.size(); ++i)
        if (i < 77 || i >= 96)
            ids[n++] = standard98[i];
    return ids;
}();

// The standard list with DocumentWindow's text colour after the AlertWindow ids and without the
// label's editing-text colour.
constexpr std::array<std::uint32_t, 98> withDocumentWindow98 = [] {
    std::array<std::uint32_t, 98> ids {};
    std::size_t n = 0;
    for (auto id : standard98)
    {
        if (id == labelTextWhenEditing)
            continue;
        ids[n++] = id;
        if (id == 0x1001820)
            ids[n++] = documentWindowText;
    }
    return ids;
}();
} // namespace colourIds

// The colour JUCE's classic (V2) look-and-feel constructor gives an id, as JUCE 6.0 had it; throws
// (a compile error in constant evaluation) for an id it gives nothing.
constexpr std::uint32_t standardSkinColour (std::uint32_t id)
{
    constexpr std::uint32_t button = 0xffbbbbff, highlight = 0x401111ee, outline = 0xb2808080;
    switch (id)
    {
        case 0x1000100: return button;       case 0x1000101: return 0xff4444ff;
        case 0x1000103: return 0xff000000;   case 0x1000102: return 0xff000000;
        case 0x1006501: return 0xff000000;
        case 0x1000200: return 0xffffffff;   case 0x1000201: return 0xff000000;
        case 0x1000202: return highlight;    case 0x1000203: return 0xff000000;
        case 0x1000205: return 0x00000000;   case 0x1000206: return button;
        case 0x1000207: return 0x38000000;   case 0x1000204: return 0xff000000;
        case 0x1000280: return 0x00000000;   case 0x1000281: return 0xff000000;
        case 0x1000282: return 0x00000000;
        case 0x1000300: return 0x00000000;   case 0x1000400: return 0xffffffff;
        case 0x1000501: return 0x4c000000;   case 0x1000500: return 0x00000000;
        case 0x1000502: return 0x80ff0000;
        case 0x1000700: return 0xffffffff;   case 0x1000600: return 0xff000000;
        case 0x1000601: return 0xff000000;   case 0x1000800: return 0xffffffff;
        case 0x1000900: return 0x991111aa;
        case 0x1000d00: return button;       case 0x1000c00: return outline;
        case 0x1000a00: return 0xff000000;   case 0x1000b00: return 0xffffffff;
        case 0x1000e00: return 0x99000000;
        case 0x100e401: return 0xffffffff;   case 0x100e402: return 0xff000000;
        case 0x100e403: return outline;
        case 0x1002800: return 0xffffffff;   case 0x1002810: return outline;
        case 0x1002820: return 0xff000000;
        case 0x1001200: return 0x00000000;   case 0x1001300: return button;
        case 0x1001310: return 0x7fffffff;   case 0x1001311: return 0x7f0000ff;
        case 0x1001312: return 0x66000000;   case 0x1001400: return 0xff000000;
        case 0x1001500: return 0xffffffff;   case 0x1001600: return highlight;
        case 0x1001700: return outline;
        case 0x1005700: return 0xff777777;
        case 0x1001800: return 0xffededed;   case 0x1001810: return 0xff000000;
        case 0x1001820: return 0xff666666;
        case 0x1001900: return 0xffeeeeee;   case 0x1001a00: return 0xffaaaaee;
        case 0x1001b00: return 0xffeeeebb;   case 0x1001c00: return 0xff000000;
        case 0x1001c10: return 0x4c000000;
        case 0x1005800: return 0x00000000;   case 0x1005801: return 0xff777777;
        case 0x1005812: return 0x80000000;   case 0x1005814: return 0x90000000;
        case 0x1003200: return 0xfff6f8f9;   case 0x1003210: return 0x4c000000;
        case 0x1003220: return 0x4c0000ff;   case 0x1003230: return 0x800000ff;
        case 0x1003240: return 0xff000000;   case 0x1003250: return 0xffff0000;
        case 0x1004010: return 0xff000000;   case 0x1004013: return 0xff000000;
        case 0x1004011: return 0x00000000;   case 0x1004012: return 0xaabbbbff;
        case 0x1001f00: return 0xcc1111ee;
        case 0x1005400: return 0x66000000;   case 0x1005410: return 0xff000000;
        case 0x1000af0: return 0xeeeeeebb;   case 0x1000af1: return 0x77000000;
        case 0x1000540: return highlight;    case 0x1000541: return 0xff000000;
        case 0x1000440: return 0x66dddddd;   case 0x1000441: return 0x99111111;
        // The keyboard ids as JUCE 6.0 numbered them (up/down button last).
        case 0x1005000: return 0xffffffff;   case 0x1005001: return 0xff000000;
        case 0x1005002: return 0x66000000;   case 0x1005003: return 0x80ffff00;
        case 0x1005004: return 0xffb6b600;   case 0x1005005: return 0xff000000;
        case 0x1005006: return 0xffd3d3d3;   case 0x1005007: return 0xff000000;
        case 0x1004500: return 0xffffffff;   case 0x1004502: return highlight;
        case 0x1004503: return 0xff000000;   case 0x1004504: return 0x44999999;
        case 0x1004505: return 0x44000000;
        case 0x1007000: return 0xffe5e5e5;   case 0x1007001: return 0xff000000;
        case 0x100ad00: return 0x00000000;   case 0x100ad01: return 0xff000000;
        case 0x1004100: return 0xffffffff;   case 0x1000850: return 0xff000000;
        default: break;
    }
    throw std::invalid_argument ("no standard colour for this id: the skin's table must give it");
}

// A full table over an id list: each id takes its row from `differing` when there is one, else its
// standard colour. A differing row whose id is not in the list is an error.
template <std::size_t N>
constexpr std::array<SkinColour, N> makeSkinColourTable (const std::array<std::uint32_t, N>& ids,
                                                         std::initializer_list<SkinColour> differing)
{
    std::array<SkinColour, N> table {};
    for (std::size_t i = 0; i < N; ++i)
    {
        table[i] = { ids[i], 0 };
        bool given = false;
        for (const auto& row : differing)
            if (row.id == ids[i])
            {
                table[i].argb = row.argb;
                given = true;
            }
        if (! given)
            table[i].argb = standardSkinColour (ids[i]);
    }
    for (const auto& row : differing)
    {
        bool listed = false;
        for (auto id : ids)
            listed = listed || id == row.id;
        if (! listed)
            throw std::invalid_argument ("a colour row names an id outside the skin's list");
    }
    return table;
}

// A table over an id list derived from another skin's table: each id takes its row from `changes`
// when there is one, else the base table's row for it. An id the base table lacks is an error.
template <std::size_t N, std::size_t M>
constexpr std::array<SkinColour, N> deriveSkinColourTable (const std::array<std::uint32_t, N>& ids,
                                                           const std::array<SkinColour, M>& base,
                                                           std::initializer_list<SkinColour> changes)
{
    std::array<SkinColour, N> table {};
    for (std::size_t i = 0; i < N; ++i)
    {
        bool given = false;
        for (const auto& row : base)
            if (row.id == ids[i])
            {
                table[i] = row;
                given = true;
            }
        for (const auto& row : changes)
            if (row.id == ids[i])
                table[i] = row;
        if (! given)
            throw std::invalid_argument ("the base table has no row for this id");
    }
    return table;
}

// Applies a table in order through setColour (an id already set is replaced, a new one inserted).
void applySkinColourTable (juce::LookAndFeel& skin, const SkinColour* table, std::size_t count);

template <std::size_t N>
void applySkinColourTable (juce::LookAndFeel& skin, const std::array<SkinColour, N>& table)
{
    applySkinColourTable (skin, table.data(), N);
}
} // namespace vantrel
