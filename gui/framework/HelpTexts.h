// Help texts: the headline and description shown for a help key. They come from two XML help
// documents built into the program (the framework's and the product's), optionally overridden by
// help JSON: two embedded resources and a file the user may put into the maker's folder
// ("<product>_help.json"). Later sources win. Loaded once when help mode is switched on, looked up
// each time a tip is shown; message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace juce
{
class Component;
}

namespace vantrel
{
struct HelpText
{
    juce::String title, description;
};

// The embedded resources by name; gives "" for a name the resource table lacks.
using HelpResourceLookup = std::function<juce::String (const juce::String& name)>;

struct HelpSources
{
    juce::String productDocument;   // XML text of the product's help document
    juce::String frameworkDocument; // XML text of the framework's help document
    HelpResourceLookup resources;   // asked for "help_json" and "defaultHelp_json"; may be empty
    juce::File userFile;            // HelpTexts::userHelpFile (productName), or none
};

// The reader of help JSON. The user's file is outside text: at most kMaxHelpJsonBytes and
// kMaxHelpJsonDepth levels of nesting; the top level must be an object or an array. On failure the
// result is void and the Result carries the reason.
inline constexpr size_t kMaxHelpJsonBytes = 1024 * 1024;
inline constexpr int kMaxHelpJsonDepth = 32;
juce::Result parseHelpJson (const juce::String& text, juce::var& result);

// The reader of a help document (XML): null when it does not parse.
std::unique_ptr<juce::XmlElement> parseHelpDocument (const juce::String& text);

class HelpTexts
{
public:
    static constexpr const char* kEmbeddedJsonName = "help_json";
    static constexpr const char* kDefaultJsonName = "defaultHelp_json";
    static constexpr const char* kUserFileSuffix = "_help.json";
    static constexpr const char* kMissingHeadline = "Warning: Missing headline";
    static constexpr const char* kMissingJsonTitle = "Error: title";
    static constexpr const char* kMissingJsonDescription = "Error: description";
    // A tip with this title is drawn fully transparent: its area hides the tips it covers.
    static constexpr const char* kBlindTitle = "*BLIND*";

    // The user's help file in the maker's folder: "<productName>_help.json".
    static juce::File userHelpFile (const juce::String& productName);

    // Loads every source, replacing what was loaded before. Returns the reason the user's file was
    // rejected ("" when it was read, is absent or is a folder); the built-in texts stay in use then.
    juce::String load (const HelpSources& sources);

    // Title and description of key; empty for an empty key or one that no source knows. Element
    // names of the documents compare ignoring case, JSON keys exactly.
    HelpText lookup (const juce::String& key) const;

private:
    std::unique_ptr<juce::XmlElement> productHelp, frameworkHelp;
    juce::var embeddedHelpJson, defaultHelpJson, userHelpJson;
};

// The message for a user help file that was rejected: an asynchronous box without icon, title
// "Help.json Error", the reason as message and one button "Ok", associated with the given component.
void showHelpFileError (juce::Component* associatedComponent, const juce::String& reason);
} // namespace vantrel
