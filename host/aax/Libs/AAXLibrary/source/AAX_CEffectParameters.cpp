/*
 * Answers the host's calls on one plug-in instance: finds parameters by identifier, reads or
 * changes them, and saves, restores and compares their state. `initialise` comes first: it builds
 * the host proxies, links them to the parameter manager and dispatcher, then lets the derived
 * effect add parameters. A value arriving through the update calls is stored under the
 * dispatcher's lock, marked dirty for its packets and counted as a change. State passes through
 * one shared parser, filled from the parameters for saving and from the chunk for restoring or
 * comparing. Saving takes two calls, `chunkSize` and then `fillChunk`, which must arrive at the
 * same size.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectParameters.h"

#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Host values are normalised positions: anything not finite is refused rather than clamped.
bool isUsableNormalised (double value) { return std::isfinite (value); }

// A stored double narrowed to float, when it fits.
bool narrowToFloat (double stored, float& out)
{
    // The range test has to precede the cast, because converting a double beyond float's range is
    // undefined: 1e39 is refused, the largest float being about 3.4e38. On refusal `out` keeps its
    // old value.
    if (! std::isfinite (stored) || std::fabs (stored) > double (std::numeric_limits<float>::max()))
        return false;
    out = float (stored);
    return true;
}
} // namespace

AAX_CEffectParameters::~AAX_CEffectParameters()
{
    // Parameters go before the proxies because the manager was handed a plain pointer to the
    // automation delegate. Left to member destruction the proxies would go first, as they are
    // declared after the manager.
    excluded.clear();
    parameterManager.removeAll();
    // A host that never uninitialised still gets its interfaces back.
    automationProxy.reset();
    transportProxy.reset();
    controllerProxy.reset();
}

ACFRESULT AAX_CEffectParameters::internalQueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_NOINTERFACE;
    for (const auto& own : { IID_AAX_IACFEffectParameters, IID_AAX_IACFEffectParameters_V2, IID_AAX_IACFEffectParameters_V3,
                             IID_AAX_IACFEffectParameters_V4 })
    {
        if (iid == own)
        {
            *out = static_cast<AAX_IACFEffectParameters_V4*> (this);
            // The caller receives a reference it must release, counted on the outer unknown.
            AddRef();
            return ACF_OK;
        }
    }
    return CACFUnknown::internalQueryInterface (iid, out);
}

AAX_Result AAX_CEffectParameters::initialise (IACFUnknown* hostController)
{
    // The host's call: short of memory it hears so, and nothing is thrown back to it.
    try
    {
        controllerProxy = std::make_unique<AAX_VController> (hostController);
        automationProxy = std::make_unique<AAX_VAutomationDelegate> (hostController);
        transportProxy = std::make_unique<AAX_VTransport> (hostController);
        // The manager and the dispatcher get plain pointers into the unique_ptr members, so both
        // proxies must exist by now and outlast that use.
        parameterManager.setAutomationDelegate (automationProxy.get());
        dispatcher.initialise (controllerProxy.get(), this);

        // The derived effect adds its parameters here, with the delegate already set. A failure is
        // passed on unchanged, and the proxies stay in place for `uninitialise` or the destructor
        // to free.
        if (const auto result = initialiseEffect(); result != AAX_SUCCESS)
            return result;

        AAX_CString bypass;
        // Runs after `initialiseEffect` because the bypass can be found only once it has been
        // added. Its identifier joins the exclusions, so bypass is not saved, restored or compared
        // with the chunk.
        masterBypassId (&bypass);
        excluded.insert (bypass.std());
        return AAX_SUCCESS;
    }
    catch (const std::bad_alloc&)
    {
        return ACF_E_OUTOFMEMORY;
    }
}

AAX_Result AAX_CEffectParameters::uninitialise()
{
    // Teardown order matters: parameters go first, then the dispatcher's controller pointer is
    // cleared, and only then are the proxies behind them freed.
    parameterManager.removeAll();
    dispatcher.initialise (nullptr, this);
    automationProxy.reset();
    transportProxy.reset();
    controllerProxy.reset();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size)
{
    // The payload is read only when at least four bytes came with it; other notifications and
    // short payloads are ignored and still report success.
    if (type == AAX_eNotificationEvent_ASPreviewState && data != nullptr && size >= 4)
    {
        if (auto* preview = parameterManager.find (previewParameterId))
        {
            std::int32_t state = 0;
            // Copied rather than read through a cast, since the host's buffer need not be aligned
            // for an int32.
            std::memcpy (&state, data, 4);
            preview->setValueBool (state != 0);
        }
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterCount (std::int32_t* outCount)
{
    if (outCount == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outCount = parameterManager.count();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::masterBypassId (AAX_IString* outId)
{
    if (outId == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // An effect without a bypass parameter still gets success, so the result alone does not tell
    // whether there is one.
    outId->set (parameterManager.find (masterBypassParameterId) != nullptr ? masterBypassParameterId : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::isParameterAutomatable (AAX_CParamID id, AAX_CBoolean* outFlag)
{
    if (outFlag == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outFlag = 0;
    // The flag was cleared before the lookup, so an unknown identifier leaves 0 behind along with
    // the error.
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *outFlag = p->isAutomatable() ? 1 : 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterStepCount (AAX_CParamID id, std::int32_t* outCount)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outCount == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    if (p->stepCount() < 0)
        return AAX_ERROR_SIGNED_INT_OVERFLOW;
    *outCount = p->stepCount();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterName (AAX_CParamID id, AAX_IString* outName)
{
    if (outName == nullptr)
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    // Unlike the value calls, the two name calls do not treat an unknown identifier as an error.
    const auto* p = parameterManager.find (id);
    outName->set (p != nullptr ? p->name().get() : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length)
{
    if (outName == nullptr)
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
    {
        outName->set ("");
        return AAX_SUCCESS;
    }
    // The short name may hold several variants, one per line, and the call picks one for the width
    // asked for. With Output, Outp and Out on three lines and a length of 5, Output is too long
    // and Outp, at 4, beats Out.
    std::string shortened = p->shortenedName (length).get();
    if (shortened.empty())
        return AAX_SUCCESS;
    shortened.resize (std::min<std::size_t> (shortened.size(), 255));

    // The longest line that fits, the first of equally long ones.
    const std::string* best = nullptr;
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (true)
    {
        const auto lineEnd = shortened.find ('\n', from);
        lines.push_back (shortened.substr (from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from));
        if (lineEnd == std::string::npos)
            break;
        from = lineEnd + 1;
    }
    // Sizes are compared as signed 64-bit values, so a negative length fits no line instead of
    // turning into a huge unsigned number. `best` points into `lines`, which must not grow from
    // here on.
    for (const auto& line : lines)
        if (std::int64_t (line.size()) <= length && (best == nullptr || line.size() > best->size()))
            best = &line;

    // When no line fits a length of 1 or more, the first line is longer than that length, so
    // cutting the whole text stays inside it and brings in no line break: Output at length 3 gives
    // Out.
    if (best != nullptr)
        outName->set (best->c_str());
    else if (length < 1)
        outName->set ("");
    else
        outName->set (shortened.substr (0, std::size_t (length)).c_str());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterDefaultNormalised (AAX_CParamID id, double* outValue)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outValue == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outValue = p->normalisedDefault();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::setParameterDefaultNormalised (AAX_CParamID id, double value)
{
    auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Only finiteness is checked here; a value such as 1.5 goes on to the parameter as it is.
    if (! isUsableNormalised (value))
        return AAX_ERROR_INVALID_ARGUMENT;
    p->setNormalisedDefault (value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterType (AAX_CParamID id, std::int32_t* outType)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outType == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outType = p->type();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterOrientation (AAX_CParamID id, std::int32_t* outOrientation)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outOrientation == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outOrientation = p->orientation();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::findParameter (AAX_CParamID id, AAX_IParameter** outParameter)
{
    auto* p = parameterManager.find (id);
    // A null output turns the call into a plain existence test; otherwise an unknown identifier
    // writes null as well as returning the error.
    if (outParameter != nullptr)
        *outParameter = p;
    return p != nullptr ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::parameterIndex (AAX_CParamID id, std::int32_t* outIndex)
{
    const auto index = parameterManager.indexOf (id);
    if (outIndex != nullptr)
        *outIndex = index;
    return index < 0 ? AAX_ERROR_INVALID_PARAMETER_ID : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterIdAt (std::int32_t index, AAX_IString* outId)
{
    if (outId == nullptr)
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    const auto* p = parameterManager.at (index);
    outId->set (p != nullptr ? p->identifier() : "");
    return p != nullptr ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::parameterValueInfo (AAX_CParamID, std::int32_t, std::int32_t* outValue)
{
    if (outValue != nullptr)
        *outValue = 0;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result AAX_CEffectParameters::parameterValueFromText (AAX_CParamID id, double* outValue, const AAX_IString& text)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Parsed into a local first, so text the parameter cannot read leaves the caller's value
    // unchanged.
    double normalised = 0.0;
    if (outValue == nullptr || ! p->normalisedFromText (text, normalised))
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    *outValue = normalised;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterTextFromValue (AAX_CParamID id, double value, AAX_IString* outText, std::int32_t maxChars)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Converts the caller's value, not the parameter's current one, which is what
    // `parameterValueText` shows.
    if (outText == nullptr || ! p->textFromNormalisedOfLength (value, maxChars, *outText))
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterValueText (AAX_CParamID id, AAX_IString* outText, std::int32_t maxChars)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outText == nullptr)
        return AAX_ERROR_INVALID_STRING_CONVERSION;
    p->valueTextOfLength (maxChars, *outText);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::parameterNormalised (AAX_CParamID id, double* outValue)
{
    const auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (outValue == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outValue = p->normalisedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::setParameterNormalised (AAX_CParamID id, double value)
{
    auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (! isUsableNormalised (value))
        return AAX_ERROR_INVALID_ARGUMENT;
    // Hands the value to the parameter without marking packets or raising the change count here;
    // `updateParameterNormalised` does both.
    p->setNormalisedValue (value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::setParameterNormalisedDelta (AAX_CParamID id, double delta)
{
    double current = 0.0;
    if (const auto result = parameterNormalised (id, &current); result != AAX_SUCCESS)
        return result;
    if (! isUsableNormalised (delta))
        return AAX_ERROR_INVALID_ARGUMENT;
    // The sum is clamped where an absolute value is not: 0.9 plus 0.25 is 1.15 and sets 1.0, while
    // 0.1 minus 0.3 sets 0.0.
    return setParameterNormalised (id, std::clamp (current + delta, 0.0, 1.0));
}

AAX_Result AAX_CEffectParameters::touchParameter (AAX_CParamID id)
{
    auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    p->touch();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::releaseParameter (AAX_CParamID id)
{
    auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    p->release();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::updateParameterTouch (AAX_CParamID, AAX_CBoolean)
{
    // Succeeds without a lookup, even for an unknown identifier.
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::updateParameterNormalised (AAX_CParamID id, double value, std::int32_t)
{
    auto* p = parameterManager.find (id);
    if (p == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (! isUsableNormalised (value))
        return AAX_ERROR_INVALID_ARGUMENT;
    // Dispatch may run on another host thread and reads the value for its packets.
    RecursiveOwnerMutex::Guard guard (dispatcher.mutex());
    // Has to be read before the update, which overwrites it, and under the same lock so that no
    // other update through this call slips in between.
    const double noted = p->normalisedValue();
    // The value is stored before its packets are marked, both under one lock, so a dispatch
    // holding that lock cannot meet the mark with the old value.
    p->updateNormalisedValue (value);
    const auto result = dispatcher.setDirty (id);
    // The comparison is with the value asked for, not with what the parameter made of it, and the
    // count rises even when `setDirty` failed.
    if (noted != value || std::isnan (noted))
        ++changes;
    return result;
}

AAX_Result AAX_CEffectParameters::updateParameterNormalisedDelta (AAX_CParamID id, double delta)
{
    double current = 0.0;
    if (const auto result = parameterNormalised (id, &current); result != AAX_SUCCESS)
        return result;
    if (! isUsableNormalised (delta))
        return AAX_ERROR_INVALID_ARGUMENT;
    // Ends in the absolute update, so the delta form also marks packets and counts the change.
    return updateParameterNormalised (id, std::clamp (current + delta, 0.0, 1.0), 0);
}

AAX_Result AAX_CEffectParameters::dispatchPackets()
{
    return dispatcher.dispatch();
}

AAX_Result AAX_CEffectParameters::resetField (AAX_CFieldIndex, void* data, std::uint32_t size)
{
    // Fills the field with zero bytes whatever its index, so a field that must start from anything
    // else needs an override.
    if (data != nullptr)
        std::memset (data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::changeCount (std::int32_t* outCount)
{
    // The counter is read once, so the test and the output agree. Past 2147483647 it wraps to a
    // negative number, and then the caller's number stays untouched although the result is
    // success.
    if (const auto count = changes.load(); outCount != nullptr && count >= 0)
        *outCount = count;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::operation43 (std::intptr_t, std::intptr_t, std::intptr_t, std::int32_t* out)
{
    if (out != nullptr)
        *out = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::updatePageTable (std::uint32_t tableType, std::int32_t tableSize, std::intptr_t,
                                                   IACFUnknown* hostPageTable)
{
    AAX_VPageTable table (hostPageTable);
    // A host table without version 1 is no error: the call succeeds without asking the effect.
    // Otherwise the outcome is that of `fillPageTable`.
    return table.hasVersion1() ? fillPageTable (tableType, tableSize, table) : AAX_SUCCESS;
}

//==============================================================================
AAX_Result AAX_CEffectParameters::chunkCount (std::int32_t* outCount)
{
    if (outCount == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outCount = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::chunkIdAt (std::int32_t index, AAX_CTypeID* outId)
{
    if (outId == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outId = index == 0 ? controlsStateChunkId : 0;
    // Index 0 is the one valid index, matching the count of 1 above; any other writes 0 and
    // reports an error.
    return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_CEffectParameters::HeldValue AAX_CEffectParameters::readHeldValue (const AAX_IParameter& parameter)
{
    // The host's update road writes values on its threads under the dispatcher's lock; a chunk
    // read on the main thread meanwhile takes each value whole under it.
    RecursiveOwnerMutex::Guard guard (dispatcher.mutex());
    // The forms are tried in a fixed order and the first one the parameter accepts wins, so a
    // parameter readable both as float and as text is held as float. Saving and comparing both
    // depend on this order, since it decides which type of entry is written and looked up. If none
    // is accepted, `form` stays `none`.
    HeldValue held;
    if (parameter.valueAsFloat (held.f))
        held.form = HeldValue::asFloat;
    else if (parameter.valueAsInt32 (held.n))
        held.form = HeldValue::asInt32;
    else if (parameter.valueAsBool (held.b))
        held.form = HeldValue::asBool;
    else if (parameter.valueAsDouble (held.d))
        held.form = HeldValue::asDouble;
    else if (parameter.valueAsText (&held.text))
        held.form = HeldValue::asText;
    return held;
}

void AAX_CEffectParameters::fillParserFromParameters()
{
    // The parser is reused between calls, so entries left by an earlier save or read have to go
    // first.
    parser.clear();
    for (std::int32_t i = 0; i < parameterManager.count(); ++i)
    {
        const auto* parameter = parameterManager.at (i);
        if (parameter == nullptr)
        {
            AAX_ASSERT (NULL != parameter);
            continue;
        }
        if (! isChunked (*parameter))
            continue;
        const auto held = readHeldValue (*parameter);
        // Five forms share three entry types: float and double become doubles, int32 and bool
        // become int32, text stays text. `parametersMatchParser` has to look entries up in the
        // same types.
        if (held.form == HeldValue::asFloat)
            parser.addDouble (parameter->identifier(), double (held.f));
        else if (held.form == HeldValue::asInt32)
            parser.addInt32 (parameter->identifier(), held.n);
        else if (held.form == HeldValue::asBool)
            parser.addInt32 (parameter->identifier(), held.b ? 1 : 0);
        else if (held.form == HeldValue::asDouble)
            parser.addDouble (parameter->identifier(), held.d);
        else if (held.form == HeldValue::asText)
            parser.addText (parameter->identifier(), held.text.get());
    }
}

AAX_Result AAX_CEffectParameters::chunkSize (AAX_CTypeID id, std::uint32_t* outSize)
{
    if (outSize == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    if (id != controlsStateChunkId)
    {
        *outSize = 0;
        return AAX_ERROR_INVALID_CHUNK_ID;
    }
    fillParserFromParameters();
    rememberedChunkSize = parser.size();
    // A negative size would become a huge number in the unsigned output, so it is refused before
    // the conversion.
    if (rememberedChunkSize < 0)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    *outSize = std::uint32_t (rememberedChunkSize);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::fillChunk (AAX_CTypeID id, AAX_SPlugInChunk* chunk)
{
    if (id != controlsStateChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Filled afresh because values may have changed since `chunkSize`, and the parser may have
    // been used for another chunk in between.
    fillParserFromParameters();
    // The host allocated the record for the size it asked for last; any other size would overrun it.
    if (parser.size() != rememberedChunkSize || rememberedChunkSize == 0)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fVersion = parser.version();
    std::memset (chunk->fName, 0, sizeof chunk->fName);
    // The copy stops one byte short of the field, so a zero from the memset ends the name whatever
    // its length.
    std::strncpy (chunk->fName, controlsStateChunkName, sizeof chunk->fName - 1);
    return parser.writeChunk (*chunk);
}

// One walk serves restoring and comparing, so both look up the same entries. With `apply` it
// writes each usable entry, does not stop early and returns true; without it nothing is written
// and the first difference ends the walk with false. Parameters that are excluded or have no
// readable form are passed over.
bool AAX_CEffectParameters::parametersMatchParser (bool apply)
{
    for (std::int32_t i = 0; i < parameterManager.count(); ++i)
    {
        auto* parameter = parameterManager.at (i);
        if (parameter == nullptr || ! isChunked (*parameter))
            continue;
        const char* id = parameter->identifier();
        // The parameter's own form, not the chunk, decides which type of entry is looked up.
        const auto held = readHeldValue (*parameter);
        const float f = held.f;
        const std::int32_t n = held.n;
        const bool b = held.b;
        const double d = held.d;
        const AAX_CString& text = held.text;
        bool matches = true;
        if (held.form == HeldValue::asFloat)
        {
            double stored = 0;
            float narrowed = 0;
            // Floats were saved as doubles, which is exact, so narrowing gives back the same
            // float. An entry that is missing, not finite or too large is skipped on restore and
            // counts as different on compare.
            const bool readable = parser.findDouble (id, stored) && narrowToFloat (stored, narrowed);
            if (apply && readable)
                parameter->setValueFloat (narrowed);
            matches = readable && narrowed == f;
        }
        else if (held.form == HeldValue::asInt32)
        {
            std::int32_t stored = 0;
            const bool found = parser.findInt32 (id, stored);
            if (apply && found)
                parameter->setValueInt32 (stored);
            matches = found && stored == n;
        }
        else if (held.form == HeldValue::asBool)
        {
            std::int32_t stored = 0;
            const bool found = parser.findInt32 (id, stored);
            if (apply && found)
                parameter->setValueBool (stored != 0);
            // Saved as 1 or 0, but any nonzero entry reads as true, so a stored 2 matches a
            // parameter that is on.
            matches = found && (stored != 0) == b;
        }
        else if (held.form == HeldValue::asDouble)
        {
            double stored = 0;
            const bool found = parser.findDouble (id, stored) && std::isfinite (stored);
            if (apply && found)
                parameter->setValueDouble (stored);
            // Compared at float precision, so 0.1 against 0.1000000000001 is no difference,
            // although restoring passes on the full double.
            matches = found && float (stored) == float (d);
        }
        else if (held.form == HeldValue::asText)
        {
            AAX_CString stored;
            const bool found = parser.findText (id, stored);
            if (apply && found)
                parameter->setValueText (stored);
            matches = found && stored.equals (text);
        }
        if (! apply && ! matches)
            return false;
    }
    return true;
}

AAX_Result AAX_CEffectParameters::applyChunk (AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    if (id != controlsStateChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // A damaged chunk is refused whole and changes nothing; an intact one sets what it holds and
    // parameters without a usable entry keep theirs.
    const auto result = parser.readChunk (*chunk);
    if (result != AAX_SUCCESS)
        return result;
    parametersMatchParser (true);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::compareChunk (const AAX_SPlugInChunk* chunk, AAX_CBoolean* outEqual)
{
    if (chunk == nullptr || outEqual == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // A chunk with another identifier counts as equal, not as an error.
    if (chunk->fChunkID != controlsStateChunkId)
    {
        *outEqual = 1;
        return AAX_SUCCESS;
    }
    // An unreadable chunk counts as different and the call still succeeds. Reading replaces
    // whatever the parser held.
    const bool readable = parser.readChunk (*chunk) == AAX_SUCCESS;
    *outEqual = 0;
    if (readable && parametersMatchParser (false))
        *outEqual = 1;
    return AAX_SUCCESS;
}
