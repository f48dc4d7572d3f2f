// The product's instance object in the stand-in host: its host parameters, automation reaching the
// processing, the two chunks of a session in either order, the state chunk's refusals, side-chain
// switching under audio, the host's bypass against the processor's own bypassed processing, and the
// stem formats it refuses, in AudioSuite too.
#include "tests/host/aax/WrapperTestSupport.h"
#include "tests/support/StubProcessor.h"

#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"
#include "product/processor/TirnelProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

// JUCE's plug-in factory, declared by hand because two tests make the product's processor
// themselves: one runs it with no wrapper around it, the other hands it to CreateWith.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantrel::test
{
namespace
{
using namespace AAXClasses;
// Signals are made in whole multiples of this, so block n starts at sample n * kBlock and a block
// number in a callback maps straight to sample positions in the output.
constexpr int kBlock = 512;

// Adds nothing to AppDataTest. The session file test writes into the folder this base provides
// through appData.
class ProcessorInstanceTest : public AppDataTest
{
};

// The text in the state blob's frame: magic, length, text, zero byte.
std::vector<std::uint8_t> stateBlobOf (const std::string& text)
{
    std::vector<std::uint8_t> blob { 'V', 'C', '2', '!' };
    // The length goes in with its low byte first and counts the text alone: 300 characters give 2C
    // 01 00 00.
    for (int i = 0; i < 4; ++i)
        blob.push_back (std::uint8_t (text.size() >> (8 * i)));
    blob.insert (blob.end(), text.begin(), text.end());
    // The closing zero is outside the stored length, so a frame is 9 bytes longer than its text: 8
    // in front and 1 behind.
    blob.push_back (0);
    return blob;
}

TEST_F (ProcessorInstanceTest, OneHostParameterPerProcessorParameterWithTheBypassAtItsOwnPlace)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    const auto ids = instance->session().parameterIds();
    ASSERT_EQ (ids.size(), 139u);
    const auto& processorParameters = wrapper.getPluginInstance().getParameters();
    ASSERT_EQ (processorParameters.size(), 139);
    auto* bypass = wrapper.getPluginInstance().getBypassParameter();
    for (int i = 0; i < 139; ++i)
    {
        // An id is the parameter's position in the processor's list, and the bypass still uses up
        // its position. If it stood at index 5, its neighbours would be "4" and "6"; numbering
        // that skipped it would shift the ids after it.
        const auto expected = processorParameters[i] == bypass ? std::string ("MasterBypassID") : std::to_string (i);
        EXPECT_EQ (ids[size_t (i)], expected);
    }
    EXPECT_EQ (std::count (ids.begin(), ids.end(), "MasterBypassID"), 1);

    // Continuous parameters are capped at 2048 steps; two-state ones stay discrete with 2.
    auto* e = instance->session().parameters();
    for (int i = 0; i < 139; ++i)
    {
        // The start values of type and orientation match no expected answer, so a query that
        // returned without writing them would fail the comparisons below.
        std::int32_t steps = 0, type = -1, orientation = -1;
        const auto* id = ids[size_t (i)].c_str();
        e->parameterStepCount (id, &steps);
        e->parameterType (id, &type);
        e->parameterOrientation (id, &orientation);
        auto* p = processorParameters[i];
        // A parameter that reports JUCE's default of 0x7fffffff steps must show 2048 to the host,
        // while one with 2 steps keeps its 2.
        EXPECT_EQ (steps, std::min (p->getNumSteps(), 2048)) << id;
        EXPECT_EQ (type, p->isDiscrete() ? AAX_eParameterType_Discrete : AAX_eParameterType_Continuous) << id;
        EXPECT_EQ (orientation, p->isOrientationInverted() ? 19 : 0) << id;
    }
    // The values follow from taking 31 times the running value plus the next character: "0" is 48,
    // and "10" is 49 * 31 + 48 = 1567.
    EXPECT_EQ (hostIdHash ("0"), 48);
    EXPECT_EQ (hostIdHash ("10"), 1567);
}

TEST_F (ProcessorInstanceTest, HostAutomationReachesTheProcessing)
{
    auto automated = insertInstance();
    auto untouched = insertInstance();
    ASSERT_TRUE (automated && untouched);
    // Ids are mostly bare positions, so the test looks the parameter up by its name and stays
    // right if the list is reordered.
    const auto gainId = hostIdNamed (*automated, "Band 1 Gain");
    ASSERT_FALSE (gainId.empty());
    const auto input = noiseSignal (2, 16 * kBlock);

    // The untouched instance gets the same input and block size, so a difference between the two
    // renders can only come from the gesture at block 2.
    const auto reference = renderThrough (*untouched, input, kBlock);
    const auto changed = renderThrough (*automated, input, kBlock, [&] (int block) {
        if (block == 2)
        {
            EXPECT_EQ (automated->session().gesture (gainId, 1.0), AAX_SUCCESS);
        }
    });

    auto& wrapper = wrapperOf (*automated);
    // The value is checked on both sides: in the processor's own parameter as a float, and in the
    // host's view of it as a double.
    EXPECT_FLOAT_EQ (wrapper.parameterForId (gainId.c_str())->getValue(), 1.0f);
    EXPECT_DOUBLE_EQ (automated->session().normalised (gainId), 1.0);
    // Same audio before the gesture, other audio once the band's gain takes effect.
    double before = 0.0, after = 0.0;
    // The first 1024 samples must match exactly. From there on both renders are summed as energy,
    // and the sums must differ by more than 5 percent of the reference. The absolute difference is
    // used, so the test does not depend on the direction of the change.
    for (int i = 0; i < 16 * kBlock; ++i)
    {
        if (i < 2 * kBlock)
            EXPECT_EQ (changed.getSample (0, i), reference.getSample (0, i));
        else
        {
            before += double (reference.getSample (0, i)) * reference.getSample (0, i);
            after += double (changed.getSample (0, i)) * changed.getSample (0, i);
        }
    }
    EXPECT_GT (std::abs (after - before), before * 0.05);
}

TEST_F (ProcessorInstanceTest, ASessionRestoresWhicheverOrderTheChunksComeIn)
{
    auto original = insertInstance();
    ASSERT_NE (original, nullptr);
    // Three parameters are moved before saving, so that the session holds values that can be told
    // from a new instance's. The last check of this test relies on that being audible.
    for (const auto& [name, value] : { std::pair { "Band 1 Gain", 0.8 }, { "Band 1 Frequency", 0.6 }, { "Band 1 Dyn", 1.0 } })
        original->session().gesture (hostIdNamed (*original, name), value);
    AAX_Result result = -1;
    const auto saved = original->saveSession (result);
    ASSERT_EQ (result, AAX_SUCCESS);
    ASSERT_EQ (saved.chunks.size(), 2u);

    // Through a file, as a host keeps it.
    const auto file = appData.folder().getChildFile ("session.bin").getFullPathName().toStdString();
    std::string error;
    ASSERT_TRUE (aaxhost::writeSessionFile (file, saved, error)) << error;
    aaxhost::SavedSession loaded;
    ASSERT_TRUE (aaxhost::readSessionFile (file, loaded, error)) << error;
    // Compares the chunks after the round trip through the file, so a fault in the file code is
    // reported here and not as a failed restore further down.
    ASSERT_EQ (loaded.chunks, saved.chunks);

    const auto input = noiseSignal (2, 12 * kBlock, 3);
    // Despite its name this render is what the restored ones must not equal. Without it the test
    // would also pass if restoring did nothing at all, since untouched instances would sound alike
    // too.
    const auto expected = renderThrough (*insertInstance(), input, kBlock); // a fresh default instance differs
    const auto ids = original->session().parameterIds();
    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto& order : { std::vector<AAX_CTypeID> { juceChunkId, controlsStateChunkId },
                               std::vector<AAX_CTypeID> { controlsStateChunkId, juceChunkId } })
    {
        auto restored = insertInstance();
        ASSERT_EQ (restored->restoreSession (loaded, order), AAX_SUCCESS);
        // EXPECT_DOUBLE_EQ lets the last few bits differ. The test with random sessions compares
        // the same values bit for bit.
        for (const auto& id : ids)
            EXPECT_DOUBLE_EQ (restored->session().normalised (id), original->session().normalised (id)) << id;
        outputs.push_back (renderThrough (*restored, input, kBlock));
    }
    // The original, rendered from its own start, is the reference for both.
    auto again = insertInstance();
    // The reference is a third new instance, restored with no order given. All three renders
    // therefore begin from a freshly inserted instance, and none carries over processing history
    // from the original.
    again->restoreSession (loaded);
    const auto reference = renderThrough (*again, input, kBlock);
    EXPECT_TRUE (sameSamples (outputs[0], reference));
    EXPECT_TRUE (sameSamples (outputs[1], reference));
    EXPECT_FALSE (sameSamples (expected, reference));
}

TEST_F (ProcessorInstanceTest, RandomSessionsComeBackBitForBitInEitherChunkOrderAndFromTheStateChunkAlone)
{
    // The third case leaves out the controls chunk, so it passes only if the state chunk carries
    // every parameter value by itself.
    const ChunkOrder cases[] {
        { "state, then controls", { juceChunkId, controlsStateChunkId } },
        { "controls, then state", { controlsStateChunkId, juceChunkId } },
        { "state alone", { juceChunkId } },
    };
    const auto input = noiseSignal (2, 8 * kBlock, 11);
    for (std::int64_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto original = insertInstance();
        ASSERT_NE (original, nullptr);
        // The generator is seeded with the loop's number, so a failure reported under "seed 3"
        // comes back with the same values on the next run.
        juce::Random random (seed);
        const auto ids = original->session().parameterIds();
        ASSERT_EQ (ids.size(), 139u);
        // The bypass is left as inserted, so the renders below go through the normal processing.
        // The other 138 parameters each get a random value.
        for (const auto& id : ids)
            if (id != "MasterBypassID")
                original->session().gesture (id, random.nextDouble());
        // The values are read back and not taken from the generator, because the comparison must
        // be with what the instance held when it was saved, whatever it made of the number it was
        // given.
        std::vector<double> values;
        for (const auto& id : ids)
            values.push_back (original->session().normalised (id));
        AAX_Result result = -1;
        const auto saved = original->saveSession (result);
        ASSERT_EQ (result, AAX_SUCCESS);
        juce::AudioBuffer<float> reference;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto chosen = chunksInOrder (saved, c);
            // Makes sure every chunk the case names was found in the saved session. Otherwise a
            // case could quietly restore less than its title says.
            ASSERT_EQ (chosen.chunks.size(), c.chunks.size());
            auto restored = insertInstance();
            ASSERT_EQ (restored->restoreSession (chosen), AAX_SUCCESS);
            int differing = 0;
            for (size_t i = 0; i < ids.size(); ++i)
            {
                const auto v = restored->session().normalised (ids[i]);
                // memcmp sees differences that == or a tolerance would pass over, such as 0.0
                // against -0.0. The counter rises on each mismatch but only the first five are
                // printed: eight wrong values give five messages and a final count of 8.
                if (std::memcmp (&v, &values[i], sizeof v) != 0 && ++differing <= 5)
                    ADD_FAILURE() << ids[i] << ": " << v << " instead of " << values[i];
            }
            EXPECT_EQ (differing, 0);
            // The same session sounds the same however it came back.
            const auto rendered = renderThrough (*restored, input, kBlock);
            // The first case of each seed supplies the reference and the other two are compared
            // with it. The buffer is declared inside the seed loop, so one seed's audio is never
            // compared with another's.
            if (reference.getNumSamples() == 0)
                reference = rendered;
            else
                EXPECT_TRUE (sameSamples (rendered, reference));
        }
    }
}

TEST_F (ProcessorInstanceTest, TheStateChunkRefusesWhatIsNotAWholeStateAndFailsAFillWithoutItsSize)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto* e = instance->session().parameters();
    std::int32_t count = 0;
    AAX_CTypeID id = 0;
    // Two chunks are announced and index 1 is the state chunk. A host finds them through these
    // indices, so the order is part of what is tested.
    EXPECT_EQ (e->chunkCount (&count), AAX_SUCCESS);
    EXPECT_EQ (count, 2);
    e->chunkIdAt (1, &id);
    EXPECT_EQ (id, juceChunkId);

    // A fill with no size request before it is a failure, not a success code.
    auto record = aaxhost::makeChunkRecord (juceChunkId, std::vector<std::uint8_t> (64, 0));
    EXPECT_LT (e->fillChunk (juceChunkId, reinterpret_cast<AAX_SPlugInChunk*> (record.data())), 0);

    const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
    // The chunk is saved at 0.75 and the gain then moved to 0.25. The two values tell apart a
    // refused chunk, which must leave 0.25, from one that was applied even in part.
    instance->session().gesture (gainId, 0.75);
    AAX_Result result = -1;
    const auto good = instance->session().saveChunk (juceChunkId, result);
    ASSERT_EQ (result, AAX_SUCCESS);
    // A saved chunk is a header followed by the data. The header is taken off here because the
    // damage below is done to the data, and makeChunkRecord puts a header on again.
    const std::vector<std::uint8_t> blob (good.begin() + AAX_ChunkHeaderSize, good.end());
    ASSERT_TRUE (isProcessorStateBlob (blob.data(), blob.size()));
    instance->session().gesture (gainId, 0.25);

    // Each of these breaks the frame in another way. The foreign one has a proper shape, with
    // length 4, four letters and a closing zero, so only its first four bytes give it away.
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad {
        { "cut in half", std::vector<std::uint8_t> (blob.begin(), blob.begin() + std::ptrdiff_t (blob.size() / 2)) },
        { "cut by its zero byte", std::vector<std::uint8_t> (blob.begin(), blob.end() - 1) },
        { "foreign", std::vector<std::uint8_t> { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0 } },
        { "empty", {} },
    };
    auto wrongTag = blob;
    ASSERT_GT (wrongTag.size(), 20u);
    // Byte 8 is the first character of the text, so the eight letters replace bytes 9 to 16. The
    // magic, the length and the closing zero stay correct, and the refusal has to come from
    // reading the text.
    std::copy_n ("OTHERTAG", 8, wrongTag.begin() + 9);
    bad.emplace_back ("another root", wrongTag);
    // Hostile texts in a proper frame: only the guarded read can refuse them.
    const auto nested = [] (int depth) {
        std::string text = "<ZELTirnelXE>";
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text + "</ZELTirnelXE>";
    };
    std::string huge = "<ZELTirnelXE a=\"";
    // 12 << 20 is 12,582,912 characters in a single attribute. The XML is well formed, so the size
    // is the only ground for refusing it.
    huge.append (12u << 20, 'x');
    huge += "\"/>";
    // The texts differ in what is wrong with them: depth, size, syntax, encoding or a construct
    // that a state never needs. In the surrogate case, ED A0 80 would decode to U+D800, which
    // UTF-8 does not allow.
    for (const auto& [what, text] : std::vector<std::pair<const char*, std::string>> {
             { "nested 2 000 deep", nested (2000) },
             { "nested 40 000 deep", nested (40000) },
             { "a processing instruction in the state", "<ZELTirnelXE><values>1<?pi x?>2</values></ZELTirnelXE>" },
             { "a processing instruction in an attribute's place", "<ZELTirnelXE <?pi?>/>" },
             { "invalid UTF-8", "<ZELTirnelXE version=\"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\"/>" },
             { "a surrogate", "<ZELTirnelXE version=\"\xED\xA0\x80\"/>" },
             { "12 MB", huge },
             { "unfinished", "<ZELTirnelXE><values a=\"1\"" },
             { "a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><ZELTirnelXE/>" },
         })
        bad.emplace_back (what, stateBlobOf (text));
    // Runs all the damaged blobs against one instance without resetting it, so a refusal that left
    // something behind would also show up in the cases after it.
    for (const auto& [what, bytes] : bad)
    {
        SCOPED_TRACE (what);
        EXPECT_LT (instance->session().restoreChunk (juceChunkId, aaxhost::makeChunkRecord (juceChunkId, bytes)), 0);
        EXPECT_DOUBLE_EQ (instance->session().normalised (gainId), 0.25);
    }
    // After all those refusals the intact chunk must still be accepted and bring back 0.75, which
    // shows that a refused chunk does not block later ones.
    EXPECT_EQ (instance->session().restoreChunk (juceChunkId, good), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (instance->session().normalised (gainId), 0.75);
    // A state written without a session (an older blob) is taken: its values are the stored presets'.
    EXPECT_EQ (instance->session().restoreChunk (juceChunkId, aaxhost::makeChunkRecord (juceChunkId, stateBlobOf (
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZELTirnelXE/>"))), AAX_SUCCESS);
    EXPECT_NE (instance->session().normalised (gainId), 0.75);
}

TEST_F (ProcessorInstanceTest, NamesAreCutToTheLengthAskedAndNonFiniteValuesAreRefused)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto* e = instance->session().parameters();
    const auto id = hostIdNamed (*instance, "Band 1 Frequency");
    ASSERT_FALSE (id.empty());
    // "Band 1 Frequency" has exactly 16 characters, so a length of 16 must return it whole: the
    // length counts characters and leaves no room for a terminator. Zero and negative lengths give
    // an empty name and still succeed.
    for (const auto& [length, expected] : std::vector<std::pair<std::int32_t, std::string>> {
             { 31, "Band 1 Frequency" }, { 16, "Band 1 Frequency" }, { 4, "Band" }, { 1, "B" }, { 0, "" }, { -5, "" } })
    {
        // The string starts with other text, so an empty result proves that the call wrote it and
        // did not merely leave it alone.
        AAX_CString name ("stale");
        EXPECT_EQ (e->parameterNameOfLength (id.c_str(), &name, length), AAX_SUCCESS);
        EXPECT_EQ (name.std(), expected) << length;
    }

    const double before = instance->session().normalised (id);
    // All three ways of changing a value are tried with each number, and the stored value must
    // stay exactly the same. A NaN that got through would fail that check too, because it equals
    // nothing.
    for (const double bad : { std::nan (""), std::numeric_limits<double>::infinity() })
    {
        EXPECT_EQ (e->setParameterNormalised (id.c_str(), bad), AAX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ (e->updateParameterNormalised (id.c_str(), bad, 0), AAX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ (e->setParameterNormalisedDelta (id.c_str(), bad), AAX_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ (instance->session().normalised (id), before);
    }

    // The processor is asked for its curves; the product draws none, and an unknown type is no curve.
    float out[2] {};
    const float in[2] { 100.0f, 1000.0f };
    AAX_CTypeID x = 0, y = 0;
    // Three known curve types and one made-up code get the same answer from all three queries, so
    // a host cannot take an unknown type for a curve that is merely missing.
    for (const AAX_CTypeID type : { curveTypeEq, curveTypeDynamics, curveTypeReduction, fourCharCode ("what") })
    {
        EXPECT_EQ (wrapperOf (*instance).curveData (type, in, 2, out), AAX_ERROR_UNIMPLEMENTED);
        EXPECT_EQ (wrapperOf (*instance).curveMeterIds (type, &x, &y), AAX_ERROR_UNIMPLEMENTED);
        EXPECT_EQ (wrapperOf (*instance).curveDisplayRange (type, out, out + 1, out, out + 1), AAX_ERROR_UNIMPLEMENTED);
    }
}

// A processor with a gain, three meters of its own (or none) and an EQ curve whose meters a test
// names.
class MeteredProcessor final : public test::StubProcessor
{
public:
    explicit MeteredProcessor (bool withMeters)
        : test::StubProcessor (BusesProperties()
                                   .withInput ("In", juce::AudioChannelSet::stereo())
                                   .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        using Category = juce::AudioProcessorParameter::Category;
        // addParameter takes ownership of the new parameter. The id doubles as the display name,
        // and the category decides whether the parameter is treated as a meter.
        const auto add = [this] (const char* id, Category category) {
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                         juce::AudioParameterFloatAttributes().withCategory (category)));
        };
        add ("gain", Category::genericParameter);
        if (withMeters)
        {
            // The order of these three calls matters: the curve test expects meter numbers 0, 1
            // and 2 for them in this sequence.
            add ("inputLevel", Category::inputMeter);
            add ("gainReduction", Category::compressorLimiterGainReductionMeter);
            add ("outputLevel", Category::outputMeter);
        }
    }
    const juce::String getName() const override { return "metered"; }
    // Only the EQ type gets a callable curve; for the others the returned CurveData stays empty.
    // The meter names are copied in on each call, so a test can change them between two queries
    // without a new instance.
    CurveData getResponseCurve (CurveData::Type type) const override
    {
        CurveData curve;
        if (type == CurveData::Type::EQ)
        {
            curve.curve = [] (float x) { return x; };
            curve.xMeterID = xMeter;
            curve.yMeterID = yMeter;
        }
        return curve;
    }
    // Set by the test before it asks for a curve. Left empty, they name no meter.
    juce::String xMeter, yMeter;
};

std::unique_ptr<aaxhost::HostedInstance> insertMetered (bool withMeters)
{
    aaxhost::InstanceProcedures p;
    // The factory is stored as a plain function pointer, so its lambda cannot capture withMeters,
    // and each variant needs a lambda of its own. The leading + turns both into the same pointer
    // type, which the conditional operator requires.
    p.createEffectParameters = reinterpret_cast<const void*> (
        withMeters ? +[]() { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new MeteredProcessor (true); }); }
                   : +[]() { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new MeteredProcessor (false); }); });
    p.process = vantrel::aax::productProcedures().processProcedure;
    aaxhost::InstanceConfig config;
    std::string error;
    auto instance = aaxhost::HostedInstance::create (p, config, error);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the null pointer handed back. Callers have to check it before use.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

TEST_F (ProcessorInstanceTest, ACurveGetsMeterIdsOnlyForMetersRegisteredWithTheHost)
{
    auto instance = insertMetered (true);
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    auto& processor = dynamic_cast<MeteredProcessor&> (wrapper.getPluginInstance());
    // The meters are no host parameters.
    EXPECT_EQ (instance->session().parameterIds().size(), 2u);
    // Placed in both outputs before each query. If it is still there afterwards, the refused call
    // wrote nothing.
    constexpr AAX_CTypeID untouched = 0x2D2D2D2D;
    const auto metr = [] (std::uint32_t k) { return AAX_CTypeID (meterIdBase + k); };
    struct Case
    {
        const char* x;
        const char* y;
        AAX_Result result;
        AAX_CTypeID expectedX, expectedY;
    };
    // Both names must belong to registered meters. With "inputLevel" and "sidechainLevel" the
    // first is known, yet its output must stay untouched as well. Names are case-sensitive, and
    // "gain" fails because it is a parameter but no meter.
    const Case cases[] {
        { "inputLevel", "outputLevel", AAX_SUCCESS, metr (0), metr (2) },
        { "gainReduction", "gainReduction", AAX_SUCCESS, metr (1), metr (1) },
        { "sidechainLevel", "outputLevel", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
        { "inputLevel", "sidechainLevel", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
        { "", "outputLevel", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
        { "inputLevel", "", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
        { "InputLevel", "outputLevel", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
        { "gain", "outputLevel", AAX_ERROR_UNIMPLEMENTED, untouched, untouched },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.x) + " / " + c.y);
        processor.xMeter = c.x;
        processor.yMeter = c.y;
        AAX_CTypeID x = untouched, y = untouched;
        EXPECT_EQ (wrapper.curveMeterIds (curveTypeEq, &x, &y), c.result);
        EXPECT_EQ (x, c.expectedX);
        EXPECT_EQ (y, c.expectedY);
        // The outputs are optional: with null pointers the call must give the same result code as
        // before.
        EXPECT_EQ (wrapper.curveMeterIds (curveTypeEq, nullptr, nullptr), c.result);
        // A curve type the processor draws no curve for names no meter.
        x = y = untouched;
        EXPECT_EQ (wrapper.curveMeterIds (curveTypeDynamics, &x, &y), AAX_ERROR_UNIMPLEMENTED);
        EXPECT_EQ (x, untouched);
    }

    // Without registered meters no meter is known.
    auto bare = insertMetered (false);
    ASSERT_NE (bare, nullptr);
    auto& bareProcessor = dynamic_cast<MeteredProcessor&> (wrapperOf (*bare).getPluginInstance());
    // "inputLevel" is a valid name in the metered variant. This instance has only the gain, so the
    // same name must be refused here.
    bareProcessor.xMeter = bareProcessor.yMeter = "inputLevel";
    AAX_CTypeID x = untouched, y = untouched;
    EXPECT_EQ (wrapperOf (*bare).curveMeterIds (curveTypeEq, &x, &y), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (x, untouched);
}

TEST_F (ProcessorInstanceTest, TrackNamesThatAreNotStrictUtf8AreRefused)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    struct Case
    {
        const char* what;
        std::string name;
        AAX_Result result;
    };
    // The accented name is valid multi-byte text. C0 AF is a two-byte spelling of the slash, 2F,
    // which strict UTF-8 forbids, and E2 99 lacks its third byte. The 5000 letters are valid UTF-8
    // and are refused for their length alone.
    const Case cases[] {
        { "plain", "Lead Vocal", AAX_SUCCESS },
        { "accented", "Ch\xC5\x93ur \xE2\x99\xAA", AAX_SUCCESS },
        { "empty", "", AAX_SUCCESS },
        { "twelve stray continuation bytes", std::string (12, '\x80'), AAX_ERROR_INVALID_ARGUMENT },
        { "stray bytes after text", "Bass\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", AAX_ERROR_INVALID_ARGUMENT },
        { "overlong slash", "a\xC0\xAF", AAX_ERROR_INVALID_ARGUMENT },
        { "surrogate", "\xED\xB0\x80", AAX_ERROR_INVALID_ARGUMENT },
        { "cut inside a character", "Gtr \xE2\x99", AAX_ERROR_INVALID_ARGUMENT },
        { "beyond any track name", std::string (5000, 'n'), AAX_ERROR_INVALID_ARGUMENT },
    };
    for (const auto& c : cases)
    {
        // The notification carries the AAX_CString object itself, so the size passed is that of
        // the object and not of its text.
        const AAX_CString name (c.name.c_str());
        EXPECT_EQ (instance->notify (notificationTrackName, &name, sizeof (name)), c.result) << c.what;
    }
    // No name at all changes nothing and is no error.
    EXPECT_EQ (instance->notify (notificationTrackName), AAX_SUCCESS);
}

TEST_F (ProcessorInstanceTest, SideChainSwitchingUnderAudioIsContinuousAndSafe)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    EXPECT_FALSE (wrapper.isSidechainEnabled());
    const int blocks = 40;
    const auto input = sineSignal (2, blocks * kBlock, 440.0 / 48000.0);
    const auto side = sineSignal (1, blocks * kBlock, 90.0 / 48000.0, 0.9f);

    // The host connects the side chain at block 10 and disconnects it at block 25, telling the
    // instance first, as hosts do.
    bool connected = false;
    const auto output = renderThrough (
        *instance, input, kBlock,
        [&] (int block) {
            if (block == 10 || block == 25)
            {
                connected = block == 10;
                instance->notify (connected ? notificationSideChainConnected : notificationSideChainDisconnected);
                EXPECT_EQ (wrapper.isSidechainEnabled(), connected);
            }
        },
        [&] (int, int start) { return connected ? side.getReadPointer (0, start) : nullptr; });

    // No silent gap and no jump beyond what a 440 Hz sine at this level moves per sample.
    const float maxStep = 0.5f * 2.0f * float (juce::MathConstants<double>::pi * 440.0 / 48000.0) * 1.5f;
    // The first 2048 samples are left out of the jump check, so the start of the render is not
    // mistaken for a fault in the switching.
    const int settled = 4 * kBlock;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = settled; i < output.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
            ASSERT_LE (std::abs (output.getSample (ch, i) - output.getSample (ch, i - 1)), maxStep) << "sample " << i;
        }
    // A block of 512 samples holds about 4.7 cycles of the 440 Hz sine, so each one contains full
    // peaks. A block peaking below 0.1 has therefore lost its signal, whatever its phase.
    for (int block = 5; block < blocks; ++block)
        EXPECT_GT (output.getMagnitude (0, block * kBlock, kBlock), 0.1f) << "block " << block;
}

TEST_F (ProcessorInstanceTest, ASideChainTheHostGivesUnannouncedIsSwitchedOnTheMessageThread)
{
    auto instance = insertInstance();
    auto& wrapper = wrapperOf (*instance);
    const auto input = sineSignal (2, 8 * kBlock, 440.0 / 48000.0);
    const auto side = sineSignal (1, 8 * kBlock, 90.0 / 48000.0);
    // The side chain arrives from block 3 with no notification. Blocks 3 and 4 run with the change
    // still pending, and the callback at block 5 makes the idle call that carries it out.
    const auto output = renderThrough (
        *instance, input, kBlock,
        [&] (int block) {
            if (block == 5)
            {
                // Blocks go on in the old layout until the host's idle call on its main thread has switched.
                EXPECT_TRUE (wrapper.isSidechainChangePending());
                EXPECT_FALSE (wrapper.isSidechainEnabled());
                EXPECT_TRUE (instance->idle());
                EXPECT_FALSE (wrapper.isSidechainChangePending());
                EXPECT_TRUE (wrapper.isSidechainEnabled());
            }
        },
        [&] (int block, int start) { return block >= 3 ? side.getReadPointer (0, start) : nullptr; });
    // Covers the blocks before, at and after the switch, so neither the waiting nor the switching
    // itself may silence the output.
    for (int block = 3; block < 8; ++block)
        EXPECT_GT (output.getMagnitude (block * kBlock, kBlock), 0.1f) << "block " << block;
}

TEST_F (ProcessorInstanceTest, TheHostsBypassFadesAsTheProcessorsBypassedProcessingDoes)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    const auto input = noiseSignal (2, 24 * kBlock, 5);
    const int bypassFrom = 8, bypassUntil = 16;
    // The bypass is on for blocks 8 to 15, samples 4096 to 8191. The blocks before and after make
    // both the fade in and the fade out part of the comparison.
    const auto hosted = renderThrough (*instance, input, kBlock, [&] (int block) {
        if (block == bypassFrom || block == bypassUntil)
            instance->session().gesture ("MasterBypassID", block == bypassFrom ? 1.0 : 0.0);
    });
    EXPECT_EQ (instance->bypassField() != 0, false);

    // The same processor run directly, switched to its bypassed processing for the same blocks.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    std::unique_ptr<juce::AudioProcessor> direct (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto layout = direct->getBusesLayout();
    // The hosted instance runs with its side chain off, so the direct one must have that bus
    // disabled too, or the two would not be processing the same layout.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (direct->setBusesLayout (layout));
    // prepareToPlay does not itself store the rate and block size that the processor reports, so
    // they are set first. The preparation allows 1024 samples, twice what each block below uses.
    direct->setRateAndBufferSizeDetails (48000.0, 1024);
    direct->prepareToPlay (48000.0, 1024);
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    for (int block = 0; block < 24; ++block)
    {
        // The view points into expected and copies nothing. The buffer starts as the input, and
        // each block is overwritten in place with its processed audio.
        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        // The host's bypass sets the processor's bypass parameter as well as its bypassed processing.
        if (block == bypassFrom || block == bypassUntil)
            direct->getBypassParameter()->setValue (block == bypassFrom ? 1.0f : 0.0f);
        // Held around parameter-driven processing as JUCE's own wrappers do, so each call runs
        // under the processor's callback lock.
        const juce::ScopedLock lock (direct->getCallbackLock());
        if (block >= bypassFrom && block < bypassUntil)
            direct->processBlockBypassed (view, midi);
        else
            direct->processBlock (view, midi);
    }
    // Reports only the first differing sample with its block, which shows whether the renders part
    // at a bypass change or elsewhere. sameSamples then gives the overall verdict.
    for (int i = 0; i < input.getNumSamples(); ++i)
        if (hosted.getSample (0, i) != expected.getSample (0, i))
        {
            ADD_FAILURE() << "first difference at sample " << i << " (block " << i / kBlock << ")";
            break;
        }
    EXPECT_TRUE (sameSamples (hosted, expected));
    // Bypassed processing is not the processed signal.
    EXPECT_FALSE (sameSamples (hosted, renderThrough (*insertInstance(), input, kBlock)));
}
TEST_F (ProcessorInstanceTest, ResettingThePreparedFieldReportsTheLatencyAgainAndFillsWholeSlots)
{
    auto instance = insertInstance();
    auto* e = instance->session().parameters();
    // Inserting may already have reported a latency, so the test counts from here and not from
    // zero.
    const auto reports = instance->host().latencies.size();
    std::int32_t flags[3] = { 0, 0, 0 };
    // The field is filled in 4-byte slots: 12 bytes hold three of them, each set to 1, hence the
    // sum of 3. The 3 bytes further down hold no whole slot and stay at 9.
    EXPECT_EQ (e->resetField (AAXClasses::preparedField, flags, 12), AAX_SUCCESS);
    EXPECT_EQ (flags[0] + flags[1] + flags[2], 3);
    std::uint8_t small[3] = { 9, 9, 9 };
    EXPECT_EQ (e->resetField (AAXClasses::preparedField, small, 3), AAX_SUCCESS);
    EXPECT_EQ (small[0], 9);
    // One report for each of the two resets, including the one whose buffer was too small to
    // receive a flag.
    EXPECT_EQ (instance->host().latencies.size(), reports + 2);
    EXPECT_EQ (instance->host().latencies.back(), wrapperOf (*instance).getPluginInstance().getLatencySamples());
}

TEST_F (ProcessorInstanceTest, ThePlayHeadAnswersFromTheHostTransport)
{
    struct Case
    {
        std::int32_t rate, offset;
        bool playing;
        std::int64_t position;
        juce::AudioPlayHead::FrameRateType frameRate;
        double origin;
    };
    using FR = juce::AudioPlayHead::FrameRateType;
    // The origin is the offset in frames divided by the frame rate: 2500 / 25 is 100 seconds, and
    // 3000 / (30000 / 1001) is 100.1. The last case is all zeros, which must come back as real
    // values and not as missing ones.
    const Case cases[] {
        { 2, 2500, false, 48000, FR::fps25, 100.0 },
        { 4, 3000, true, 96000, FR::fps2997drop, 3000.0 / (30000.0 / 1001.0) },
        { 7, 0, false, 0, FR::fps23976, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto instance = insertInstance();
        // The transport is changed after the instance exists, so the play head must ask the host
        // at the time of the call and not answer from what it saw on insertion.
        auto& config = instance->host().config;
        config.timeCodeRate = c.rate;
        config.timeCodeOffset = c.offset;
        config.playing = c.playing;
        config.samplePosition = c.position;
        config.tempo = 90.0;
        const auto info = wrapperOf (*instance).getPosition();
        ASSERT_TRUE (info.hasValue());
        EXPECT_EQ (*info->getTimeInSamples(), c.position);
        // The expected seconds go through float, as the position in seconds does on its way from
        // the host. Here 48000 and 96000 samples give exactly 1 and 2.
        EXPECT_DOUBLE_EQ (*info->getTimeInSeconds(), double (float (c.position) / 48000.0f));
        EXPECT_EQ (info->getIsPlaying(), c.playing);
        EXPECT_DOUBLE_EQ (*info->getBpm(), 90.0);
        EXPECT_EQ (info->getFrameRate()->getType(), c.frameRate);
        EXPECT_NEAR (*info->getEditOriginTime(), c.origin, 1e-9);
        // 90 beats per minute are 1.5 quarter notes a second, so 48000 samples at 48 kHz are
        // position 1.5 and 96000 are 3.
        EXPECT_NEAR (*info->getPpqPosition(), double (c.position) / 48000.0 * 1.5, 1e-6);
    }
}

// The product as it is after a preparation that ran short of memory: it passes the audio through.
class UnpreparedProduct final : public VantrelTirnelXEAudioProcessor
{
public:
    // Only this answer differs from the real product, so the test reaches the short-of-memory path
    // without using up any memory.
    bool isShortOfMemory() const noexcept override { return true; }
};

TEST_F (ProcessorInstanceTest, AnInstanceThatCouldNotPrepareLeavesItsPreparedFieldClear)
{
    // The ordinary product runs first as the counterpart: its field must be set, otherwise a field
    // that was never set would pass the second case.
    for (const bool shortOfMemory : { false, true })
    {
        SCOPED_TRACE (shortOfMemory ? "short of memory" : "prepared");
        aaxhost::InstanceProcedures p;
        p.createEffectParameters = reinterpret_cast<const void*> (
            shortOfMemory ? +[]() { return JuceAAX_Processor::CreateWith ([]() -> juce::AudioProcessor* { return new UnpreparedProduct(); }); }
                          : +[]() { return JuceAAX_Processor::CreateWith ([]() { return createPluginFilter(); }); });
        p.process = vantrel::aax::productProcedures().processProcedure;
        std::string error;
        auto instance = aaxhost::HostedInstance::create (p, aaxhost::InstanceConfig(), error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_EQ (instance->prepared(), ! shortOfMemory);
    }
}

// Stem formats the processor cannot take: the host gets -20009 when it inserts such an instance, and
// an instance whose host changes to them refuses as well and releases its prepared processor, which
// keeps the layout it had. An AudioSuite instance is inserted, and JUCE's query answers for it alone.
TEST_F (ProcessorInstanceTest, StemFormatsTheProcessorCannotTakeAreRefusedAndThePreparedProcessorReleased)
{
    constexpr AAX_EStemFormat fivePointOne = 0x00060006;
    struct Case
    {
        const char* what;
        AAX_EStemFormat input, output;
        bool audioSuite, accepted;
    };
    // Among these cases only equal mono or stereo formats on both sides are accepted. AudioSuite
    // changes nothing about that; it only changes what JUCE's query has to answer.
    const Case cases[] {
        { "stereo", stereoStem, stereoStem, false, true },
        { "mono", monoStem, monoStem, false, true },
        { "5.1", fivePointOne, fivePointOne, false, false },
        { "mono in, stereo out", monoStem, stereoStem, false, false },
        { "stereo in, mono out", stereoStem, monoStem, false, false },
        { "AudioSuite, stereo", stereoStem, stereoStem, true, true },
        { "AudioSuite, 5.1", fivePointOne, fivePointOne, true, false },
    };
    const auto procedures = vantrel::aax::productProcedures();
    aaxhost::InstanceProcedures p;
    p.createEffectParameters = procedures.createEffectParameters;
    p.process = procedures.processProcedure;
    p.sideChainField = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        aaxhost::InstanceConfig config;
        config.inputStemFormat = c.input;
        config.outputStemFormat = c.output;
        config.audioSuite = c.audioSuite;
        std::string error;
        const auto inserted = aaxhost::HostedInstance::create (p, config, error);
        EXPECT_EQ (inserted != nullptr, c.accepted) << error;
        // Insertion fails as a whole, so there is no instance to ask, and the error code can only
        // be found in the text.
        if (! c.accepted)
            EXPECT_NE (error.find ("(-20009)"), std::string::npos) << error;
        else if (inserted != nullptr)
        {
            auto& processor = wrapperOf (*inserted).getPluginInstance();
            // JUCE's query, which the first instance installed.
            const auto& query = juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn;
            ASSERT_NE (query, nullptr);
            EXPECT_EQ (query (processor), c.audioSuite);
            EXPECT_EQ (processor.getMainBusNumInputChannels(), vantrel::aax::stemFormatChannels (c.input));
        }

        // A prepared instance whose host changes to these formats.
        auto instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        auto& wrapper = wrapperOf (*instance);
        auto& own = dynamic_cast<vantrel::VantrelAudioProcessor&> (wrapper.getPluginInstance());
        ASSERT_TRUE (own.isAudioPrepared());
        instance->host().config.inputStemFormat = c.input;
        instance->host().config.outputStemFormat = c.output;
        instance->host().config.audioSuite = c.audioSuite;
        std::int32_t flag = 0;
        // The reset itself succeeds even when the formats are refused. The refusal shows in the
        // released processor and in the code from prepareForHostLayout.
        EXPECT_EQ (instance->session().parameters()->resetField (AAXClasses::preparedField, &flag, 4), AAX_SUCCESS);
        EXPECT_EQ (own.isAudioPrepared(), c.accepted);
        EXPECT_EQ (wrapper.prepareForHostLayout(), c.accepted ? AAX_SUCCESS : AAX_ERROR_UNIMPLEMENTED);
        // After a refusal the two outputs from insertion remain: 5.1 does not turn them into 6,
        // nor does stereo in, mono out turn them into 1.
        EXPECT_EQ (own.getMainBusNumOutputChannels(), c.accepted ? vantrel::aax::stemFormatChannels (c.output) : 2);
    }
    // The query knows only live instances.
    auto* gone = &wrapperOf (*insertInstance()).getPluginInstance();
    // The temporary instance was destroyed at the end of the previous statement, so the pointer no
    // longer refers to a processor. The query may only compare the address with those it knows and
    // must answer false.
    EXPECT_FALSE (JuceAAX_Processor::audioSuiteQuery (gone));
}

} // namespace
} // namespace vantrel::test
