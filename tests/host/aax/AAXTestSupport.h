// Shared fixture of the AAX layer tests: a stand-in host whose services the module uses for the
// test's duration, so traces and assertions can be read back.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/ACFEntryBodies.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"
#include "tools/aaxhost/StandInHost.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
class AAXHostTest : public ::testing::Test
{
protected:
    void startHost (aaxhost::HostConfig config = {})
    {
        acf_entry::shutdown (nullptr);
        host = aaxhost::StandInHost::create (std::move (config));
        ASSERT_EQ (acf_entry::startup (hostUnknown()), 0);
    }
    void TearDown() override { acf_entry::shutdown (nullptr); }

    IACFUnknown* hostUnknown() const { return static_cast<IACFComponentFactory*> (host.get()); }
    const std::vector<std::string>& traces() const { return host->log().traces; }

    aaxhost::HostRef<aaxhost::StandInHost> host;
};
} // namespace vantrel::test
