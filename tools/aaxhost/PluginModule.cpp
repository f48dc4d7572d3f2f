#include "tools/aaxhost/PluginModule.h"

#include <dlfcn.h>

namespace aaxhost
{
std::unique_ptr<PluginModule> PluginModule::open (const std::string& path, std::string& error)
{
    // The module stays mapped after close: a host never knows which of the module's threads or
    // process-exit handlers still point into it.
    void* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        error = why != nullptr ? why : "cannot open " + path;
        return nullptr;
    }
    std::unique_ptr<PluginModule> module (new PluginModule (handle));
    auto resolve = [&] (auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype (slot)>> (::dlsym (handle, name));
        if (slot == nullptr && error.empty())
            error = std::string ("missing entry point ") + name;
    };
    resolve (module->registerPlugin, "ACFRegisterPlugin");
    resolve (module->registerComponent, "ACFRegisterComponent");
    resolve (module->getClassFactory, "ACFGetClassFactory");
    resolve (module->canUnloadNow, "ACFCanUnloadNow");
    resolve (module->startup, "ACFStartup");
    resolve (module->shutdown, "ACFShutdown");
    resolve (module->getSDKVersion, "ACFGetSDKVersion");
    if (! error.empty())
        return nullptr;
    return module;
}

PluginModule::~PluginModule()
{
    ::dlclose (handle);
}
} // namespace aaxhost
