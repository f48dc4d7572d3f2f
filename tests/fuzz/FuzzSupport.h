// What every fuzz target shares: a throwaway application-data folder (the user's real one is never
// touched), JUCE initialised once, and texts made the way the roads make them.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::fuzz
{
// Called first by every target: sets up JUCE and points the application-data folder at a fresh
// temporary folder, once per process.
void setUpOnce();

// The maker's folder inside the temporary application-data folder (created).
juce::File makerFolder();

// The bytes as the text a road receives, made the way the system makes strings from outside
// bytes; false when the system would refuse them before any road is reached.
bool textOf (const std::uint8_t* data, std::size_t size, juce::String& text);

// Writes exactly these bytes to file (an empty file for none).
void writeBytes (const juce::File& file, const std::uint8_t* data, std::size_t size);

// Stops the run with a finding when a property the reader promises does not hold.
void require (bool condition, const char* what);
} // namespace vantrel::fuzz
