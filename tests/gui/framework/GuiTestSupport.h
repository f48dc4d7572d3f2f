// Helpers for the editor-framework tests: running the message loop from a test (modal loops are off
// in this build, so the loop is driven message by message), a tiny HTTP server on 127.0.0.1 that
// serves a table of answers, a port there that refuses every connection, and a folder for the
// screenshots a test keeps.
#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace juce
{
// JUCE's own message-loop step (exported by juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vantrel::test
{
// Runs queued messages until done() holds or timeoutMs passed; false on time-out.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

// Runs the messages queued so far (a triggered click, a text-change notification): the queue keeps
// their order, so they have all run once a marker posted now has. A loaded machine may hold them
// back any time, which is why a fixed time of pumping is not enough. False on time-out.
inline bool pumpMessagesQueuedSoFar (int timeoutMs = 15000)
{
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    return pumpMessagesUntil ([&reached] { return reached->load(); }, timeoutMs);
}

// Runs messages until a timer started now for `milliseconds` has fired: every timer due before it
// has fired by then, however late a loaded machine runs them. False on time-out.
inline bool pumpMessagesPast (int milliseconds, int timeoutMs = 15000)
{
    auto fired = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [fired] { *fired = true; });
    return pumpMessagesUntil ([&fired] { return fired->load(); }, timeoutMs);
}

// Screenshots kept as test artefacts under the build tree (the test's working folder).
inline juce::File artefactFolder()
{
    auto dir = juce::File::getCurrentWorkingDirectory().getChildFile ("artefacts");
    dir.createDirectory();
    return dir;
}

inline bool saveArtefactPng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// A port of 127.0.0.1 that refuses every connection for the object's life: a socket bound to it that
// never listens holds it. A listener closed again once its port was read would free the port, and a
// server of another test running side by side could be given it before the request is made.
class RefusingPort
{
public:
    RefusingPort()
    {
        handle = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::getsockname (handle, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            number = ntohs (address.sin_port);
    }
    ~RefusingPort()
    {
        if (handle >= 0)
            ::close (handle);
    }
    RefusingPort (const RefusingPort&) = delete;
    RefusingPort& operator= (const RefusingPort&) = delete;

    int port() const { return number; }
    juce::String address (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (number) + path; }

private:
    int handle = -1;
    int number = -1;
};

// One connection at a time; answers by path (the query is not part of the key).
class LocalHttpServer : private juce::Thread
{
public:
    struct Answer
    {
        int status = 200;
        juce::String body;
        juce::String extraHeaders; // full lines, each ending in "\r\n"
        bool hang = false;         // accept, read the request, never answer (until the server stops)
        bool raw = false;          // body is the whole answer, head included, sent as it is
    };

    LocalHttpServer() : juce::Thread ("test-http")
    {
        listening = socket.createListener (0, "127.0.0.1");
        port = listening ? socket.getBoundPort() : -1;
        startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        release.signal();
        socket.close();
        stopThread (5000);
    }

    void serve (const juce::String& path, const Answer& answer)
    {
        const juce::ScopedLock sl (lock);
        routes[path] = answer;
    }

    juce::URL url (const juce::String& path) const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (port) + path);
    }
    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (port) + "/"; }

    // The request targets received so far ("/api/version.php?p=...").
    juce::StringArray requests() const
    {
        const juce::ScopedLock sl (lock);
        return targets;
    }

    bool isListening() const { return listening; }

    // True once a client closed a connection the server was holding unanswered (waits up to
    // timeoutMs for it). A client thread that was killed instead leaves its connection open.
    bool waitForAbandonedConnection (int timeoutMs) { return abandoned.wait (timeoutMs); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> c (socket.waitForNextConnection());
            if (c == nullptr || threadShouldExit())
                continue;
            handle (*c);
        }
    }

    void handle (juce::StreamingSocket& c)
    {
        juce::MemoryBlock request;
        char buffer[1024];
        while (! request.toString().contains ("\r\n\r\n") && request.getSize() < 65536)
        {
            if (c.waitUntilReady (true, 2000) != 1)
                return;
            const int n = c.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }

        const auto target = request.toString().upToFirstOccurrenceOf ("\r\n", false, false)
                                .fromFirstOccurrenceOf (" ", false, false)
                                .upToLastOccurrenceOf (" ", false, false);
        Answer answer { 404, "not here", {}, false };
        {
            const juce::ScopedLock sl (lock);
            targets.add (target);
            const auto it = routes.find (target.upToFirstOccurrenceOf ("?", false, false));
            if (it != routes.end())
                answer = it->second;
        }

        if (answer.hang)
        {
            // Holds the connection until the server stops or the client gives up and closes it.
            while (! release.wait (10))
            {
                char byte = 0;
                if (c.waitUntilReady (true, 0) == 1 && c.read (&byte, 1, false) <= 0)
                {
                    abandoned.signal();
                    return;
                }
            }
            return;
        }

        const auto body = answer.body.toStdString();
        if (answer.raw)
        {
            c.write (body.data(), (int) body.size());
            return;
        }
        juce::String head;
        head << "HTTP/1.1 " << answer.status << " X\r\n"
             << "Content-Type: text/plain\r\n"
             << "Content-Length: " << (int) body.size() << "\r\n"
             << answer.extraHeaders << "Connection: close\r\n\r\n";
        c.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        if (! body.empty())
            c.write (body.data(), (int) body.size());
    }

    juce::StreamingSocket socket;
    bool listening = false;
    int port = -1;
    juce::CriticalSection lock;
    std::map<juce::String, Answer> routes;
    juce::StringArray targets;
    juce::WaitableEvent release { true };
    juce::WaitableEvent abandoned;
};
} // namespace vantrel::test
