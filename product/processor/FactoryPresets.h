// The factory presets: an XML document compiled into the program (root "presets", one "preset"
// element per preset with "_Name_" and a "Vantrel" child holding every parameter's display text
// under its id) and the reading of such a document into a ParamManager's preset slots.
#pragma once

#include "framework/processor/ParamManager.h"

#include <array>
#include <memory>

namespace vantrel
{
constexpr std::int32_t factoryPresetCount = 25;
constexpr std::int32_t userPresetCount = 60;

// The factory presets in slot order, as the document names them.
extern const std::array<const char*, factoryPresetCount> factoryPresetNames;

// The document as compiled in.
juce::String factoryPresetDocumentText();
std::unique_ptr<juce::XmlElement> parseFactoryPresetDocument();

// Reads the "preset" children of a presets document into the manager's slots. A preset goes to the
// slot of its "_No_" (factory numbers from 1, user numbers from 1000) or, without one, to the next
// number in document order; deleted presets and numbers without a slot are skipped. Returns the
// number of presets read. A root other than "presets" reads nothing.
std::int32_t readPresetDocument (ParamManager& manager, const juce::XmlElement& root);

// Reads the compiled-in document into slots whose names and values initPresetSlots set up, takes
// the stored copies and applies the "Default" preset as every parameter's value and default, those
// that later preset loads pass over included.
void installFactoryPresets (ParamManager& manager);
} // namespace vantrel
