// A small strict XML reader that builds juce::XmlElement trees. Iterative (an explicit stack of
// open elements), so depth costs heap within a bound, never the call stack.
#include "framework/processor/GuardedXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantrel
{
namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Ends a name: blanks and the markup characters that can follow one.
bool endsName (char c) noexcept
{
    // strchr would also match a zero byte, its own terminator, but parseDocument has refused those
    // before any name is read.
    return isBlank (c) || std::strchr ("/>=<\"'&;", c) != nullptr;
}

// Encodes one code point in one to four bytes, six bits in each byte after the first. U+20AC takes
// the three-byte branch and gives E2 82 AC. The caller must have excluded surrogates and values
// above 0x10FFFF, as readReference does.
void appendUtf8 (std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
        out += (char) cp;
    else if (cp < 0x800)
    {
        out += (char) (0xC0 | (cp >> 6));
        out += (char) (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += (char) (0xE0 | (cp >> 12));
        out += (char) (0x80 | ((cp >> 6) & 0x3F));
        out += (char) (0x80 | (cp & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (cp >> 18));
        out += (char) (0x80 | ((cp >> 12) & 0x3F));
        out += (char) (0x80 | ((cp >> 6) & 0x3F));
        out += (char) (0x80 | (cp & 0x3F));
    }
}

juce::String fromUtf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

// True for an empty string as well; settleText handles that case before it asks.
bool isAllBlank (const std::string& s) noexcept
{
    for (const char c : s)
        if (! isBlank (c))
            return false;
    return true;
}

// A single-use parser over bytes it does not own; the bytes and the limits must outlive it. The
// cursor p is shared by the methods and moves forward as they consume text. parseDocument opens
// the root element, then parseContent loops until the stack of open elements is empty. A method
// that returns false has recorded its reason through fail, and the callers pass the false up
// unchanged.
class Parser
{
public:
    Parser (const char* begin, const char* end, const XmlLimits& limits)
        : start (begin), p (begin), end (end), limits (limits)
    {
    }

    XmlReadResult run()
    {
        XmlReadResult result;
        if (parseDocument())
        {
            result.status = XmlReadResult::Status::parsed;
            result.root = std::move (root);
        }
        else
        {
            // The status keeps its initial value here; only the error tells what went wrong.
            result.error = error;
        }
        return result;
    }

private:
    // An open element waiting for its end tag. Children are collected here and handed to the
    // XmlElement by closeElement, and text gathers across references, comments and CDATA sections
    // until settleText turns it into a node.
    struct Frame
    {
        std::unique_ptr<juce::XmlElement> element;
        std::string name;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string text;
        bool hasText = false;
    };

    bool fail (const juce::String& message)
    {
        if (error.isEmpty())
        {
            int line = 1;
            for (const char* q = start; q < p && q < end; ++q)
                line += *q == '\n' ? 1 : 0;
            error = "line " + juce::String (line) + ": " + message;
        }
        return false;
    }

    bool startsWith (const char* literal) const noexcept
    {
        // The length is compared first, so memcmp never reads beyond the end of the text.
        const auto n = std::strlen (literal);
        return (std::size_t) (end - p) >= n && std::memcmp (p, literal, n) == 0;
    }

    // Moves past the first occurrence of terminator; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto n = std::strlen (terminator);
        // Stops as soon as fewer than n bytes remain, which keeps the comparison inside the text.
        // When nothing is found p has not moved, so the error names the line where the search
        // began.
        for (const char* q = p; (std::size_t) (end - q) >= n; ++q)
            if (std::memcmp (q, terminator, n) == 0)
            {
                p = q + n;
                return true;
            }
        return false;
    }

    // Returns whether anything was skipped; openElement uses this to insist on a blank before an
    // attribute.
    bool skipBlanks() noexcept
    {
        const char* before = p;
        while (p < end && isBlank (*p))
            ++p;
        return p != before;
    }

    bool skipComment()
    {
        // Stepping over the opener first keeps its own dashes from serving as the end: "<!-->" is
        // not a closed comment.
        p += 4; // "<!--"
        if (! skipPast ("-->"))
            return fail ("a comment is not closed");
        return true;
    }

    // Comments and blanks before and after the document element.
    bool skipMisc()
    {
        for (;;)
        {
            skipBlanks();
            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<?"))
                return fail ("processing instructions are not accepted");
            else if (startsWith ("<!"))
                return fail ("document type declarations are not accepted");
            else
                return true;
        }
    }

    // Elements and non-blank texts draw on one shared budget. With a limit of 3 the third node
    // passes and the fourth fails.
    bool countNode()
    {
        if (++nodes > limits.maxNodes)
            return fail ("more than " + juce::String (limits.maxNodes) + " elements and texts");
        return true;
    }

    // Reads up to the next blank or markup character and leaves p on it. An empty name is refused,
    // so "< a>" fails because a blank follows the "<" directly. The word in what goes into the
    // message.
    bool readName (std::string& name, const char* what)
    {
        const char* from = p;
        while (p < end && ! endsName (*p))
            ++p;
        name.assign (from, (std::size_t) (p - from));
        if (name.empty())
            return fail (juce::String (what) + " is missing");
        if (! juce::XmlElement::isValidXmlName (fromUtf8 (name)))
            return fail ("\"" + fromUtf8 (name) + "\" is not a valid " + what);
        return true;
    }

    // p is at '&'.
    bool readReference (std::string& out)
    {
        constexpr std::size_t kLongest = 12; // "&#x0010FFFF;"
        const char* semicolon = nullptr;
        // The search for ";" is bounded, so a stray "&" in a long text fails quickly instead of
        // scanning to the end.
        for (const char* q = p + 1; q < end && (std::size_t) (q - p) <= kLongest; ++q)
            if (*q == ';')
            {
                semicolon = q;
                break;
            }
        if (semicolon == nullptr)
            return fail ("an unfinished character reference");

        const std::string name (p + 1, semicolon);
        static const std::pair<const char*, char> named[] = {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (const auto& [entity, character] : named)
            if (name == entity)
            {
                out += character;
                p = semicolon + 1;
                return true;
            }

        // For "&#x41;" the name is "#x41", the digits are "41" in base 16, and "A" is appended.
        if (name.size() >= 2 && name[0] == '#')
        {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const char* digits = name.data() + (hex ? 2 : 1);
            const char* digitsEnd = name.data() + name.size();
            std::uint32_t cp = 0;
            const auto r = std::from_chars (digits, digitsEnd, cp, hex ? 16 : 10);
            // from_chars must have used up all digits, so "&#12z;" fails, as does a number too
            // large for 32 bits. Zero, surrogates and values above 0x10FFFF are refused because
            // appendUtf8 relies on valid code points.
            if (digits != digitsEnd && r.ec == std::errc() && r.ptr == digitsEnd && cp != 0 && cp <= 0x10FFFF
                && ! (cp >= 0xD800 && cp <= 0xDFFF))
            {
                // Goes straight to the output without the line end conversion of appendCharacters,
                // so "&#13;" stays a carriage return.
                appendUtf8 (out, cp);
                p = semicolon + 1;
                return true;
            }
            return fail ("\"&" + fromUtf8 (name) + ";\" is no character");
        }
        return fail ("unknown entity \"&" + fromUtf8 (name) + ";\"");
    }

    // Appends [p, to) as character data, with line ends read as XML reads them ("\r\n" and "\r"
    // become "\n"); control characters other than tab and line ends are refused.
    bool appendCharacters (std::string& out, const char* to)
    {
        while (p < to)
        {
            // Unsigned, because bytes of multi-byte characters would be negative where char is
            // signed and would then pass for control characters.
            const auto c = (unsigned char) *p;
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return fail ("a control character (" + juce::String ((int) c) + ") in the text");
            if (c == '\r')
            {
                out += '\n';
                // Skips the line feed of a pair, so "a\r\n\rb" becomes "a\n\nb". The bound keeps
                // the look ahead inside the given range.
                if (p + 1 < to && p[1] == '\n')
                    ++p;
            }
            else
            {
                out += (char) c;
            }
            ++p;
        }
        return true;
    }

    // Character data up to the next '<', '&' or stopAlso.
    bool readCharacters (std::string& out, char stopAlso)
    {
        const char* to = p;
        // May stop at the end of the text, or at once with nothing read; the callers decide what
        // the stopping byte means.
        while (to < end && *to != '<' && *to != '&' && *to != stopAlso)
            ++to;
        return appendCharacters (out, to);
    }

    bool readAttributeValue (std::string& value)
    {
        // The caller has checked that p is at a quote. The value ends at the same kind of quote,
        // so the other kind can stand inside it as plain text.
        const char quote = *p++;
        // Each pass takes a run of plain characters and then, if the value goes on, one reference.
        for (;;)
        {
            if (! readCharacters (value, quote))
                return false;
            if (p == end)
                return fail ("an attribute value is not closed");
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (*p == '<')
                return fail ("\"<\" inside an attribute value");
            if (! readReference (value))
                return false;
        }
    }

    // p is at '<' of a start tag. Pushes a frame, or attaches a self-closed element.
    bool openElement()
    {
        ++p;
        std::string name;
        if (! readName (name, "element name"))
            return false;
        // Checked before the tag is known to be self-closed, so "<b/>" needs a free level too.
        // With a limit of 3, an element inside three open ones is refused.
        if ((std::int32_t) stack.size() >= limits.maxDepth)
            return fail ("elements nested deeper than " + juce::String (limits.maxDepth) + " levels");
        if (! countNode())
            return false;

        auto element = std::make_unique<juce::XmlElement> (fromUtf8 (name));
        // Names already used in this tag. setAttribute would replace an earlier value silently, so
        // duplicates have to be found here.
        std::unordered_set<std::string> seen;
        for (;;)
        {
            const bool separated = skipBlanks();
            // Tested before p is read, since the blanks may have run to the end of the text.
            if (p == end)
                return fail ("the start tag of <" + fromUtf8 (name) + "> is not closed");
            if (*p == '>')
            {
                ++p;
                // The element is not attached to its parent yet; that happens in closeElement,
                // once its children are complete.
                stack.push_back ({ std::move (element), std::move (name), {}, {}, false });
                return true;
            }
            if (*p == '/')
            {
                if (p + 1 == end || p[1] != '>')
                    return fail ("\"/\" inside the start tag of <" + fromUtf8 (name) + ">");
                p += 2;
                // A self-closed element never enters the stack. If it is the root, the stack stays
                // empty and parseContent returns at once.
                return attach (std::move (element));
            }
            // Refuses tags such as <a b="1"c="2">.
            if (! separated)
                return fail ("attributes of <" + fromUtf8 (name) + "> must be separated by blanks");

            std::string attribute;
            if (! readName (attribute, "attribute name"))
                return false;
            skipBlanks();
            if (p == end || *p != '=')
                return fail ("attribute \"" + fromUtf8 (attribute) + "\" has no value");
            ++p;
            skipBlanks();
            if (p == end || (*p != '"' && *p != '\''))
                return fail ("the value of attribute \"" + fromUtf8 (attribute) + "\" is not quoted");
            std::string value;
            if (! readAttributeValue (value))
                return false;
            if (! seen.insert (attribute).second)
                return fail ("attribute \"" + fromUtf8 (attribute) + "\" appears twice");
            // Counted after the insertion, so exactly the limit is still accepted.
            if ((std::int32_t) seen.size() > limits.maxAttributesPerElement)
                return fail ("more than " + juce::String (limits.maxAttributesPerElement) + " attributes in one element");
            element->setAttribute (juce::Identifier (fromUtf8 (attribute)), fromUtf8 (value));
        }
    }

    // Text gathered so far in the open element; blank runs are dropped as JUCE's reader does.
    bool settleText (Frame& frame)
    {
        // Called before a child element opens and before the element closes, the two places where
        // a run of text is complete. A comment does not end a run: "x<!-- c -->y" gives the single
        // text "xy".
        if (frame.text.empty())
            return true;
        if (! isAllBlank (frame.text))
        {
            // Catches text after a child, as in "<a><b/>x</a>". The opposite order,
            // "<a>x<b/></a>", is caught by attach through hasText.
            if (! frame.children.empty() || frame.hasText)
                return fail ("<" + fromUtf8 (frame.name) + "> mixes text with elements");
            if (! countNode())
                return false;
            frame.children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (fromUtf8 (frame.text))));
            frame.hasText = true;
        }
        // Blank runs are cleared too, or the indentation before one child would be carried into
        // the text after it.
        frame.text.clear();
        return true;
    }

    // Hands a finished element to the innermost open one, or makes it the root when none is open.
    // For an element that had a frame, that frame must already be popped, or it would become its
    // own parent's child list entry.
    bool attach (std::unique_ptr<juce::XmlElement> element)
    {
        if (stack.empty())
        {
            root = std::move (element);
            return true;
        }
        auto& parent = stack.back();
        if (parent.hasText)
            return fail ("<" + fromUtf8 (parent.name) + "> mixes text with elements");
        parent.children.push_back (std::move (element));
        return true;
    }

    bool closeElement()
    {
        p += 2; // "</"
        std::string name;
        if (! readName (name, "element name"))
            return false;
        // The stack cannot be empty here, because parseContent calls this only while an element is
        // open.
        auto& frame = stack.back();
        if (name != frame.name)
            return fail ("</" + fromUtf8 (name) + "> closes <" + fromUtf8 (frame.name) + ">");
        skipBlanks();
        if (p == end || *p != '>')
            return fail ("the end tag of <" + fromUtf8 (name) + "> is not closed");
        ++p;
        // The last run of text must become a child before the children are moved over.
        if (! settleText (frame))
            return false;

        // Prepending from the back keeps the order and avoids JUCE's walk to the list's end.
        auto element = std::move (frame.element);
        // release passes ownership of each child to the element.
        for (auto it = frame.children.rbegin(); it != frame.children.rend(); ++it)
            element->prependChildElement (it->release());
        // Ends the life of frame, so the element was moved out before. The parent is now on top
        // for attach.
        stack.pop_back();
        return attach (std::move (element));
    }

    bool parseContent()
    {
        while (! stack.empty())
        {
            // Fetched anew on each pass, since opening or closing an element changes the stack and
            // can invalidate the reference.
            auto& frame = stack.back();
            if (p == end)
                return fail ("<" + fromUtf8 (frame.name) + "> is not closed");
            if (*p == '&')
            {
                if (! readReference (frame.text))
                    return false;
            }
            else if (*p != '<')
            {
                if (! readCharacters (frame.text, '<'))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (! closeElement())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                // Skips the nine characters of "<![CDATA[".
                p += 9;
                const char* from = p;
                if (! skipPast ("]]>"))
                    return fail ("a CDATA section is not closed");
                const char* after = p;
                // p goes back to the start of the content so that appendCharacters can walk it and
                // an error gets the right line. The content ends three bytes before after, ahead
                // of "]]>"; markup inside is taken literally, so "a<b" is added as it stands.
                p = from;
                if (! appendCharacters (frame.text, after - 3))
                    return false;
                p = after;
            }
            else if (startsWith ("<?"))
                return fail ("processing instructions are not accepted");
            else if (startsWith ("<!"))
                return fail ("unexpected markup \"<!\"");
            else
            {
                // The text before the child is settled first, while frame is still valid;
                // openElement may push a frame and move the others in memory.
                if (! settleText (frame) || ! openElement())
                    return false;
            }
        }
        return true;
    }

    bool parseDocument()
    {
        // isValidUtf8 accepts a zero byte, so it is refused separately.
        if (std::memchr (start, 0, (std::size_t) (end - start)) != nullptr)
            return fail ("a zero byte inside the text");
        // Checked once for the whole text. In valid UTF-8 the bytes of a multi-byte character are
        // all 0x80 or above, so the later steps can search for markup byte by byte.
        if (! isValidUtf8 (start, (std::size_t) (end - start)))
            return fail ("the text is not valid UTF-8");

        skipBlanks();
        // The byte after "<?xml" is tested so that "<?xml-stylesheet" is not taken for the
        // declaration; skipMisc then refuses it. The declaration's content, including any encoding
        // name, is skipped unread.
        if (startsWith ("<?xml") && p + 5 < end && (isBlank (p[5]) || p[5] == '?'))
            if (! skipPast ("?>"))
                return fail ("the XML declaration is not closed");
        if (! skipMisc())
            return false;
        if (p == end)
            return fail ("no element");
        if (*p != '<')
            return fail ("text before the document element");
        // An end tag in this place fails as a missing element name, because "/" ends a name.
        if (! openElement() || ! parseContent())
            return false;
        if (! skipMisc())
            return false;
        // A second root element ends up here as well, since skipMisc stops at its "<".
        if (p != end)
            return fail ("text after the document element");
        return true;
    }

    const char* start;
    const char* p;
    const char* end;
    const XmlLimits& limits;
    std::vector<Frame> stack;
    std::unique_ptr<juce::XmlElement> root;
    std::int32_t nodes = 0;
    juce::String error;
};

XmlReadResult refused (const juce::String& error)
{
    XmlReadResult r;
    r.status = XmlReadResult::Status::refused;
    r.error = error;
    return r;
}
} // namespace

// Accepts well-formed UTF-8 in shortest form, without surrogates and nothing above U+10FFFF. An
// empty range is valid.
bool isValidUtf8 (const char* bytes, std::size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    std::size_t i = 0;
    // Tests the position before the byte, so a sequence cut off at the end is invalid. The default
    // range is that of an ordinary continuation byte; some lead bytes narrow it for the byte that
    // follows.
    const auto continuation = [&] (std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return at < size && s[at] >= lo && s[at] <= hi;
    };
    while (i < size)
    {
        const auto b = s[i];
        // The narrowed ranges shut out what the lead byte alone would allow: C0 and C1 and E0 or
        // F0 with a low second byte are overlong forms, ED A0 80 would be the surrogate D800, and
        // F4 90 80 80 would be 0x110000.
        if (b < 0x80)
            i += 1;
        else if (b >= 0xC2 && b <= 0xDF && continuation (i + 1))
            i += 2;
        else if (b == 0xE0 && continuation (i + 1, 0xA0) && continuation (i + 2))
            i += 3;
        else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && continuation (i + 1) && continuation (i + 2))
            i += 3;
        else if (b == 0xED && continuation (i + 1, 0x80, 0x9F) && continuation (i + 2))
            i += 3;
        else if (b == 0xF0 && continuation (i + 1, 0x90) && continuation (i + 2) && continuation (i + 3))
            i += 4;
        else if (b >= 0xF1 && b <= 0xF3 && continuation (i + 1) && continuation (i + 2) && continuation (i + 3))
            i += 4;
        else if (b == 0xF4 && continuation (i + 1, 0x80, 0x8F) && continuation (i + 2) && continuation (i + 3))
            i += 4;
        else
            return false;
    }
    return true;
}

XmlReadResult parseGuardedXml (const char* utf8Bytes, std::size_t size, const XmlLimits& limits)
{
    if (utf8Bytes == nullptr || size == 0)
        return refused ("the text is empty");
    // Compared before the byte order mark is removed, so the mark counts towards the limit.
    if (size > limits.maxBytes)
        return refused ("the text is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes");

    const auto* u = reinterpret_cast<const unsigned char*> (utf8Bytes);
    // UTF-16 would fail later anyway; testing its byte order marks here gives a message that names
    // the cause.
    if (size >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE)))
        return refused ("the text is UTF-16, not UTF-8");
    if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
    {
        // A text that holds nothing but the mark becomes empty and fails in the parser with "no
        // element".
        utf8Bytes += 3;
        size -= 3;
    }
    return Parser (utf8Bytes, utf8Bytes + size, limits).run();
}

XmlReadResult parseGuardedXml (const juce::String& text, const XmlLimits& limits)
{
    // The byte count leaves out the terminating zero, which the parser would refuse. The pointer
    // belongs to text, which outlives the call.
    return parseGuardedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

// Opens first and examines the open descriptor, so the type and size checked belong to the very
// file that is read, even if the path is replaced meanwhile.
RegularFileRead readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    RegularFileRead r;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        r.status = RegularFileRead::Status::missing;
        r.error = "no file name";
        return r;
    }
    // Moves r out, so it must be the last use of r. Bytes read so far are dropped; a refused read
    // never returns part of a file.
    const auto refuse = [&r] (const juce::String& error) {
        r.status = RegularFileRead::Status::refused;
        r.error = error;
        r.bytes.clear();
        return std::move (r);
    };

    // Non-blocking, so a FIFO in the file's place cannot hang the open; it is refused below.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // Kept apart from other failures, so that a caller can tell an absent file from one that
        // exists but cannot be opened.
        if (errno == ENOENT)
        {
            r.status = RegularFileRead::Status::missing;
            r.error = "\"" + path + "\" does not exist";
            return r;
        }
        return refuse ("\"" + path + "\" cannot be opened: " + juce::String (std::strerror (errno)));
    }

    // Closes the descriptor on every return below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info;
    if (::fstat (fd, &info) != 0)
        return refuse ("\"" + path + "\" cannot be examined");
    if (! S_ISREG (info.st_mode))
        return refuse ("\"" + path + "\" is not a regular file");
    const auto tooLarge = "\"" + path + "\" is larger than " + juce::String ((juce::int64) maxBytes) + " bytes";
    // A file of exactly maxBytes passes. The negative test comes first because the cast would turn
    // such a size into a huge number.
    if (info.st_size < 0 || (std::uint64_t) info.st_size > maxBytes)
        return refuse (tooLarge);

    // The file may grow while it is read: never take more than the bound.
    r.bytes.reserve ((std::size_t) info.st_size);
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n < 0)
        {
            // A signal interrupted the read before any data arrived; it is simply repeated.
            if (errno == EINTR)
                continue;
            return refuse ("\"" + path + "\" cannot be read: " + juce::String (std::strerror (errno)));
        }
        if (n == 0)
            break;
        // With a bound of 100000, a block of 65536 followed by one of 40000 makes 105536 and is
        // refused before it is added.
        if (r.bytes.size() + (std::size_t) n > maxBytes)
            return refuse (tooLarge);
        r.bytes.insert (r.bytes.end(), buffer, buffer + n);
    }
    r.status = RegularFileRead::Status::read;
    return r;
}

XmlReadResult readGuardedXmlFile (const juce::File& file, const XmlLimits& limits)
{
    const auto read = readRegularFile (file, limits.maxBytes);
    // These errors already name the path, so it is not put in front again as it is for parser
    // errors below.
    if (! read.ok())
    {
        XmlReadResult r;
        r.status = read.isMissing() ? XmlReadResult::Status::missing : XmlReadResult::Status::refused;
        r.error = read.error;
        return r;
    }
    const auto path = file.getFullPathName();
    auto result = parseGuardedXml (read.bytes.data(), read.bytes.size(), limits);
    if (! result.ok())
        result.error = "\"" + path + "\": " + result.error;
    return result;
}

// Leaves out untouched on failure. Zero length succeeds even with a null pointer.
bool stringFromUtf8 (const char* bytes, std::size_t size, juce::String& out)
{
    if (size == 0)
    {
        out.clear();
        return true;
    }
    // A zero byte is valid UTF-8 but would end the juce::String early, so it is refused.
    if (bytes == nullptr || std::memchr (bytes, 0, size) != nullptr || ! isValidUtf8 (bytes, size))
        return false;
    out = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

// Reads a leading decimal number and ignores what follows it: " +12px" gives 12. An absent
// attribute, a text without a number or a value outside 32 bits gives the fallback.
std::int32_t readIntAttribute (const juce::XmlElement& element, const juce::Identifier& name, std::int32_t fallback)
{
    if (! element.hasAttribute (name.toString()))
        return fallback;
    const auto text = element.getStringAttribute (name).toStdString();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && isBlank (*p))
        ++p;
    // from_chars accepts a minus but no plus, so the plus is skipped by hand. "+-5" must then be
    // refused here, or it would be read as -5.
    if (p != end && *p == '+')
    {
        ++p;
        if (p != end && *p == '-')
            return fallback;
    }
    std::int32_t value = 0;
    const auto r = std::from_chars (p, end, value, 10);
    return r.ec == std::errc() ? value : fallback;
}
} // namespace vantrel
