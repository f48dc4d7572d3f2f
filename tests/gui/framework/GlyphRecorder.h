// A graphics context that paints as the software renderer does and also keeps every glyph drawn,
// with its font and where it went: tests read from it whether a text was drawn whole or cut short
// with "...", and where texts lie, without knowing how a skin lays its text out.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace vantrel::test
{
struct DrawnGlyph
{
    int glyph = 0;
    juce::juce_wchar character = 0; // 0 when not printable ASCII
    juce::Font font;
    juce::Point<float> baseline;     // left end of the glyph's baseline, in the context's first coordinates
    juce::Rectangle<float> box;      // advance by ascent + descent around it
};

class GlyphRecorder final : public juce::LowLevelGraphicsContext
{
public:
    explicit GlyphRecorder (juce::Image& image) : renderer (image) {}

    std::vector<DrawnGlyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> p) override
    {
        current = juce::AffineTransform::translation ((float) p.x, (float) p.y).followedBy (current);
        renderer.setOrigin (p);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        current = t.followedBy (current);
        renderer.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { renderer.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
    bool isClipEmpty() const override { return renderer.isClipEmpty(); }
    void saveState() override
    {
        saved.push_back (current);
        renderer.saveState();
    }
    void restoreState() override
    {
        if (! saved.empty())
        {
            current = saved.back();
            saved.pop_back();
        }
        renderer.restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saved.push_back (current);
        renderer.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (! saved.empty())
        {
            current = saved.back();
            saved.pop_back();
        }
        renderer.endTransparencyLayer();
    }
    void setFill (const juce::FillType& f) override { renderer.setFill (f); }
    void setOpacity (float o) override { renderer.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { renderer.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { renderer.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { renderer.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { renderer.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { renderer.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { renderer.drawLine (l); }
    void setFont (const juce::Font& f) override { renderer.setFont (f); }
    const juce::Font& getFont() override { return renderer.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& font = renderer.getFont();
        const auto whole = t.followedBy (current);
        DrawnGlyph d;
        d.glyph = glyph;
        d.font = font;
        d.baseline = juce::Point<float> (0.0f, 0.0f).transformedBy (whole);
        const float advance = advanceOf (font, glyph, d.character);
        const float xScale = std::hypot (whole.mat00, whole.mat10);
        const float yScale = std::hypot (whole.mat01, whole.mat11);
        d.box = { d.baseline.x, d.baseline.y - font.getAscent() * yScale, advance * xScale, font.getHeight() * yScale };
        glyphs.push_back (d);
        renderer.drawGlyph (glyph, t);
    }

private:
    // The glyph's advance and character, read from the font for printable ASCII (a wide guess else).
    float advanceOf (const juce::Font& font, int glyph, juce::juce_wchar& character)
    {
        auto& byGlyph = advances[font.toString() + juce::String (font.getHorizontalScale())];
        if (byGlyph.empty())
            for (juce::juce_wchar c = 32; c < 127; ++c)
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);
                if (numbers.size() == 1 && offsets.size() > 1 && byGlyph.count (numbers[0]) == 0)
                    byGlyph[numbers[0]] = { offsets[1], c };
            }
        const auto found = byGlyph.find (glyph);
        character = found != byGlyph.end() ? found->second.second : 0;
        return found != byGlyph.end() ? found->second.first : font.getHeight();
    }

    std::map<juce::String, std::map<int, std::pair<float, juce::juce_wchar>>> advances;
    juce::LowLevelGraphicsSoftwareRenderer renderer;
    juce::AffineTransform current;
    std::vector<juce::AffineTransform> saved;
};

// The glyph number a font gives a character (-1 when none).
inline int glyphOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);
    return numbers.isEmpty() ? -1 : numbers[0];
}

// Whether the glyphs hold three dots in a row: the mark JUCE puts where it cut a text short.
inline bool hasEllipsis (const std::vector<DrawnGlyph>& glyphs)
{
    int run = 0;
    for (const auto& g : glyphs)
    {
        run = g.character == '.' ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}
} // namespace vantrel::test
