// How a plug-in window learns the modifier keys the host keeps to itself: the host's window peer
// (a receiver) asks a provider the plug-in registers there while its view is open. Plain
// interfaces, so that a host without JUCE can implement the receiver.
#pragma once

namespace AAXClasses
{
class ModifierKeyProvider
{
public:
    virtual ~ModifierKeyProvider() = default;
    // JUCE modifier flags of the keys the host holds.
    virtual int modifierKeysFromHost() const = 0;
};

class ModifierKeyReceiver
{
public:
    virtual ~ModifierKeyReceiver() = default;
    virtual void setModifierKeyProvider (ModifierKeyProvider* provider) = 0;
    virtual void removeModifierKeyProvider() = 0;
};
} // namespace AAXClasses
