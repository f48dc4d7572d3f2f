// The smart operations' result cache: result texts by operation code, options and the curve points
// they were computed from, so that a repeated request (a slider moved back) is immediate. At most
// 100 entries; a full cache drops a pseudo-random entry. Guarded by the learn controller's lock.
#pragma once

#include "analysis/SmartOperation.h"

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

namespace vantrel
{
struct LearnResultKey
{
    std::int32_t operation = 0;
    SmartOperationOptions options {};
    std::vector<MatchPoint> points;

    bool operator== (const LearnResultKey& other) const noexcept; // doubles by ==: NaN never matches
};

struct LearnResultKeyHash
{
    // XOR of the code and of every double's bit pattern, zeros (of either sign) as 0.
    std::size_t operator() (const LearnResultKey& key) const noexcept;
};

class LearnResultCache
{
public:
    static constexpr std::size_t kInitialBuckets = 101;
    static constexpr std::size_t kMaximumEntries = 100;

    LearnResultCache();

    // The stored text, or null when the key is absent.
    const juce::String* find (const LearnResultKey& key) const;
    // A miss makes room (evicting one entry when full) and inserts the key with an empty text.
    void reserveEntry (const LearnResultKey& key);
    // Stores the text under the key, inserting it when it went missing meanwhile.
    void store (const LearnResultKey& key, const juce::String& text);
    void clear() noexcept { map.clear(); }
    std::size_t size() const noexcept { return map.size(); }

private:
    void evictOne();
    std::unordered_map<LearnResultKey, juce::String, LearnResultKeyHash> map;
};
} // namespace vantrel
