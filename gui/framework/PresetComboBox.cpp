/*
 * Adds a command menu to a combo box. A press first gets the normal combo box handling; then, if
 * it counts as a popup click and the whole parent chain is enabled, a menu is built from the
 * current flags and shown asynchronously. Its result goes to the editor's callback along with this
 * box's parent, so the flags must be up to date before the press.
 */
#include "gui/framework/PresetComboBox.h"

#include "gui/framework/VantrelEditor.h"

namespace vantrel
{
bool isEnabledWithParents (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return false;
    return true;
}

bool isPopupClick (const juce::MouseEvent& e)
{
    // isPopupMenu includes a ctrl-click only on macOS; the second test adds it on the other
    // platforms.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String()) {}

PresetComboBox::~PresetComboBox()
{
    // An open menu still draws with menuLook, a member of this box, so menus must close before it
    // is destroyed. This closes every active popup menu, not just this one's.
    juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu PresetComboBox::buildPresetMenu() const
{
    juce::PopupMenu m;
    m.addItem (MenuCommand::resetToOriginal, "Reset to Original State", resetEnabled);
    if (userPresetItemsShown)
    {
        m.addSeparator();
        m.addItem (MenuCommand::saveAsUserPreset, "Save As New Global User Preset...");
        m.addItem (MenuCommand::overwriteUserPreset, "Overwrite/Rename Selected User Preset...");
        m.addItem (MenuCommand::deleteUserPreset, "Delete Selected User Preset", deleteEnabled);
        m.addSeparator();
        m.addItem (MenuCommand::saveAsDefault, "Save As Default State");
        m.addItem (MenuCommand::revertDefault, "Revert Default State To Factory Setting", revertDefaultEnabled);
        m.addSeparator();
        m.addItem (MenuCommand::copyState, "Copy State (Cmd+C)");
        m.addItem (MenuCommand::pasteState, "Paste State (Cmd+V)");
        m.addItem (MenuCommand::shareState, "Share State...");
    }
    return m;
}

void PresetComboBox::mouseDown (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseDown (e);
    if (! isEnabledWithParents (*this) || ! isPopupClick (e))
        return;
    auto menu = buildPresetMenu();
    menu.setLookAndFeel (&menuLook);
    // The call returns before a choice is made. forComponent tracks the parent weakly, so the
    // callback gets null if the parent has been deleted meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        juce::ModalCallbackFunction::forComponent (VantrelEditor::menuResultCallback,
                                                                   getParentComponent()));
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    menuLook.scale = scale;
}

void PresetComboBox::setScale (float s)
{
    if (s == scale)
        return;
    scale = s;
    // Called directly because a new scale need not change the bounds, and menuLook would otherwise
    // keep the old scale.
    resized();
}
} // namespace vantrel
