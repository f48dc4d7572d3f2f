// The description proxies over hosts with and without each interface version.
#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/StandInDescription.h"

namespace vantrel::test
{
namespace
{
// Adds nothing to the base fixture. Each test starts its own host, because the interface versions
// on offer are fixed by the configuration given to startHost.
class DescriptionProxiesTest : public AAXHostTest
{
};

TEST_F (DescriptionProxiesTest, StemFormatPropertiesWithoutDescriptionHost)
{
    struct Case
    {
        bool descriptionHost;
        std::int32_t property;
        std::uint32_t value;
        AAX_Result result;
    };
    // The value 0x000D000A appears three times to pin down when the check applies: it is refused
    // for property 51 without a description host, but accepted for property 13 and for 51 once the
    // host offers one.
    const Case cases[] {
        { false, 51, 0x000D000Au, -20039 }, { false, 52, 0x00140009u, -20039 }, { false, 51, 0x000C0008u, 0 },
        { false, 51, 0xFFFF0000u, 0 },      { false, 52, 0xFF9C0000u, 0 },      { false, 51, 0x7FFFFFFFu, -20039 },
        { false, 13, 0x000D000Au, 0 },      { true, 51, 0x000D000Au, 0 },
    };
    for (const auto& c : cases)
    {
        aaxhost::HostConfig config;
        config.offerDescriptionHost = c.descriptionHost;
        startHost (config);
        // The proxy is made after startHost so that it wraps the host configured for this case.
        auto map = AAX_VPropertyMap::create (hostUnknown());
        ASSERT_NE (map, nullptr);
        EXPECT_EQ (map->hasDescriptionHost(), c.descriptionHost);
        EXPECT_EQ (map->addProperty (c.property, AAX_CPropertyValue (c.value)), c.result) << c.property << " " << std::hex << c.value;
    }
}

TEST_F (DescriptionProxiesTest, PointerPropertiesAreKeptLocallyWithoutVersionThree)
{
    aaxhost::HostConfig config;
    config.propertyMapVersions = 2;
    startHost (config);
    auto map = AAX_VPropertyMap::create (hostUnknown());
    ASSERT_NE (map, nullptr);
    // Only the address matters; nothing calls through it.
    int procedure = 0;
    // With two map versions the host cannot take pointers, so the proxy stores this one itself and
    // must hand back the same address.
    EXPECT_EQ (map->addPointerProperty (36, &procedure), 0);
    const void* read = nullptr;
    EXPECT_TRUE (map->getPointerProperty (36, &read));
    EXPECT_EQ (read, &procedure);
    // An identifier never added and a null output both answer false; neither counts as an error
    // code.
    EXPECT_FALSE (map->getPointerProperty (37, &read));
    EXPECT_FALSE (map->getPointerProperty (36, nullptr));
    EXPECT_EQ (map->addPointerProperty (43, &procedure), -20009);
    EXPECT_EQ (map->operation6 (0), 0);

    // Over a host with no map at all every operation has its fixed answer.
    config.propertyMapVersions = 0;
    startHost (config);
    auto none = AAX_VPropertyMap::create (hostUnknown());
    ASSERT_NE (none, nullptr);
    // The proxy exists even though nothing stands behind it, so callers can use it without a null
    // check and learn of the gap from the results.
    EXPECT_EQ (none->hostInterface(), nullptr);
    EXPECT_EQ (none->addProperty (11, 1), -20004);
    EXPECT_EQ (none->removeProperty (11), -20004);
    EXPECT_EQ (none->operation6 (0), -20009);
    // Unlike operation6, this one reports success with no map behind it, so its result cannot be
    // used to detect a missing interface.
    EXPECT_EQ (none->operation7 (0), 0);
    AAX_CPropertyValue value = 0;
    EXPECT_FALSE (none->getProperty (11, &value));

    aaxhost::HostConfig noFactory;
    noFactory.offerComponentFactory = false;
    startHost (noFactory);
    // Without the component factory create gives no proxy at all, in contrast to the host above
    // that merely has no map. Callers have to check for null here.
    EXPECT_EQ (AAX_VPropertyMap::create (hostUnknown()), nullptr);
}

TEST_F (DescriptionProxiesTest, ProcessProceduresFromAMapWithoutVersionThree)
{
    aaxhost::HostConfig config;
    // Both interfaces stop at version two, so the proxy has to read the procedures out of the map
    // and register them one by one through the older calls.
    config.componentDescriptorVersions = 2;
    config.propertyMapVersions = 2;
    startHost (config);
    AAX_VComponentDescriptor component (hostUnknown());
    auto* map = component.newPropertyMap();
    ASSERT_NE (map, nullptr);
    int process = 0;
    map->addProperty (AAX_eProperty_PlugInID_Native, AAX_CPropertyValue (fourCharCode ("jccc")));
    map->addProperty (AAX_eProperty_NativeAudioBufferLength, 64);
    map->addPointerProperty (AAX_eProperty_NativeProcessProc, &process);

    // Filled with 99 so that both the identifier and the closing zero are seen to be written.
    AAX_CSelector ids[2] { 99, 99 };
    // The list of identifiers ends with a zero, which needs a slot of its own: one procedure does
    // not fit in an array of one, but fits in an array of two.
    EXPECT_EQ (component.addProcessProcedures (map, ids, 1), -20046);
    EXPECT_EQ (component.addProcessProcedures (map, ids, 2), 0);
    EXPECT_NE (ids[0], 0u);
    EXPECT_EQ (ids[1], 0u);
    EXPECT_EQ (component.addProcessProcedures (nullptr, ids, 2), -20004);

    // The buffer length went to the host on a copy of the map without it.
    auto* recorded = dynamic_cast<aaxhost::StandInComponentDescriptor*> (component.hostInterface());
    ASSERT_NE (recorded, nullptr);
    ASSERT_FALSE (recorded->nativeProcedures.empty());
    const auto& properties = recorded->nativeProcedures.back().properties;
    ASSERT_TRUE (properties);
    AAX_CPropertyValue value = 0;
    EXPECT_FALSE (properties->getProperty (AAX_eProperty_NativeAudioBufferLength, &value));
    EXPECT_TRUE (properties->getProperty (AAX_eProperty_PlugInID_Native, &value));
    // The caller's map must keep the buffer length, or a second registration from the same map
    // would lose it.
    EXPECT_TRUE (map->getProperty (AAX_eProperty_NativeAudioBufferLength, &value));
    EXPECT_TRUE (host->log().assertions.empty());
}

TEST_F (DescriptionProxiesTest, MissingProcessProcedureIsTraced)
{
    aaxhost::HostConfig config;
    config.componentDescriptorVersions = 1;
    config.propertyMapVersions = 1;
    startHost (config);
    AAX_VComponentDescriptor component (hostUnknown());
    auto* map = component.newPropertyMap();
    // An identifier is given but no procedure pointer, which is the gap the trace reports.
    map->addProperty (AAX_eProperty_PlugInID_AudioSuite, 1);
    // Null with a count of zero is allowed when the caller does not want the identifiers. The
    // missing procedure is not an error either, so the trace is the only sign of it.
    EXPECT_EQ (component.addProcessProcedures (map, nullptr, 0), 0);
    ASSERT_FALSE (traces().empty());
    EXPECT_EQ (traces()[0], "0x08000000 AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for "
                            "AAX_eProperty_NativeProcessProc");
}

TEST_F (DescriptionProxiesTest, MissingVersionsAnswerFixedResults)
{
    aaxhost::HostConfig config;
    config.effectDescriptorVersions = 1;
    config.componentDescriptorVersions = 1;
    startHost (config);
    AAX_VCollection collection (hostUnknown());
    auto* effect = collection.newEffectDescriptor();
    // The two numbered operations are beyond version one and answer -20009, while a basic call
    // such as addAudioInputPort still reaches the host.
    EXPECT_EQ (effect->operation11 (0), -20009);
    auto* component = effect->newComponentDescriptor();
    EXPECT_EQ (component->operation19 (0), -20009);
    EXPECT_EQ (component->addAudioInputPort (0), 0);
    EXPECT_EQ (collection.addEffect ("id", nullptr), -20004);

    // A host that creates no descriptors: every forward answers -20004, nothing throws.
    config.effectDescriptorVersions = 0;
    config.componentDescriptorVersions = 0;
    config.offerCollection = false;
    startHost (config);
    AAX_VCollection empty (hostUnknown());
    // The proxies are still created and can be chained, so a plug-in's description code runs to
    // its end on such a host and sees only error results.
    auto* noEffect = empty.newEffectDescriptor();
    EXPECT_EQ (noEffect->addName ("x"), -20004);
    // Keeps the code for a missing version even when the whole descriptor is absent, where the
    // basic calls answer -20004.
    EXPECT_EQ (noEffect->operation11 (0), -20009);
    auto* noComponent = noEffect->newComponentDescriptor();
    EXPECT_EQ (noComponent->addAudioInputPort (0), -20004);
    EXPECT_EQ (noComponent->addNativeProcessProcedure (nullptr, nullptr, nullptr, nullptr, nullptr), -20004);
    EXPECT_EQ (noEffect->addComponent (noComponent), -20004);
    EXPECT_EQ (empty.addEffect ("id", noEffect), -20004);
    EXPECT_EQ (empty.setManufacturerName ("m"), -20004);
    EXPECT_EQ (empty.setPackageVersion (1), -20004);
}

TEST_F (DescriptionProxiesTest, DestroyingTheCollectionReleasesEverythingItMade)
{
    startHost();
    // Compared with a count taken beforehand, as the running host may have live objects of its
    // own.
    const auto before = aaxhost::liveHostObjects();
    {
        // The inner scope makes the collection's destructor run before the final count. The raw
        // pointers handed out inside belong to the collection and are dead after it.
        AAX_VCollection collection (hostUnknown());
        for (int e = 0; e < 2; ++e)
        {
            auto* effect = collection.newEffectDescriptor();
            effect->newPropertyMap();
            for (int c = 0; c < 3; ++c)
                effect->newComponentDescriptor()->newPropertyMap();
        }
        collection.newPropertyMap();
        // The loops make 2 * (1 + 1 + 3 * 2) = 16 descriptors and maps, and the collection's own
        // map makes 17, so a margin of ten shows that host objects really were created.
        EXPECT_GT (aaxhost::liveHostObjects(), before + 10);
        EXPECT_NE (collection.descriptionHost(), nullptr);
        EXPECT_NE (collection.hostDefinition(), nullptr);
    }
    // The host is told to let go of its collections first, so any object still counted afterwards
    // was leaked by a proxy.
    host->forgetCollections();
    EXPECT_EQ (aaxhost::liveHostObjects(), before);
}

TEST_F (DescriptionProxiesTest, FeatureInfoOverAHostWithoutTheFeature)
{
    startHost();
    AAX_VDescriptionHost description (hostUnknown());
    EXPECT_EQ (description.acquireFeatureInfo (AAXATTR_ClientFeature_StemFormat), nullptr);
    // A proxy over no host at all must also answer null instead of following the null pointer.
    AAX_VDescriptionHost none (nullptr);
    EXPECT_FALSE (none.isValid());
    EXPECT_EQ (none.acquireFeatureInfo (AAXATTR_ClientFeature_StemFormat), nullptr);
}
} // namespace
} // namespace vantrel::test
