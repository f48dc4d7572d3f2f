#include "SmartActionComponent.h"

SmartActionComponent::SmartActionComponent (VantrelTemplateLearnController& c, StateManager& sm)
    : stateManager (&sm), controller (&c)
{
}

SmartActionComponent::~SmartActionComponent() = default;

void SmartActionComponent::addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
void SmartActionComponent::removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

void SmartActionComponent::setScale (float newScale)
{
    scale = newScale;
    resized();
}

void SmartActionComponent::updateStatus() {}
