// The guarded XML reader: what it takes (everything JUCE's writer produces), what it refuses (what
// JUCE's parser loops on, reads past the buffer on or recurses too deeply on), and the file checks.
#include "framework/processor/GuardedXml.h"
#include "tests/support/TestEnvironment.h"

#include <sys/stat.h>

#include <string>

namespace vantrel::test
{
namespace
{
// Puts all opening tags first and then as many closing tags, so nested (2) gives "<a><a></a></a>"
// and the innermost element is empty. The depth of the result is exactly the argument, which the
// limit checks at 32 and 33 rely on.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Hands over pointer and size rather than a C string, so a zero byte inside the text reaches the
// reader instead of ending it. No limits are passed, so the reader's default limits apply.
XmlReadResult parse (const std::string& text)
{
    return parseGuardedXml (text.data(), text.size());
}
} // namespace

// Each text here must end in a refusal with no tree and a message that says what was wrong and,
// where a place in the text can be named, on which line.
TEST (GuardedXml, RefusesWhatJuceMishandlesWithAClearError)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* error; // a part of the message
    };
    // A literal becomes a std::string only up to its first zero byte. The zero-byte case therefore
    // passes its length of 8 explicitly, and the UTF-16 case arrives as the three bytes FF FE 3C.
    // An empty error string matches any message, so those cases only demand the refusal.
    const Case cases[] = {
        { "processing instruction in element text", "<Vantrel>x<?x?>y</Vantrel>", "processing instruction" },
        { "processing instruction before the root", "<?xml version=\"1.0\"?><?x?><Vantrel/>", "processing instruction" },
        { "lone byte in an attribute", "<ZELTirnelXE a=\"\xF2\"/>", "UTF-8" },
        { "unfinished character reference at the end", "<->&#x", "" },
        { "unfinished character reference in text", "<a>&#x", "unfinished character reference" },
        { "overlong slash", "<Vantrel><snap bandGain_1=\"\xC0\xAF\"/></Vantrel>", "UTF-8" },
        { "overlong three bytes", "<Vantrel><snap bandGain_1=\"\xE0\x80\xAF\"/></Vantrel>", "UTF-8" },
        { "surrogate", "<a b=\"\xED\xA0\x80\"/>", "UTF-8" },
        { "beyond U+10FFFF", "<a b=\"\xF4\x90\x80\x80\"/>", "UTF-8" },
        { "cut-off sequence at the end", "<a/>\xE2\x82", "UTF-8" },
        { "zero byte", std::string ("<a>\0</a>", 8), "zero byte" },
        { "40000 nested elements", "<Vantrel>" + nested (40000) + "</Vantrel>", "deeper" },
        { "document type declaration", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "document type" },
        { "unknown entity", "<a>&x;</a>", "unknown entity" },
        { "character zero by reference", "<a>&#0;</a>", "no character" },
        { "surrogate by reference", "<a>&#xD800;</a>", "no character" },
        { "huge reference", "<a>&#99999999999;</a>", "" },
        { "unquoted attribute", "<a b=c/>", "not quoted" },
        { "duplicate attribute", "<a b=\"1\" b=\"2\"/>", "twice" },
        { "text then element", "<param>x<a><b/></a></param>", "mixes text" },
        { "element then text", "<param><a/>x</param>", "mixes text" },
        { "mismatched end tag", "<a></b>", "closes" },
        { "unclosed", "<a><b/>", "not closed" },
        { "trailing text", "<a/>trailing words", "after the document element" },
        { "two roots", "<a/><b/>", "after the document element" },
        { "text before", "words <a/>", "before the document element" },
        { "empty", "", "empty" },
        { "blank", "   \n", "no element" },
        { "invalid name", "<1a/>", "not a valid element name" },
        { "raw control character", "<a>\x01</a>", "control character" },
        { "less-than in a value", "<a b=\"<\"/>", "inside an attribute value" },
        { "UTF-16", "\xFF\xFE<\0a\0/\0>\0", "UTF-16" },
        { "unclosed comment", "<a><!-- x </a>", "comment" },
        { "unclosed CDATA", "<a><![CDATA[ x </a>", "CDATA" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = parse (c.text);
        EXPECT_FALSE (r.ok());
        // A refused text must not leave a partly built tree behind that a caller could use by
        // mistake.
        EXPECT_EQ (r.root, nullptr);
        EXPECT_TRUE (r.error.contains (c.error)) << r.error;
        // Only the refusals that concern the whole input, "empty" and "UTF-16", may lack a line
        // number. The blank text is not one of them: its "no element" message has to start with
        // "line ".
        EXPECT_TRUE (r.error.startsWith ("line ") || r.error.contains ("empty") || r.error.contains ("UTF-16")) << r.error;
    }
}

// Round trip: a tree built in memory is written by JUCE, read back, compared as a tree and then
// written again. A reader that is too strict fails at ok(), one that changes content fails at the
// comparisons.
TEST (GuardedXml, ReadsEverythingJuceWritesTheSameWay)
{
    juce::XmlElement root ("Vantrel");
    root.setAttribute ("plain", "text");
    // Covers all five characters that XML escapes by name, plus tab, line feed and carriage
    // return. An XML parser turns raw line breaks in an attribute into blanks, so these survive
    // only if they are read back from references.
    root.setAttribute ("escaped", "a&b<c>d\"e'f\tg\nh\ri");
    // One character each of two, three and four UTF-8 bytes: U+00E9, U+20AC and U+1F3B5.
    root.setAttribute ("unicode", juce::String::fromUTF8 ("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"));
    root.setAttribute ("number", 1.25);
    // The child pointers stay owned by their parent element, so nothing is deleted here.
    auto* presets = root.createNewChildElement ("presets");
    auto* preset = presets->createNewChildElement ("preset");
    preset->setAttribute ("_Name_", "Vocals & Drums");
    preset->createNewChildElement ("logical")->setAttribute ("bandGain_1", -3.5);
    root.createNewChildElement ("useOpenGL")->addTextElement ("yes");
    root.createNewChildElement ("note")->addTextElement (juce::String::fromUTF8 ("line 1\nline 2 \xE2\x82\xAC & <x>"));
    root.createNewChildElement ("empty");

    // Default layout with header and indentation, then one line with header, then one line
    // without. The first also shows that the blanks used for indentation do not come back as text
    // elements.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = root.toString (format);
        const auto r = parseGuardedXml (text);
        // Has to stop the test on failure, because the next lines dereference the root.
        ASSERT_TRUE (r.ok()) << r.error << "\n" << text;
        // The false means that the order of attributes counts too, so the reader must keep them in
        // document order.
        EXPECT_TRUE (r.root->isEquivalentTo (&root, false)) << r.root->toString();
        EXPECT_EQ (r.root->toString (format), text);
    }
}

TEST (GuardedXml, TakesTheXmlThatPeopleAndOtherToolsWrite)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* expected; // JUCE's single-line form without header
    };
    // In "references", &#65; is decimal and &#x42; hexadecimal, giving "AB". In "line ends in
    // text", both the pair \r\n and the single \r become one \n. In "single quotes and blanks",
    // the line breaks around the child vanish instead of becoming text next to an element.
    const Case cases[] = {
        { "byte-order mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "<a/>" },
        { "comments everywhere", "<!-- c --><a><!-- d --><b/><!-- e --></a><!-- f -->", "<a><b/></a>" },
        { "single quotes and blanks", "<a  b = 'x\"y' >\r\n  <c/>\r\n</a >", "<a b=\"x&quot;y\"><c/></a>" },
        { "CDATA", "<a><![CDATA[<x> & y]]></a>", "<a>&lt;x&gt; &amp; y</a>" },
        { "references", "<a b=\"&#65;&#x42;&lt;\">&amp;&apos;&quot;&gt;</a>", "<a b=\"AB&lt;\">&amp;'&quot;&gt;</a>" },
        { "line ends in text", "<a>x\r\ny\rz</a>", "<a>x\ny\nz</a>" },
        { "text merged across a comment", "<a>x<!-- c -->y</a>", "<a>xy</a>" },
        { "nesting at the limit", nested (32), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = parse (c.text);
        ASSERT_TRUE (r.ok()) << r.error;
        // The nesting case has no expected text, so it only has to be accepted.
        if (*c.expected != 0)
        {
            EXPECT_EQ (r.root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), c.expected);
        }
    }
    // Together with the accepted nested (32) above this pins the default depth limit from both
    // sides: 32 levels pass, 33 do not.
    EXPECT_FALSE (parse (nested (33)).ok());
}

// Each limit is tried with one text that just meets it and one that exceeds it, apart from the
// size limit, which is only exceeded.
TEST (GuardedXml, LimitsAreKept)
{
    XmlLimits limits;
    limits.maxBytes = 64;
    // The document element counts as a node: a, b and c make three and pass, while adding d makes
    // four and is refused.
    limits.maxNodes = 3;
    limits.maxAttributesPerElement = 2;
    const auto check = [&] (const std::string& text) { return parseGuardedXml (text.data(), text.size(), limits); };
    EXPECT_TRUE (check ("<a><b/><c/></a>").ok());
    EXPECT_TRUE (check ("<a><b/><c/><d/></a>").error.contains ("more than 3"));
    EXPECT_TRUE (check ("<a x=\"1\" y=\"2\"/>").ok());
    EXPECT_TRUE (check ("<a x=\"1\" y=\"2\" z=\"3\"/>").error.contains ("more than 2 attributes"));
    // Three bytes of opening tag, 64 of text and four of closing tag make 71, over the limit of
    // 64. The texts above are all shorter than 64 bytes, so the size limit does not hide the other
    // two.
    EXPECT_TRUE (check ("<a>" + std::string (64, 'x') + "</a>").error.contains ("larger than 64 bytes"));
}

// A number outside the 32-bit range gives the caller's default, here -1, and is neither wrapped
// nor held at the limit.
TEST (GuardedXml, IntegerAttributesNeverOverflow)
{
    struct Case
    {
        const char* text;
        std::int32_t expected;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12 and "0x10" gives
    // 0, whereas a text without a leading number gives the default. The smallest value is written
    // as -2147483647 - 1 so that each literal fits in an int.
    const Case cases[] = {
        { "1000", 1000 },        { " -25", -25 },      { "+7", 7 },          { "12abc", 12 },
        { "2147483647", 2147483647 }, { "-2147483648", -2147483647 - 1 },
        { "2147483648", -1 },    { "-2147483649", -1 }, { "99999999999999999999999", -1 },
        { "abc", -1 },           { "", -1 },           { "+-5", -1 },        { "0x10", 0 },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement e ("preset");
        e.setAttribute ("_No_", c.text);
        EXPECT_EQ (readIntAttribute (e, "_No_", -1), c.expected) << c.text;
    }
    // An attribute that is absent gives the default as well; 42 differs from the -1 used above, so
    // the value can only come from the argument.
    EXPECT_EQ (readIntAttribute (juce::XmlElement ("preset"), "_No_", 42), 42);
}

TEST_F (AppDataTest, GuardedFileReadRefusesWhatIsNoRegularFile)
{
    const auto folder = appData.folder();
    const auto regular = folder.getChildFile ("regular.conf");
    ASSERT_TRUE (regular.replaceWithText ("<Vantrel/>"));
    const auto fifo = folder.getChildFile ("fifo.conf");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = folder.getChildFile ("zero.conf");
    // /dev/zero never reports an end, so reading it whole would not finish. The link shows that
    // the check looks at the target and not at the link itself.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto goodLink = folder.getChildFile ("link.conf");
    ASSERT_TRUE (regular.createSymbolicLink (goodLink, true));
    const auto big = folder.getChildFile ("big.conf");
    // 9 + 100 + 10 = 119 bytes, above the 64 set below, while the regular file has only 10.
    ASSERT_TRUE (big.replaceWithText ("<Vantrel>" + juce::String::repeatedString ("x", 100) + "</Vantrel>"));

    XmlLimits small;
    small.maxBytes = 64;
    struct Case
    {
        const char* name;
        juce::File file;
        XmlReadResult::Status status;
        const char* error;
    };
    // A missing file has a status of its own, apart from refused, so a caller can tell "nothing
    // there" from "there but not acceptable". A link is fine as long as it leads to a regular
    // file.
    const Case cases[] = {
        { "regular", regular, XmlReadResult::Status::parsed, "" },
        { "link to a regular file", goodLink, XmlReadResult::Status::parsed, "" },
        { "missing", folder.getChildFile ("none.conf"), XmlReadResult::Status::missing, "" },
        { "FIFO", fifo, XmlReadResult::Status::refused, "not a regular file" },
        { "link to /dev/zero", zeroLink, XmlReadResult::Status::refused, "not a regular file" },
        { "folder", folder, XmlReadResult::Status::refused, "not a regular file" },
        { "too large", big, XmlReadResult::Status::refused, "larger than 64 bytes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readGuardedXmlFile (c.file, small);
        EXPECT_EQ (r.status, c.status);
        EXPECT_TRUE (r.error.contains (c.error)) << r.error;
    }
}
} // namespace vantrel::test
