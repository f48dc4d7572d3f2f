// The product editor's menu commands: the base's own, and the size reset of the display menu.
#include "product/editor/TirnelEditor.h"

#include "product/editor/EditorLayout.h"

namespace vantrel
{
void VantrelTirnelXEAudioProcessorEditor::handleMenuCommand (int id)
{
    VantrelEditor::handleMenuCommand (id);
    if (id == DisplayMenuIds::resetSize)
    {
        // The default size becomes the kept size.
        const auto sizes = layout::sizesFor (uiScale);
        setEditorSize (sizes.standard.x, sizes.standard.y);
        resized();
    }
}
} // namespace vantrel
