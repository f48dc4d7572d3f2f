/*
 * Reads help texts from two XML documents and three JSON sources and answers lookups by key.
 * load() fills one member per source; a source that fails to parse leaves its member null or void,
 * and the lookup helpers pass over those. lookup() visits the members in a fixed order, and a hit
 * writes title and description together, so the last source with an entry for the key decides
 * both. Before the first load() every lookup gives empty texts.
 */
#include "gui/framework/HelpTexts.h"

#include "framework/processor/GuardedXml.h"
#include "framework/processor/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
namespace
{
// Deepest nesting of objects and arrays outside strings, stopping early above limit.
int jsonNestingDepth (const juce::String& text, int limit)
{
    // Works without recursion, so hostile nesting costs no stack here. {"a":[1]} gives 2, while
    // {"a":"[["} gives 1, because brackets inside strings do not count. The scan stops at limit +
    // 1, so the result shows that the limit is passed, not how deep the text really goes.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                break;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return deepest;
}

void lookupInDocument (const juce::XmlElement* root, const juce::String& key, HelpText& text)
{
    if (root == nullptr)
        return;
    for (auto* e : root->getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase (key))
            continue;
        // The first matching element wins. One without a child element gives an empty description,
        // which also replaces the text found in an earlier document.
        auto* first = e->getFirstChildElement();
        // The guarded reader keeps the blanks around a CDATA section in the same text: not part of it.
        text.description = first != nullptr ? first->getAllSubText().trim() : juce::String();
        text.title = e->hasAttribute ("title") ? e->getStringAttribute ("title") : juce::String (HelpTexts::kMissingHeadline);
        return;
    }
}

void lookupInJson (const juce::var& json, const juce::String& key, HelpText& text)
{
    const auto help = json.getProperty ("help", {});
    auto* helpObject = help.getDynamicObject();
    if (helpObject == nullptr || ! helpObject->hasProperty (key))
        return;
    auto* entry = helpObject->getProperty (key).getDynamicObject();
    if (entry == nullptr)
        return;
    // Entries are not merged with earlier sources: {"title":"X"} alone gives the title X and the
    // placeholder description, even if a document had already supplied a description.
    text.title = entry->hasProperty ("title") ? entry->getProperty ("title").toString() : juce::String (HelpTexts::kMissingJsonTitle);
    text.description = entry->hasProperty ("description") ? entry->getProperty ("description").toString()
                                                          : juce::String (HelpTexts::kMissingJsonDescription);
}

juce::var parseQuietly (const juce::String& text)
{
    // The error is dropped on purpose: after a failure v is void, so it has no "help" property and
    // lookupInJson returns without touching the text.
    juce::var v;
    if (text.isNotEmpty())
        parseHelpJson (text, v);
    return v;
}
} // namespace

juce::Result parseHelpJson (const juce::String& text, juce::var& result)
{
    result = juce::var();
    if (text.getNumBytesAsUTF8() > kMaxHelpJsonBytes)
        return juce::Result::fail ("The help file is larger than " + juce::String ((int) (kMaxHelpJsonBytes / 1024)) + " KB.");
    // JUCE's parser recurses for each nested level, so the depth has to be checked before it runs;
    // deep input could otherwise exhaust the stack.
    if (jsonNestingDepth (text, kMaxHelpJsonDepth) > kMaxHelpJsonDepth)
        return juce::Result::fail ("The help file nests deeper than " + juce::String (kMaxHelpJsonDepth) + " levels.");

    juce::var parsed;
    const auto r = juce::JSON::parse (text, parsed);
    if (r.wasOk())
        result = parsed;
    return r;
}

std::unique_ptr<juce::XmlElement> parseHelpDocument (const juce::String& text)
{
    auto read = parseGuardedXml (text);
    return read.ok() ? std::move (read.root) : nullptr;
}

juce::File HelpTexts::userHelpFile (const juce::String& productName)
{
    return platform::makerFolder().getChildFile (productName + kUserFileSuffix);
}

juce::String HelpTexts::load (const HelpSources& sources)
{
    productHelp = parseHelpDocument (sources.productDocument);
    frameworkHelp = parseHelpDocument (sources.frameworkDocument);
    embeddedHelpJson = sources.resources != nullptr ? parseQuietly (sources.resources (kEmbeddedJsonName)) : juce::var();
    defaultHelpJson = sources.resources != nullptr ? parseQuietly (sources.resources (kDefaultJsonName)) : juce::var();
    // Cleared before the early returns below, so a user file that has gone or is refused leaves no
    // texts from the previous load.
    userHelpJson = juce::var();

    const auto& file = sources.userFile;
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    // Checked on disk first, so an oversized file is not read into memory. parseHelpJson tests the
    // size of the loaded text again.
    if (file.getSize() > (juce::int64) kMaxHelpJsonBytes)
        return "The help file is larger than " + juce::String ((int) (kMaxHelpJsonBytes / 1024)) + " KB.";

    juce::var parsed;
    const auto r = parseHelpJson (file.loadFileAsString(), parsed);
    // An empty string means success to the caller, so a failure without a message needs words of
    // its own.
    if (r.failed())
        return r.getErrorMessage().isNotEmpty() ? r.getErrorMessage() : juce::String ("The help file is not valid JSON.");
    userHelpJson = parsed;
    return {};
}

HelpText HelpTexts::lookup (const juce::String& key) const
{
    HelpText text;
    if (key.isEmpty())
        return text;
    // Order is priority: for a key in both documents the framework's entry replaces the product's,
    // and the JSON sources below replace either, the user's file last.
    lookupInDocument (productHelp.get(), key, text);
    lookupInDocument (frameworkHelp.get(), key, text);
    for (const auto* json : { &embeddedHelpJson, &defaultHelpJson, &userHelpJson })
        lookupInJson (*json, key, text);
    return text;
}

void showHelpFileError (juce::Component* associatedComponent, const juce::String& reason)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::NoIcon)
                       .withTitle ("Help.json Error")
                       .withMessage (reason)
                       .withButton ("Ok")
                       .withAssociatedComponent (associatedComponent);
    juce::AlertWindow::showAsync (options, nullptr);
}
} // namespace vantrel
