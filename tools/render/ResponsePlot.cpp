// Drawing the response curves.
#include "tools/render/ResponsePlot.h"

#include "framework/processor/CheckedFileWrite.h"

#include <cmath>
#include <cstdlib>

namespace vantrel::render
{
std::vector<double> plotFrequencies()
{
    std::vector<double> f ((size_t) kPlotPoints);
    // The exponent runs from 0 to exactly 1 because it divides by kPlotPoints - 1, so the first
    // point is 20 Hz and the last 20 kHz. Each point is about 1.0136 times the one before it.
    for (int i = 0; i < kPlotPoints; ++i)
        f[(size_t) i] = kPlotLowHz * std::pow (kPlotHighHz / kPlotLowHz, (double) i / (kPlotPoints - 1));
    return f;
}

double plotRangeDb (const ResponseCurves& curves)
{
    // Both curves share one range, so neither is scaled apart from the other. Non-finite values
    // are left out, as one infinity would otherwise set the range.
    double largest = 0.0;
    for (const auto* curve : { &curves.staticDb, &curves.dynamicDb })
        for (const double v : *curve)
            if (std::isfinite (v))
                largest = std::max (largest, std::abs (v));
    // Empty or flat curves end here too, so the range is at least 12 and yOf never divides by
    // zero.
    if (largest <= 12.0)
        return 12.0;
    // Rounds up to a multiple of 12: a peak of 12.5 dB gives 24, exactly 24 stays 24, and 30 gives
    // 36.
    return 12.0 * std::ceil (largest / 12.0);
}

namespace
{
const juce::Colour kBackground (0xff16191d);
const juce::Colour kGridMajor (0xff3a4048);
const juce::Colour kGridMinor (0xff262a30);
const juce::Colour kLabel (0xffa8b0ba);
const juce::Colour kStatic (0xff4fc3f7);
const juce::Colour kDynamic (0xffffb74d);
const juce::Colour kLearned (0xff81c784);
const juce::Colour kReference (0xffe57373);
const juce::Colour kResult (0xff64b5f6);

juce::String frequencyLabel (double f)
{
    // The grid loops pass only 1-2-5 multiples of a decade, so the texts are whole: 500 gives
    // "500", 2000 gives "2k".
    return f >= 1000.0 ? juce::String (f / 1000.0, 0) + "k" : juce::String ((int) f);
}
} // namespace

juce::Image drawResponsePlot (const ResponseCurves& curves, const juce::String& title, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (kBackground);

    // The margins hold the texts: dB labels on the left, title and legend above, frequency labels
    // below. At 1000 by 500 the plot area spans x 56 to 984 and y 36 to 468.
    const float left = 56.0f, right = (float) width - 16.0f, top = 36.0f, bottom = (float) height - 32.0f;
    const double range = plotRangeDb (curves);
    const double logLow = std::log (kPlotLowHz), logSpan = std::log (kPlotHighHz) - logLow;
    // Equal frequency ratios take equal widths: 200 Hz is one of the three decades up from 20 Hz,
    // a third of the way across. The frequency must be above zero for the logarithm.
    auto xOf = [&] (double f) { return left + (right - left) * (float) ((std::log (f) - logLow) / logSpan); };
    // Image y grows downwards, so +range maps to top, 0 dB to the middle and -range to bottom.
    // Values beyond the range are held at the edge.
    auto yOf = [&] (double db) {
        return top + (bottom - top) * (float) ((range - juce::jlimit (-range, range, db)) / (2.0 * range));
    };

    g.setFont (juce::Font (13.0f));
    // Frequency grid: every 1-2-5 decade step, the decades and a few round values labelled.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int m = 1; m < 10; ++m)
        {
            const double f = decade * m;
            // Drops 10 Hz at the low end and 30 kHz upwards at the high end. The products are
            // whole numbers, exact in a double, so 20 Hz and 20 kHz themselves pass.
            if (f < kPlotLowHz || f > kPlotHighHz)
                continue;
            const bool major = m == 1 || m == 2 || m == 5;
            g.setColour (major ? kGridMajor : kGridMinor);
            g.drawVerticalLine ((int) std::lround (xOf (f)), top, bottom);
            if (major)
            {
                g.setColour (kLabel);
                g.drawText (frequencyLabel (f), juce::Rectangle<float> (xOf (f) - 24.0f, bottom + 4.0f, 48.0f, 16.0f),
                            juce::Justification::centred);
            }
        }
    g.setColour (kGridMajor);
    g.drawVerticalLine ((int) std::lround (xOf (kPlotHighHz)), top, bottom);

    // dB grid: 3 dB steps up to +-12, 6 up to +-24, 12 beyond.
    const double step = range <= 12.0 ? 3.0 : (range <= 24.0 ? 6.0 : 12.0);
    // The range is a multiple of 12 and each step divides it, so the lines meet 0 dB and both
    // ends: a range of 24 gives nine lines, 6 dB apart. The small tolerance keeps the topmost
    // line.
    for (double db = -range; db <= range + 1e-9; db += step)
    {
        const float y = yOf (db);
        // The 0 dB line stands out in the label colour, since the curves are read against it.
        g.setColour (std::abs (db) < 1e-9 ? kLabel.withAlpha (0.6f) : kGridMajor);
        g.drawHorizontalLine ((int) std::lround (y), left, right);
        g.setColour (kLabel);
        g.drawText ((db > 0 ? "+" : "") + juce::String ((int) std::lround (db)) + " dB",
                    juce::Rectangle<float> (2.0f, y - 8.0f, left - 6.0f, 16.0f), juce::Justification::centredRight);
    }

    auto drawCurve = [&] (const std::vector<double>& db, juce::Colour colour) {
        // Values pair with frequencies by index, so a curve of another length is not drawn. An
        // empty dynamic curve is the ordinary case without dynamics, which the legend then says.
        if (db.size() != curves.frequencies.size() || db.empty())
            return;
        juce::Path path;
        for (size_t i = 0; i < db.size(); ++i)
        {
            const auto x = xOf (curves.frequencies[i]), y = yOf (db[i]);
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // The clip keeps the stroke's width off the labels. It must be undone before the title and
    // legend, which lie above the plot area and would otherwise be cut away.
    g.saveState();
    g.reduceClipRegion (juce::Rectangle<float> (left, top, right - left, bottom - top).toNearestInt());
    drawCurve (curves.staticDb, kStatic);
    drawCurve (curves.dynamicDb, kDynamic);
    g.restoreState();

    // Title and legend.
    g.setColour (kLabel);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    // The title gets 60% of the plot width so that it ends before the legend: at 1000 pixels it
    // stops near 613 and the legend starts at 664.
    g.drawText (title, juce::Rectangle<float> (left, 8.0f, (right - left) * 0.6f, 20.0f), juce::Justification::centredLeft);
    g.setFont (juce::Font (13.0f));
    const juce::String dynamicText = curves.dynamicDb.empty() ? "dynamic (no dynamics in use)" : "dynamic";
    auto legendArea = juce::Rectangle<float> (right - 320.0f, 8.0f, 320.0f, 20.0f);
    auto legend = [&] (juce::Rectangle<float> area, juce::Colour colour, const juce::String& text) {
        g.setColour (colour);
        g.fillRect (area.getX(), area.getCentreY() - 1.5f, 18.0f, 3.0f);
        g.setColour (kLabel);
        g.drawText (text, area.withTrimmedLeft (24.0f), juce::Justification::centredLeft);
    };
    // removeFromLeft shrinks legendArea, so the second entry gets the remaining 220 pixels, enough
    // for the longer dynamic text.
    legend (legendArea.removeFromLeft (100.0f), kStatic, "static");
    legend (legendArea, kDynamic, dynamicText);
    return image;
}

juce::Image drawResponsePlot (const ResponseCurves& curves, const LevelCurves& levels, const juce::String& title,
                              int width, int height, int levelHeight)
{
    const auto response = drawResponsePlot (curves, title, width, height);
    // Without level curves the image keeps the plain height, so callers cannot count on
    // levelHeight being added.
    if (levels.empty())
        return response;

    juce::Image image (juce::Image::RGB, width, height + levelHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (kBackground);
    g.drawImageAt (response, 0, 0);

    const float left = 56.0f, right = (float) width - 16.0f, top = (float) height + 28.0f,
                bottom = (float) (height + levelHeight) - 32.0f;
    // Levels span from the loudest point rounded up to 10 dB down 60 dB or more.
    double highest = -200.0, lowest = 0.0;
    for (const auto* curve : { &levels.learnedDb, &levels.referenceDb, &levels.resultDb })
        for (size_t i = 0; i < curve->size() && i < levels.frequencies.size(); ++i)
            if (std::isfinite ((*curve)[i]) && levels.frequencies[i] >= kPlotLowHz && levels.frequencies[i] <= kPlotHighHz
                && (*curve)[i] > -150.0)
            {
                highest = std::max (highest, (*curve)[i]);
                lowest = std::min (lowest, (*curve)[i]);
            }
    const double topDb = highest > -150.0 ? 10.0 * std::ceil (highest / 10.0) : 0.0;
    // The span stays between 60 and 120 dB, so yOf never divides by zero. With levels from -23.4
    // down to -95 the panel runs from -20 to -100; a lowest of -145 would be cut at -140. With no
    // counted point it runs from 0 to -60.
    const double bottomDb = std::min (topDb - 60.0, 10.0 * std::floor (std::max (lowest, topDb - 120.0) / 10.0));
    const double logLow = std::log (kPlotLowHz), logSpan = std::log (kPlotHighHz) - logLow;
    auto xOf = [&] (double f) { return left + (right - left) * (float) ((std::log (f) - logLow) / logSpan); };
    auto yOf = [&] (double db) {
        return top + (bottom - top) * (float) ((topDb - juce::jlimit (bottomDb, topDb, db)) / (topDb - bottomDb));
    };

    g.setFont (juce::Font (13.0f));
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (const int m : { 1, 2, 5 })
        {
            const double f = decade * m;
            if (f < kPlotLowHz || f > kPlotHighHz)
                continue;
            g.setColour (kGridMajor);
            g.drawVerticalLine ((int) std::lround (xOf (f)), top, bottom);
            g.setColour (kLabel);
            g.drawText (frequencyLabel (f), juce::Rectangle<float> (xOf (f) - 24.0f, bottom + 4.0f, 48.0f, 16.0f),
                        juce::Justification::centred);
        }
    // Both ends are multiples of 10, so the labels are round and the last line falls on topDb.
    for (double db = bottomDb; db <= topDb + 1e-9; db += 10.0)
    {
        const float y = yOf (db);
        g.setColour (kGridMajor);
        g.drawHorizontalLine ((int) std::lround (y), left, right);
        g.setColour (kLabel);
        g.drawText (juce::String ((int) std::lround (db)) + " dB", juce::Rectangle<float> (2.0f, y - 8.0f, left - 6.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    auto drawCurve = [&] (const std::vector<double>& db, juce::Colour colour) {
        juce::Path path;
        bool started = false;
        // Unlike the response curves, a length mismatch here draws the part that both lists cover.
        for (size_t i = 0; i < db.size() && i < levels.frequencies.size(); ++i)
        {
            const double f = levels.frequencies[i];
            // Points a little outside the axis, from 16 Hz to 25 kHz, are kept so that the line
            // runs on to the panel's edge, where the clip cuts it. The test also keeps 0 Hz from
            // the logarithm. A skipped point inside the curve leaves no gap: its neighbours are
            // joined directly.
            if (f < kPlotLowHz * 0.8 || f > kPlotHighHz * 1.25 || ! std::isfinite (db[i]))
                continue;
            const auto x = xOf (f), y = yOf (db[i]);
            if (! started)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
            // The first point kept need not be index 0, so a flag, not the index, decides where
            // the path starts.
            started = true;
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    g.saveState();
    g.reduceClipRegion (juce::Rectangle<float> (left, top, right - left, bottom - top).toNearestInt());
    // Later curves cover earlier ones, so the result stays visible where it meets the reference.
    drawCurve (levels.referenceDb, kReference);
    drawCurve (levels.learnedDb, kLearned);
    drawCurve (levels.resultDb, kResult);
    g.restoreState();

    g.setColour (kLabel);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Learned and reference levels", juce::Rectangle<float> (left, top - 24.0f, 400.0f, 20.0f),
                juce::Justification::centredLeft);
    g.setFont (juce::Font (13.0f));
    auto legendArea = juce::Rectangle<float> (right - 480.0f, top - 24.0f, 480.0f, 20.0f);
    auto legend = [&] (juce::Rectangle<float> area, juce::Colour colour, const juce::String& text) {
        g.setColour (colour);
        g.fillRect (area.getX(), area.getCentreY() - 1.5f, 18.0f, 3.0f);
        g.setColour (kLabel);
        g.drawText (text, area.withTrimmedLeft (24.0f), juce::Justification::centredLeft);
    };
    // Only curves that exist take a slot, so the entries after a missing one move left.
    if (! levels.learnedDb.empty())
        legend (legendArea.removeFromLeft (160.0f), kLearned, "learned (gated mean)");
    if (! levels.referenceDb.empty())
        legend (legendArea.removeFromLeft (160.0f), kReference, "reference");
    if (! levels.resultDb.empty())
        legend (legendArea, kResult, "after the result");
    return image;
}

bool roomToDrawPlot (int width, int height)
{
    constexpr std::size_t kImages = 2, kSpare = std::size_t (4) << 20;
    // Counts four bytes a pixel for two images plus 4 MiB: the default 1000 by 820 picture asks
    // for 10,754,304 bytes. Widening to size_t before multiplying keeps large sizes from
    // overflowing int.
    const auto bytes = (std::size_t) juce::jmax (1, width) * (std::size_t) juce::jmax (1, height) * 4 * kImages + kSpare;
    // The volatile pointer keeps the compiler from dropping the unused malloc and free pair, which
    // would make the answer always true. The block is released at once, so the answer holds only
    // for that moment and belongs right before the drawing.
    void* volatile room = std::malloc (bytes);
    const bool there = room != nullptr;
    std::free (room);
    return there;
}

juce::Result writePng (const juce::Image& image, const juce::File& target)
{
    // The folder has to exist first, because the temporary file is made beside the target.
    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create the folder of " + target.getFullPathName());
    // Starts as true so that a failure before the encoder runs is reported through written, with
    // its own message. Only a failed encoding replaces that message.
    bool encoded = true;
    const auto written = writeFileChecked (target, [&] (juce::OutputStream& stream) {
        juce::PNGImageFormat png;
        encoded = png.writeImageToStream (image, stream);
        return encoded;
    });
    if (! encoded)
        return juce::Result::fail ("cannot encode the PNG image");
    return written;
}
} // namespace vantrel::render
