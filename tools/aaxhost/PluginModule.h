// A plug-in module opened by the stand-in host: the shared library and its seven ACF entry points.
#pragma once

#include "host/aax/Interfaces/ACFEntryPoints.h"

#include <memory>
#include <string>

namespace aaxhost
{
class PluginModule
{
public:
    // Null with `error` set when the library cannot be opened or lacks an entry point.
    static std::unique_ptr<PluginModule> open (const std::string& path, std::string& error);
    ~PluginModule();
    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    ACFRegisterPluginProc registerPlugin = nullptr;
    ACFRegisterComponentProc registerComponent = nullptr;
    ACFGetClassFactoryProc getClassFactory = nullptr;
    ACFCanUnloadNowProc canUnloadNow = nullptr;
    ACFStartupProc startup = nullptr;
    ACFShutdownProc shutdown = nullptr;
    ACFGetSDKVersionProc getSDKVersion = nullptr;

private:
    explicit PluginModule (void* handle) : handle (handle) {}
    void* handle;
};
} // namespace aaxhost
