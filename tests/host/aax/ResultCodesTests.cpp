// Result-code names and descriptions, the layer's exceptions and the checked result.
#include "host/aax/Libs/AAXLibrary/source/AAX_Exception.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_ResultText.h"
#include "tests/host/aax/AAXTestSupport.h"

namespace vantrel::test
{
namespace
{
// Pins down how numeric results become text and exceptions. The table below feeds the description
// test, a sweep over the code range checks the bare names, and the last two tests follow a code
// into a thrown error. There the text seen in the exception and in the trace is the same "NAME
// (code)" form that the table fixes.
struct CodeCase
{
    AAX_Result code;
    const char* description;
};

// The last four rows must fall back to the unknown text: -20000 and -20047 sit one step outside
// the named range at either end, while 1 and -333 lie far from it.
const CodeCase codeCases[] {
    { 0, "AAX_SUCCESS (0)" },
    { -20001, "AAX_ERROR_INVALID_PARAMETER_ID (-20001)" },
    { -20004, "AAX_ERROR_NULL_OBJECT (-20004)" },
    { -20009, "AAX_ERROR_UNIMPLEMENTED (-20009)" },
    { -20026, "AAX_ERROR_MALFORMED_CHUNK (-20026)" },
    { -20028, "AAX_RESULT_NEW_PACKET_POSTED (-20028)" },
    { -20030, "AAX_ERROR_PLUGIN_NULL_PARAMETER (-20030)" },
    { -20039, "AAX_ERROR_PROPERTY_UNDEFINED (-20039)" },
    { -20042, "AAX_ERROR_UNKNOWN_EXCEPTION (-20042)" },
    { -20046, "AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW (-20046)" },
    { 1, "<unknown error code> (1)" },
    { -20000, "<unknown error code> (-20000)" },
    { -20047, "<unknown error code> (-20047)" },
    { -333, "<unknown error code> (-333)" },
};

TEST (ResultCodes, DescriptionIsNameAndCodeInParentheses)
{
    for (const auto& c : codeCases)
        EXPECT_EQ (resultDescription (c.code), c.description) << c.code;
}

TEST (ResultCodes, EveryCodeOfTheRangeHasItsOwnName)
{
    std::set<std::string> names;
    for (AAX_Result code = -20001; code >= -20046; --code)
    {
        const std::string name = resultCodeName (code);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that the "<unknown error code>" fallback fails. The prefix stops at "AAX_" because
        // -20028 is named AAX_RESULT_, not AAX_ERROR_.
        EXPECT_EQ (name.rfind ("AAX_", 0), 0u) << code;
        names.insert (name);
    }
    // The set drops duplicates, so 46 entries for the 46 codes from -20001 down to -20046 mean
    // that no two share a name.
    EXPECT_EQ (names.size(), 46u);
    EXPECT_EQ (AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW, -20046);
}

TEST (AAXException, DescriptionJoinsMessageFunctionAndLine)
{
    struct Case
    {
        const char* message;
        const char* function;
        const char* line;
        const char* expected;
    };
    // An empty function or line drops its label as well as its value, leaving no stray space.
    const Case cases[] {
        { "broken", "", "", "broken" },
        { "broken", "doIt", "", "broken func:doIt" },
        { "broken", "", "42", "broken line:42" },
        { "broken", "doIt", "42", "broken func:doIt line:42" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AAX::Exception::Any (c.message, c.function, c.line).what(), c.expected);

    const AAX::Exception::ResultError error (-20004);
    EXPECT_EQ (error.what(), "AAX_ERROR_NULL_OBJECT (-20004)");
    EXPECT_EQ (error.result(), -20004);
}

class CheckedResultTest : public AAXHostTest
{
};

TEST_F (CheckedResultTest, SuccessPassesAndAnyOtherCodeIsTracedThenThrown)
{
    startHost();
    EXPECT_NO_THROW (AAX_CheckedResult { 0 });
    AAX_CheckedResult checked;
    try
    {
        checked = -20009;
        FAIL() << "no exception";
    }
    catch (const AAX::Exception::ResultError& e)
    {
        EXPECT_EQ (e.result(), -20009);
        EXPECT_EQ (e.what(), "AAX_ERROR_UNIMPLEMENTED (-20009)");
    }
    // The failing code is kept only as the last error; the current result still holds its initial
    // 0.
    EXPECT_EQ (checked.current(), 0);
    EXPECT_EQ (checked.lastError(), -20009);
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0], "0x04000000 AAX_CheckedResult - throwing AAX_ERROR_UNIMPLEMENTED (-20009)");

    // Once accepted, a nonzero code is assigned without throwing.
    checked.accept (-20028);
    EXPECT_NO_THROW (checked = -20028);
}
} // namespace
} // namespace vantrel::test
