#include "tools/aaxhost/PluginModule.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

namespace aaxhost
{
namespace
{
// The loader's text for a mapping that found no room ("failed to map segment from shared object")
// does not say why, and errno does not keep it. By the time it is read the failed load has
// returned all it mapped, the libraries the module needs with it (the mapping that failed may be
// one of theirs): a reservation as large as the whole load tells, taken as twice the module's file
// (the product's 14 MB module and its libraries take 24 MB of address space).
bool roomToMap (const std::string& path)
{
    struct stat file {};
    if (::stat (path.c_str(), &file) != 0 || file.st_size <= 0)
        return true;
    const auto size = 2 * std::size_t (file.st_size);
    void* reserved = ::mmap (nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return errno != ENOMEM;
    ::munmap (reserved, size);
    return true;
}
} // namespace

std::unique_ptr<PluginModule> PluginModule::open (const std::string& path, std::string& error)
{
    // The module stays mapped after close: a host never knows which of the module's threads or
    // process-exit handlers still point into it. The argument is a file's path: a bare name is the
    // file in the current folder, where the loader would search its library path for the name.
    const auto file = path.find ('/') == std::string::npos ? "./" + path : path;
    void* handle = ::dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        error = why != nullptr ? why : "cannot open " + path;
        if (! roomToMap (path))
            error += " (not enough memory to map it)";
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
