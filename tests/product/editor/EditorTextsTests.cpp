// Every text of the editor, as each control paints it, at each interface scale and at the default
// and the smallest height: drawn whole (never cut short with "..."), inside its control, clear of
// every other control's text, and with the dot of a lowercase "i" standing apart from its stem.
// With the smart panel open, the controls it disables look disabled.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "gui/overlays/OverlayText.h"
#include "gui/overlays/PresetDialogs.h"
#include "gui/overlays/SharePresetOverlay.h"
#include "gui/skins/LookAndFeelContextMenu.h"
#include "gui/skins/LookAndFeelOverlay.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/gui/framework/GlyphRecorder.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;
using Editor = VantrelTirnelXEAudioProcessorEditor;

// One control's own painting (without its children): its glyphs in editor coordinates and its pixels.
struct PaintedText
{
    juce::Component* control = nullptr;
    juce::String name;
    std::vector<DrawnGlyph> glyphs;
    juce::Image pixels; // the control's own size
};

juce::String describe (juce::Component& c)
{
    juce::String text;
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        text = b->getButtonText();
    else if (auto* l = dynamic_cast<juce::Label*> (&c))
        text = l->getText();
    const auto id = c.getComponentID().isNotEmpty() ? c.getComponentID() : c.getName();
    return juce::String (typeid (c).name()) + " " + id.quoted() + " " + text.replace ("\n", "\\n").quoted() + " at "
           + c.getBounds().toString();
}

std::vector<PaintedText> paintEveryText (Editor& e)
{
    std::vector<PaintedText> out;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if ((&c != &e && ! c.isVisible()) || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        PaintedText p;
        p.control = &c;
        p.name = describe (c);
        p.pixels = juce::Image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        GlyphRecorder recorder (p.pixels);
        {
            juce::Graphics g (recorder);
            c.paint (g);
        }
        const auto origin = e.getLocalPoint (&c, juce::Point<int>()).toFloat();
        for (auto glyph : recorder.glyphs)
        {
            glyph.baseline += origin;
            glyph.box += origin;
            if (glyph.character != ' ')
                p.glyphs.push_back (glyph);
        }
        if (! p.glyphs.empty())
            out.push_back (std::move (p));
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (e);
    return out;
}

// Whether the column through an "i" shows two bright runs (the dot and the stem) above its baseline.
bool dotStandsApart (const PaintedText& p, const DrawnGlyph& i, juce::Point<int> controlOrigin)
{
    const auto box = i.box.translated ((float) -controlOrigin.x, (float) -controlOrigin.y).getSmallestIntegerContainer()
                         .getIntersection (p.pixels.getBounds());
    const int baseline = juce::roundToInt (i.baseline.y) - controlOrigin.y;
    if (box.isEmpty())
        return true; // not shown: nothing to read
    // The stem's column: the brightest one over the glyph's box.
    int bestX = box.getX();
    float best = -1.0f;
    for (int x = box.getX(); x < box.getRight(); ++x)
    {
        float sum = 0.0f;
        for (int y = box.getY(); y < juce::jmin (baseline, box.getBottom()); ++y)
            sum += p.pixels.getPixelAt (x, y).getPerceivedBrightness() * p.pixels.getPixelAt (x, y).getFloatAlpha();
        if (sum > best)
            best = sum, bestX = x;
    }
    std::vector<float> v;
    for (int y = box.getY(); y < juce::jmin (baseline, box.getBottom()); ++y)
        v.push_back (p.pixels.getPixelAt (bestX, y).getPerceivedBrightness() * p.pixels.getPixelAt (bestX, y).getFloatAlpha());
    if (v.empty())
        return true;
    const float low = *std::min_element (v.begin(), v.end()), high = *std::max_element (v.begin(), v.end());
    const float threshold = low + 0.55f * (high - low);
    int runs = 0;
    bool inRun = false;
    for (const float b : v)
    {
        if (b > threshold && ! inRun)
            ++runs;
        inRun = b > threshold;
    }
    return runs >= 2;
}

class EditorTextsTest : public AppDataTest
{
protected:
    std::unique_ptr<Editor> open (float scale)
    {
        processor.getStateManager().setConfigValue ("ui_scale", "scale", juce::String (scale, 2));
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        tick (*e, 5);
        return e;
    }

    void tick (Editor& e, int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            processor.flushAll();
            e.timerTick();
        }
    }

    ProductTestProcessor processor;
};

TEST_F (EditorTextsTest, EveryTextIsWholeInsideItsControlClearOfTheOthersAtEveryScaleAndHeight)
{
    // The longest texts the controls can show.
    processor.set (hpType, 7.0); // "120dB/oct"
    processor.set (lpType, 7.0);
    processor.set (hpActive, 1.0);
    processor.set (channels, 7.0); // "Sum (SC: Diff)"
    processor.set (analyzerMode, 1.0);
    processor.set (quality, 3.0);
    processor.set (bandIndex (0, bandDynActive), 2.0); // "STICKY"
    processor.set (bandIndex (0, bandSelected), 1.0);

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto e = open (scale);
        const int defaultHeight = scale == 1.0f ? 598 : scale == 1.25f ? 748 : 897;
        // The default size, the smallest height, the smart panel open, the display off.
        for (int view = 0; view < 4; ++view)
        {
            const int height = view == 1 ? (int) (0.76f * (float) defaultHeight) : defaultHeight;
            processor.getSmartPanelOpenFlag() = view == 2;
            processor.set (analyzerMode, view == 3 ? 4.0 : 1.0);
            tick (*e, 3);
            // As the resize corner sets it: the size is kept, and the tick follows it.
            e->setEditorSize (e->getWidth(), height);
            tick (*e, 3);
            if (view < 2)
            {
                ASSERT_EQ (e->getHeight(), height);
            }
            const auto where = "scale " + juce::String (scale, 2) + ", view " + juce::String (view) + " (" + juce::String (e->getWidth())
                               + " x " + juce::String (e->getHeight()) + "): ";
            EXPECT_TRUE (saveArtefactPng (snapshot (*e), "editor-texts-" + juce::String (juce::roundToInt (scale * 100)) + "-view"
                                                             + juce::String (view) + ".png"));
            const auto painted = paintEveryText (*e);
            ASSERT_FALSE (painted.empty());
            for (const auto& p : painted)
            {
                EXPECT_FALSE (hasEllipsis (p.glyphs)) << where << "cut short: " << p.name;
                const auto bounds = e->getLocalArea (p.control->getParentComponent(), p.control->getBounds()).toFloat();
                for (const auto& g : p.glyphs)
                    EXPECT_TRUE (bounds.expanded (1.0f).contains (g.box.withHeight (0.0f).withY (g.baseline.y)))
                        << where << "a glyph outside its control: " << p.name << " " << g.box.toString();
                const auto origin = e->getLocalPoint (p.control, juce::Point<int>());
                for (const auto& g : p.glyphs)
                    if (g.character == 'i')
                    {
                        EXPECT_TRUE (dotStandsApart (p, g, origin)) << where << "an \"i\" without its dot: " << p.name;
                    }
            }
            // Texts of different controls keep apart.
            for (size_t a = 0; a < painted.size(); ++a)
                for (size_t b = a + 1; b < painted.size(); ++b)
                {
                    bool touching = false;
                    for (const auto& ga : painted[a].glyphs)
                        for (const auto& gb : painted[b].glyphs)
                            touching = touching || ga.box.reduced (0.5f, 1.5f).intersects (gb.box.reduced (0.5f, 1.5f));
                    EXPECT_FALSE (touching) << where << painted[a].name << " touches " << painted[b].name;
                }
        }
    }
}

TEST_F (EditorTextsTest, TheToolbarsMenuItemsKeepTheDotsOfTheirLetters)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto e = open (scale);
        auto& look = e->channelsCombo.getLookAndFeel();
        for (const char* item : { "Right", "Diff", "Dual Mono", "Set quality for all instances" })
        {
            PaintedText p;
            p.name = item;
            p.pixels = juce::Image (juce::Image::ARGB, juce::roundToInt (300 * scale), juce::roundToInt (24 * scale), true);
            GlyphRecorder recorder (p.pixels);
            {
                juce::Graphics g (recorder);
                g.fillAll (look.findColour (juce::PopupMenu::backgroundColourId));
                look.drawPopupMenuItem (g, p.pixels.getBounds(), false, true, false, false, false, item, {}, nullptr, nullptr);
            }
            for (const auto& g : recorder.glyphs)
                if (g.character == 'i')
                {
                    EXPECT_TRUE (dotStandsApart (p, g, {})) << "scale " << scale << ": " << item;
                }
        }
    }
}

// Every road small text takes outside the editor's own controls, at 100 %: each lowercase "i" shows
// its dot apart from its stem, read as ink against the paper around the letter (dark text on a
// light dialog as well as light text on the dark panel; an embossing copy of the other brightness
// is no ink). The editor's and the panel's menus are opened by their owners and read as their
// windows draw them, section headers and all.
TEST_F (EditorTextsTest, EveryRoadOfSmallTextKeepsTheDotsOfItsLetters)
{
    auto e = open (1.0f);
    ASSERT_TRUE (showInFront (*e)); // a menu opens only for a process in front
    auto& panel = e->smartPanel;
    panel.setBounds (0, 0, e->getWidth(), e->getHeight());
    LookAndFeelContextMenu menuLook;
    LookAndFeelOverlay overlayLook;
    DeleteUserPresetOverlay deleteDialog ("DELETE USER PRESET", "Bright mix");
    deleteDialog.setScale (1.0f);
    EditInstanceNameOverlay renameDialog ("RENAME INSTANCE", &processor);
    renameDialog.setScale (1.0f);
    SharePresetOverlay shareDialog ("SHARE PRESET", "<ZELTirnelXE/>");
    shareDialog.setScale (1.0f);
    juce::Label settingsLabel ({}, "Highest quality rendering");
    settingsLabel.setLookAndFeel (&overlayLook);
    settingsLabel.setSize (260, 22);

    struct Road
    {
        const char* name;
        juce::Rectangle<int> size;
        std::function<void (juce::Graphics&)> paint;
    };
    const auto button = [] (juce::TextButton& b, const char* text) {
        return [&b, text] (juce::Graphics& g) {
            b.setButtonText (text);
            b.paintEntireComponent (g, true);
        };
    };
    const auto header = [&menuLook] (const char* text) {
        return [&menuLook, text] (juce::Graphics& g) {
            g.fillAll (menuLook.findColour (juce::PopupMenu::backgroundColourId));
            menuLook.drawPopupMenuSectionHeader (g, { 0, 0, 240, 24 }, text);
        };
    };
    const Road roads[] = {
        { "menu header \"EQ Filter Magnitude\"", { 240, 24 }, header ("EQ Filter Magnitude") },
        { "panel box \"Pink Noise\"", panel.referenceButton.getLocalBounds(), button (panel.referenceButton, "Pink Noise") },
        { "panel box \"Static Deresonate\"", panel.operationButton.getLocalBounds(), button (panel.operationButton, "Static Deresonate") },
        { "panel box \"ZEL Tirnel XE (2)\"", panel.referenceButton.getLocalBounds(), button (panel.referenceButton, "ZEL Tirnel XE (2)") },
        { "panel label", panel.referenceCaption.getLocalBounds(), [&] (juce::Graphics& g) {
              g.fillAll (juce::Colour (0xff272727)); // the panel's dark ground
              panel.referenceCaption.setText ("Difference limit", juce::dontSendNotification);
              panel.referenceCaption.paintEntireComponent (g, true);
          } },
        // The dialogs' own texts (their buttons take the panel's roads).
        { "dialog text and label", renameDialog.getLocalBounds(), [&] (juce::Graphics& g) { renameDialog.paint (g); } },
        // A name as typed into a dialog's field, and what an empty field shows.
        { "name field", renameDialog.nameField.getLocalBounds(), [&] (juce::Graphics& g) {
              renameDialog.nameField.setText ("ZEL Tirnel XE (1)", false);
              renameDialog.nameField.paintEntireComponent (g, true);
          } },
        { "empty name field", shareDialog.nameField.getLocalBounds(), [&] (juce::Graphics& g) {
              shareDialog.nameField.paintEntireComponent (g, true);
          } },
        { "dialog question", deleteDialog.getLocalBounds(), [&] (juce::Graphics& g) { deleteDialog.paint (g); } },
        { "settings label", settingsLabel.getLocalBounds(), [&] (juce::Graphics& g) {
              g.fillAll (juce::Colour (0xffeeeeee));
              settingsLabel.paintEntireComponent (g, true);
          } },
    };
    const auto readDots = [] (const juce::String& name, const juce::Image& pixels, const std::vector<DrawnGlyph>& glyphs) {
        saveArtefactPng (pixels, "small-text-road-" + name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") + ".png");
        int letters = 0;
        for (size_t k = 0; k < glyphs.size(); ++k)
        {
            const auto& glyph = glyphs[k];
            if (glyph.character != 'i')
                continue;
            // An embossing copy lies a pixel from its text, which is drawn over it afterwards: the
            // text is read, not the copy.
            const bool copy = std::any_of (glyphs.begin() + (long) k + 1, glyphs.end(), [&] (const DrawnGlyph& later) {
                return later.character == 'i' && std::abs (later.baseline.x - glyph.baseline.x) < 1.5f
                       && std::abs (later.baseline.y - glyph.baseline.y) <= 1.5f;
            });
            if (copy)
                continue;
            ++letters;
            const auto box = glyph.box.getSmallestIntegerContainer().getIntersection (pixels.getBounds());
            const int baseline = juce::roundToInt (glyph.baseline.y);
            ASSERT_FALSE (box.isEmpty()) << name;
            // Ink: how far a pixel is from the paper (which the box's top corner shows) towards the
            // text's own brightness, the one the most distant pixel in the box has.
            const auto paper = pixels.getPixelAt (box.getX(), box.getY()).getPerceivedBrightness();
            float farthest = 0.0f;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const float d = pixels.getPixelAt (x, y).getPerceivedBrightness() - paper;
                    farthest = std::abs (d) > std::abs (farthest) ? d : farthest;
                }
            const float towards = farthest < 0.0f ? -1.0f : 1.0f;
            const auto ink = [&] (int x, int y) {
                return juce::jmax (0.0f, towards * (pixels.getPixelAt (x, y).getPerceivedBrightness() - paper));
            };
            int stem = box.getX();
            float most = -1.0f;
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                float sum = 0.0f;
                for (int y = box.getY(); y < juce::jmin (baseline, box.getBottom()); ++y)
                    sum += ink (x, y);
                if (sum > most)
                    most = sum, stem = x;
            }
            std::vector<float> column;
            for (int y = box.getY(); y < juce::jmin (baseline, box.getBottom()); ++y)
                column.push_back (ink (stem, y));
            ASSERT_FALSE (column.empty()) << name;
            const float high = *std::max_element (column.begin(), column.end());
            int runs = 0;
            bool inRun = false;
            juce::String profile;
            for (const float v : column)
            {
                const bool dark = v > 0.55f * high;
                runs += dark && ! inRun ? 1 : 0;
                inRun = dark;
                profile << juce::String (v, 2) << " ";
            }
            EXPECT_GE (runs, 2) << name << ": an \"i\" at " << glyph.baseline.toString() << " (box " << box.toString() << ", column " << stem << ") without its dot; column ink " << profile;
        }
        EXPECT_GT (letters, 0) << name;
    };
    for (const auto& road : roads)
    {
        ASSERT_FALSE (road.size.isEmpty()) << road.name;
        juce::Image pixels (juce::Image::ARGB, road.size.getWidth(), road.size.getHeight(), true);
        GlyphRecorder recorder (pixels);
        {
            juce::Graphics g (recorder);
            road.paint (g);
        }
        readDots (road.name, pixels, recorder.glyphs);
    }
    settingsLabel.setLookAndFeel (nullptr);

    // The menus as their owners open them (each with its own look), read as their windows draw
    // them, section headers and all.
    const std::pair<const char*, std::function<void()>> menus[] = {
        { "quality menu", [&] { e->showQualityMenu(); } },
        { "learn target menu", [&] { panel.buttonClicked (&panel.learnTargetButton); } },
        { "reference file menu", [&] { panel.buttonClicked (&panel.saveReferenceButton); } },
    };
    for (const auto& [name, openMenu] : menus)
    {
        openMenu();
        juce::Component* window = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&window] { return (window = findOpenMenuWindow()) != nullptr; }, 15000)) << name;
        juce::Image pixels (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
        GlyphRecorder recorder (pixels);
        {
            juce::Graphics g (recorder);
            window->paintEntireComponent (g, true);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([] { return findOpenMenuWindow() == nullptr; }, 15000)) << name;
        readDots (name, pixels, recorder.glyphs);
    }
}

TEST_F (EditorTextsTest, WithThePanelOpenTheControlsItDisablesLookDisabled)
{
    auto e = open (1.0f);
    // How bright its text is: the brightest pixels of the control are its letters.
    const auto look = [&] (juce::Component& c) {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
        std::vector<float> b;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                b.push_back (image.getPixelAt (x, y).getPerceivedBrightness() * image.getPixelAt (x, y).getFloatAlpha());
        std::sort (b.begin(), b.end());
        return (double) b[b.size() * 99 / 100];
    };
    const double smartOps = look (e->smartOpsButton), presets = look (e->presetBox);
    processor.getSmartPanelOpenFlag() = true;
    tick (*e, 3);
    ASSERT_FALSE (e->smartOpsButton.isEnabled());
    ASSERT_FALSE (e->presetBox.isEnabled());
    EXPECT_TRUE (saveArtefactPng (snapshot (*e), "editor-texts-panel-open.png"));
    // As faint as the row's other controls that the panel disables.
    const double disabledToggle = look (e->displayModeCombo);
    ASSERT_FALSE (e->displayModeCombo.isEnabled());
    EXPECT_LT (look (e->smartOpsButton), 0.7 * smartOps);
    EXPECT_LT (look (e->presetBox), 0.7 * presets);
    EXPECT_LE (look (e->smartOpsButton), 1.25 * disabledToggle);
    EXPECT_LE (look (e->presetBox), 1.25 * disabledToggle);
    processor.getSmartPanelOpenFlag() = false;
}
} // namespace
} // namespace vantrel::test
