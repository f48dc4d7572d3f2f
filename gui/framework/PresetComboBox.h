// The toolbar's preset box: a combo box of the presets (item id = preset index + 1) whose
// right-click menu reaches the preset and state commands. The editor writes the status flags every
// tick; the menu's choice goes to the editor's command interpreter.
#pragma once

#include "gui/skins/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
// The framework's command vocabulary (menu item ids).
namespace MenuCommand
{
enum : int
{
    resetToOriginal = 1,
    saveAsUserPreset = 2,
    overwriteUserPreset = 3,
    deleteUserPreset = 4,
    copyState = 5,
    pasteState = 6,
    shareState = 7,
    saveAsDefault = 8,
    revertDefault = 9,
    scale100 = 20,
    scale125 = 21,
    scale150 = 22,
    instanceName = 99,
    firstProductCommand = 1001
};
} // namespace MenuCommand

class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void setScale (float s);

    // The right-click menu for the current flags.
    juce::PopupMenu buildPresetMenu() const;

    LookAndFeelContextMenu menuLook;
    bool resetEnabled = false;
    bool isUserPreset = false;
    bool deleteEnabled = false;
    bool userPresetItemsShown = false;
    bool revertDefaultEnabled = false;
    float scale = 1.0f;
};

// Whether c and all its parents are enabled.
bool isEnabledWithParents (const juce::Component& c);
// A popup-menu click: the right button, or the control key held.
bool isPopupClick (const juce::MouseEvent& e);
} // namespace vantrel
