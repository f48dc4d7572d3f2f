/*
 * Puts the plug-in's editor into the view the host supplies and carries traffic between the two.
 * Creating the container builds a wrapper around the processor's editor and adds it to the native
 * view; deleting it detaches the wrapper and destroys the editor with it. A resize of the editor
 * is offered to the host and taken back if refused, and mouse actions on controls go to the host
 * under their parameter id. Highlight requests travel the other way, from host to editor, and need
 * the wrapper to exist.
 */
#include "host/aax/wrapper/JuceAAXGUI.h"

namespace AAXClasses
{
// The colours are opaque ARGB values; a code outside 0 to 3 gives black instead of failing.
juce::Colour highlightColour (std::int32_t code)
{
    switch (code)
    {
        case 0: return juce::Colour (0xFFFF0000);
        case 1: return juce::Colour (0xFF0000FF);
        case 2: return juce::Colour (0xFF008000);
        case 3: return juce::Colour (0xFFFFFF00);
        default: return juce::Colour (0xFF000000);
    }
}

class JuceAAX_GUI::ContentWrapperComponent final : public juce::Component
{
public:
    ContentWrapperComponent (JuceAAX_GUI& owner, juce::AudioProcessor& processor) : gui (owner), mouseMoves (*this)
    {
        setOpaque (true);
        setBroughtToFrontOnMouseClick (true);
        // The result may be null for a processor without an editor; the wrapper then keeps its
        // zero size and registers no listener.
        editor.reset (processor.createEditorIfNeeded());
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            // The opening size counts as accepted, so a refusal of the very first resize already
            // has a size to return to.
            lastAcceptedSize = { 0, 0, editor->getWidth(), editor->getHeight() };
            setBounds (lastAcceptedSize);
            // Passing true also delivers the events of nested children, without which clicks on
            // the individual controls would not reach the mouse handlers below.
            editor->addMouseListener (this, true);
        }
    }

    ~ContentWrapperComponent() override
    {
        if (editor != nullptr)
        {
            // Open menus may belong to controls of the editor, so they are dismissed while those
            // controls still exist.
            juce::PopupMenu::dismissAllActiveMenus();
            editor->removeMouseListener (this);
            // Deleting the editor clears it as the processor's active editor.
            editor.reset();
            // A drag the window's closing cut short ends for the host as well.
            if (auto* instance = dynamic_cast<JuceAAX_Processor*> (gui.effectParameters()))
                instance->endEditorGesturesLeftOpen();
        }
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    FakeMouseMoveGenerator& getMouseMoveGenerator() noexcept { return mouseMoves; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF000000)); }

    void childBoundsChanged (juce::Component*) override
    {
        // Setting the editor back below changes its bounds and calls this method again; the flag
        // ends that nested call before it asks the host a second time.
        if (editor == nullptr || resizing)
            return;
        const juce::ScopedValueSetter<bool> guard (resizing, true);
        AAX_Point size;
        size.vertical = float (editor->getHeight());
        size.horizontal = float (editor->getWidth());
        auto* container = gui.viewContainer();
        // A missing container is treated like a refusal. With 800 x 600 accepted and 1000 x 700
        // refused, the editor returns to 800 x 600 and the wrapper never changes size.
        const auto result = container != nullptr ? container->setViewSize (size) : AAX_ERROR_NULL_OBJECT;
        if (result == AAX_SUCCESS)
        {
            setSize (editor->getWidth(), editor->getHeight());
            lastAcceptedSize = getBounds();
        }
        else
        {
            // The host keeps its size: the editor goes back to the last one it accepted.
            const auto w = std::max (0, lastAcceptedSize.getWidth()), h = std::max (0, lastAcceptedSize.getHeight());
            // An editor with a constrainer is resized through it, so that its limits still apply;
            // the four false flags say that no edge is being dragged.
            if (auto* constrainer = editor->getConstrainer())
                constrainer->setBoundsForComponent (editor.get(), editor->getBounds().withSize (w, h), false, false, false, false);
            else
                editor->setSize (w, h);
        }
    }

    void mouseDown (const juce::MouseEvent& e) override { forwardMouseToHost (e, 0); }
    void mouseDrag (const juce::MouseEvent& e) override { forwardMouseToHost (e, 1); }
    void mouseUp (const juce::MouseEvent& e) override { forwardMouseToHost (e, 2); }

private:
    void forwardMouseToHost (const juce::MouseEvent& e, int kind)
    {
        auto* container = gui.viewContainer();
        auto* instance = dynamic_cast<JuceAAX_Processor*> (gui.effectParameters());
        if (container == nullptr || instance == nullptr || editor == nullptr || e.eventComponent == nullptr)
            return;
        // The event may come from any child component, so the editor is asked which parameter it
        // controls; a component that yields no host id sends nothing.
        const auto* hostId = instance->hostIdForEditorIndex (editor->getControlParameterIndex (*e.eventComponent));
        if (hostId == nullptr)
            return;
        std::uint32_t modifiers = 0;
        // If the modifiers can't be read, the event still goes out with none set, so the host
        // doesn't miss half of a down and up pair.
        if (container->modifiers (modifiers) != AAX_SUCCESS)
            modifiers = 0;
        const auto* id = hostId->toRawUTF8();
        if (kind == 0)
            container->parameterMouseDown (id, modifiers);
        else if (kind == 1)
            container->parameterMouseDrag (id, modifiers);
        else
            container->parameterMouseUp (id, modifiers);
    }

    JuceAAX_GUI& gui;
    FakeMouseMoveGenerator mouseMoves;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> lastAcceptedSize;
    bool resizing = false;
};

AAX_IACFEffectGUI* JuceAAX_GUI::Create()
{
    return new JuceAAX_GUI();
}

void JuceAAX_GUI::deleteSelf()
{
    delete this;
}

JuceAAX_GUI::~JuceAAX_GUI()
{
    // The wrapper has to go while this object is still whole, because its destructor asks the GUI
    // for the effect parameters to close gestures.
    deleteViewContainer();
    wrapper.reset();
}

juce::Component* JuceAAX_GUI::getWrapperComponent() const noexcept
{
    return wrapper.get();
}

juce::AudioProcessorEditor* JuceAAX_GUI::getEditor() const noexcept
{
    return wrapper != nullptr ? wrapper->getEditor() : nullptr;
}

FakeMouseMoveGenerator* JuceAAX_GUI::getMouseMoveGenerator() noexcept
{
    return wrapper != nullptr ? &wrapper->getMouseMoveGenerator() : nullptr;
}

// The host's view the wrapper sits in, when it takes a modifier-key provider.
ModifierKeyReceiver* JuceAAX_GUI::modifierKeyReceiver() const
{
    auto* view = wrapper != nullptr ? wrapper->getParentComponent() : nullptr;
    return dynamic_cast<ModifierKeyReceiver*> (view);
}

void JuceAAX_GUI::createViewContents()
{
    // A repeated call keeps the wrapper and editor already there. Without a JuceAAX_Processor
    // behind the GUI no wrapper is made, and callers must expect null.
    if (wrapper != nullptr)
        return;
    if (auto* instance = dynamic_cast<JuceAAX_Processor*> (effectParameters()))
        wrapper = std::make_unique<ContentWrapperComponent> (*this, instance->getPluginInstance());
}

void JuceAAX_GUI::createViewContainer()
{
    // The contents come before the check for a native view, so viewSize can answer even when there
    // is no view to attach to yet.
    createViewContents();
    auto* native = nativeView();
    if (native == nullptr || wrapper == nullptr)
        return;
    // The cast below is valid only for this view type, where the native pointer is a
    // juce::Component.
    if (viewType() == nativeViewType)
    {
        wrapper->setVisible (true);
        static_cast<juce::Component*> (native)->addAndMakeVisible (*wrapper);
        if (auto* receiver = modifierKeyReceiver())
            receiver->setModifierKeyProvider (this);
    }
}

void JuceAAX_GUI::deleteViewContainer()
{
    if (wrapper == nullptr)
        return;
    // The receiver is found through the wrapper's parent, so this must precede the removal from
    // it; otherwise the host's view would keep a provider pointer to this GUI.
    if (auto* receiver = modifierKeyReceiver())
        receiver->removeModifierKeyProvider();
    if (auto* parent = wrapper->getParentComponent())
        parent->removeChildComponent (wrapper.get());
    wrapper.reset();
}

AAX_Result JuceAAX_GUI::viewSize (AAX_Point* outSize) const
{
    // Without a wrapper there is no size to give and outSize stays untouched; a null outSize is
    // accepted and simply not written.
    if (wrapper == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (outSize != nullptr)
    {
        outSize->vertical = float (wrapper->getHeight());
        outSize->horizontal = float (wrapper->getWidth());
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_GUI::setControlHighlight (AAX_CParamID id, AAX_CBoolean highlighted, std::int32_t colour)
{
    auto* editor = getEditor();
    if (editor == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    auto* instance = dynamic_cast<JuceAAX_Processor*> (effectParameters());
    if (instance == nullptr)
        return AAX_SUCCESS;
    // An id that matches no parameter, or a parameter the editor has no index for, is answered
    // with success and highlights nothing; only a missing editor is an error.
    auto* p = instance->parameterForId (id);
    if (p == nullptr)
        return AAX_SUCCESS;
    const int index = instance->editorIndexOf (p);
    if (index < 0)
        return AAX_SUCCESS;
    editor->setControlHighlight ({ index, highlighted != 0, highlightColour (colour) });
    return AAX_SUCCESS;
}

int JuceAAX_GUI::modifierKeysFromHost() const
{
    auto* container = viewContainer();
    if (container == nullptr)
        return 0;
    std::uint32_t bits = 0;
    if (container->modifiers (bits) != AAX_SUCCESS)
        bits = 0;
    // The mask keeps bits 0 and 2 alone: host bits 7 become 5, and 2 becomes 0.
    return int (bits & 5u);
}
} // namespace AAXClasses
