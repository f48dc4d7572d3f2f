// The local servers of tests/support/url_servers.py, started as a child process for the life of a
// test: plain HTTP and HTTPS pages, a CONNECT proxy, a TLS port that never answers a hello and a port
// whose connects hang, with a certificate authority made for the run. Their events ("request http
// GET /hang", "connect host:port", "stalled", ...) are read from the child's output without blocking,
// so a test waits for them while it runs the message loop. Also: the proxy settings of the
// environment, cleared or set for a test and put back afterwards.
#pragma once

#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

namespace vantrel::test
{
class UrlTestServers
{
public:
    explicit UrlTestServers (const char* versionAnswer = "2.1.7")
    {
        folder = makeUniqueTemporaryFolder ("url-servers");
        int toChild[2] = { -1, -1 }, fromChild[2] = { -1, -1 };
        if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
        const auto workdir = folder.getFullPathName().toStdString();
        const char* argv[] = { "python3", TIRNEL_URL_SERVERS_SCRIPT, "--workdir", workdir.c_str(), "--version",
                               versionAnswer, nullptr };
        spawned = ::posix_spawnp (&child, "python3", &actions, nullptr, const_cast<char**> (argv), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (toChild[0]);
        ::close (fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
        ::fcntl (output, F_SETFL, O_NONBLOCK);

        // Making the certificates takes a moment; a loaded machine may take many.
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (spawned && readEvents().isEmpty() && juce::Time::getMillisecondCounter() < end)
        {
            pollfd p { output, POLLIN, 0 };
            if (::poll (&p, 1, 200) > 0 && (p.revents & POLLIN) == 0)
                break; // the child ended before it was ready
        }
        if (events.isEmpty() || ! events[0].startsWith ("ready "))
            return;
        for (const auto& field : juce::StringArray::fromTokens (events[0].fromFirstOccurrenceOf (" ", false, false), " ", {}))
            fields[field.upToFirstOccurrenceOf ("=", false, false)] = field.fromFirstOccurrenceOf ("=", false, false);
    }

    ~UrlTestServers()
    {
        if (input >= 0)
            ::close (input); // the servers end when their input closes
        if (spawned)
        {
            ::kill (child, SIGTERM);
            ::waitpid (child, nullptr, 0);
        }
        if (output >= 0)
            ::close (output);
        folder.deleteRecursively();
    }

    bool isReady() const { return fields.count ("https") != 0; }

    int port (const char* name) const
    {
        const auto it = fields.find (name);
        return it != fields.end() ? it->second.getIntValue() : -1;
    }
    juce::String http (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port ("http")) + path; }
    juce::String https (const juce::String& path) const { return "https://127.0.0.1:" + juce::String (port ("https")) + path; }
    juce::String proxy() const { return "http://127.0.0.1:" + juce::String (port ("proxy")); }
    // The PEM file of the authority that signed the servers' certificate.
    juce::String authorities() const
    {
        const auto it = fields.find ("ca");
        return it != fields.end() ? it->second : juce::String();
    }

    // Every event line so far, the ready line first; reads whatever the servers printed meanwhile.
    const juce::StringArray& readEvents()
    {
        char buffer[4096];
        for (;;)
        {
            const auto n = output >= 0 ? ::read (output, buffer, sizeof (buffer)) : -1;
            if (n <= 0)
                break;
            pending.append (buffer, (size_t) n);
        }
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            events.add (juce::String::fromUTF8 (pending.data(), (int) end));
            pending.erase (0, end + 1);
        }
        return events;
    }

    bool saw (const juce::String& event) { return readEvents().contains (event); }

private:
    juce::File folder;
    pid_t child = 0;
    bool spawned = false;
    int input = -1, output = -1;
    std::string pending;
    juce::StringArray events;
    std::map<juce::String, juce::String> fields;
};

// Sets (or, with an empty value, clears) the proxy variables libcurl reads, for the life of the
// object: a test never goes through a proxy the machine happens to name.
class ScopedProxyEnvironment
{
public:
    explicit ScopedProxyEnvironment (const std::map<juce::String, juce::String>& values = {})
    {
        for (const char* name : kNames)
        {
            if (const char* old = std::getenv (name))
                saved[name] = old;
            const auto it = values.find (name);
            it != values.end() ? ::setenv (name, it->second.toRawUTF8(), 1) : ::unsetenv (name);
        }
    }

    ~ScopedProxyEnvironment()
    {
        for (const char* name : kNames)
        {
            const auto it = saved.find (name);
            it != saved.end() ? ::setenv (name, it->second.toRawUTF8(), 1) : ::unsetenv (name);
        }
    }

private:
    static constexpr const char* kNames[] = { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                              "ALL_PROXY", "no_proxy", "NO_PROXY" };
    std::map<juce::String, juce::String> saved;
};
} // namespace vantrel::test
