// The session files the stand-in host keeps: every chunk of an instance, each with its length,
// after a short header. Reading goes through one guarded parser that refuses a damaged file whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aaxhost
{
// A chunk as the host stores it: the record's bytes, header included.
using ChunkRecord = std::vector<std::uint8_t>;

// A session as the host keeps it: every chunk of an instance, in the instance's order.
struct SavedSession
{
    std::vector<ChunkRecord> chunks;
};

bool writeSessionFile (const std::string& path, const SavedSession& session, std::string& error);
// Reads through `parseSessionBytes`; false with `error` for a file that is not a whole session.
bool readSessionFile (const std::string& path, SavedSession& session, std::string& error);
bool parseSessionBytes (const std::vector<std::uint8_t>& bytes, SavedSession& session, std::string& error);
} // namespace aaxhost
