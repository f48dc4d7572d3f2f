// The abstract value channel between GUI-side clients and the DSP side of a processor, and the
// peer through which a DSP living elsewhere would carry its messages.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel
{
// A remote counterpart that carries request and answer messages (a 32-bit code and a var). The
// processor never creates one; its transport and threads are the peer's own.
class RemoteDSPPeer
{
public:
    virtual ~RemoteDSPPeer() = default;
    virtual bool send (juce::int32 code, juce::var& payload) = 0;    // true when accepted
    virtual bool receive (juce::int32& code, juce::var& payload) = 0; // true when a message was taken
};

class AudioProcessorRemoteDSP
{
public:
    virtual ~AudioProcessorRemoteDSP() = default;

    virtual int getRemoteCapacity() const = 0;
    virtual void setPeer (RemoteDSPPeer* peer) = 0;

    virtual int getNumEntries() const = 0;
    virtual juce::String getEntryName (int index) const = 0;
    virtual double getEntryValue (int index) const = 0;
    virtual void setEntryValue (int index, double value) = 0;

    // Serves one message in place: code and payload become the answer. False when not understood.
    virtual bool handleRemoteRequest (juce::int32& code, juce::var& payload) = 0;

    virtual juce::String valueToText (float value) const = 0;
    virtual bool textToValue (const juce::String& text, float& value) const = 0;
    virtual int findEntry (const juce::String& name) const = 0;
    virtual int getEntryFlags (int index) const = 0;

    // The product's data items and commands.
    virtual juce::var getData (int item) = 0;
    virtual void setData (int command, const juce::var& value) = 0;
};
} // namespace vantrel
