// The module's entry points, live-object count, host services with their fall-backs, and the
// registration body's mapping of exceptions to result codes.
#include "host/aax/Libs/AAXLibrary/source/AAX_Exception.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"
#include "host/aax/Libs/AAXLibrary/source/CACFUnknown.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/StandInDescription.h"

#include <cstring>
#include <stdexcept>

namespace vantrel::test
{
namespace
{
// AAXHostTest shuts the module down in TearDown and at the head of startHost, so services from one
// test do not reach the next, and a test without startHost runs against a module that has none.
class ACFModuleTest : public AAXHostTest
{
};

TEST_F (ACFModuleTest, HostServicesFallBackPerMissingVersion)
{
    struct Case
    {
        std::array<bool, 3> versions;
        AAX_Result trace, stackTrace, assertion;
    };
    // Each flag backs one service: the first trace, the second stackTrace, the third
    // handleAssertFailure. Clearing one changes that service's result alone, and stackTrace falls
    // back to -20009 where the other two give -20004.
    const Case cases[] {
        { { true, true, true }, 0, 0, 0 },
        { { false, true, true }, -20004, 0, 0 },
        { { true, false, true }, 0, -20009, 0 },
        { { true, true, false }, 0, 0, -20004 },
        { { false, false, false }, -20004, -20009, -20004 },
    };
    for (const auto& c : cases)
    {
        aaxhost::HostConfig config;
        config.hostServices = c.versions;
        // startHost shuts down the previous row's services first; without that, start-up would
        // keep them and the new configuration would not count.
        startHost (config);
        auto* services = hostServices();
        ASSERT_NE (services, nullptr);
        EXPECT_EQ (services->trace (AAX_eTracePriority_High, "t"), c.trace);
        EXPECT_EQ (services->stackTrace (1, 2, "s"), c.stackTrace);
        EXPECT_EQ (services->handleAssertFailure ("f.cpp", 3, "x", 1), c.assertion);
        EXPECT_EQ (traceToHost (AAX_eTracePriority_Normal, "n=%d", 5), c.trace);
    }
}

TEST_F (ACFModuleTest, TracesAreFormattedAndCutToTheBuffer)
{
    startHost();
    traceToHost (AAX_eTracePriority_High, "%s %d", "value", 7);
    const std::string longText (2000, 'a');
    traceToHost (AAX_eTracePriority_Normal, "%s", longText.c_str());
    AAX_ASSERT (1 + 1 == 3);
    ASSERT_EQ (traces().size(), 2u);
    EXPECT_EQ (traces()[0], "0x08000000 value 7");
    // Of the 2000 characters 511 survive. The 11-character priority prefix comes on top, which
    // makes the entry 522 long.
    EXPECT_EQ (traces()[1].size(), std::string ("0x04000000 ").size() + 511);
    ASSERT_EQ (host->log().assertions.size(), 1u);
    EXPECT_NE (host->log().assertions[0].find ("1 + 1 == 3 (1)"), std::string::npos);
}

TEST_F (ACFModuleTest, StartupKeepsTheFirstServicesAndShutdownIsHarmlessWithout)
{
    EXPECT_EQ (acf_entry::shutdown (nullptr), 0);
    EXPECT_EQ (hostServices(), nullptr);
    // Before start-up nothing is formatted or sent.
    EXPECT_EQ (traceToHost (AAX_eTracePriority_High, "%d", 1), 0);
    EXPECT_EQ (reportAssertion ("f", 1, "c", 1), 0);

    startHost();
    auto* first = hostServices();
    auto second = aaxhost::StandInHost::create();
    // The second start-up reports success yet changes nothing: hostServices() keeps returning the
    // first object.
    EXPECT_EQ (acf_entry::startup (static_cast<IACFComponentFactory*> (second.get())), 0);
    EXPECT_EQ (hostServices(), first);
    // One shutdown clears the services after two start-ups, so start-ups are not counted.
    EXPECT_EQ (acf_entry::shutdown (nullptr), 0);
    EXPECT_EQ (hostServices(), nullptr);
    EXPECT_EQ (acf_entry::shutdown (nullptr), 0);
}

TEST_F (ACFModuleTest, BrokenHostsAtStartup)
{
    aaxhost::HostConfig noFactory;
    noFactory.offerComponentFactory = false;
    // Start-up still succeeds without a component factory. It leaves a services object that has no
    // version 1 behind it, so tracing returns the fall-back code -20004.
    startHost (noFactory);
    ASSERT_NE (hostServices(), nullptr);
    EXPECT_FALSE (hostServices()->hasVersion1());
    EXPECT_EQ (traceToHost (AAX_eTracePriority_High, "x"), -20004);
    // Start-up keeps services already in place, so these must go before the next host can be
    // tried.
    acf_entry::shutdown (nullptr);

    // A factory query that succeeds with null: the integer thrown inside never leaves the entry.
    aaxhost::HostConfig nullFactory;
    nullFactory.factoryQueryAnswersNull = true;
    auto broken = aaxhost::StandInHost::create (nullFactory);
    EXPECT_EQ (acf_entry::startup (static_cast<IACFComponentFactory*> (broken.get())), ACF_E_UNEXPECTED);
    EXPECT_EQ (hostServices(), nullptr);
    EXPECT_EQ (acf_entry::startup (nullptr), 0);
    EXPECT_EQ (hostServices(), nullptr);
}

TEST_F (ACFModuleTest, SimpleEntryPoints)
{
    std::uint64_t version = 0;
    EXPECT_EQ (acf_entry::getSDKVersion (&version), 0);
    unsigned char bytes[8];
    std::memcpy (bytes, &version, 8);
    const unsigned char expected[8] { 0xB4, 0xE5, 0xD5, 0x00, 0x03, 0x02, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (bytes, expected, 8), 0);
    EXPECT_EQ (acf_entry::getSDKVersion (nullptr), AAX_ERROR_NULL_ARGUMENT);

    IACFUnknown* component = hostUnknown();
    EXPECT_EQ (acf_entry::registerComponent (nullptr, nullptr, &component), 0);
    EXPECT_EQ (component, nullptr);
    EXPECT_EQ (acf_entry::registerComponent (nullptr, nullptr, nullptr), 0);
    void* factory = &version;
    EXPECT_EQ (acf_entry::getClassFactory (nullptr, nullptr, nullptr, &factory), -20009);
    EXPECT_EQ (factory, nullptr);
    EXPECT_EQ (acf_entry::getClassFactory (nullptr, nullptr, nullptr, nullptr), -20009);
}

// A host-created object as the effect-parameters and GUI objects will be.
class CountedObject final : public CACFUnknown
{
public:
    explicit CountedObject (bool* deleted) : deleted (deleted) {}
    // The flag lives outside the object, so a test can see the deletion without touching freed
    // memory. It must outlive the object.
    ~CountedObject() override { *deleted = true; }

private:
    bool* deleted;
};

TEST_F (ACFModuleTest, LiveObjectsBlockUnloadingUntilReleased)
{
    // The entry returns the number of live objects; the test works with differences from this
    // value so that objects alive beforehand do not matter.
    const auto before = acf_entry::canUnloadNow (nullptr);
    bool deletedA = false, deletedB = false;
    auto* a = new CountedObject (&deletedA);
    auto* b = new CountedObject (&deletedB);
    IACFUnknown* unknownA = nullptr;
    // A new object holds no reference of its own. This query takes the first one for a, and the
    // AddRef below does the same for b, so a single Release later brings each count to 0.
    ASSERT_EQ (a->innerUnknown()->QueryInterface (IID_IACFUnknown, reinterpret_cast<void**> (&unknownA)), 0);
    EXPECT_EQ (unknownA, a->innerUnknown());
    b->innerUnknown()->AddRef();
    EXPECT_EQ (acf_entry::canUnloadNow (nullptr), before + 2);

    // The pointer starts non-null to show that a refused query clears it. The refusal also adds no
    // reference, since the one Release below still reaches 0.
    void* other = &deletedA;
    EXPECT_EQ (a->innerUnknown()->QueryInterface (IID_IACFComponentFactory, &other), ACF_E_NOINTERFACE);
    EXPECT_EQ (other, nullptr);
    EXPECT_EQ (a->outerUnknown(), a->innerUnknown());

    EXPECT_EQ (unknownA->Release(), 0u);
    EXPECT_TRUE (deletedA);
    EXPECT_EQ (acf_entry::canUnloadNow (nullptr), before + 1);
    EXPECT_EQ (b->innerUnknown()->Release(), 0u);
    EXPECT_TRUE (deletedB);
    EXPECT_EQ (acf_entry::canUnloadNow (nullptr), before);
}

//==============================================================================
// Registration with a description step that behaves as the case says.
class RegistrationTest : public AAXHostTest
{
protected:
    AAX_Result registerWith (EffectDescriptionBuilder build)
    {
        definition = nullptr;
        const auto result = AAXRegisterPlugin (hostUnknown(), &definition, build);
        // The reference is given back at once, but the pointer keeps its value. Tests may compare
        // it with null and must not dereference it.
        if (definition != nullptr)
            definition->Release();
        return result;
    }
    IACFPluginDefinition* definition = nullptr;
};

TEST_F (RegistrationTest, SuccessHandsTheHostItsDefinition)
{
    startHost();
    const auto before = aaxhost::liveHostObjects();
    // The builder fills a descriptor obtained from the collection, then adds it under an id; the
    // checks below read the same name and component count back from the host's records.
    EXPECT_EQ (registerWith ([] (AAX_VCollection& c) -> AAX_Result {
                   auto* effect = c.newEffectDescriptor();
                   effect->addName ("Test");
                   effect->addComponent (effect->newComponentDescriptor());
                   return c.addEffect ("test.effect", effect);
               }),
               0);
    EXPECT_NE (definition, nullptr);
    ASSERT_EQ (host->collections().size(), 1u);
    const auto& effects = host->collections()[0]->effects;
    ASSERT_EQ (effects.size(), 1u);
    EXPECT_EQ (effects[0].second->names, std::vector<std::string> { "Test" });
    EXPECT_EQ (effects[0].second->components.size(), 1u);
    // The plug-in kept nothing: only what the host's records hold is alive.
    host->forgetCollections();
    EXPECT_EQ (aaxhost::liveHostObjects(), before);
}

TEST_F (RegistrationTest, ExceptionsBecomeResultCodesWithTheirTraces)
{
    struct Case
    {
        EffectDescriptionBuilder build;
        AAX_Result result;
        std::vector<std::string> traces;
    };
    // A returned error takes two steps: a checked result traces it at normal priority and throws,
    // then the catch in the registration body traces it at high priority. The thrown cases show
    // only the second trace. ResultError keeps its code, such as -20008, while the other exception
    // types here become -20042.
    const Case cases[] {
        { [] (AAX_VCollection&) -> AAX_Result { return -20001; },
          -20001,
          { "0x04000000 AAX_CheckedResult - throwing AAX_ERROR_INVALID_PARAMETER_ID (-20001)",
            "0x08000000 AAXRegisterPlugin exception caught: AAX_ERROR_INVALID_PARAMETER_ID (-20001)" } },
        { [] (AAX_VCollection&) -> AAX_Result { throw AAX::Exception::ResultError (-20008); },
          -20008,
          { "0x08000000 AAXRegisterPlugin exception caught: AAX_ERROR_INCORRECT_CHUNK_SIZE (-20008)" } },
        { [] (AAX_VCollection&) -> AAX_Result { throw AAX::Exception::Any ("bad", "describe", "12"); },
          -20042,
          { "0x08000000 AAXRegisterPlugin exception caught: bad func:describe line:12" } },
        { [] (AAX_VCollection&) -> AAX_Result { throw std::runtime_error ("no memory"); },
          -20042,
          { "0x08000000 AAXRegisterPlugin exception caught: no memory" } },
        { [] (AAX_VCollection&) -> AAX_Result { throw 7; },
          -20042,
          { "0x08000000 AAXRegisterPlugin exception caught: unknown" } },
    };
    for (const auto& c : cases)
    {
        // A new host per row starts with an empty log, so the whole trace list can be compared.
        startHost();
        EXPECT_EQ (registerWith (c.build), c.result);
        EXPECT_EQ (definition, nullptr);
        EXPECT_EQ (traces(), c.traces);
    }
}

TEST_F (RegistrationTest, HostsThatLackWhatRegistrationNeeds)
{
    const auto describeNothing = [] (AAX_VCollection&) -> AAX_Result { return 0; };

    aaxhost::HostConfig noDefinition;
    noDefinition.offerPluginDefinition = false;
    startHost (noDefinition);
    EXPECT_EQ (registerWith (describeNothing), -20004);

    aaxhost::HostConfig noCollection;
    noCollection.offerCollection = false;
    startHost (noCollection);
    EXPECT_EQ (registerWith (describeNothing), -20004);

    // A null factory makes the collection's constructor throw an integer.
    aaxhost::HostConfig nullFactory;
    nullFactory.factoryQueryAnswersNull = true;
    // The module starts on a working host, which receives the trace, while the broken one is
    // passed only to the registration call. A broken host could not serve both, as start-up with
    // it fails.
    startHost();
    auto broken = aaxhost::StandInHost::create (nullFactory);
    IACFPluginDefinition* out = nullptr;
    EXPECT_EQ (AAXRegisterPlugin (static_cast<IACFComponentFactory*> (broken.get()), &out, describeNothing), -20042);
    EXPECT_EQ (traces().back(), "0x08000000 AAXRegisterPlugin exception caught: unknown");

    // A null output or builder is an argument error. A null host instead gives -20004, the same as
    // a host that lacks a needed interface.
    EXPECT_EQ (AAXRegisterPlugin (hostUnknown(), nullptr, describeNothing), AAX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ (AAXRegisterPlugin (nullptr, &out, describeNothing), -20004);
    EXPECT_EQ (AAXRegisterPlugin (hostUnknown(), &out, nullptr), AAX_ERROR_NULL_ARGUMENT);
}
} // namespace
} // namespace vantrel::test
