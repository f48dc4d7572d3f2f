/*
 * Drives one plug-in module through a host session and prints what came of it. runRegistration
 * calls the module's entry points in a fixed order and copies their answers into a
 * RegistrationOutcome, while the plug-in's declarations gather in the StandInHost it was handed.
 * printRegistration then reads both, so the host must still hold its collections when the report
 * is printed. The other functions turn codes and property values into text for that report.
 */
#include "tools/aaxhost/RegistrationSession.h"

#include "host/aax/Interfaces/ACFBase.h"
#include "host/aax/Interfaces/AAX_Types.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_ResultText.h"

#include <cstdio>

namespace aaxhost
{
// No answer stops the session: a failed start-up or registration is noted and the next entry point
// is still called. The outcome's error text stays empty here.
RegistrationOutcome runRegistration (PluginModule& module, StandInHost& host)
{
    RegistrationOutcome outcome;
    // The host derives from several interfaces, so the cast picks the one through which it is
    // passed as an IACFUnknown.
    IACFUnknown* unknown = static_cast<IACFComponentFactory*> (&host);
    outcome.startup = module.startup (unknown);
    outcome.sdkVersionResult = module.getSDKVersion (&outcome.sdkVersion);
    IACFPluginDefinition* definition = nullptr;
    outcome.registration = module.registerPlugin (unknown, &definition);
    outcome.gotDefinition = definition != nullptr;
    // The session owns the reference that came back with the definition and gives it up before
    // asking whether the module can unload. The records stay readable, because the host holds its
    // own reference to a collection it made.
    if (definition != nullptr)
        definition->Release();
    outcome.canUnloadAfterRegistration = module.canUnloadNow (unknown);
    outcome.shutdown = module.shutdown (unknown);
    return outcome;
}

// Takes the highest byte first and keeps printable ASCII only: 0x41424300 becomes 'ABC?', the zero
// byte turning into a question mark.
std::string fourCharText (std::uint32_t code)
{
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char ((code >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text + "'";
}

std::string resultText (std::int32_t code)
{
    // Memory is the component model's result, not one of AAX's own.
    if (code == ACF_E_OUTOFMEMORY)
        return "not enough memory (" + std::to_string (code) + ")";
    return resultDescription (code);
}

namespace
{
// The digit count is a minimum width, so a longer value is not cut: 0x1F with 5 digits gives
// 0x0001F. Sixteen digits, the prefix and the ending zero fill 19 of the 32 characters.
std::string hex (std::uint64_t value, int digits)
{
    char text[32];
    std::snprintf (text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long> (value));
    return text;
}

// Properties whose values are four-character codes or stem formats print as such.
std::string propertyValueText (std::int32_t property, AAX_CPropertyValue value)
{
    switch (property)
    {
        case AAX_eProperty_ManufacturerID:
        case AAX_eProperty_ProductID:
        case AAX_eProperty_PlugInID_Native:
        case AAX_eProperty_PlugInID_AudioSuite:
        case AAX_eProperty_PlugInID_TI:
            return fourCharText (std::uint32_t (value));
        case AAX_eProperty_InputStemFormat:
        case AAX_eProperty_OutputStemFormat:
            // Going through 32 bits keeps a negative value at eight digits instead of letting its
            // sign spread over 64.
            return hex (std::uint32_t (value), 8);
        default:
            return std::to_string (value);
    }
}
} // namespace

void printRegistration (std::ostream& out, const RegistrationOutcome& outcome, const StandInHost& host)
{
    // With an error set, the other fields hold only their defaults, so none of them is printed.
    if (! outcome.error.empty())
    {
        out << "error: " << outcome.error << "\n";
        return;
    }
    out << "ACFStartup: " << resultText (outcome.startup) << "\n";
    out << "ACFGetSDKVersion: " << resultText (outcome.sdkVersionResult) << " version " << hex (outcome.sdkVersion, 16) << "\n";
    out << "ACFRegisterPlugin: " << resultText (outcome.registration)
        << (outcome.gotDefinition ? ", plug-in definition taken" : ", no plug-in definition") << "\n";

    for (const auto& collection : host.collections())
    {
        out << "manufacturer: \"" << collection->manufacturer << "\"\n";
        for (const auto& name : collection->packageNames)
            out << "package name: \"" << name << "\"\n";
        out << "package version: " << hex (collection->packageVersion, 5) << "\n";
        for (const auto& [id, effect] : collection->effects)
        {
            out << "effect \"" << id << "\"\n";
            for (const auto& name : effect->names)
                out << "  name: \"" << name << "\"\n";
            for (auto category : effect->categories)
                out << "  category: " << category << "\n";
            for (const auto& [selector, procedure] : effect->procedures)
                out << "  procedure " << selector << (procedure != nullptr ? "" : " (null)") << "\n";
            for (const auto& [meterId, name] : effect->meters)
                out << "  meter " << fourCharText (meterId) << " \"" << name << "\"\n";
            int index = 0;
            for (const auto& component : effect->components)
            {
                out << "  component " << ++index << "\n";
                for (const auto& field : component->fields)
                    out << "    field " << field << "\n";
                for (const auto& procedure : component->nativeProcedures)
                {
                    out << "    native process procedure " << procedure.id
                        << (procedure.procedure != nullptr ? "" : " (no procedure yet)") << "\n";
                    // The property map is null when the plug-in passed none or passed an object
                    // that is not a StandInPropertyMap.
                    if (procedure.properties)
                        for (const auto& [property, value] : procedure.properties->values)
                            out << "      property " << property << " = " << propertyValueText (property, value) << "\n";
                }
            }
        }
    }
    for (const auto& trace : host.log().traces)
        out << "trace: " << trace << "\n";
    for (const auto& assertion : host.log().assertions)
        out << "assertion: " << assertion << "\n";
    out << "ACFCanUnloadNow: " << outcome.canUnloadAfterRegistration << "\n";
    out << "ACFShutdown: " << resultText (outcome.shutdown) << "\n";
}
} // namespace aaxhost
