// Connects the preset dialogs, the share dialog and the settings window to an editor: the product
// calls installEditorDialogs once on each editor it builds. The editor base knows none of these
// classes; it reaches them through its two factories and the EditorDialog mix-in.
#pragma once

#include "gui/framework/VantrelEditor.h"

namespace vantrel
{
// Sets the editor's settingsOverlayFactory and dialogFactory, and its warning box to the desktop services' box.
void installEditorDialogs (VantrelEditor& editor);

// The dialog or window the editor builds for a menu request, or null for none.
std::unique_ptr<WindowOverlay> makeEditorDialog (VantrelEditor& editor, EditorDialogRequest request);
// The settings window filled with these values, the editor as its host.
std::unique_ptr<WindowOverlay> makeEditorSettings (VantrelEditor& editor, const SettingsValues& values);
} // namespace vantrel
