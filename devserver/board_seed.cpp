/*
 * Fills a JSON data set with generated board content: companies with one user each, loads,
 * vehicles, two campaigns and, if asked for, chats. One addGenerated call does all of it,
 * appending to the arrays already present and numbering on from the largest id stored in each.
 * Variety comes from a single generator seeded by the caller and dates count from fixed days, so
 * equal input gives equal output. Order matters: chats refer to the users and loads added earlier
 * in the same call.
 */
#include "devserver/board_seed.h"

#include "devserver/dev_routes.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <array>

namespace json = boost::json;

namespace BoardSeed {

using DevData::arrayAt;
using DevData::str;

namespace {

struct City
{
    const char *name;
    const char *country;
    qint64 id;
};

// Ids of the demo data's city list where it has the city, else ids of their own.
constexpr std::array<City, 28> kCities{{
    {"Munich", "Germany", 2001},
    {"Nuremberg", "Germany", 2002},
    {"Hamburg", "Germany", 2010},
    {"Berlin", "Germany", 2011},
    {"Cologne", "Germany", 2012},
    {"Frankfurt", "Germany", 2013},
    {"Vienna", "Austria", 2101},
    {"Graz", "Austria", 2102},
    {"Linz", "Austria", 2103},
    {"Prishtina", "Kosovo", 3001},
    {"Prizren", "Kosovo", 3002},
    {"Peja", "Kosovo", 3003},
    {"Tirana", "Albania", 3101},
    {"Durrës", "Albania", 3102},
    {"Shkodër", "Albania", 3103},
    {"Milan", "Italy", 3201},
    {"Verona", "Italy", 3202},
    {"Bologna", "Italy", 3203},
    {"Ljubljana", "Slovenia", 3301},
    {"Zagreb", "Croatia", 3401},
    {"Split", "Croatia", 3402},
    {"Belgrade", "Serbia", 3501},
    {"Skopje", "North Macedonia", 3601},
    {"Budapest", "Hungary", 3701},
    {"Brno", "Czechia", 3801},
    {"Prague", "Czechia", 3802},
    {"Lyon", "France", 3901},
    {"Rotterdam", "Netherlands", 4001},
}};

// The equipment values the board's filter offers, in the order of the seed's
// "equipment_types" (the id is the position + 1), so that a generated post carries the name and
// id the post dialogs offer and the board's filter finds it.
constexpr std::array<const char *, 5> kEquipment{"Curtain side", "Box truck", "Reefer", "Flatbed",
                                                 "Van"};

struct SeedCompany
{
    qint64 id;
    const char *name;
    const char *country;
    const char *city;
    const char *level;
};

// The ids 40 to 47 are repeated by hand in the publishers list of addGenerated. A row added here
// gets a user and can take part in chats, but publishes no posts until its id is listed there too.
constexpr std::array<SeedCompany, 8> kCompanies{{
    {40, "Balkan Express d.o.o.", "Serbia", "Belgrade", "gold"},
    {41, "Tirana Cargo Sh.p.k.", "Albania", "Tirana", "silver"},
    {42, "Vltava Spedice s.r.o.", "Czechia", "Prague", "bronze"},
    {43, "Adriatic Reefer Lines", "Croatia", "Split", "silver"},
    {44, "Dunav Trans Kft.", "Hungary", "Budapest", "basic"},
    {45, "Rheinland Haulage GmbH", "Germany", "Cologne", "gold"},
    {46, "Kosova Cargo L.L.C.", "Kosovo", "Prizren", "silver"},
    {47, "Lyon Fret Express", "France", "Lyon", "bronze"},
}};

const char *const kNotes[] = {
    "Palletised goods, tail-lift needed at delivery.",
    "ADR not required. Loading by forklift.",
    "Two drops on the way, both in the same city.",
    "Fragile: ceramic tiles on 24 pallets.",
    "Customs clearance done by the shipper.",
    "Temperature +2 to +6 °C throughout.",
    "",
    "",
};

const auto &kVehicleTypes = kEquipment;

const char *const kMessages[] = {
    "Hello, is this load still available?",    "Yes, it is. When could you load?",
    "We have a truck free tomorrow morning.",  "Sounds good. What rate do you propose?",
    "Can you share the exact pickup address?", "Sent by e-mail a minute ago.",
    "Thanks, we confirm for 08:00.",           "Perfect, see you then.",
};

// Takes the maximum instead of the last entry's id, so the stored order doesn't matter. A missing
// key, a value that isn't an array and items without an int64 id are passed over; with nothing
// usable the result is 0, which the callers raise to a floor of their own.
qint64 largestStoredId(const json::object &data, std::string_view key)
{
    qint64 max = 0;
    if (const json::value *v = data.if_contains(key); v && v->is_array()) {
        for (const json::value &item : v->get_array()) {
            if (const json::value *id =
                    item.is_object() ? item.get_object().if_contains("id") : nullptr;
                id && id->is_int64()) {
                max = std::max<qint64>(max, id->get_int64());
            }
        }
    }
    return max;
}

void addCompanies(json::object &data)
{
    json::array &users = arrayAt(data, "users");
    // The floor of 99 makes the first generated user 100. The chats in addGenerated count on users
    // 100 to 107, which holds while no stored user has an id above 99.
    qint64 userId = std::max<qint64>(largestStoredId(data, "users"), 99);
    for (const SeedCompany &c : kCompanies) {
        json::object company;
        company["id"] = c.id;
        company["company_name"] = c.name;
        company["country"] = c.country;
        company["city"] = c.city;
        company["verification_level"] = c.level;
        company["verification_status"] = "verified";
        company["documents"] = json::array();
        json::object user;
        user["id"] = ++userId;
        user["name"] = str(QStringLiteral("Dispatch %1").arg(QString::fromUtf8(c.city)));
        user["email"] = str(QStringLiteral("dispatch%1@example.com").arg(c.id));
        user["user_type"] = "carrier";
        user["company_role_label"] = "Owner";
        user["company_permissions"] = json::array{"company.posts.manage_all"};
        user["two_factor_enabled"] = false;
        user["must_reset_password"] = false;
        user["company"] = std::move(company);
        users.push_back(std::move(user));
    }
}

QString dateText(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

// The chat counts stay at 0, so addGenerated returns before it creates or extends chat_rooms and
// messages; the result is 360 posts.
Sizes demoSizes()
{
    Sizes s;
    s.loads = 240;
    s.vehicles = 120;
    return s;
}

Sizes largeSizes()
{
    Sizes s;
    s.loads = 20000;
    s.vehicles = 20000;
    s.chats = 1000;
    s.messagesPerChat = 20;
    s.longChatMessages = 10000;
    return s;
}

// Appends companies, loads, vehicles, campaigns and chats, in that order. Only the campaigns are
// checked for being present already, so call it once per data set: a second call would add the
// companies again under the same company ids.
void addGenerated(json::object &data, const Sizes &sizes, unsigned seed)
{
    // Each draw advances this one sequence. Adding, dropping or reordering a draw changes the data
    // generated after it, even with the same seed.
    QRandomGenerator random(seed);
    addCompanies(data);
    // The demo companies as publishers too, the demo user's own (10) among them.
    const std::array<qint64, 11> publishers{10, 20, 30, 40, 41, 42, 43, 44, 45, 46, 47};
    // Fixed days and not the clock, as today's date would make the runs differ. Pickups fall from
    // 4 January to 17 February 2027, since the offset drawn is 0 to 44 days.
    const QDate base(2027, 1, 4);
    const QDateTime created(QDate(2026, 12, 1), QTime(7, 0), Qt::UTC);

    json::array &loads = arrayAt(data, "loads");
    // Ids go on after the stored ones but start at 1001 at the earliest; firstLoad keeps the first
    // of them for the chats to point at.
    qint64 loadId = std::max<qint64>(largestStoredId(data, "loads"), 1000);
    const qint64 firstLoad = loadId + 1;
    for (int i = 0; i < sizes.loads; ++i) {
        const City &from = kCities[random.bounded(int(kCities.size()))];
        const City *to = &kCities[random.bounded(int(kCities.size()))];
        if (to == &from) {
            // Keeps origin and destination apart. Moving on 7 rows with wrap-around gives another
            // row without a further draw: Prague at index 25 becomes (25 + 7) % 28 = 4, Cologne.
            to = &kCities[(size_t(to - kCities.data()) + 7) % kCities.size()];
        }
        const qint64 id = ++loadId;
        const QDate pickup = base.addDays(random.bounded(45));
        const int hour = 6 + random.bounded(12);
        json::object l;
        l["id"] = id;
        // Pads the id to five digits, so 1001 gives VL-2701-01001; longer ids are printed in full.
        // The chat references use the same pattern.
        l["reference_number"] = str(QStringLiteral("VL-2701-%1").arg(id, 5, 10, QLatin1Char('0')));
        l["company_id"] = publishers[random.bounded(int(publishers.size()))];
        l["origin_country"] = from.country;
        l["origin_city"] = from.name;
        l["destination_country"] = to->country;
        l["destination_city"] = to->name;
        // Most loads have a time; some only a date.
        if (random.bounded(4) == 0) {
            l["pickup_date"] = str(dateText(pickup));
            l["delivery_date"] = str(dateText(pickup.addDays(1 + random.bounded(3))));
        } else {
            l["pickup_at"] = str(dateText(pickup) +
                                 QStringLiteral(" %1:00:00").arg(hour, 2, 10, QLatin1Char('0')));
            l["delivery_at"] =
                str(dateText(pickup.addDays(1 + random.bounded(3))) + QStringLiteral(" 16:00:00"));
        }
        const int equipment = random.bounded(int(kEquipment.size()));
        l["equipment_type"] = kEquipment[size_t(equipment)];
        l["equipment_type_id"] = equipment + 1;
        // Weights in steps of 500 kg; a few without weight or rate.
        if (random.bounded(12) != 0) {
            // From 500 * 2 = 1,000 to 500 * 49 = 24,500 kg. When the draw above is 0 the key is
            // left out, not set to null or 0.
            l["weight"] = double(500 * (2 + random.bounded(48)));
        }
        l["loading_meters"] = double(random.bounded(2, 14)) + 0.6;
        if (random.bounded(10) != 0) {
            // 400 to 3,950 in steps of 50, as bounded(8, 80) ends at 79.
            l["rate"] = double(50 * random.bounded(8, 80));
        }
        l["currency"] = "EUR";
        l["notes"] = kNotes[random.bounded(int(std::size(kNotes)))];
        l["expires_at"] = str(dateText(pickup) + QStringLiteral(" 23:59:00"));
        l["origin_city_id"] = from.id;
        l["destination_city_id"] = to->id;
        l["urgent"] = random.bounded(9) == 0;
        l["status"] = "open";
        // Each load is created 97 seconds after the one before, so creation times have no ties.
        // Even load 20,000 falls on 23 December 2026, before the first pickup day.
        l["created_at"] = str(created.addSecs(qint64(i) * 97).toString(Qt::ISODate));
        // One load in about forty is sponsored by one of the two active campaigns.
        const bool sponsored = random.bounded(40) == 0;
        l["featured"] = sponsored;
        if (sponsored) {
            const bool adria = random.bounded(2) == 0;
            // Replaces the publisher drawn above, since a sponsored post has to belong to the
            // company that owns the campaign: 505 is company 20's, as set further down. Campaign
            // 503 isn't added in this function, so it must be in the data passed in.
            l["company_id"] = adria ? 30 : 20;
            l["advertisement_label"] = "Sponsored";
            l["advertisement_highlight_color"] = adria ? "#00838F" : "#F9A825";
            l["active_advertisement_id"] = adria ? 503 : 505;
        }
        loads.push_back(std::move(l));
    }

    json::array &vehicles = arrayAt(data, "vehicles");
    qint64 vehicleId = std::max<qint64>(largestStoredId(data, "vehicles"), 5000);
    for (int i = 0; i < sizes.vehicles; ++i) {
        const City &at = kCities[random.bounded(int(kCities.size()))];
        const City &pref = kCities[random.bounded(int(kCities.size()))];
        const int type = random.bounded(int(std::size(kVehicleTypes)));
        json::object v;
        v["id"] = ++vehicleId;
        v["company_id"] = publishers[random.bounded(int(publishers.size()))];
        v["truck_type"] = kVehicleTypes[type];
        v["current_city"] = at.name;
        if (random.bounded(3) != 0) {
            v["destination_preference"] = str(QString::fromUtf8(pref.name) + QStringLiteral(", ") +
                                              QString::fromUtf8(pref.country));
        }
        if (random.bounded(10) != 0) {
            // Index 4 is the van, which gets 1,000 to 3,000; the other types get 10,000 to 25,000.
            // Moving Van within kEquipment means changing this number as well.
            v["capacity"] =
                double(type == 4 ? 1000 * random.bounded(1, 4) : 1000 * random.bounded(10, 26));
        }
        const QDate available = base.addDays(random.bounded(30));
        v["available_date"] = str(dateText(available));
        v["status"] = "available";
        v["expires_at"] = str(dateText(available) + QStringLiteral(" 23:59:00"));
        v["current_city_id"] = at.id;
        v["equipment_type_id"] = type + 1;
        v["created_at"] = str(created.addSecs(qint64(i) * 131).toString(Qt::ISODate));
        const bool sponsored = random.bounded(45) == 0;
        v["featured"] = sponsored;
        if (sponsored) {
            v["company_id"] = 30;
            v["advertisement_label"] = "Featured";
            v["advertisement_highlight_color"] = "#00838F";
            v["active_advertisement_id"] = 503;
        }
        vehicles.push_back(std::move(v));
    }

    // The campaigns that sponsor posts (the banners are in the stored seed): the demo
    // vehicle's own, and Donau Freight's.
    json::array &ads = arrayAt(data, "advertisements");
    const auto listed = [&ads](qint64 id) {
        return std::any_of(ads.begin(), ads.end(), [id](const json::value &a) {
            const json::value *v = a.is_object() ? a.get_object().if_contains("id") : nullptr;
            return v && v->is_int64() && v->get_int64() == id;
        });
    };
    if (!listed(502)) {
        json::object ad;
        ad["id"] = 502;
        ad["company_id"] = 10;
        ad["kind"] = "featured_post";
        ad["status"] = "active";
        ad["title"] = "Alpentrans free capacity";
        ad["destination_url"] = "https://alpentrans.example/capacity";
        ad["creative_url"] = nullptr;
        ad["highlight_color"] = "#2E7D32";
        ads.push_back(std::move(ad));
    }
    if (!listed(505)) {
        json::object ad;
        ad["id"] = 505;
        ad["company_id"] = 20;
        ad["kind"] = "featured_post";
        ad["status"] = "active";
        ad["title"] = "Donau Freight priority loads";
        ad["destination_url"] = "https://donau-freight.example/loads";
        ad["creative_url"] = nullptr;
        ad["highlight_color"] = "#F9A825";
        ads.push_back(std::move(ad));
    }

    // Chats of the demo user about generated loads, with the other companies' users.
    const int chatCount = sizes.chats + (sizes.longChatMessages > 0 ? 1 : 0);
    if (chatCount == 0) {
        return;
    }
    json::array &rooms = arrayAt(data, "chat_rooms");
    json::array &messages = arrayAt(data, "messages");
    qint64 roomId = std::max<qint64>(largestStoredId(data, "chat_rooms"), 10000);
    qint64 messageId = std::max<qint64>(largestStoredId(data, "messages"), 100000);
    const qint64 firstOther = 100; // the generated companies' users
    for (int c = 0; c < chatCount; ++c) {
        const bool longChat = c == sizes.chats;
        const int count = longChat ? sizes.longChatMessages : sizes.messagesPerChat;
        // Goes round the eight company users: c = 0 gives 100, c = 7 gives 107 and c = 8 is 100
        // again.
        const qint64 other = firstOther + c % qint64(kCompanies.size());
        const qint64 id = ++roomId;
        json::object room;
        room["id"] = id;
        room["context_type"] = "load";
        // Wraps round when there are more chats than loads; the test avoids a modulo by zero when
        // no loads were asked for.
        room["load_id"] = firstLoad + (sizes.loads > 0 ? c % sizes.loads : 0);
        room["started_by_id"] = 1;
        room["participant_ids"] = json::array{1, other};
        json::object unread;
        // User ids become text here because JSON object keys are strings. Chats 0, 3, 6 and so on
        // start with two unread messages for user 1, the rest with none.
        unread["1"] = c % 3 == 0 ? 2 : 0;
        unread[std::to_string(other)] = 0;
        room["unread_counts"] = std::move(unread);
        room["pinned_by"] = json::array();
        room["muted_by"] = json::array();
        room["archived_by"] = json::array();
        room["reference"] =
            str(QStringLiteral("Load VL-2701-%1").arg(firstLoad + c, 5, 10, QLatin1Char('0')));
        rooms.push_back(std::move(room));
        const QDateTime start = created.addSecs(qint64(c) * 600);
        for (int m = 0; m < count; ++m) {
            json::object message;
            message["id"] = ++messageId;
            message["chat_room_id"] = id;
            message["sender_id"] = m % 2 == 0 ? 1 : other;
            message["message_type"] = "text";
            message["body"] = kMessages[m % std::size(kMessages)];
            message["created_at"] = str(start.addSecs(qint64(m) * 45).toString(Qt::ISODate));
            messages.push_back(std::move(message));
        }
    }
}

} // namespace BoardSeed
