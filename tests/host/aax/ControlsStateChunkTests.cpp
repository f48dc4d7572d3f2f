// The "Complete Controls State" chunk against a record built by hand from its layout, and damaged
// chunks from saved sessions.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/EffectSession.h"

#include <cstring>

namespace vantrel::test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// The header the plug-in writes: size, version -1, the host's fields, 'elck', the name.
Bytes handBuiltRecord (const Bytes& data)
{
    // The count in the first field covers the data alone, so the one-parameter record carries 20,
    // not 76. Whatever is not copied below stays zero, namely bytes 8 to 19 and the tail of the
    // name field, and the tests compare whole records, so the plug-in has to leave zeros there
    // too.
    Bytes record (56 + data.size(), 0);
    const auto size = std::uint32_t (data.size());
    std::memcpy (record.data(), &size, 4); // machine byte order
    const std::int32_t version = -1;
    std::memcpy (record.data() + 4, &version, 4);
    const std::uint32_t id = 0x656C636B;
    std::memcpy (record.data() + 20, &id, 4);
    const char name[] = "Complete Controls State";
    // Copies 23 characters without the terminator, which the zeroed record already supplies at
    // offset 47.
    std::memcpy (record.data() + 24, name, sizeof name - 1);
    std::copy (data.begin(), data.end(), record.begin() + 56);
    return record;
}

// Marker, then "d_12" with its zero byte padded to 8, then 0.5 as a big-endian double.
const Bytes oneParameterData { 0x01, 0x01, 0x01, 0x01, 0x64, 0x5F, 0x31, 0x32, 0x00, 0x00,
                               0x00, 0x00, 0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };

// Holds one effect and the session that drives it. A test may call open several times to get a new
// instance with other starting values.
class ChunkTest : public AAXHostTest
{
protected:
    // Replaces the host, the effect and the session. The session is built from the effect's host
    // reference, so the effect has to exist first. A failed ASSERT here returns from this helper
    // only, and the calling test carries on.
    void open (std::vector<TestParameterDef> definitions)
    {
        startHost();
        session.reset();
        effect = new TestEffect (std::move (definitions));
        session = std::make_unique<aaxhost::EffectSession> (effect->hostReference(), aaxhost::StandInInstanceHost::create());
        ASSERT_EQ (session->initialise(), 0);
    }
    void TearDown() override
    {
        // Without this the session would live until the fixture's members are destroyed, which is
        // after the base class has torn down.
        session.reset();
        AAXHostTest::TearDown();
    }
    // Gives -1 when the parameter is not found, a value no test here expects, so a wrong
    // identifier shows up as a failed comparison.
    float value (const char* id) const
    {
        AAX_IParameter* p = nullptr;
        float f = -1;
        if (effect->findParameter (id, &p) == 0)
            p->valueAsFloat (f);
        return f;
    }

    // The fixture never deletes this; open simply overwrites it, so a pointer kept from before a
    // second open must not be used.
    TestEffect* effect = nullptr;
    std::unique_ptr<aaxhost::EffectSession> session;
};

TEST_F (ChunkTest, WrittenChunkEqualsTheHandBuiltLayout)
{
    open ({ { "12", 0.5f } }); // the master bypass is there too, and left out of the chunk
    // Starts at -1 so that the check for 0 proves saveChunk set it.
    AAX_Result result = -1;
    const auto saved = session->saveChunk (controlsStateChunkId, result);
    ASSERT_EQ (result, 0);
    EXPECT_EQ (saved, handBuiltRecord (oneParameterData));

    // Read back into an instance that holds another value: byte-exact state returns.
    open ({ { "12", 0.125f } });
    // The instance holds 0.125 and the record 0.5, so a match before the restore would mean the
    // live values were not compared. Both numbers are exact in binary, which makes the equality
    // checks on floats below dependable.
    EXPECT_FALSE (session->chunkMatches (handBuiltRecord (oneParameterData)));
    EXPECT_EQ (session->restoreChunk (controlsStateChunkId, handBuiltRecord (oneParameterData)), 0);
    EXPECT_EQ (value ("12"), 0.5f);
    EXPECT_TRUE (session->chunkMatches (handBuiltRecord (oneParameterData)));
    EXPECT_EQ (session->saveChunk (controlsStateChunkId, result), handBuiltRecord (oneParameterData));
}

TEST_F (ChunkTest, EntrySizesFollowTheNameLength)
{
    struct Case
    {
        const char* name;
        std::int32_t size;
    };
    // Each sum is marker, padded name, value. The stored name is "d_", the identifier and a zero
    // byte, rounded up to four: "7" needs 4 bytes, "12" needs 5 and takes 8, "12345" needs exactly
    // 8, and "123456" needs 9 and takes 12.
    for (const auto& c : { Case { "7", 4 + 4 + 8 }, Case { "12", 4 + 8 + 8 }, Case { "12345", 4 + 8 + 8 }, Case { "123456", 4 + 12 + 8 } })
    {
        AAX_CChunkDataParser parser;
        parser.addDouble (c.name, 1.0);
        EXPECT_EQ (parser.size(), c.size) << c.name;
    }
    AAX_CChunkDataParser empty;
    EXPECT_EQ (empty.size(), 4);

    // Every entry kind, written then read: the text pads to four bytes and the next entry follows.
    AAX_CChunkDataParser parser;
    parser.addText ("t", "ab");
    parser.addInt32 ("n", -2);
    parser.addDouble ("d", -0.25);
    // Sized after the last add, because writeChunk receives only a reference to the header and
    // cannot tell how much room follows it. Here the data takes 4 + 8 + 8 + 12 = 32 bytes.
    Bytes record (56 + std::size_t (parser.size()), 0);
    auto* r = reinterpret_cast<AAX_SPlugInChunk*> (record.data());
    ASSERT_EQ (parser.writeChunk (*r), 0);
    const Bytes data (record.begin() + 56, record.end());
    // Numbers are stored high byte first: -2 becomes FF FF FF FE and -0.25 starts with BF D0. The
    // text "ab" takes three bytes with its zero and is padded to four.
    const Bytes expected { 0x01, 0x01, 0x01, 0x01, 'r', '_', 't', 0, 'a', 'b', 0, 0, 'l', '_', 'n', 0, 0xFF, 0xFF, 0xFF, 0xFE,
                           'd', '_', 'd', 0, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (data, expected);
    EXPECT_EQ (r->fSize, 32);

    AAX_CChunkDataParser reader;
    ASSERT_EQ (reader.readData (data.data(), data.size()), 0);
    AAX_CString text;
    std::int32_t n = 0;
    double d = 0;
    EXPECT_TRUE (reader.findText ("t", text));
    EXPECT_EQ (text.std(), "ab");
    EXPECT_TRUE (reader.findInt32 ("n", n));
    EXPECT_EQ (n, -2);
    EXPECT_TRUE (reader.findDouble ("d", d));
    EXPECT_EQ (d, -0.25);
    // An entry is found by kind as well as name: "t" exists, but as text, so asking for a double
    // fails.
    EXPECT_FALSE (reader.findDouble ("t", d));
}

TEST_F (ChunkTest, NoChunkedParametersGiveTheMarkerAlone)
{
    open ({});
    AAX_Result result = -1;
    const auto saved = session->saveChunk (controlsStateChunkId, result);
    ASSERT_EQ (result, 0);
    EXPECT_EQ (saved, handBuiltRecord ({ 1, 1, 1, 1 }));
    AAX_CChunkDataParser reader;
    // A marker with nothing after it is a valid chunk with no entries, not an error.
    EXPECT_EQ (reader.readData (saved.data() + 56, 4), 0);
    EXPECT_TRUE (reader.entries().empty());
}

TEST_F (ChunkTest, HostOperationsOnOtherChunks)
{
    open ({ { "1", 0.0f } });
    // The odd starting values of id, and of size below, show that a refused call writes zero to
    // its output instead of leaving it alone.
    AAX_CTypeID id = 9;
    std::int32_t count = 0;
    EXPECT_EQ (effect->chunkCount (&count), 0);
    EXPECT_EQ (count, 1);
    EXPECT_EQ (effect->chunkIdAt (0, &id), 0);
    EXPECT_EQ (id, controlsStateChunkId);
    EXPECT_EQ (effect->chunkIdAt (1, &id), -20006);
    EXPECT_EQ (id, 0u);
    std::uint32_t size = 7;
    EXPECT_EQ (effect->chunkSize (fourCharCode ("juce"), &size), -20007);
    EXPECT_EQ (size, 0u);
    auto other = aaxhost::makeChunkRecord (fourCharCode ("juce"), { 1, 2, 3 });
    EXPECT_EQ (effect->fillChunk (fourCharCode ("juce"), reinterpret_cast<AAX_SPlugInChunk*> (other.data())), -20007);
    EXPECT_EQ (session->restoreChunk (fourCharCode ("juce"), other), -20007);
    EXPECT_TRUE (session->chunkMatches (other)); // not ours: counts as equal

    // Filling without asking for the size first is refused, and writes nothing.
    auto record = aaxhost::makeChunkRecord (controlsStateChunkId, Bytes (64, 0xAA));
    // The only size request in this test named another chunk, so none has been made for this one.
    // The 0xAA filling makes a write to the first data byte visible.
    EXPECT_EQ (effect->fillChunk (controlsStateChunkId, reinterpret_cast<AAX_SPlugInChunk*> (record.data())), -20008);
    EXPECT_EQ (record[56], 0xAA);
    EXPECT_EQ (effect->applyChunk (controlsStateChunkId, nullptr), AAX_ERROR_NULL_ARGUMENT);
}

TEST_F (ChunkTest, DamagedChunksAreRefusedWholeAndChangeNothing)
{
    open ({ { "1", 0.25f }, { "2", 0.5f }, { "3", 0.75f } });
    AAX_Result result = -1;
    const auto saved = session->saveChunk (controlsStateChunkId, result);
    ASSERT_EQ (result, 0);
    // Every name here has one character, so each entry is 4 + 8 bytes and the data is 4 + 3 * 12 =
    // 40. The cut positions below rely on this.
    ASSERT_EQ (saved.size(), 56u + 40u);
    const Bytes data (saved.begin() + 56, saved.end()); // the marker and three 12-byte entries

    struct Case
    {
        const char* what;
        Bytes data;
        AAX_Result result;
        std::vector<float> values; // of "1", "2", "3" after applying to an instance holding 0, 0, 0
    };
    auto cut = [&data] (std::size_t n) { return Bytes (data.begin(), data.begin() + std::ptrdiff_t (n)); };
    auto withTrailing = data;
    // Twelve zeros are as long as a real entry, so the reader must take them as the end and not as
    // a fourth parameter.
    withTrailing.insert (withTrailing.end(), 12, 0);
    auto badMarker = data;
    badMarker[0] = 2;
    // Keeps the marker and one good entry, then adds a name that never reaches a zero byte. The
    // good entry must not be applied either.
    auto endlessName = cut (4 + 12);
    endlessName.insert (endlessName.end(), 300, 'x');
    // A cut is accepted only on an entry boundary. At 28 bytes two entries are whole, so "3" keeps
    // its 0; at 36 the third value has four of its eight bytes, and nothing is applied. No data at
    // all is accepted, while three bytes of marker are not.
    const std::vector<Case> cases {
        { "intact", data, 0, { 0.25f, 0.5f, 0.75f } },
        { "cut inside the third value", cut (4 + 24 + 4 + 4), -20026, { 0.0f, 0.0f, 0.0f } },
        { "cut inside the second name", cut (4 + 12 + 2), -20026, { 0.0f, 0.0f, 0.0f } },
        { "cut after the second entry", cut (4 + 24), 0, { 0.25f, 0.5f, 0.0f } },
        { "marker only", cut (4), 0, { 0.0f, 0.0f, 0.0f } },
        { "shorter than the marker", cut (3), -20026, { 0.0f, 0.0f, 0.0f } },
        { "empty", {}, 0, { 0.0f, 0.0f, 0.0f } },
        { "wrong marker", badMarker, -20026, { 0.0f, 0.0f, 0.0f } },
        { "zero bytes after the entries", withTrailing, 0, { 0.25f, 0.5f, 0.75f } },
        { "name without its end", endlessName, -20026, { 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        // Each case needs a new instance at zero, or values restored by an earlier case would hide
        // a partial restore.
        open ({ { "1", 0.0f }, { "2", 0.0f }, { "3", 0.0f } });
        EXPECT_EQ (session->restoreChunk (controlsStateChunkId, aaxhost::makeChunkRecord (controlsStateChunkId, c.data)), c.result)
            << c.what;
        // The extra parentheses stop the preprocessor from splitting the braced list at its
        // commas.
        EXPECT_EQ ((std::vector<float> { value ("1"), value ("2"), value ("3") }), c.values) << c.what;
    }
}

TEST_F (ChunkTest, UnusableStoredValuesAreIgnored)
{
    open ({ { "1", 0.5f } });
    struct Case
    {
        const char* what;
        std::uint64_t bits;
    };
    // The last pattern is 2 to the power 128, finite as a double but just above the largest float.
    const Case cases[] { { "not a number", 0x7FF8000000000000ull }, { "infinite", 0x7FF0000000000000ull },
                         { "beyond float", 0x47F0000000000000ull } };
    for (const auto& c : cases)
    {
        Bytes data { 1, 1, 1, 1, 'd', '_', '1', 0 };
        // Appends the value from its top byte down, the order in which the chunk stores doubles.
        for (int i = 7; i >= 0; --i)
            data.push_back (std::uint8_t (c.bits >> (8 * i)));
        // The restore still reports success, since the layout is sound and only the value is
        // dropped. The instance is not reopened between cases, so 0.5 has to survive all three.
        EXPECT_EQ (session->restoreChunk (controlsStateChunkId, aaxhost::makeChunkRecord (controlsStateChunkId, data)), 0) << c.what;
        EXPECT_EQ (value ("1"), 0.5f) << c.what;
        EXPECT_FALSE (session->chunkMatches (aaxhost::makeChunkRecord (controlsStateChunkId, data))) << c.what;
    }
}

TEST_F (ChunkTest, AChunkLackingAParameterDiffers)
{
    open ({ { "1", 0.25f }, { "12", 0.5f } });
    // The chunk agrees on "12" and says nothing of "1"; the missing entry alone makes it differ.
    EXPECT_FALSE (session->chunkMatches (handBuiltRecord (oneParameterData)));
    // The bypass is excluded: changing it leaves the chunk equal.
    AAX_Result result = -1;
    const auto saved = session->saveChunk (controlsStateChunkId, result);
    effect->updateParameterNormalised (masterBypassParameterId, 1.0, 0);
    EXPECT_TRUE (session->chunkMatches (saved));
    effect->updateParameterNormalised ("1", 1.0, 0);
    EXPECT_FALSE (session->chunkMatches (saved));
}
} // namespace
} // namespace vantrel::test
