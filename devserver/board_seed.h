#pragma once

// Seed data made in code rather than stored: a lively board for the demo seed, and the
// large seed of the benchmarks. Both are deterministic (the same seed value gives the same
// data), so a screenshot or a figure can be compared from one run to the next.

#include <boost/json.hpp>

namespace BoardSeed {

struct Sizes
{
    int loads = 0;
    int vehicles = 0;
    int chats = 0; // chats of the demo user, each about a generated load
    int messagesPerChat = 0;
    int longChatMessages = 0; // one more chat with this many messages (0: none)
};

// Adds generated companies (as users of their own), loads, vehicles and, when asked,
// chats of user 1 to data, after what is already there; a few posts are sponsored.
void addGenerated(boost::json::object &data, const Sizes &sizes, unsigned seed = 16);

// The demo seed's board: a few hundred posts across several countries.
Sizes demoSizes();
// The large seed: about 20,000 loads and 20,000 vehicles, 1,000 chats of 20 messages and
// one chat of 10,000 messages.
Sizes largeSizes();

} // namespace BoardSeed
