// The effect-parameters base answering the host: identifiers, names, values, gestures, counts and
// notifications, through the stand-in host.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/EffectSession.h"

#include <cmath>
#include <cstring>

namespace vantrel::test
{
namespace
{
class EffectParametersTest : public AAXHostTest
{
protected:
    // May be called again within a test, which replaces session, instance and effect. An ASSERT
    // failing in here leaves only this function, not the test that called it.
    void open (std::vector<TestParameterDef> definitions, bool withBypass = true, aaxhost::InstanceConfig config = {})
    {
        startHost();
        // Lets go of the previous effect before the instance host it was working with is replaced.
        session.reset();
        instance = aaxhost::StandInInstanceHost::create (config);
        // Never deleted by hand: the effect is reference counted, and the session is given the
        // host's reference. Resetting the session ends its life.
        effect = new TestEffect (std::move (definitions), withBypass);
        session = std::make_unique<aaxhost::EffectSession> (effect->hostReference(), instance);
        ASSERT_TRUE (session->isValid());
        ASSERT_EQ (session->initialise(), 0);
    }
    void TearDown() override
    {
        // The effect has to be gone before the base class takes down its own part.
        session.reset();
        AAXHostTest::TearDown();
    }
    std::int32_t changes() const
    {
        // Starts at a value no count can have, so a call that writes nothing is not mistaken for
        // zero changes.
        std::int32_t n = -1;
        effect->changeCount (&n);
        return n;
    }

    aaxhost::HostRef<aaxhost::StandInInstanceHost> instance;
    TestEffect* effect = nullptr;
    std::unique_ptr<aaxhost::EffectSession> session;
};

TEST_F (EffectParametersTest, AnswersItsInterfacesAndCountsAsALiveObject)
{
    // Used here as a count of live objects. It is compared with a starting value, so other objects
    // alive at this point do not matter.
    const auto before = acf_entry::canUnloadNow (nullptr);
    open ({ { "1", 0.0f } });
    EXPECT_EQ (acf_entry::canUnloadNow (nullptr), before + 1);
    for (const auto& iid : { IID_AAX_IACFEffectParameters, IID_AAX_IACFEffectParameters_V2, IID_AAX_IACFEffectParameters_V3,
                             IID_AAX_IACFEffectParameters_V4, IID_IACFUnknown })
    {
        void* out = nullptr;
        ASSERT_EQ (effect->QueryInterface (iid, &out), 0);
        ASSERT_NE (out, nullptr);
        // A successful query adds a reference. Without this release the effect would outlive the
        // session and the final count would be too high.
        static_cast<IACFUnknown*> (out)->Release();
    }
    // Starts non-null so the check below proves that a refused query clears the output.
    int dummy = 0;
    void* out = &dummy;
    EXPECT_EQ (effect->QueryInterface (IID_AAX_IACFController, &out), ACF_E_NOINTERFACE);
    EXPECT_EQ (out, nullptr);
    session.reset();
    EXPECT_EQ (acf_entry::canUnloadNow (nullptr), before);
}

TEST_F (EffectParametersTest, UnknownIdentifiersGetInvalidParameterId)
{
    open ({ { "1", 0.0f } });
    auto* e = effect;
    double d = 0;
    std::int32_t n = 0;
    AAX_CBoolean flag = 1;
    AAX_CString text ("keep");
    // A recognisable non-null address that is never dereferenced; findParameter must replace it
    // with null.
    auto* const sentinel = reinterpret_cast<AAX_IParameter*> (&text);
    AAX_IParameter* p = sentinel;
    // Braced initialisers run from left to right, so the shared outputs hold what the later calls
    // left. Of the four calls given n, parameterIndex is the last, hence the -1 expected below.
    const AAX_Result results[] {
        e->isParameterAutomatable ("9", &flag), e->parameterStepCount ("9", &n),   e->parameterDefaultNormalised ("9", &d),
        e->setParameterDefaultNormalised ("9", 0.5), e->parameterType ("9", &n),   e->parameterOrientation ("9", &n),
        e->findParameter ("9", &p),              e->parameterIndex ("9", &n),     e->parameterValueFromText ("9", &d, text),
        e->parameterTextFromValue ("9", 0.5, &text, 8), e->parameterValueText ("9", &text, 8), e->parameterNormalised ("9", &d),
        e->setParameterNormalised ("9", 0.5),    e->setParameterNormalisedDelta ("9", 0.1), e->touchParameter ("9"),
        e->releaseParameter ("9"),               e->updateParameterNormalised ("9", 0.5, 0), e->updateParameterNormalisedDelta ("9", 0.1),
        e->findParameter (nullptr, &p),          e->parameterNormalised (nullptr, &d),
    };
    for (std::size_t i = 0; i < std::size (results); ++i)
        EXPECT_EQ (results[i], -20001) << i;
    EXPECT_EQ (flag, 0);
    EXPECT_EQ (p, nullptr);
    EXPECT_EQ (n, -1);
    // Name queries differ from the rest: an unknown identifier succeeds and yields empty text.
    EXPECT_EQ (e->parameterName ("9", &text), 0);
    EXPECT_EQ (text.std(), "");
    text.set ("keep");
    EXPECT_EQ (e->parameterNameOfLength ("9", &text, 4), 0);
    EXPECT_EQ (text.std(), "");
    EXPECT_EQ (e->parameterIdAt (-1, &text), -20001);
    EXPECT_EQ (text.std(), "");
    // The effect has two parameters, the defined one and the bypass, so 5 is past the end just as
    // -1 is before the start.
    EXPECT_EQ (e->parameterIdAt (5, &text), -20001);
    // The identifier is known here, so the code reports the missing output instead.
    EXPECT_EQ (e->parameterNameOfLength ("1", nullptr, 4), -20002);
}

TEST_F (EffectParametersTest, ListsItsParametersInOrder)
{
    open ({ { "1", 0.25f }, { "0", 0.5f } });
    // Definition order is kept, not sorted, and the bypass follows the defined parameters. That is
    // why "0" has index 1 below.
    EXPECT_EQ (session->parameterIds(), (std::vector<std::string> { "1", "0", masterBypassParameterId }));
    std::int32_t index = -1, steps = 0, type = -1;
    EXPECT_EQ (effect->parameterIndex ("0", &index), 0);
    EXPECT_EQ (index, 1);
    EXPECT_EQ (effect->parameterStepCount ("0", &steps), 0);
    EXPECT_EQ (steps, 128);
    EXPECT_EQ (effect->parameterType ("0", &type), 0);
    EXPECT_EQ (type, AAX_eParameterType_Continuous);
    AAX_CString text;
    EXPECT_EQ (effect->masterBypassId (&text), 0);
    EXPECT_EQ (text.std(), masterBypassParameterId);
    EXPECT_EQ (session->valueText ("1"), "0.250");
    // The text is cut to the length, not rounded: "0.250" becomes "0.2".
    EXPECT_EQ (session->valueText ("1", 3), "0.2");
    double d = 0;
    EXPECT_EQ (effect->parameterValueFromText ("1", &d, AAX_CString ("0.75")), 0);
    EXPECT_EQ (d, 0.75);
    // Text that is not a number gets a different code from an unknown identifier, which gives
    // -20001.
    EXPECT_EQ (effect->parameterValueFromText ("1", &d, AAX_CString ("loud")), -20002);
    EXPECT_EQ (effect->parameterTextFromValue ("1", 0.5, &text, 8), 0);
    EXPECT_EQ (text.std(), "0.500");
    // Starts at 9 to show that the output is zeroed even though the call is answered as
    // unsupported.
    std::int32_t info = 9;
    EXPECT_EQ (effect->parameterValueInfo ("1", 0, &info), -20009);
    EXPECT_EQ (info, 0);
    // An identifier already present is refused; the caller keeps the parameter.
    std::unique_ptr<FloatParameter> duplicate (makeFloatParameter ("1", "Again", 0.0f));
    // Passed with get(), so the unique_ptr still owns the parameter after the refusal and frees it
    // once.
    EXPECT_FALSE (effect->parameters().add (duplicate.get()));
    EXPECT_FALSE (effect->parameters().add (nullptr));
}

TEST_F (EffectParametersTest, ShortNamesForTheHostDisplay)
{
    open ({ { "1", 0.0f } });
    AAX_IParameter* p = nullptr;
    ASSERT_EQ (effect->findParameter ("1", &p), 0);
    p->setName (AAX_CString ("Frequency Band 1"));
    p->addShortenedName (AAX_CString ("Freq1"));
    p->addShortenedName (AAX_CString ("Freq\nBand1"));
    struct Case
    {
        std::int32_t length;
        const char* text;
    };
    // The full name has 16 characters and the short ones 5 and 10, counting the line break. Length
    // 8 has room for "Freq1" but not for the 10; length 10 picks the broken name and yields the
    // part after the break. At 3 no name fits, so the text is cut.
    const Case cases[] { { 3, "Fre" }, { 0, "" }, { 5, "Freq1" }, { 8, "Freq1" }, { 10, "Band1" }, { 40, "Frequency Band 1" } };
    for (const auto& c : cases)
    {
        AAX_CString text ("before");
        EXPECT_EQ (effect->parameterNameOfLength ("1", &text, c.length), 0);
        EXPECT_EQ (text.std(), c.text) << c.length;
    }
}

TEST_F (EffectParametersTest, GesturesReachTheParameterThroughTheHostAndComeBack)
{
    open ({ { "4", 0.0f } });
    // Drops whatever initialisation recorded, so the list below belongs to the gesture alone.
    instance->automation.clear();
    EXPECT_EQ (session->gesture ("4", 0.625), 0);
    // 0.625 and 0.25 are exact in binary, so comparing without a tolerance holds even through a
    // float.
    EXPECT_EQ (session->normalised ("4"), 0.625);
    std::vector<std::string> kinds;
    for (const auto& e : instance->automation)
        kinds.push_back (e.kind + " " + e.id);
    // Touch and release are each recorded twice, around one set and one current value. Together
    // they raise the change count by one.
    EXPECT_EQ (kinds, (std::vector<std::string> { "touch 4", "touch 4", "set 4", "current 4", "release 4", "release 4" }));
    EXPECT_EQ (changes(), 1);

    // Deferred echoes: the value changes only when the host answers.
    instance->deferEchoes = true;
    // Setting is a request to the host: it succeeds at once, yet the parameter keeps 0.625 until
    // the echo arrives.
    EXPECT_EQ (effect->setParameterNormalised ("4", 0.25), 0);
    EXPECT_EQ (session->normalised ("4"), 0.625);
    instance->deliverEchoes();
    EXPECT_EQ (session->normalised ("4"), 0.25);
}

TEST_F (EffectParametersTest, DeltasAreClampedToTheRange)
{
    open ({ { "1", 0.9f } });
    struct Case
    {
        double start, delta, result;
    };
    // The sums are 1.2, -1.1 and 0.75, so the first two are clamped to 1 and 0 and the third
    // passes unchanged.
    for (const auto& c : { Case { 0.9, 0.3, 1.0 }, Case { 0.9, -2.0, 0.0 }, Case { 0.5, 0.25, 0.75 } })
    {
        ASSERT_EQ (effect->setParameterNormalised ("1", c.start), 0);
        EXPECT_EQ (effect->setParameterNormalisedDelta ("1", c.delta), 0);
        EXPECT_NEAR (session->normalised ("1"), c.result, 1e-7) << c.start << " " << c.delta;
        // Back to the start, because the first delta has already moved the value; the same delta
        // then goes through the update call.
        ASSERT_EQ (effect->setParameterNormalised ("1", c.start), 0);
        EXPECT_EQ (effect->updateParameterNormalisedDelta ("1", c.delta), 0);
        EXPECT_NEAR (session->normalised ("1"), c.result, 1e-7);
    }
    // Values that are no position at all change nothing.
    const double before = session->normalised ("1");
    // Clamping would turn an infinity into an end of the range, so these must be refused before
    // any clamping.
    for (double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        EXPECT_EQ (effect->setParameterNormalised ("1", bad), AAX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ (effect->updateParameterNormalised ("1", bad, 0), AAX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ (effect->setParameterNormalisedDelta ("1", bad), AAX_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_EQ (session->normalised ("1"), before);
}

TEST_F (EffectParametersTest, SameValueUpdatesMarkPacketsButCountNoChange)
{
    open ({});
    // Sends what initialisation left pending, then empties the record, so the single packet
    // counted below comes from the update.
    session->dispatchPackets();
    instance->packets.clear();
    const auto count = changes();
    // The bypass is already at 0, so this update brings no new value. It still leads to a packet,
    // but the change count stays.
    EXPECT_EQ (effect->updateParameterNormalised (masterBypassParameterId, 0.0, 0), 0);
    EXPECT_EQ (changes(), count);
    EXPECT_EQ (session->dispatchPackets(), 0);
    EXPECT_EQ (instance->packets.size(), 1u);
    EXPECT_EQ (effect->updateParameterNormalised (masterBypassParameterId, 1.0, 0), 0);
    EXPECT_EQ (changes(), count + 1);
}

TEST_F (EffectParametersTest, ExcludedSetHoldsTheBypassOrNothing)
{
    open ({ { "1", 0.0f } }, false);
    EXPECT_EQ (effect->excludedFromChunk(), std::set<std::string> { "" });
    AAX_CString text ("x");
    effect->masterBypassId (&text);
    EXPECT_EQ (text.std(), "");
    // Opens a second effect in the same test; from here on effect points to the new one.
    open ({ { "1", 0.0f } }, true);
    EXPECT_EQ (effect->excludedFromChunk(), std::set<std::string> { masterBypassParameterId });
}

TEST_F (EffectParametersTest, FailingEffectHookStopsInitialisation)
{
    startHost();
    auto* e = new TestEffect ({ { "1", 0.0f } });
    // Set before initialisation, since that is when the hook's result counts. open() cannot be
    // used because it asserts success.
    e->hookResult = -20012;
    aaxhost::EffectSession failing (e->hostReference(), aaxhost::StandInInstanceHost::create());
    EXPECT_EQ (failing.initialise(), -20012);
    // The excluded set is still unfilled, which shows that initialisation stopped at the hook and
    // did not merely pass on its code.
    EXPECT_TRUE (e->excludedFromChunk().empty());
}

TEST_F (EffectParametersTest, NotificationsAndFixedAnswers)
{
    open ({ { previewParameterId, 0.0f } });
    const std::int32_t on = 1;
    EXPECT_EQ (effect->hostNotification (fourCharCode ("abcd"), &on, 4), 0);
    EXPECT_EQ (effect->hostNotification (AAX_eNotificationEvent_ASPreviewState, &on, 4), 0);
    EXPECT_EQ (effect->hostNotification (AAX_eNotificationEvent_ASPreviewState, nullptr, 0), 0);
    EXPECT_EQ (session->normalised (previewParameterId), 0.0); // a float parameter takes no boolean

    // Two bytes longer than the size passed, so index 3 is the last byte cleared and index 4 shows
    // that nothing beyond is touched.
    std::uint8_t field[6] { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (effect->resetField (0, field, 4), 0);
    EXPECT_EQ (field[3], 0);
    EXPECT_EQ (field[4], 5);
    EXPECT_EQ (effect->resetField (0, nullptr, 4), 0);
    EXPECT_EQ (effect->timerWakeup(), 0);
    EXPECT_EQ (effect->updateParameterTouch (previewParameterId, 1), 0);
    EXPECT_EQ (effect->curveData (0, nullptr, 0, nullptr), -20009);
    EXPECT_EQ (effect->curveMeterIds (0, nullptr, nullptr), -20009);
    EXPECT_EQ (effect->curveDisplayRange (0, nullptr, nullptr, nullptr, nullptr), -20009);
    std::int32_t out = 9;
    // Answers with success and a zeroed output, unlike operation46 and the curve queries, which
    // report -20009.
    EXPECT_EQ (effect->operation43 (0, 0, 0, &out), 0);
    EXPECT_EQ (out, 0);
    EXPECT_EQ (effect->operation46 (0), -20009);

    // Page tables: the base fills none; a table over nothing is not even asked.
    EXPECT_EQ (effect->updatePageTable (1, 8, 0, nullptr), 0);
    aaxhost::StandInPageTable* hostTable = new aaxhost::StandInPageTable (2);
    EXPECT_EQ (effect->updatePageTable (1, 8, 0, static_cast<AAX_IACFPageTable*> (hostTable)), -20009);
    // Reference counted, so the test gives up its own reference instead of deleting the table.
    hostTable->Release();
}

TEST_F (EffectParametersTest, ReleasingWithoutUninitialiseGivesTheHostItsInterfacesBack)
{
    startHost();
    // This local hides the fixture's member of the same name; the reference counts below are those
    // of the instance host.
    auto host = aaxhost::StandInInstanceHost::create();
    const auto references = host->referenceCount();
    auto* e = new TestEffect ({ { "1", 0.0f } });
    // Held directly, without a session, so the test alone decides which calls end the effect's
    // life.
    auto* unknown = e->hostReference();
    ASSERT_EQ (e->initialise (host->unknown()), 0);
    EXPECT_GT (host->referenceCount(), references);
    // Drops the last reference, so e must not be used afterwards. The count returning to its start
    // shows that destruction alone gives back what initialise took.
    unknown->Release();
    EXPECT_EQ (host->referenceCount(), references);
}
} // namespace
} // namespace vantrel::test
