/*
 * Turns result codes into exceptions: each code given to the checker runs through check(), which
 * returns on an accepted code and otherwise traces it and throws a ResultError.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_Exception.h"

#include "host/aax/Interfaces/AAX_Types.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_ResultText.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

namespace AAX::Exception
{
Any::Any (std::string message, std::string function, std::string line)
    : messageText (std::move (message)), functionText (std::move (function)), lineText (std::move (line))
{
    // Reads the member because the parameter has already been moved from.
    description = messageText;
    if (! functionText.empty())
        description += " func:" + functionText;
    if (! lineText.empty())
        description += " line:" + lineText;
}

ResultError::ResultError (AAX_Result resultCode) : Any (resultDescription (resultCode)), code (resultCode) {}
} // namespace AAX::Exception

AAX_CheckedResult::AAX_CheckedResult (AAX_Result code) : currentResult (code)
{
    check();
}

AAX_CheckedResult& AAX_CheckedResult::operator= (AAX_Result code)
{
    currentResult = code;
    check();
    return *this;
}

void AAX_CheckedResult::check()
{
    if (accepted.count (currentResult) != 0)
        return;
    AAX::Exception::ResultError error (currentResult);
    lastErrorResult = currentResult;
    // Reset before the throw, so a caller that catches finds success in current() and the rejected
    // code in lastError().
    currentResult = AAX_SUCCESS;
    traceToHost (AAX_eTracePriority_Normal, "AAX_CheckedResult - throwing %s", error.what().c_str());
    throw error;
}
