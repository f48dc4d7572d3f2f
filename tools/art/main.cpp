// tirnel-art: paints every embedded image of the editor and writes it as PNG into the folder
// given as its argument; the build embeds what it writes. Deterministic: same bytes every run.
#include "tools/art/ArtCatalogue.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tirnel-art <output folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! folder.createDirectory())
    {
        std::cerr << "tirnel-art: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto write = [&folder] (const juce::String& name, const juce::MemoryBlock& bytes) {
        const auto file = folder.getChildFile (name);
        // Unchanged files keep their time stamp, so the embedding step does not run again.
        if (file.existsAsFile() && file.getSize() == (juce::int64) bytes.getSize())
        {
            juce::MemoryBlock old;
            if (file.loadFileAsData (old) && old == bytes)
                return true;
        }
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    for (const auto& art : vantrel::art::artCatalogue())
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (vantrel::art::renderArt (art), png);
        if (! write (art.stem + ".png", png.getMemoryBlock()))
        {
            std::cerr << "tirnel-art: cannot write " << art.stem << ".png\n";
            return 1;
        }
    }
    juce::MemoryOutputStream glyph;
    vantrel::art::releaseGlyph().writePathToStream (glyph);
    if (! write ("releaseGlyph.bin", glyph.getMemoryBlock()))
        return 1;
    return 0;
}
