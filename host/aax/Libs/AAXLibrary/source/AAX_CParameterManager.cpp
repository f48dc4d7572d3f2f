/*
 * Keeps the owned parameters in a vector for index order and in a map for lookup by identifier.
 * Both hold the same pointers, so add and removeAll must change them together.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameterManager.h"

#include <cstring>

bool AAX_CParameterManager::add (AAX_IParameter* parameter)
{
    if (parameter == nullptr || byIdentifier.count (parameter->identifier()) != 0)
        return false;
    // The delegate is handed over only here, so it must be set on the manager before parameters
    // are added.
    parameter->setAutomationDelegate (automation);
    ordered.push_back (parameter);
    byIdentifier.emplace (parameter->identifier(), parameter);
    return true;
}

void AAX_CParameterManager::removeAll()
{
    // A parameter may call its automation delegate while being destroyed, so the delegate must
    // still exist.
    for (auto* parameter : ordered)
        delete parameter;
    ordered.clear();
    byIdentifier.clear();
}

AAX_IParameter* AAX_CParameterManager::find (AAX_CParamID identifier) const
{
    if (identifier == nullptr)
        return nullptr;
    const auto found = byIdentifier.find (identifier);
    return found != byIdentifier.end() ? found->second : nullptr;
}

std::int32_t AAX_CParameterManager::indexOf (AAX_CParamID identifier) const
{
    if (identifier == nullptr)
        return -1;
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (std::strcmp (ordered[i]->identifier(), identifier) == 0)
            return std::int32_t (i);
    return -1;
}

AAX_IParameter* AAX_CParameterManager::at (std::int32_t index) const
{
    return index >= 0 && std::size_t (index) < ordered.size() ? ordered[std::size_t (index)] : nullptr;
}
