// The product editor's menus: the base's context commands, the display menu's commands (analyser
// source, timing and ranges, the reference curve, the size reset) and the quality popup of the
// toolbar, with "Set quality for all instances". Every id is checked against what its parameter can
// hold before it is written.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include <cmath>
#include <new>
#include <vector>

namespace vantrel
{
namespace
{
using namespace ProductParams;

namespace QualityMenuIds
{
enum : int
{
    allInstances = 10,
    musical = 11,
    surgical = 12,
    fixedLatencyMode = 13
};
}

constexpr juce::uint32 kCurveItemColour = 0xFFFED723;

// Writes a parameter's plain choice when the parameter holds it; ids past its range do nothing.
bool writeChoice (VantrelAudioProcessor& p, std::int32_t index, int choice)
{
    auto& sm = p.getStateManager();
    if (index < 0 || index >= sm.getNumParameters())
        return false;
    const auto& parameter = sm.getParameter (index);
    if (choice < (int) std::lround (parameter.getMinimum()) || choice > (int) std::lround (parameter.getMaximum()))
        return false;
    p.setParameterFromEditor (index, parameter.valueToNormalised ((double) choice));
    return true;
}
} // namespace

void VantrelTirnelXEAudioProcessorEditor::handleMenuCommand (int id)
{
    VantrelEditor::handleMenuCommand (id);

    if (id >= 1001 && id <= 1999)
        writeChoice (productProcessor, analyzerMode, id - 1001);
    else if (id >= 2001 && id <= 2999)
        writeChoice (productProcessor, analyzerSpeed, id - 2001);
    else if (id >= 3001 && id <= 3999)
        writeChoice (productProcessor, displayFftRange, id - 3001);
    else if (id >= 4001 && id <= 4999)
        writeChoice (productProcessor, displayEqRange, id - 4001);
    else if (id >= 5000 && id <= 5999)
        toggleReferenceDisplay();
    else if (id == DisplayMenuIds::resetSize)
    {
        // The 100 % scale and its default size, which becomes the kept size.
        setUIScale (1.0f);
        const auto sizes = layout::sizesFor (1.0f);
        setEditorSize (sizes.standard.x, sizes.standard.y);
        resized();
    }
}

void VantrelTirnelXEAudioProcessorEditor::toggleReferenceDisplay()
{
    auto& shown = smartPanel.showReferenceOnMainDisplay;
    shown = ! shown;
    if (! shown)
    {
        display.learnedLayer.setVisible (false);
        return;
    }
    smartPanel.referenceDisplayChanged = true;
    auto& learn = productProcessor.getLearnController();
    if (learn.hasLearnedData() && ! learn.isInputTooLow())
        refreshLearnedCurve();
}

void VantrelTirnelXEAudioProcessorEditor::refreshLearnedCurve()
{
    // Runs from a click or a menu, in the host's message loop: a shortage is said as a tick's is.
    try
    {
        productProcessor.getLearnController().getLastShortTermCurve (displayData.shortTermCurve.data());
        productProcessor.sendData (ProductCommandId::RefreshEqCurveLearn, {});
    }
    catch (const std::bad_alloc&)
    {
        tickShortOfMemory();
    }
}

//==============================================================================
// The quality popup.

juce::PopupMenu VantrelTirnelXEAudioProcessorEditor::buildQualityMenu()
{
    auto& sm = *stateManager;
    const int q = sm.getParameter (quality).getIntValue();
    const int fm = sm.getParameter (filterMode).getIntValue();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&toolbarLookAndFeel);
    menu.addSectionHeader ("Quality");
    // The editor's order and names: code 1 is "Precise+", 2 "Insane+", 3 "Precise", 4 "Insane".
    const std::pair<int, const char*> qualities[] = { { 0, "Eco" }, { 3, "Precise" }, { 4, "Insane" },
                                                      { 1, "Precise+" }, { 2, "Insane+" } };
    for (auto [code, text] : qualities)
        menu.addItem (code + 1, text, true, q == code);
    menu.addSeparator();
    menu.addItem (QualityMenuIds::allInstances, "Set quality for all instances", true, false);
    menu.addSeparator();
    menu.addSectionHeader ("Curves");
    const std::tuple<int, const char*, float, bool> curves[] = {
        { QualityMenuIds::musical, "Musical", -0.01f, fm == 0 }, { QualityMenuIds::surgical, "Surgical", 0.02f, fm == 1 }
    };
    for (auto [id, text, hueShift, ticked] : curves)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isTicked = ticked;
        item.colour = juce::Colour (kCurveItemColour).withRotatedHue (hueShift);
        menu.addItem (std::move (item));
    }
    menu.addSeparator();
    menu.addItem (QualityMenuIds::fixedLatencyMode, "Fixed Latency Mode", true, sm.getParameter (fixedLatency).getBoolValue());
    return menu;
}

void VantrelTirnelXEAudioProcessorEditor::showQualityMenu()
{
    auto menu = buildQualityMenu();
    if (qualityMenuRunner != nullptr)
        return qualityMenuRunner (menu);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&qualityCombo),
                        juce::ModalCallbackFunction::forComponent (qualityMenuResult, this));
}

void VantrelTirnelXEAudioProcessorEditor::qualityMenuResult (int id, VantrelTirnelXEAudioProcessorEditor* editor)
{
    if (editor != nullptr && id > 0)
        editor->applyQualityMenuResult (id);
}

void VantrelTirnelXEAudioProcessorEditor::applyQualityMenuResult (int id)
{
    auto& sm = *stateManager;
    if (id >= 1 && id <= (int) std::lround (sm.getParameter (quality).getMaximum()) + 1)
        writeChoice (productProcessor, quality, id - 1);
    else if (id == QualityMenuIds::allInstances)
        setQualityForAllInstances();
    else if (id == QualityMenuIds::musical || id == QualityMenuIds::surgical)
        writeChoice (productProcessor, filterMode, id - QualityMenuIds::musical);
    else if (id == QualityMenuIds::fixedLatencyMode)
        writeChoice (productProcessor, fixedLatency, sm.getParameter (fixedLatency).getBoolValue() ? 0 : 1);
}

void VantrelTirnelXEAudioProcessorEditor::setQualityForAllInstances()
{
    const int q = stateManager->getParameter (quality).getIntValue();

    // No write happens under the registry lock (naming and construction need it).
    forEachOpenInstance ([&] (VantrelAudioProcessor& p) {
        if (p.getStateManager().getNumParameters() > quality
            && p.getStateManager().getParameter (quality).getName() == stateManager->getParameter (quality).getName())
            writeChoice (p, quality, q);
    });
}
} // namespace vantrel
