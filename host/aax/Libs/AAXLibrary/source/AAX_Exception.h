// The layer's two exception classes and the checker that turns an unexpected result code into one.
// Exceptions never cross the module boundary: the entry points turn them back into result codes.
#pragma once

#include "host/aax/Interfaces/AAX_Errors.h"

#include <set>
#include <string>

namespace AAX::Exception
{
// A failure with its message, the function and line it came from, and the description composed
// once from them.
class Any
{
public:
    Any (std::string message, std::string function = {}, std::string line = {});
    virtual ~Any() = default;

    const std::string& message() const noexcept { return messageText; }
    const std::string& function() const noexcept { return functionText; }
    const std::string& line() const noexcept { return lineText; }
    const std::string& what() const noexcept { return description; }

private:
    std::string messageText, functionText, lineText, description;
};

// A host or layer operation answered a code that was not accepted.
class ResultError : public Any
{
public:
    explicit ResultError (AAX_Result code);
    AAX_Result result() const noexcept { return code; }

private:
    AAX_Result code;
};
} // namespace AAX::Exception

// Holds the result of the last operation; any code outside the accepted set is traced and thrown.
class AAX_CheckedResult
{
public:
    explicit AAX_CheckedResult (AAX_Result code = AAX_SUCCESS);
    AAX_CheckedResult& operator= (AAX_Result code);

    // Adds a code that counts as success besides 0.
    void accept (AAX_Result code) { accepted.insert (code); }

    AAX_Result current() const noexcept { return currentResult; }
    AAX_Result lastError() const noexcept { return lastErrorResult; }

private:
    void check();

    AAX_Result currentResult;
    AAX_Result lastErrorResult = AAX_SUCCESS;
    std::set<AAX_Result> accepted { AAX_SUCCESS };
};
