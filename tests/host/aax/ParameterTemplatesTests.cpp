// Host parameters: taper, display texts, steps, names, and the change path through the host's
// automation.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/StandInRuntime.h"

namespace vantrel::test
{
namespace
{
TEST (ParameterTemplates, StepArithmetic)
{
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("1", "Gain", 0.0f));
    EXPECT_EQ (p->stepCount(), 128);
    struct StepCase
    {
        std::int32_t step;
        double normalised;
    };
    // With 128 steps the last is 127, so a step maps to step / 127: 64 gives 64/127, about 0.504.
    // Numbers outside 0..127 answer 1.0, and that holds for -1 as well as for 200.
    const StepCase fromStep[] { { 0, 0.0 }, { 127, 1.0 }, { 64, 64.0 / 127.0 }, { 200, 1.0 }, { -1, 1.0 } };
    for (const auto& c : fromStep)
        EXPECT_DOUBLE_EQ (p->normalisedFromStep (c.step), c.normalised) << c.step;
    struct NormalisedCase
    {
        double normalised;
        std::int32_t step;
    };
    // The way back multiplies by 127 and rounds: 0.5 gives 63.5 and so step 64. Positions are
    // first held to 0..1, which takes 1.2 to 127 and -0.3 to 0; a NaN ends at step 0.
    const NormalisedCase toStep[] { { 0.5, 64 }, { 1.2, 127 }, { 0.0, 0 }, { -0.3, 0 }, { 1.0, 127 }, { std::nan (""), 0 } };
    for (const auto& c : toStep)
        EXPECT_EQ (p->stepFromNormalised (c.normalised), c.step) << c.normalised;

    p->setStep (127);
    EXPECT_EQ (p->currentStep(), 127);
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 1.0);

    // One step leaves no interval to divide by (count - 1 is 0), so both conversions answer 0
    // whatever they are given, and the value keeps the 1.0 set above.
    p->setStepCount (1);
    EXPECT_EQ (p->normalisedFromStep (5), 0.0);
    EXPECT_EQ (p->stepFromNormalised (0.7), 0);
    p->setStep (0); // fewer than two steps: nothing
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 1.0);
}

TEST (ParameterTemplates, DisplayTexts)
{
    const AAX_CNumberDisplayDelegate<float, 3, 0> display;
    struct Case
    {
        float value;
        std::int32_t length; // < 0: the full text
        const char* text;
    };
    // The full text has three decimals and is then cut to the length asked for; a decimal point
    // left at the end goes too. 12.25 is "12.250", cut to 3 it is "12." and becomes "12", while 5
    // characters give "12.25". A length beyond the text, such as 40, changes nothing, and 0 gives
    // an empty text.
    const Case cases[] {
        { 0.5f, -1, "0.500" }, { 12.25f, 3, "12" },  { 0.5f, 0, "" },       { 12.25f, 5, "12.25" },
        { -0.5f, 2, "-0" },    { 0.5f, 2, "0" },     { 1.0f, 40, "1.000" }, { -3.0f, -1, "-3.000" },
        { 123.5f, 4, "123" },  { 0.125f, 1, "0" },
    };
    for (const auto& c : cases)
    {
        AAX_CString text;
        EXPECT_TRUE (c.length < 0 ? display.valueToText (c.value, text) : display.valueToTextOfLength (c.value, c.length, text));
        EXPECT_EQ (text.std(), c.text) << c.value << " " << c.length;
    }

    struct ParseCase
    {
        const char* text;
        bool ok;
        float value;
    };
    // A number may be followed by a blank and more text, but not directly by letters: "7 dB" reads
    // as 7 and "7dB" is refused. "1e39" is refused because a float ends near 3.4e38.
    const ParseCase parses[] { { "abc", false, 0.0f }, { "0.25", true, 0.25f }, { "7 dB", true, 7.0f }, { "7dB", false, 0.0f },
                               { "1e39", false, 0.0f } };
    for (const auto& c : parses)
    {
        // Starting from 9 shows that a refused text still writes the output: it becomes 0 instead
        // of keeping what the caller had there.
        float value = 9.0f;
        EXPECT_EQ (display.textToValue (AAX_CString (c.text), value), c.ok) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
}

TEST (ParameterTemplates, LinearTaper)
{
    const AAX_CLinearTaperDelegate<float, 0> taper (-24.0f, 24.0f);
    // The range is 48 wide, so 0 lies at (0 + 24) / 48 = 0.5 and position 0.25 is -24 + 0.25 * 48
    // = -12. Values past either end are held to it, and a NaN position gives the minimum.
    EXPECT_DOUBLE_EQ (taper.realToNormalised (0.0f), 0.5);
    EXPECT_DOUBLE_EQ (taper.realToNormalised (100.0f), 1.0);
    EXPECT_EQ (taper.normalisedToReal (0.25), -12.0f);
    EXPECT_EQ (taper.normalisedToReal (-1.0), -24.0f);
    EXPECT_EQ (taper.normalisedToReal (std::nan ("")), -24.0f);

    // A range of no width would divide by zero; instead each real value sits at 0.5 and each
    // position gives the one value there is.
    const AAX_CLinearTaperDelegate<float, 0> flat (3.0f, 3.0f);
    for (float real : { -10.0f, 3.0f, 10.0f })
        EXPECT_EQ (flat.realToNormalised (real), 0.5);
    for (double n : { 0.0, 0.5, 1.0 })
        EXPECT_EQ (flat.normalisedToReal (n), 3.0f);

    // The minimum may be larger than the maximum: position 0 then belongs to 1.0, and 5.0 is held
    // to that same end.
    const AAX_CLinearTaperDelegate<float, 0> reversed (1.0f, -1.0f);
    EXPECT_EQ (reversed.constrain (5.0f), 1.0f);
    EXPECT_DOUBLE_EQ (reversed.realToNormalised (1.0f), 0.0);
}

TEST (ParameterTemplates, ShortenedNames)
{
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("1", "Band Gain1", 0.0f)); // 10 characters
    // Without shortened names the full name is given even when it is longer than the length asked
    // for.
    EXPECT_STREQ (p->shortenedName (4).get(), "Band Gain1");
    p->addShortenedName (AAX_CString ("BGn"));
    p->addShortenedName (AAX_CString ("B Gain"));
    // The longest name that fits is taken: 9 has room for "B Gain" (6) but not for the full name
    // (10). If none fits, as with 2, the shortest one is given, and a negative length asks for the
    // full name.
    const std::pair<std::int32_t, const char*> cases[] {
        { 4, "BGn" }, { 2, "BGn" }, { 6, "B Gain" }, { 9, "B Gain" }, { 10, "Band Gain1" }, { 50, "Band Gain1" }, { -1, "Band Gain1" },
    };
    for (const auto& [length, expected] : cases)
        EXPECT_STREQ (p->shortenedName (length).get(), expected) << length;
    // "Gn " has three characters like "BGn", and the name added later answers for that length,
    // with its trailing blank kept.
    p->addShortenedName (AAX_CString ("Gn "));
    EXPECT_STREQ (p->shortenedName (3).get(), "Gn ");
    p->clearShortenedNames();
    EXPECT_STREQ (p->shortenedName (3).get(), "Band Gain1");
}

TEST (ParameterTemplates, ValueFormsOfAFloatParameter)
{
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("7", "Mix", 0.25f, 0.0f, 2.0f));
    float f = 0;
    EXPECT_TRUE (p->valueAsFloat (f));
    EXPECT_EQ (f, 0.25f);
    bool b = false;
    std::int32_t n = 0;
    double d = 0;
    // A float parameter answers and accepts no other form, not even double; the refused setters
    // leave the value at 0.25, which is read again below.
    EXPECT_FALSE (p->valueAsBool (b));
    EXPECT_FALSE (p->valueAsInt32 (n));
    EXPECT_FALSE (p->valueAsDouble (d));
    EXPECT_FALSE (p->setValueDouble (1.0));
    EXPECT_FALSE (p->setValueBool (true));
    EXPECT_TRUE (p->valueAsFloat (f));
    EXPECT_EQ (f, 0.25f);

    // The range is 0..2, so 1.5 sits at position 0.75. The text "loud" below holds no number and
    // leaves that position alone.
    EXPECT_TRUE (p->setValueFromText (AAX_CString ("1.5 x")));
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.75);
    EXPECT_FALSE (p->setValueFromText (AAX_CString ("loud")));
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.75);
    AAX_CString text;
    EXPECT_TRUE (p->valueAsText (&text));
    EXPECT_EQ (text.std(), "1.500");
    EXPECT_FALSE (p->valueAsText (nullptr));
    // These two conversions only calculate: position 0.5 is 1.0 and text "0.5" is position 0.25.
    // The parameter itself stays at 1.5, as the cloned value shows.
    EXPECT_TRUE (p->textFromNormalised (0.5, text));
    EXPECT_EQ (text.std(), "1.000");
    double normalised = 0;
    EXPECT_TRUE (p->normalisedFromText (AAX_CString ("0.5"), normalised));
    EXPECT_DOUBLE_EQ (normalised, 0.25);

    // The caller owns the clone, which carries the identifier along with the value.
    std::unique_ptr<AAX_IParameterValue> value (p->cloneValue());
    EXPECT_STREQ (value->identifier(), "7");
    EXPECT_TRUE (value->asFloat (f));
    EXPECT_EQ (f, 1.5f);

    // The default is given as a position, not as a real value: 0.5 stands for 1.0 in this range.
    p->setNormalisedDefault (0.5);
    EXPECT_DOUBLE_EQ (p->normalisedDefault(), 0.5);
    p->setToDefault();
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.5);
}

class ParameterAutomationTest : public AAXHostTest
{
};

TEST_F (ParameterAutomationTest, OverlongIdentifiersAreCutAfterAnAssertion)
{
    startHost();
    const std::string longId (40, 'x');
    std::unique_ptr<FloatParameter> p (makeFloatParameter (longId.c_str(), "Long", 0.0f));
    // 31 characters remain of the 40. The host has to be started before the parameter is made, as
    // the assertion is read from its log.
    EXPECT_EQ (std::string (p->identifier()), std::string (31, 'x'));
    ASSERT_EQ (host->log().assertions.size(), 1u);
    EXPECT_NE (host->log().assertions[0].find ("len < eParemeterDefaultMaxIdentifierSize"), std::string::npos);
    // A count of zero is refused with an assertion and the former 128 stays.
    p->setStepCount (0);
    EXPECT_EQ (p->stepCount(), 128);
    EXPECT_NE (host->log().assertions.back().find ("0 < numSteps"), std::string::npos);
}

TEST_F (ParameterAutomationTest, ChangesGoThroughTheHostAndComeBack)
{
    startHost();
    auto instance = aaxhost::StandInInstanceHost::create();
    // Echoes wait until deliverEchoes is called, so that the test can look at the parameter
    // between the request and the host's answer.
    instance->deferEchoes = true;
    AAX_VAutomationDelegate automation (instance->unknown());
    // Declared after the automation delegate and the instance, so that on an early exit the
    // parameter unregisters while both still exist.
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("5", "Freq", 0.0f));
    // The lambda refers to p itself, so no echo may be delivered once p has been reset.
    instance->echo = [&p] (const std::string&, double v) { p->updateNormalisedValue (v); };
    p->setAutomationDelegate (&automation);
    EXPECT_EQ (instance->registeredParameters.count ("5"), 1u);

    p->setNormalisedValue (0.75);
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.0); // not until the host echoes
    instance->deliverEchoes();
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.75);

    std::vector<std::string> kinds;
    for (const auto& e : instance->automation)
        kinds.push_back (e.kind);
    // Touch and release enclose the set, and registering came first, when the delegate was
    // attached.
    EXPECT_EQ (kinds, (std::vector<std::string> { "register", "touch", "set", "release", "current" }));

    // The same value again with nothing to notify posts nothing.
    const auto before = instance->automation.size();
    p->updateNormalisedValue (0.75);
    EXPECT_EQ (instance->automation.size(), before);

    // Destroying the parameter is what takes its registration out of the host.
    p.reset();
    EXPECT_TRUE (instance->registeredParameters.empty());
}

TEST_F (ParameterAutomationTest, AHostWithoutAutomationKeepsTheValue)
{
    startHost();
    AAX_VAutomationDelegate none (nullptr);
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("5", "Freq", 0.25f));
    p->setAutomationDelegate (&none);
    p->setNormalisedValue (0.9);
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.25); // the write went to a host that cannot echo
    // Its destructor meets the host's error on unregister: traced, and the process goes on.
    p.reset();
    ASSERT_FALSE (traces().empty());
    EXPECT_EQ (traces().back(),
               "0x08000000 AAX_CParameter: unregistering 5 from the host automation failed: AAX_ERROR_NULL_OBJECT (-20004)");
}

TEST_F (ParameterAutomationTest, NewTaperKeepsTheRealValueOrThePosition)
{
    startHost();
    std::unique_ptr<FloatParameter> p (makeFloatParameter ("3", "Q", 0.5f)); // 0..1
    // With true the real value is kept and the position moves: 0.5 in 0..2 lies at 0.25.
    p->setTaperDelegate (AAX_CLinearTaperDelegate<float, 0> (0.0f, 2.0f), true);
    float f = 0;
    p->valueAsFloat (f);
    EXPECT_EQ (f, 0.5f);
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.25);
    // With false the position is kept and the real value moves: 0.25 of 0..4 is 1.0.
    p->setTaperDelegate (AAX_CLinearTaperDelegate<float, 0> (0.0f, 4.0f), false);
    EXPECT_DOUBLE_EQ (p->normalisedValue(), 0.25);
    p->valueAsFloat (f);
    EXPECT_EQ (f, 1.0f);
}
} // namespace
} // namespace vantrel::test
