// The product editor's help areas: the toolbar's, which the base registers.
#include "product/editor/TirnelEditor.h"

namespace vantrel
{
void VantrelTirnelXEAudioProcessorEditor::registerHelpAreas (DynamicHelpOverlay& overlay)
{
    VantrelEditor::registerHelpAreas (overlay);
}
} // namespace vantrel
