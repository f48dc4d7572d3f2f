// Decoders for images from outside (downloads, user files). JUCE's PNG and JPEG loaders, built
// against the system's libpng and libjpeg, return from the libraries' fatal-error callbacks, which
// those libraries do not allow: a corrupt file then crashes the process. These decoders call the
// libraries with proper error handling and refuse images larger than maxSide pixels a side before
// allocating them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrel
{
// An invalid image when the data is not a readable PNG of at most maxSide x maxSide pixels.
juce::Image decodePngSafely (const void* data, size_t size, int maxSide);
// The same for JPEG (baseline or progressive, any colour space libjpeg converts to RGB).
juce::Image decodeJpegSafely (const void* data, size_t size, int maxSide);
} // namespace vantrel
