// The instance's host parameters in host index order, found by identifier. Owns them; hands each
// the host automation as it is added.
#pragma once

#include "host/aax/Interfaces/AAX_IParameter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class AAX_CParameterManager
{
public:
    AAX_CParameterManager() = default;
    ~AAX_CParameterManager() { removeAll(); }
    AAX_CParameterManager (const AAX_CParameterManager&) = delete;
    AAX_CParameterManager& operator= (const AAX_CParameterManager&) = delete;

    void setAutomationDelegate (AAX_VAutomationDelegate* delegate) noexcept { automation = delegate; }
    // Takes ownership and returns true; a null parameter or a taken identifier is refused (the
    // caller keeps it).
    bool add (AAX_IParameter* parameter);
    void removeAll();
    AAX_IParameter* find (AAX_CParamID identifier) const;
    std::int32_t indexOf (AAX_CParamID identifier) const;
    AAX_IParameter* at (std::int32_t index) const;
    std::int32_t count() const noexcept { return std::int32_t (ordered.size()); }

private:
    AAX_VAutomationDelegate* automation = nullptr;
    std::vector<AAX_IParameter*> ordered;
    std::map<std::string, AAX_IParameter*> byIdentifier;
};
