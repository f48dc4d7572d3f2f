// The one product instance an AAX fuzz target feeds, made in the stand-in host on first use.
#pragma once

#include "host/aax/wrapper/EffectDescription.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/aaxhost/HostedInstance.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace vantrel::fuzz
{
inline aaxhost::HostedInstance& aaxInstance()
{
    static const auto made = [] {
        setUpOnce();
        const auto procedures = vantrel::aax::productProcedures();
        aaxhost::InstanceProcedures p;
        p.createEffectParameters = procedures.createEffectParameters;
        p.process = procedures.processProcedure;
        std::string error;
        auto hosted = aaxhost::HostedInstance::create (p, aaxhost::InstanceConfig {}, error);
        require (hosted != nullptr, "the instance was not made");
        // JUCE's list of objects deleted at shutdown was made after JUCE's initialiser and would
        // be gone before it: empty it while it still exists (this runs once the instance is gone).
        std::atexit ([] { juce::DeletedAtShutdown::deleteAll(); });
        return std::shared_ptr<aaxhost::HostedInstance> (std::move (hosted));
    }();
    return *made;
}
} // namespace vantrel::fuzz
