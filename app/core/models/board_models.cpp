#include "core/models/board_models.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The same keys in the same order with equal values. Objects that differ only in their key
// order count as different: their company is read twice, which costs memory, never a
// wrong record.
bool sameObject(const Json::Object &a, const Json::Object &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    auto other = b.begin();
    for (const auto &entry : a) {
        const auto key = entry.key();
        const auto otherKey = other->key();
        if (key.size() != otherKey.size() ||
            !Json::sameBytes(key.data(), otherKey.data(), key.size()) ||
            !Json::equal(entry.value(), other->value())) {
            return false;
        }
        ++other;
    }
    return true;
}

// The companies read last on this thread, each in a slot chosen by its id and a sketch of
// its object, with the object it was read from. A post whose company object is the same as
// the one in its slot takes that record; any other object (another company, or the same one
// changed) is read and takes the slot, so an updated company reaches every post read after
// it.
class CompanyTable
{
public:
    SharedCompany read(const Json::Object &json)
    {
        const Json::Field id = Json::field(json, "id");
        if (!id.value || !id.value->is_int64()) {
            return std::make_shared<const Company>(Company::fromJson(json));
        }
        const qint64 key = id.value->get_int64();
        Slot &slot = _slots[(quint64(key) * 0x9E3779B97F4A7C15ull ^ sketch(json)) >> (64 - kBits)];
        if (slot.record && slot.id == key && sameObject(slot.json, json)) {
            return slot.record;
        }
        SharedCompany record = std::make_shared<const Company>(Company::fromJson(json));
        slot.id = key;
        slot.json = Json::detachedCopy(json);
        slot.record = record;
        return record;
    }

private:
    // A cheap mix of the object's shape and the ends of its texts, so that the versions of
    // one company a reply holds (verified and pending, say) take different slots instead of
    // pushing each other out.
    static quint64 sketch(const Json::Object &json)
    {
        quint64 h = json.size();
        for (const auto &entry : json) {
            const Json::Value &v = entry.value();
            h = h * 31 + entry.key().size() * 8 + quint64(v.kind());
            if (v.is_string()) {
                const auto &text = v.get_string();
                quint64 ends = 0;
                std::memcpy(&ends, text.data(), std::min<std::size_t>(text.size(), 4));
                if (text.size() > 4) {
                    quint32 last = 0;
                    std::memcpy(&last, text.data() + text.size() - 4, 4);
                    ends ^= quint64(last) << 32;
                }
                h = (h ^ ends ^ text.size()) * 0x100000001B3ull;
            }
        }
        return h * 0xC2B2AE3D27D4EB4Full;
    }

    static constexpr unsigned kBits = 8;
    struct Slot
    {
        qint64 id = 0;
        Json::Object json;
        SharedCompany record;
    };
    std::array<Slot, std::size_t(1) << kBits> _slots;
};

// Notes repeat across a company's posts and are longer than the texts Json::sharedText
// shares: equal notes read recently on this thread share one QString. Read as exactText.
std::optional<QString> sharedNotes(Json::Field field)
{
    const Json::Value *v = present(field);
    if (!v || !v->is_string() || v->get_string().size() <= Json::kSharedTextMaxBytes ||
        v->get_string().size() > 1024) {
        return exactText(field);
    }
    const std::string_view bytes(v->get_string().data(), v->get_string().size());
    struct Slot
    {
        std::string bytes;
        QString text;
    };
    thread_local std::unique_ptr<std::array<Slot, 256>> table;
    if (!table) {
        table = std::make_unique<std::array<Slot, 256>>();
    }
    Slot &slot = (*table)[std::hash<std::string_view>{}(bytes)&255];
    if (slot.bytes != bytes) {
        slot.bytes.assign(bytes);
        slot.text = Json::toQString(bytes);
    }
    return slot.text;
}

// The server sends a load's times either as full times or as dates; each field takes its
// own key first and the other one as fallback.
struct TimePair
{
    const Json::Value *date = nullptr;
    const Json::Value *time = nullptr;
};

// The "yyyy-MM-dd" of an ISO time: the text form, cut to 10 characters when longer.
QString datePart(const Json::Value &value)
{
    if (value.is_string()) {
        const auto &text = value.get_string();
        // Ten ASCII bytes are the ten characters: the usual case, read without converting
        // the whole time first.
        if (text.size() >= 10 && std::all_of(text.data(), text.data() + 10, [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) {
            return Json::sharedText(std::string_view(text.data(), 10));
        }
    }
    const QString text = Json::textFormOf(value);
    return text.size() > 10 ? text.first(10) : text;
}

void readTimes(const TimePair &pair, QString &date, QString &time)
{
    const Json::Value *forTime = pair.time ? pair.time : pair.date;
    const Json::Value *forDate = pair.date ? pair.date : pair.time;
    if (!forTime) {
        return;
    }
    time = Json::textFormOf(*forTime, Json::TextSharing::unique);
    date = datePart(*forDate);
}

// The keys each record reads, in one place for the one-pass read.
// clang-format off
constexpr auto kLoadKeys = std::to_array<std::string_view>({
    "id", "reference_number", "origin_country", "origin_city", "destination_country",
    "destination_city", "pickup_date", "pickup_at", "delivery_date", "delivery_at",
    "equipment_type", "weight", "loading_meters", "rate", "currency", "notes", "expires_at",
    "origin_city_id", "destination_city_id", "equipment_type_id", "deleted_at", "featured",
    "advertisement_label", "advertisement_highlight_color", "active_advertisement_id", "urgent",
    "status", "company"});

constexpr auto kVehicleKeys = std::to_array<std::string_view>({
    "id", "truck_type", "current_city", "destination_preference", "capacity", "available_date",
    "status", "company", "expires_at", "current_city_id", "destination_city_id",
    "equipment_type_id", "deleted_at", "featured", "advertisement_label",
    "advertisement_highlight_color", "active_advertisement_id"});
// clang-format on
} // namespace

namespace BoardRecords {

const SharedCompany &defaultCompany()
{
    // Never destroyed: records in static lists may outlive any other static.
    static const SharedCompany *const company =
        new SharedCompany(std::make_shared<const Company>(Company::fromJson(Json::emptyObject())));
    return *company;
}

SharedCompany companyOf(Json::Field field)
{
    const Json::Value *v = present(field);
    if (!v) {
        return defaultCompany();
    }
    if (!v->is_object()) {
        Json::failKind(field.key, "an object");
    }
    // Per thread: lists are read on worker threads; the records themselves are immutable.
    thread_local std::unique_ptr<CompanyTable> table;
    if (!table) {
        table = std::make_unique<CompanyTable>();
    }
    return table->read(v->get_object());
}

} // namespace BoardRecords

void FreightLoad::setCompany(Company company)
{
    _company = std::make_shared<const Company>(std::move(company));
}

void FreightLoad::setCompany(SharedCompany company)
{
    _company = company ? std::move(company) : BoardRecords::defaultCompany();
}

void VehiclePost::setCompany(Company company)
{
    _company = std::make_shared<const Company>(std::move(company));
}

void VehiclePost::setCompany(SharedCompany company)
{
    _company = company ? std::move(company) : BoardRecords::defaultCompany();
}

FreightLoad FreightLoad::fromJson(const Json::Object &json)
{
    const Json::Fields<kLoadKeys> f(json);
    FreightLoad l;
    l.id = Json::exactInt(f["id"]).value_or(0);
    l.referenceNumber =
        Json::exactText(f["reference_number"], Json::TextSharing::unique).value_or(QString());
    l.originCountry = exactText(f["origin_country"]).value_or(QString());
    l.originCity = exactText(f["origin_city"]).value_or(QString());
    l.destinationCountry = exactText(f["destination_country"]).value_or(QString());
    l.destinationCity = exactText(f["destination_city"]).value_or(QString());

    readTimes({Json::present(f["pickup_date"]), present(f["pickup_at"])}, l.pickupDate, l.pickupAt);
    const TimePair delivery{present(f["delivery_date"]), present(f["delivery_at"])};
    if (delivery.date || delivery.time) {
        QString date;
        QString time;
        readTimes(delivery, date, time);
        if (!date.isEmpty()) {
            l.deliveryDate = std::move(date);
        }
        l.deliveryAt = std::move(time);
    }

    l.equipmentType = exactText(f["equipment_type"]).value_or(QString());
    l.weight = Json::parsedDecimal(f["weight"]);
    l.loadingMeters = parsedDecimal(f["loading_meters"]);
    l.rate = parsedDecimal(f["rate"]);
    if (auto currency = exactText(f["currency"])) {
        l.currency = std::move(*currency);
    }
    l.notes = sharedNotes(f["notes"]);
    l.expiresAt = Json::textForm(f["expires_at"], Json::TextSharing::unique);
    l.originCityId = Json::parsedInt(f["origin_city_id"]);
    l.destinationCityId = parsedInt(f["destination_city_id"]);
    l.equipmentTypeId = parsedInt(f["equipment_type_id"]);
    l.deletedAt = textForm(f["deleted_at"]);
    l.featured = Json::trueOnly(f["featured"]);
    l.advertisementLabel = textForm(f["advertisement_label"]);
    l.advertisementHighlightColor = textForm(f["advertisement_highlight_color"]);
    l.activeAdvertisementId = parsedInt(f["active_advertisement_id"]);
    l.urgent = trueOnly(f["urgent"]);
    if (auto status = exactText(f["status"])) {
        l.status = std::move(*status);
    }
    l._company = BoardRecords::companyOf(f["company"]);
    return l;
}

VehiclePost VehiclePost::fromJson(const Json::Object &json)
{
    const Json::Fields<kVehicleKeys> f(json);
    VehiclePost v;
    v.id = Json::exactInt(f["id"]).value_or(0);
    v.truckType = Json::exactText(f["truck_type"]).value_or(QString());
    v.currentCity = exactText(f["current_city"]).value_or(QString());
    v.destinationPreference = exactText(f["destination_preference"]);
    v.capacity = Json::parsedDecimal(f["capacity"]);
    v.availableDate = Json::textForm(f["available_date"]).value_or(QString());
    if (auto status = exactText(f["status"])) {
        v.status = std::move(*status);
    }
    v._company = BoardRecords::companyOf(f["company"]);
    v.expiresAt = textForm(f["expires_at"], Json::TextSharing::unique);
    v.currentCityId = Json::parsedInt(f["current_city_id"]);
    v.destinationCityId = parsedInt(f["destination_city_id"]);
    v.equipmentTypeId = parsedInt(f["equipment_type_id"]);
    v.deletedAt = textForm(f["deleted_at"]);
    v.featured = Json::trueOnly(f["featured"]);
    v.advertisementLabel = textForm(f["advertisement_label"]);
    v.advertisementHighlightColor = textForm(f["advertisement_highlight_color"]);
    v.activeAdvertisementId = parsedInt(f["active_advertisement_id"]);
    return v;
}

AdvertisementBanner AdvertisementBanner::fromJson(const Json::Object &json)
{
    AdvertisementBanner b;
    b.id = Json::exactInt(json, "id").value_or(0);
    b.title = Json::textForm(json, "title").value_or(b.title);
    b.destinationUrl = Json::textForm(json, "destination_url");
    b.creativeUrl = Json::textForm(json, "creative_url");
    if (const Json::Object *company = Json::nestedObject(json, "company")) {
        b.companyName = Json::textForm(*company, "company_name");
    }
    b.previewOnly = Json::trueOnly(json, "preview_only");
    b.highlightColor = Json::textForm(json, "highlight_color");
    return b;
}

EquipmentOption EquipmentOption::fromJson(const Json::Object &json)
{
    EquipmentOption e;
    e.id = Json::exactInt(json, "id").value_or(0);
    e.name = Json::textForm(json, "name").value_or(QString());
    return e;
}

LocationOption LocationOption::fromJson(const Json::Object &json)
{
    LocationOption o;
    o.id = Json::exactInt(json, "id").value_or(0);
    o.name = Json::textForm(json, "name").value_or(QString());
    const Json::Object &country = Json::objectOrEmpty(json, "country");
    // The country's id is not kept, but a malformed one still fails the city.
    Json::exactInt(country, "id");
    o.countryName = Json::textForm(country, "name").value_or(QString());
    return o;
}

SavedLoadFilter SavedLoadFilter::fromJson(const Json::Object &json)
{
    SavedLoadFilter f;
    f.id = Json::exactInt(json, "id").value_or(0);
    f.name = Json::textForm(json, "name").value_or(f.name);
    f.filters = Json::objectCopy(json, "filters");
    f.pushEnabled = Json::trueOnly(json, "push_enabled");
    return f;
}
