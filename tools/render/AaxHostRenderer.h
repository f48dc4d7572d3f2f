// Rendering through the real host layer: the built AAX plug-in is loaded into the stand-in host, an
// instance is inserted with the configured processor's state (as a 'juce' chunk), and the signal
// runs through the instance's process callback in the same blocks as the direct road.
#pragma once

#include "tools/render/RenderTool.h"

#include <string>

namespace vantrel::render
{
// The plug-in module the build made, unless TIRNEL_AAX_PLUGIN names another.
std::string defaultAaxPluginPath();

Renderer makeAaxRenderer (const std::string& pluginPath);

// "aax" → makeAaxRenderer (defaultAaxPluginPath()); anything else → none.
RendererLookup standardRenderHosts();
} // namespace vantrel::render
