// A product editor on the real product processor for tests of what input does: opening past the
// start-up curtain, ticks that dispatch pending changes first, clicks with chosen modifier keys, and
// the parameters a gesture changed (as a map of index to plain value).
#pragma once

#include "product/editor/TirnelEditor.h"

#include "product/editor/EditorLayout.h"

#include "framework/processor/StateManager.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <map>
#include <memory>
#include <vector>

namespace vantrel::test
{
class EditorInputTest : public AppDataTest
{
protected:
    using Editor = VantrelTirnelXEAudioProcessorEditor;

    ~EditorInputTest() override { juce::ModifierKeys::currentModifiers = {}; }

    std::unique_ptr<Editor> open()
    {
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        tick (*e, 5); // past the start-up curtain
        return e;
    }

    void setScale (float s)
    {
        processor.getStateManager().setConfigValue ("ui_scale", "scale", juce::String (s, 2));
    }

    void tick (Editor& e, int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            processor.flushAll();
            e.timerTick();
        }
    }

    void selectBands (std::initializer_list<int> bands)
    {
        for (int b = 0; b < ProductParams::numBands; ++b)
            processor.set (ProductParams::bandIndex (b, ProductParams::bandSelected),
                           std::find (bands.begin(), bands.end(), b) != bands.end() ? 1.0 : 0.0);
    }

    // A click as the desktop delivers it: the toggle flips, then the listeners hear of it, with these
    // modifier keys held.
    void clickWith (juce::Button& b, int modifiers = 0)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        b.triggerClick();
        pumpMessagesQueuedSoFar();
        pumpMessagesFor (5);
        juce::ModifierKeys::currentModifiers = {};
        processor.flushAll();
    }

    std::vector<float> positions()
    {
        std::vector<float> v;
        for (std::int32_t i = 0; i < ProductParams::count; ++i)
            v.push_back (processor.param (i).getNormalisedValue());
        return v;
    }

    // The parameters whose position differs from before, with their plain values.
    std::map<std::int32_t, double> changedSince (const std::vector<float>& before)
    {
        processor.flushAll();
        std::map<std::int32_t, double> changed;
        for (std::int32_t i = 0; i < ProductParams::count; ++i)
            if (processor.param (i).getNormalisedValue() != before[(size_t) i])
                changed[i] = processor.param (i).getValue();
        return changed;
    }

    ProductTestProcessor processor;
};

inline juce::String describe (const std::map<std::int32_t, double>& m)
{
    juce::String s;
    for (auto [i, v] : m)
        s << i << "=" << v << " ";
    return s;
}
} // namespace vantrel::test
