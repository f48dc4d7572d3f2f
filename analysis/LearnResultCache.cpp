// Hash, equality and eviction of the smart operations' result cache.
#include "analysis/LearnResultCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantrel
{
namespace
{
// Keeps result texts in a hash map whose keys compare by value. Equality and hash have to agree:
// keys that compare equal must hash alike, which is why this function folds both zeros into one
// before a double's bits enter the hash. Both inserting methods evict first when the map is full,
// so it stays within kMaximumEntries.
std::uint64_t bitsOf (double v) noexcept
{
    if (v == 0.0)
        return 0; // +0.0 and -0.0 hash alike, as they compare equal
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}
} // namespace

bool LearnResultKey::operator== (const LearnResultKey& other) const noexcept
{
    if (operation != other.operation || points.size() != other.points.size())
        return false;
    for (size_t i = 0; i < options.size(); ++i)
        if (! (options[i] == other.options[i]))
            return false;
    for (size_t p = 0; p < points.size(); ++p)
    {
        const auto a = points[p].values();
        const auto b = other.points[p].values();
        for (size_t i = 0; i < a.size(); ++i)
            if (! (a[i] == b[i]))
                return false;
    }
    return true;
}

std::size_t LearnResultKeyHash::operator() (const LearnResultKey& key) const noexcept
{
    auto h = (std::uint64_t) (std::int64_t) key.operation;
    for (const double v : key.options)
        h ^= bitsOf (v);
    // XOR ignores order, so two points swapped give the same hash; operator== then tells such keys
    // apart.
    for (const auto& p : key.points)
        for (const double v : p.values())
            h ^= bitsOf (v);
    return (std::size_t) h;
}

LearnResultCache::LearnResultCache()
{
    map.max_load_factor (1.0f);
    // 101 buckets at a load factor of 1 hold the 100 entries without a rehash.
    map.rehash (kInitialBuckets);
}

// The pointer leads into the map: store on the same key changes the text behind it, and eviction
// or clear ends its life.
const juce::String* LearnResultCache::find (const LearnResultKey& key) const
{
    const auto it = map.find (key);
    return it == map.end() ? nullptr : &it->second;
}

void LearnResultCache::reserveEntry (const LearnResultKey& key)
{
    if (map.find (key) != map.end())
        return;
    if (map.size() >= kMaximumEntries)
        evictOne();
    map.emplace (key, juce::String());
}

void LearnResultCache::store (const LearnResultKey& key, const juce::String& text)
{
    if (auto it = map.find (key); it != map.end())
    {
        it->second = text;
        return;
    }
    if (map.size() >= kMaximumEntries)
        evictOne();
    map.emplace (key, text);
}

void LearnResultCache::evictOne()
{
    // An empty map would make the modulo below divide by zero.
    if (map.empty())
        return;
    auto it = map.begin();
    std::advance (it, (long) ((std::size_t) std::rand() % map.size()));
    map.erase (it);
}
} // namespace vantrel
