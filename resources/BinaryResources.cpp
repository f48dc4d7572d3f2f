// The name table of the embedded resources.
#include "resources/BinaryResources.h"

#include "ResourceDocuments.h"
#include "ResourceImages.h"

#include <cstddef>

namespace vantrel
{
namespace
{
// Holds the hash in place of the name, so the text of a name is in no entry. The data pointer
// refers to the embedded array itself; an entry owns and copies nothing.
struct Entry
{
    std::uint32_t hash;
    const unsigned char* data;
    std::size_t size;
};

// One token gives both the hashed text and the two symbols, so a name cannot drift from its bytes.
// A set goes through here three times: field gives field_png, field125_png and field150_png.
#define TIRNEL_RESOURCE(name) Entry { resourceNameHash (#name), resources::name, resources::name##_size }

// Every resource but the icon face, which only its painter uses.
constexpr Entry table[] = {
    TIRNEL_RESOURCE (OpenSansRegular_ttf),
    TIRNEL_RESOURCE (OpenSansSemibold_ttf),
    TIRNEL_RESOURCE (helpFramework_xml),
    TIRNEL_RESOURCE (helpProduct_xml),
    TIRNEL_RESOURCE (factoryPresets_xml),
    TIRNEL_RESOURCE (releaseGlyph_bin),
    TIRNEL_RESOURCE (knobCentre_png),
    TIRNEL_RESOURCE (knobTexture_png),
#define TIRNEL_RESOURCE_SET(stem) \
    TIRNEL_RESOURCE (stem##_png), TIRNEL_RESOURCE (stem##125_png), TIRNEL_RESOURCE (stem##150_png)
    TIRNEL_RESOURCE_SET (pushButtonPressed),
    TIRNEL_RESOURCE_SET (pushButtonNormal),
    TIRNEL_RESOURCE_SET (pushButtonYellow),
    TIRNEL_RESOURCE_SET (field),
    TIRNEL_RESOURCE_SET (toggleOn),
    TIRNEL_RESOURCE_SET (toggleOff),
    TIRNEL_RESOURCE_SET (squareButtonOn),
    TIRNEL_RESOURCE_SET (squareButtonOff),
    TIRNEL_RESOURCE_SET (medButtonOn),
    TIRNEL_RESOURCE_SET (medButtonOff),
    TIRNEL_RESOURCE_SET (medButtonBigTypoOn),
    TIRNEL_RESOURCE_SET (bigButtonOn),
    TIRNEL_RESOURCE_SET (bigButtonOff),
    TIRNEL_RESOURCE_SET (shapeLowShelfNormal),
    TIRNEL_RESOURCE_SET (shapeLowShelfDown),
    TIRNEL_RESOURCE_SET (shapeBellNormal),
    TIRNEL_RESOURCE_SET (shapeBellDown),
    TIRNEL_RESOURCE_SET (shapeHighShelfNormal),
    TIRNEL_RESOURCE_SET (shapeHighShelfDown),
    TIRNEL_RESOURCE_SET (wideHandleSelected),
    TIRNEL_RESOURCE_SET (wideHandleUnselected),
    TIRNEL_RESOURCE_SET (handleAtlasLowShelf),
    TIRNEL_RESOURCE_SET (handleAtlasBell),
    TIRNEL_RESOURCE_SET (handleAtlasHighShelf),
    TIRNEL_RESOURCE_SET (background),
    TIRNEL_RESOURCE_SET (backgroundLower),
    TIRNEL_RESOURCE_SET (smartPanelFrame),
#undef TIRNEL_RESOURCE_SET
};
#undef TIRNEL_RESOURCE

// Compares each pair once, starting j after i so that no entry meets itself: 8 single entries and
// 27 sets of 3 make 89 entries, or 3916 pairs, all at compile time.
constexpr bool hashesAreUnique()
{
    const auto n = sizeof (table) / sizeof (table[0]);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (table[i].hash == table[j].hash)
                return false;
    return true;
}
// The lookup stops at the first equal hash, so a second entry with the same one could never be
// reached; the build fails instead.
static_assert (hashesAreUnique(), "two resource names share a hash: rename one");
} // namespace

// Scans the table from the front. The pointer returned leads into the embedded array, so the
// caller must not free it.
const char* getNamedResource (const char* name, int& size) noexcept
{
    // Cleared before any return, so that each path that finds nothing reports 0.
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    const auto hash = resourceNameHash (name);
    for (const auto& e : table)
        if (e.hash == hash)
        {
            size = (int) e.size;
            return reinterpret_cast<const char*> (e.data);
        }
    return nullptr;
}
} // namespace vantrel
