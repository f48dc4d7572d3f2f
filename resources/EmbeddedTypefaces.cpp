// The embedded typefaces and the font helpers.
#include "resources/EmbeddedTypefaces.h"

#include "ResourceDocuments.h"

#include <mutex>

namespace vantrel
{
namespace
{
EmbeddedTypefaces makeFromEmbeddedData()
{
    EmbeddedTypefaces t;
    t.semibold = juce::Typeface::createSystemTypefaceFor (resources::OpenSansSemibold_ttf,
                                                          resources::OpenSansSemibold_ttf_size);
    t.regular = juce::Typeface::createSystemTypefaceFor (resources::OpenSansRegular_ttf,
                                                         resources::OpenSansRegular_ttf_size);
    return t;
}

void useEmbeddedData()
{
    static std::once_flag once;
    std::call_once (once, [] {
        const juce::ScopedLock lock (sharedEmbeddedTypefaces().mutex);
        setEmbeddedTypefaceFactory (makeFromEmbeddedData);
        // An instance made before the data was known holds no faces: let the next request rebuild it.
        if (auto* t = sharedEmbeddedTypefaces().typefaces; t != nullptr && t->regular == nullptr)
            releaseEmbeddedTypefaces();
    });
}

// Registered when the program starts, so a plain getEmbeddedTypefaces() finds the data too.
[[maybe_unused]] const bool registered = (setEmbeddedTypefaceFactory (makeFromEmbeddedData), true);

juce::Font makeFont (juce::Typeface::Ptr face, float height)
{
    juce::Font font = face != nullptr ? juce::Font (face) : juce::Font();
    font.setHeight (height);
    return font;
}
} // namespace

juce::Font makeEmbeddedFontRegular (float height)
{
    useEmbeddedData();
    return makeFont (getEmbeddedTypefaces().regular, height);
}

juce::Font makeEmbeddedFontSemiBold (float height)
{
    useEmbeddedData();
    return makeFont (getEmbeddedTypefaces().semibold, height);
}

const juce::Typeface::Ptr& fontAwesomeTypeface()
{
    // Thread-safe initialisation of a local static: one face, even when two threads ask at once.
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (resources::FontAwesome, resources::FontAwesome_size);
    return face;
}
} // namespace vantrel
