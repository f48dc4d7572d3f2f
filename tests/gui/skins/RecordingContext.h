// A graphics context that paints nothing and records what a painter asks of it: fills of
// rectangles and paths (with their colour or gradient and the opacity in force), images, lines and
// runs of text (the characters, font and colour). Coordinates are absolute (origin moves applied).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace vantrel::test
{
// One paint call gives one record, but consecutive glyphs with the same look share one. Fields
// that do not belong to the record's kind keep their defaults, so check kind before reading text,
// origin or image.
struct Recorded
{
    enum Kind
    {
        rect,     // fillRect / fillAll
        rectList, // drawRect outlines
        path,     // fillPath (rounded rectangles, ellipses, shapes)
        line,
        picture,
        glyphs // a run of text
    };

    Kind kind = rect;
    // Absolute bounding box, not cut by the clip. For text it is the union of the glyphs' advance
    // boxes, not of their ink.
    juce::Rectangle<float> bounds;
    juce::FillType fill;
    float opacity = 1.0f; // the fill's opacity times that of the open transparency layers
    juce::String text;  // text runs: the characters, whitespace left out
    juce::Font font;    // text runs
    juce::Point<float> origin; // text runs: the first glyph's baseline position
    juce::Image image;  // images

    // Only meaningful for a solid fill; for a gradient read the stops from fill.gradient.
    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    // The default clip reaches from -10000 to 10000 on both axes, so painters that test the clip
    // still draw at negative coordinates.
    explicit RecordingContext (juce::Rectangle<int> clip = { -10000, -10000, 20000, 20000 })
    {
        // The base state. top() needs at least one entry, so restoreState() leaves this one in
        // place.
        stack.push_back ({ {}, 1.0f, 1.0f, juce::FillType (juce::Colours::black), juce::Font(), clip.toFloat() });
    }

    std::vector<Recorded> records;

    // Records of one kind, in order.
    std::vector<Recorded> ofKind (Recorded::Kind kind) const
    {
        std::vector<Recorded> out;
        for (const auto& r : records)
            if (r.kind == kind)
                out.push_back (r);
        return out;
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y)); }
    // The new transform acts first and the older ones after it, so origins nest: moves by 10 and
    // then by 5 put a local x of 0 at 15.
    void addTransform (const juce::AffineTransform& t) override { top().transform = t.followedBy (top().transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>& r) override
    {
        // The clip is kept in absolute coordinates, so the local rectangle must pass through the
        // transform before the two are intersected.
        top().clip = top().clip.getIntersection (r.toFloat().transformedBy (top().transform));
        return ! top().clip.isEmpty();
    }
    bool clipToRectangleList (const juce::RectangleList<int>& list) override { return clipToRectangle (list.getBounds()); }
    // The clip is one rectangle and cannot hold a hole, so an exclusion leaves it unchanged.
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // Only the path's bounding box narrows the clip.
        top().clip = top().clip.getIntersection (p.getBoundsTransformed (t.followedBy (top().transform)));
    }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override
    {
        top().clip = top().clip.getIntersection (i.getBounds().toFloat().transformedBy (t.followedBy (top().transform)));
    }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override
    {
        return top().clip.intersects (r.toFloat().transformedBy (top().transform));
    }
    juce::Rectangle<int> getClipBounds() const override
    {
        const auto& s = stack.back();
        // Painters expect local coordinates, so the absolute clip goes back through the inverse
        // transform: a clip from 0 to 100 under a move of 10 reads as -10 to 90. Fractions round
        // outwards.
        return s.clip.transformedBy (s.transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return stack.back().clip.isEmpty(); }
    void saveState() override { stack.push_back (stack.back()); }
    void restoreState() override
    {
        if (stack.size() > 1)
            stack.pop_back();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saveState();
        // Multiplied into the saved copy, so ending the layer restores the outer value. Layers of
        // 0.5 inside 0.5 record 0.25.
        top().layer *= opacity;
    }
    void endTransparencyLayer() override { restoreState(); }
    // As in JUCE's renderers, the opacity belongs to the fill: a new colour brings its own.
    void setFill (const juce::FillType& f) override
    {
        top().fill = f;
        // A solid colour keeps its alpha in its ARGB value, so 0x80ffffff is recorded with opacity
        // 1 and its alpha is not counted twice.
        top().opacity = f.isColour() ? 1.0f : f.getOpacity();
    }
    void setOpacity (float o) override { top().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { add (Recorded::rect, r.toFloat()); }
    void fillRect (const juce::Rectangle<float>& r) override { add (Recorded::rect, r); }
    void fillRectList (const juce::RectangleList<float>& list) override { add (Recorded::rectList, list.getBounds()); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // add() applies the state's transform on top of t, so only t is applied here.
        add (Recorded::path, p.getBoundsTransformed (t));
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        // The reference from add() points into records and is good only until the next record is
        // added.
        add (Recorded::picture, i.getBounds().toFloat().transformedBy (t)).image = i;
    }
    void drawLine (const juce::Line<float>& l) override
    {
        add (Recorded::line, juce::Rectangle<float> (l.getStart(), l.getEnd()));
    }
    void setFont (const juce::Font& f) override { top().font = f; }
    const juce::Font& getFont() override { return top().font; }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& s = top();
        // The translation of t is the glyph's place on the baseline; the state's transform makes
        // it absolute.
        const auto at = juce::Point<float> (t.getTranslationX(), t.getTranslationY()).transformedBy (s.transform);
        const auto character = characterOf (s.font, glyph);
        const float advance = s.font.getStringWidthFloat (juce::String::charToString (character));
        const juce::Rectangle<float> box (at.x, at.y - s.font.getAscent(), advance, s.font.getHeight());
        // A glyph joins the last run when font, fill and opacity agree and no break is pending.
        // Position is not compared, so two texts drawn one after the other in the same look become
        // one run.
        if (! records.empty() && records.back().kind == Recorded::glyphs && records.back().font == s.font
            && records.back().fill == s.fill && records.back().opacity == s.opacity * s.layer && ! startNewRun)
        {
            records.back().text += juce::String::charToString (character);
            records.back().bounds = records.back().bounds.getUnion (box);
            return;
        }
        startNewRun = false;
        Recorded r;
        r.kind = Recorded::glyphs;
        r.bounds = box;
        r.fill = s.fill;
        r.opacity = s.opacity * s.layer;
        r.font = s.font;
        r.origin = at;
        r.text = juce::String::charToString (character);
        records.push_back (r);
    }

    // The next glyph starts a new text run even when nothing else changed (two passes of one text).
    void breakRun() { startNewRun = true; }

private:
    struct State
    {
        juce::AffineTransform transform;
        float opacity;
        float layer; // product of the open transparency layers' opacities
        juce::FillType fill;
        juce::Font font;
        juce::Rectangle<float> clip;
    };
    std::vector<State> stack;
    bool startNewRun = false;
    std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> glyphMaps;

    State& top() { return stack.back(); }

    // Common path of all shapes and images. It takes local bounds, adds the fill and opacity in
    // force, and ends the current text run so that later glyphs open a new one.
    Recorded& add (Recorded::Kind kind, juce::Rectangle<float> local)
    {
        startNewRun = true;
        Recorded r;
        r.kind = kind;
        r.bounds = local.transformedBy (top().transform);
        r.fill = top().fill;
        r.opacity = top().opacity * top().layer;
        records.push_back (r);
        return records.back();
    }

    // Turns a glyph number back into a character through a table built at the first use of each
    // typeface. Numbers outside the table give '?', so a run keeps one character per glyph.
    juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        auto* face = font.getTypefacePtr().get();
        auto& map = glyphMaps[face];
        if (map.empty() && face != nullptr)
        {
            std::vector<juce::juce_wchar> candidates;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                candidates.push_back (c);
            // The ellipsis and the private-use code points of the icons. An icon missing here
            // reads back as '?', so a test that compares a new icon's text needs its code added.
            for (juce::juce_wchar c : { 0x2026, 0xf00c, 0xf00d, 0xf004, 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8, 0xf27e, 0xf12a })
                candidates.push_back (c);
            for (auto c : candidates)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
                // Only characters that map to a single glyph are usable, and the first candidate
                // keeps a glyph that several share.
                if (glyphs.size() == 1 && map.find (glyphs[0]) == map.end())
                    map[glyphs[0]] = c;
            }
        }
        const auto found = map.find (glyph);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }
};
} // namespace vantrel::test
