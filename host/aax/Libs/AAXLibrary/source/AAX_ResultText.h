// Names and descriptions of result codes, as traces and exceptions show them.
#pragma once

#include "host/aax/Interfaces/AAX_Errors.h"

#include <string>

// The code's name, or "<unknown error code>" for a code outside the table.
const char* resultCodeName (AAX_Result code) noexcept;
// The name, a blank and the code in decimal in parentheses: "AAX_ERROR_NULL_OBJECT (-20004)".
std::string resultDescription (AAX_Result code);
