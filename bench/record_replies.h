/*
 * Writes JSON replies piece by piece into one string, drawing the varying values from a seeded
 * generator, so a given build produces the same text on each run. The two make functions walk
 * their records and call the append helpers, which nest: a message holds a person, a person a
 * company. Helpers leave a comma after each pair, and the end of an object either overwrites that
 * comma with its brace or follows a nested object that has already closed. While writing, they add
 * to the caller's Expected, so the figures come from the same draws as the text. Adding or moving
 * a draw changes everything after it.
 */
#pragma once

// Replies of the board and chat endpoints as the server writes them, for the benchmarks: a
// "/loads" reply of 20,000 loads and a "/chats" reply of 1,000 chats with 20 messages each,
// with the figures a reader of them must arrive at.

#include <cstdint>
#include <cstdio>
#include <string>

namespace BenchReplies {

// The meta object in makeLoadsReply spells this number out as text, so both have to change
// together.
constexpr int kLoads = 20000;
constexpr int kChats = 1000;
constexpr int kMessagesPerChat = 20;

// A xorshift generator. The state must not be 0, because shifting and xoring 0 gives 0 again and
// the sequence would never leave it.
struct Rng
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1; n must be positive, since 0 would divide by zero. The remainder is taken
    // unsigned, so the result is not negative.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

struct City
{
    const char *name;
    const char *country;
    int id;
};

inline const City kCities[] = {
    {"Tirana", "Albania", 812},         {"Durrës", "Albania", 813},
    {"Shkodër", "Albania", 815},        {"Prishtina", "Kosovo", 901},
    {"Skopje", "North Macedonia", 944}, {"München", "Germany", 2231},
    {"Hamburg", "Germany", 2240},       {"Köln", "Germany", 2245},
    {"Zürich", "Switzerland", 3102},    {"Milano", "Italy", 1520},
    {"Wien", "Austria", 1710},          {"Kraków", "Poland", 2710},
    {"Rotterdam", "Netherlands", 2801}, {"Lyon", "France", 1910},
    {"Thessaloniki", "Greece", 1301},   {"Beograd", "Serbia", 2990},
};
// Computed from the table, so a new city joins the draws by itself. The tables below have their
// lengths written as plain numbers where they are indexed, such as below(8) or % 3, and those must
// follow any change in length.
constexpr int kCityCount = int(sizeof kCities / sizeof kCities[0]);

inline const char *const kEquipment[] = {"Curtainsider",    "Box trailer",  "Reefer",
                                         "Flatbed",         "Mega trailer", "Tanker",
                                         "Van up to 3.5 t", "Jumbo"};
inline const char *const kCompanies[] = {"Trans Balkan Logistics Sh.p.k.",
                                         "Adria Freight GmbH",
                                         "Iliria Transport",
                                         "Nordspedition AG",
                                         "Kosova Cargo L.L.C.",
                                         "Alpen Logistik",
                                         "Vardar Trans DOOEL",
                                         "Eurocamion S.L."};
inline const char *const kLevels[] = {"bronze", "silver", "gold"};
inline const char *const kNotes[] = {"Tail lift needed at delivery.", "ADR class 3, 2 pallets.",
                                     "Loading ramp available, call 30 min before arrival.",
                                     "Two drivers preferred.",
                                     "Fragile: glass panels, no stacking."};
inline const char *const kBodies[] = {"Hello, is the load still available?",
                                      "Yes, we can pick it up tomorrow morning.",
                                      "What is your best rate for this route?",
                                      "We can do 1,750 EUR all in.",
                                      "Please send the CMR once loaded. Faleminderit!",
                                      "Truck is at the border, ETA 14:00.",
                                      "Ok 👍",
                                      "Can you confirm the loading address in Köln?"};

inline void appendInt(std::string &out, long long value)
{
    out += std::to_string(value);
}

// Copies key and value without escaping, so neither may contain a quote, a backslash or a control
// character. The trailing comma stays for the next pair or for the closing brace to overwrite.
inline void appendText(std::string &out, const char *key, const std::string &value)
{
    out += '"';
    out += key;
    out += "\":\"";
    out += value;
    out += "\",";
}

// Days stop at 28, so each date exists in whatever month it lands in. Offset 59 gives month 3 + 2
// and day 1 + 3, thus 2025-05-04. Months run from 3 to 11 and minutes fall on quarter hours. The
// text takes 27 characters, which fits the buffer with its terminator.
inline std::string isoTime(Rng &rng, int dayOffset)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2025-%02d-%02dT%02d:%02d:00.000000Z",
                  3 + (dayOffset / 28) % 9, 1 + dayOffset % 28, rng.below(24), rng.below(4) * 15);
    return buffer;
}

// The helpers only add to these figures and never reset them, so each reply needs a fresh object.
// What count and idSum refer to depends on the reply: loads in one, chats in the other.
struct Expected
{
    int count = 0;
    // Needs 64 bits: the ids 100000 to 119999 add up to 2,199,990,000, which is more than a 32-bit
    // int holds.
    long long idSum = 0;
    int urgent = 0;
    int withDelivery = 0;
    // Weights are whole thousands and their sum stays below 480,000,001, so the double is exact
    // and can be compared for equality.
    double weightSum = 0;
    long long companyIdSum = 0;
    int messages = 0;
    int replies = 0;
    long long unreadSum = 0;
};

// The index, 0 to 7, fixes id, name, home city and level: 4 gives id 74, Kosova Cargo L.L.C.,
// Skopje and silver. Status, fleet size and picture are drawn on each call, so the same company
// can differ between two places in a reply.
inline void appendCompany(std::string &out, Rng &rng, int companyIndex, bool full)
{
    out += "{\"id\":";
    appendInt(out, 70 + companyIndex);
    out += ',';
    appendText(out, "company_name", kCompanies[companyIndex]);
    const City &home = kCities[companyIndex % kCityCount];
    appendText(out, "country", home.country);
    appendText(out, "city", home.name);
    appendText(out, "verification_level", kLevels[companyIndex % 3]);
    appendText(out, "verification_status", rng.chance(80) ? "verified" : "pending");
    if (full) {
        out += "\"fleet_size\":";
        appendInt(out, 3 + rng.below(120));
        out += ",\"profile_picture_url\":";
        if (rng.chance(60)) {
            out += "\"https://cdn.varnel.example/companies/";
            appendInt(out, 70 + companyIndex);
            out += "/profile.jpg\",";
        } else {
            out += "null,";
        }
    }
    // Both the short and the full form end in a comma at this point, and the brace replaces it.
    out.back() = '}';
}

// One load as the board endpoint writes it: the keys a load resource has, nulls included
// for the optional values that are unset.
inline void appendLoad(std::string &out, Rng &rng, long long id, Expected &expected)
{
    const City &from = kCities[rng.below(kCityCount)];
    const City &to = kCities[rng.below(kCityCount)];
    // The delivery is written two days after this offset and the expiry one day after it, so a
    // load drawn with day 59 is picked up on 2025-05-04, expires on 05-05 and is delivered on
    // 05-06.
    const int day = rng.below(200);
    out += "{\"id\":";
    appendInt(out, id);
    out += ',';
    appendText(out, "reference_number", "VRN-L-" + std::to_string(id));
    appendText(out, "origin_country", from.country);
    appendText(out, "origin_city", from.name);
    appendText(out, "destination_country", to.country);
    appendText(out, "destination_city", to.name);
    appendText(out, "pickup_at", isoTime(rng, day));
    const bool delivery = rng.chance(60);
    if (delivery) {
        appendText(out, "delivery_at", isoTime(rng, day + 2));
        ++expected.withDelivery;
    } else {
        out += "\"delivery_at\":null,";
    }
    const int equipment = rng.below(8);
    appendText(out, "equipment_type", kEquipment[equipment]);
    const int weight = 1000 * (1 + rng.below(24));
    expected.weightSum += weight;
    out += "\"weight\":";
    appendInt(out, weight);
    out += ",\"loading_meters\":";
    // std::to_string writes six decimals, and four characters are kept: 13.5 becomes "13.5" and
    // 9.5 becomes "9.50". Both are valid JSON numbers.
    out += rng.chance(70) ? std::to_string(rng.below(136) / 10.0).substr(0, 4) : "null";
    out += ",\"rate\":";
    // The rate goes out as a quoted string with two decimals, "500.00" to "3499.00", while the
    // weight is a bare number, so a reader has to handle both forms.
    out += rng.chance(80) ? "\"" + std::to_string(500 + rng.below(3000)) + ".00\"" : "null";
    out += ',';
    appendText(out, "currency", "EUR");
    if (rng.chance(30)) {
        appendText(out, "notes", kNotes[rng.below(5)]);
    } else {
        out += "\"notes\":null,";
    }
    appendText(out, "expires_at", isoTime(rng, day + 1));
    out += "\"origin_city_id\":";
    appendInt(out, from.id);
    out += ",\"destination_city_id\":";
    appendInt(out, to.id);
    out += ",\"equipment_type_id\":";
    appendInt(out, equipment + 1);
    const bool featured = rng.chance(5);
    out += featured ? ",\"featured\":true," : ",\"featured\":false,";
    // These keys are left out altogether for other loads, unlike the unset optional values above,
    // which are written as null.
    if (featured) {
        appendText(out, "advertisement_label", "Sponsored");
        appendText(out, "advertisement_highlight_color", "#1E88E5");
        out += "\"active_advertisement_id\":";
        appendInt(out, 400 + rng.below(50));
        out += ',';
    }
    const bool urgent = rng.chance(15);
    expected.urgent += urgent;
    out += urgent ? "\"urgent\":true," : "\"urgent\":false,";
    appendText(out, "status", "open");
    const int company = rng.below(8);
    // Repeats the id rule of appendCompany, 70 plus the index; if one changes, the other must too.
    expected.companyIdSum += 70 + company;
    out += "\"company\":";
    appendCompany(out, rng, company, false);
    // appendCompany closes its own object and leaves no comma behind, so the brace is appended
    // here and overwrites nothing.
    out += '}';
    ++expected.count;
    expected.idSum += id;
}

inline std::string makeLoadsReply(Expected &expected)
{
    Rng rng;
    std::string out;
    out.reserve(8 << 20);
    out += "{\"data\":[";
    for (int i = 0; i < kLoads; ++i) {
        if (i) {
            out += ',';
        }
        appendLoad(out, rng, 100000 + i, expected);
    }
    out += "],\"meta\":{\"current_page\":1,\"per_page\":20000,\"total\":20000}}";
    return out;
}

// Derives all but the company's drawn details from the number: 27 gives id 527, "Dispatcher B",
// transport_company and company 73. Names repeat after 26 people, ids and addresses do not.
inline void appendPerson(std::string &out, Rng &rng, int person)
{
    out += "{\"id\":";
    appendInt(out, 500 + person);
    out += ',';
    appendText(out, "name", std::string("Dispatcher ") + char('A' + person % 26));
    appendText(out, "email", "dispatch" + std::to_string(person) + "@example.com");
    appendText(out, "user_type", person % 2 ? "transport_company" : "freight_forwarder");
    out += "\"company\":";
    appendCompany(out, rng, person % 8, true);
    out += '}';
}

// With withReply set, the quoted message is the one numbered id - 1, so the caller may set it only
// when that message belongs to the same chat.
inline void appendMessage(std::string &out, Rng &rng, long long id, long long chatId, int a, int b,
                          bool withReply, Expected &expected)
{
    out += "{\"id\":";
    appendInt(out, id);
    out += ",\"chat_room_id\":";
    appendInt(out, chatId);
    out += ",\"sender\":";
    appendPerson(out, rng, rng.chance(50) ? a : b);
    out += ',';
    const bool image = rng.chance(8);
    appendText(out, "message_type", image ? "image" : "text");
    out += "\"reactions\":";
    out += rng.chance(10) ? "[{\"id\":7,\"user_id\":501,\"reaction\":\"👍\"}]," : "[],";
    if (withReply) {
        out += "\"reply_to\":{\"id\":";
        appendInt(out, id - 1);
        out += ",\"chat_room_id\":";
        appendInt(out, chatId);
        out += ",\"sender\":{\"id\":";
        appendInt(out, 500 + a);
        out += ",\"name\":\"Dispatcher\"},\"body\":\"Earlier message\"},";
        ++expected.replies;
    }
    // An image has a null body and four attachment keys; a text message has a body and lacks those
    // keys entirely.
    if (image) {
        out += "\"body\":null,";
        appendText(out, "attachment_name", "cmr-" + std::to_string(id) + ".jpg");
        appendText(out, "attachment_mime", "image/jpeg");
        appendText(out, "attachment_url", "/api/chat-attachments/" + std::to_string(id));
        out += "\"attachment_size\":";
        appendInt(out, 20000 + rng.below(900000));
        out += ',';
    } else {
        appendText(out, "body", kBodies[rng.below(8)]);
    }
    out += "\"is_deleted_for_everyone\":false,\"edited_at\":null,";
    appendText(out, "can_edit_until", isoTime(rng, 30));
    appendText(out, "created_at", isoTime(rng, 29));
    out.back() = '}';
    ++expected.messages;
}

inline std::string makeChatsReply(Expected &expected)
{
    Rng rng;
    // A seed of its own keeps the chats from repeating the sequence of draws that the loads reply
    // starts with.
    rng.state = 0xD1B54A32D192ED03ull;
    std::string out;
    out.reserve(24 << 20);
    out += "{\"data\":[";
    long long messageId = 900000;
    // Takes the tallies of the loads embedded in chats. Passing expected instead would add those
    // loads to count and idSum, which here stand for chats.
    Expected loadsUnused;
    for (int c = 0; c < kChats; ++c) {
        if (c) {
            out += ',';
        }
        const long long id = 3000 + c;
        const int a = rng.below(40);
        // The ranges 0 to 39 and 40 to 79 do not overlap, so the two participants are different
        // people.
        const int b = 40 + rng.below(40);
        out += "{\"id\":";
        appendInt(out, id);
        out += ',';
        const bool isLoad = rng.chance(75);
        appendText(out, "context_type", isLoad ? "load" : "vehicle");
        out += "\"started_by\":";
        appendPerson(out, rng, a);
        out += ",\"participants\":[";
        appendPerson(out, rng, a);
        out += ',';
        appendPerson(out, rng, b);
        out += "],\"messages\":[";
        for (int m = 0; m < kMessagesPerChat; ++m) {
            if (m) {
                out += ',';
            }
            // Ids run on across chats, from 900001 to 920000. The first message of a chat is never
            // a reply, because the id before it belongs to the previous chat.
            appendMessage(out, rng, ++messageId, id, a, b, m > 0 && rng.chance(10), expected);
        }
        const int unread = rng.below(4);
        expected.unreadSum += unread;
        out += "],\"unread_count\":";
        appendInt(out, unread);
        out += ",\"is_muted\":false,\"muted_until\":null,\"is_pinned\":";
        out += rng.chance(10) ? "true" : "false";
        out += ",\"pinned_at\":null,\"is_archived\":false,\"archived_at\":null,";
        if (isLoad) {
            out += "\"load\":";
            // The id lies in the range makeLoadsReply uses, but the other fields are drawn anew,
            // so the same id carries different content in the two replies.
            appendLoad(out, rng, 100000 + rng.below(kLoads), loadsUnused);
            out += ",\"vehicle\":null,";
        } else {
            out += "\"load\":null,\"vehicle\":{\"id\":";
            appendInt(out, 7000 + c);
            out += ',';
            appendText(out, "truck_type", kEquipment[rng.below(8)]);
            appendText(out, "current_city", kCities[rng.below(kCityCount)].name);
            out += "\"capacity\":24000,";
            appendText(out, "available_date", isoTime(rng, 3));
            appendText(out, "status", "available");
            out += "\"company\":";
            appendCompany(out, rng, rng.below(8), false);
            out += "},";
        }
        out += "\"latest_reference\":{\"id\":";
        appendInt(out, 60000 + c);
        out += ",\"summary\":\"Tirana → München, 24 t\"},";
        appendText(out, "last_message_at", isoTime(rng, 29));
        // Each alternative also closes the chat object: the first brace of "}}" ends the draft,
        // the second the chat.
        out += rng.chance(20) ? "\"draft\":{\"body\":\"Will confirm by\"}}" : "\"draft\":null}";
        ++expected.count;
        expected.idSum += id;
    }
    out += "],\"meta\":{\"unread_total\":0}}";
    return out;
}

} // namespace BenchReplies
