// The readers of outside data in the editor framework (fetched text and images, the update answer,
// help JSON) fed with mutated copies of valid inputs: they must never crash (the sanitizer build
// runs this too) and what they accept must keep their promises. A fixed seed keeps runs repeatable.
#include "gui/framework/AsyncUrl.h"
#include "gui/framework/HelpTexts.h"
#include "gui/framework/UpdateCheck.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
struct Mutator
{
    std::uint32_t state = 20261212u;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Flips, overwrites, inserts or cuts a few bytes.
    juce::MemoryBlock mutate (const juce::MemoryBlock& seed)
    {
        juce::MemoryBlock m (seed);
        const int edits = 1 + (int) (next() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const auto size = m.getSize();
            const auto at = size > 0 ? (size_t) (next() % size) : 0;
            switch (next() % 4)
            {
                case 0: if (size > 0) m[at] = (char) (m[at] ^ (1 << (next() % 8))); break;
                case 1: if (size > 0) m[at] = (char) next(); break;
                case 2: { const char c = (char) next(); m.insert (&c, 1, at); break; }
                default: if (size > 0) m.removeSection (at, 1 + next() % juce::jmin<size_t> (size - at, 16)); break;
            }
        }
        return m;
    }
};

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

TEST (OutsideTextReaders, MutatedImagesNeverCrashAndStayWithinTheSizeLimit)
{
    juce::Image image (juce::Image::ARGB, 16, 8, true);
    image.clear ({ 0, 0, 8, 8 }, juce::Colours::green);
    juce::MemoryOutputStream png, jpeg;
    juce::PNGImageFormat().writeImageToStream (image, png);
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);

    Mutator m;
    static const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                                         '!', 0xf9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';' };
    // GIF is refused outright (JUCE's reader writes out of bounds on corrupt files); its mutations
    // must still come back invalid without a crash.
    EXPECT_FALSE (imageFromUrlAnswer (juce::MemoryBlock (gif, sizeof (gif))).isValid());
    const juce::MemoryBlock seeds[] = { png.getMemoryBlock(), jpeg.getMemoryBlock(), juce::MemoryBlock (gif, sizeof (gif)) };
    EXPECT_TRUE (imageFromUrlAnswer (seeds[0]).isValid());
    EXPECT_TRUE (imageFromUrlAnswer (seeds[1]).isValid());
    for (const auto& seed : seeds)
        for (int i = 0; i < 1500; ++i)
        {
            const auto decoded = imageFromUrlAnswer (m.mutate (seed));
            if (decoded.isValid())
            {
                EXPECT_LE (decoded.getWidth(), kMaxImageSide);
                EXPECT_LE (decoded.getHeight(), kMaxImageSide);
            }
        }
}

TEST (OutsideTextReaders, MutatedAnswersAndHelpFilesNeverCrash)
{
    Mutator m;
    const auto version = bytesOf ("2.1.7\r\n");
    for (int i = 0; i < 3000; ++i)
    {
        const auto text = textFromUrlAnswer (m.mutate (version));
        const auto answer = parseUpdateAnswer (text);
        if (answer.kind == UpdateAnswerKind::version)
        {
            EXPECT_LE (answer.version.length(), kMaxVersionLength);
            EXPECT_TRUE (answer.version.containsOnly ("0123456789.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                << answer.version;
        }
    }

    const auto help = bytesOf (R"({ "help": { "help": { "title": "T", "description": "D \u00e9 [x] {y}" },
                                             "list": [1, 2.5e3, true, null, { "a": [] }] } })");
    for (int i = 0; i < 3000; ++i)
    {
        juce::var v;
        const auto r = parseHelpJson (textFromUrlAnswer (m.mutate (help)), v);
        if (r.failed())
        {
            EXPECT_TRUE (v.isVoid());
        }
    }
}
} // namespace vantrel::test
