// Buttons that only the primary mouse button operates. JUCE's buttons take a right click as a click,
// so a user looking for a context menu would switch a control without noticing; here the right click
// passes through the button to what lies behind it (the editor's context menu, where it has one).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
// The nearest ancestor that takes clicks on itself gets a popup press made on c, as it would get it
// were c not there.
inline void passPopupClickToParent (juce::Component& c, const juce::MouseEvent& e)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        bool self = true, children = true;
        p->getInterceptsMouseClicks (self, children);
        if (self)
        {
            p->mouseDown (e.getEventRelativeTo (p));
            return;
        }
    }
}

template <typename ButtonType>
class PrimaryClickButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    void mouseDown (const juce::MouseEvent& e) override
    {
        popupPress = e.mods.isPopupMenu();
        if (! popupPress)
            return ButtonType::mouseDown (e);
        juce::Component::BailOutChecker checker (this);
        passPopupClickToParent (*this, e);
        if (! checker.shouldBailOut())
            this->setState (juce::Button::buttonNormal);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! popupPress)
            ButtonType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! popupPress)
            return ButtonType::mouseUp (e);
        popupPress = false;
        this->setState (this->isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
    }

private:
    bool popupPress = false;
};

using PrimaryClickToggleButton = PrimaryClickButton<juce::ToggleButton>;
using PrimaryClickTextButton = PrimaryClickButton<juce::TextButton>;
using PrimaryClickImageButton = PrimaryClickButton<juce::ImageButton>;
} // namespace vantrel
