/*
 * Converts post forms between three shapes: the values held by the form, the JSON of a draft, and
 * the JSON body sent on publishing. Drafts keep numbers as the text typed, so unfinished input
 * survives a round trip, while request bodies parse them. The helpers in PostForms read and write
 * numbers and dates for both forms. Ids for a request come from the choice made in the form first
 * and from the edited post second.
 */
#include "features/posts/post_forms.h"

#include "base/english_dates.h"
#include "ui/text_field.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>

namespace {

// A missing id becomes an explicit null, so the key is still present in the JSON.
Json::Value idOrNull(const std::optional<qint64> &id)
{
    return id ? Json::Value(*id) : Json::Value(nullptr);
}

// Blank and unreadable text both give null: "" and "1,5" do, "12.5" gives 12.5. Use isBadNumber
// beforehand to tell the two apart.
Json::Value numberOrNull(const QString &text)
{
    const std::optional<double> number = PostForms::parseNumber(text);
    return number ? Json::Value(*number) : Json::Value(nullptr);
}

// A missing key reads as empty text, the same as a field left blank.
QString draftText(const Json::Object &draft, std::string_view key)
{
    const Json::Value *value = Json::find(draft, key);
    return value ? Json::textFormOf(*value) : QString();
}

// Accepts a whole number or its text: 42 and "42" both give 42. A null, a boolean or a
// floating-point value gives none.
std::optional<qint64> draftInteger(const Json::Object &draft, std::string_view key)
{
    const Json::Value *value = Json::find(draft, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_int64()) {
        return value->get_int64();
    }
    // An unsigned value above INT64_MAX does not fit the signed id and is treated as no id.
    if (value->is_uint64() && value->get_uint64() <= quint64(INT64_MAX)) {
        return qint64(value->get_uint64());
    }
    if (value->is_string()) {
        return Json::parseInteger(Json::textFormUtf8(*value));
    }
    return std::nullopt;
}

// An id that is not in the list gives none, so a draft naming a type that is no longer listed
// comes back without equipment.
std::optional<EquipmentOption> equipmentById(const QList<EquipmentOption> &equipment,
                                             std::optional<qint64> id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const EquipmentOption &option : equipment) {
        if (option.id == *id) {
            return option;
        }
    }
    return std::nullopt;
}

// An absent number becomes blank text, which numberOrNull turns back into null.
QString numberText(const std::optional<double> &number)
{
    return number ? Json::decimalText(*number) : QString();
}

} // namespace

namespace PostForms {

// The error is set first because the height is computed with it in place. An empty error drops the
// minimum to 0, so the field can shrink again.
void setFieldError(TextField *field, const QString &error)
{
    field->setErrorText(error);
    field->setMinimumHeight(error.isEmpty() ? 0 : field->heightForWidth(field->width()));
}

// A comma is refused outright, not taken as a decimal or thousands mark: "1.5" gives 1.5, "1,5"
// gives none. Blanks at the ends are ignored.
std::optional<double> parseNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(','))) {
        return std::nullopt;
    }
    const std::optional<double> number = Json::parseDecimal(trimmed);
    // Infinity and NaN have no form in JSON, so they count as unreadable.
    if (number && !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

// Tells a blank field from a wrong one: "" and "12" give false, "abc" gives true. Whether a blank
// is allowed is left to the caller.
bool isBadNumber(const QString &text)
{
    return !text.trimmed().isEmpty() && !parseNumber(text);
}

// An unset value gives empty text, which the date field shows as no choice.
QString dateTimeLabel(const PostDateTime &value)
{
    if (!value.isSet()) {
        return {};
    }
    return EnglishDates::format(value.date, QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           value.time.toString(QStringLiteral("HH:mm"));
}

// Expects a set value: with a null date and time just the separator and ":00" would remain.
// Seconds are fixed, so 09:05 goes out as 09:05:00.
QString dateTimePayload(const PostDateTime &value)
{
    return value.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           value.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
}

PostDateTime parseStoredDateTime(const QString &text)
{
    // The first blank stands for the "T" of ISO-8601; the zone, if any, is not applied. A
    // date without a time is midnight, as ISO-8601 readers take it.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?"
                       "(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    QString iso = text.trimmed();
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    // Just the first blank is replaced, so a second one, for example before the zone, makes the
    // pattern fail and the value come back unset.
    if (blank >= 0) {
        iso[blank] = QLatin1Char('T');
    }
    const QRegularExpressionMatch match = pattern.match(iso);
    if (!match.hasMatch()) {
        return {};
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    // Groups that did not match convert to 0, which is what makes a bare date midnight. Seconds
    // are checked but dropped: 14:30:45 becomes 14:30.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    // The pattern checks digits alone, so a month 13, an hour 24 or a second 60 gets this far and
    // is refused here.
    if (!date.isValid() || !time.isValid() ||
        (!match.captured(6).isEmpty() && match.captured(6).toInt() > 59)) {
        return {};
    }
    return {date, time};
}

QString dateLabel(const QDate &date)
{
    return date.isValid() ? EnglishDates::format(date, QStringLiteral("d MMM yyyy")) : QString();
}

// Takes a bare day or a full date and time, whose time is dropped. Text that fits neither gives an
// invalid date.
QDate parseStoredDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    // The length test sends text with something after the day to the stricter pattern below.
    if (day.isValid() && trimmed.size() == 10) {
        return day;
    }
    return parseStoredDateTime(trimmed).date;
}

// A vehicle's expiry is chosen as a day, so it is sent as that day's last minute. parseStoredDate
// drops the time again on reading. The date must be valid.
QString expiryDayPayload(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:00");
}

// Looks for the three words without regard to case: "Daily Limit reached" gives true, "Account
// suspended" gives false.
bool deniedMessageOffersBilling(const QString &message)
{
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("plan")) || lower.contains(QLatin1String("subscription")) ||
           lower.contains(QLatin1String("limit"));
}

} // namespace PostForms

namespace LoadForm {

// A city chosen in the form wins. Without one, the edited load's id is used just while
// editedOriginIdStands is set: with stored id 12, a choice of 30 gives 30, no choice gives 12, and
// no choice with the flag off gives none.
std::optional<qint64> originCityId(const LoadFormValues &form, const FreightLoad *edited)
{
    if (form.originChoice) {
        return form.originChoice->id;
    }
    return edited && form.editedOriginIdStands ? edited->originCityId : std::nullopt;
}

// Follows the same order as originCityId, with the destination's own flag, so one city can lose
// its stored id while the other keeps it.
std::optional<qint64> destinationCityId(const LoadFormValues &form, const FreightLoad *edited)
{
    if (form.destinationChoice) {
        return form.destinationChoice->id;
    }
    return edited && form.editedDestinationIdStands ? edited->destinationCityId : std::nullopt;
}

// There is no flag here: without a choice the edited load's type stands, even if the drop-down
// cannot show it.
std::optional<qint64> equipmentTypeId(const LoadFormValues &form, const FreightLoad *edited)
{
    if (form.equipment) {
        return form.equipment->id;
    }
    return edited ? edited->equipmentTypeId : std::nullopt;
}

// Holds just what the form itself contains, without falling back to an edited load. Numbers go in
// as typed, so "12." or "abc" comes back unchanged.
Json::Object draftPayload(const LoadFormValues &form)
{
    Json::Object draft;
    draft["reference_number"] = Json::fromQString(form.reference);
    draft["origin_country"] = Json::fromQString(form.originCountry);
    draft["origin_city"] = Json::fromQString(form.originCity);
    draft["origin_city_id"] =
        idOrNull(form.originChoice ? std::optional(form.originChoice->id) : std::nullopt);
    draft["destination_country"] = Json::fromQString(form.destinationCountry);
    draft["destination_city"] = Json::fromQString(form.destinationCity);
    draft["destination_city_id"] =
        idOrNull(form.destinationChoice ? std::optional(form.destinationChoice->id) : std::nullopt);
    // An unset date leaves its key out, because dateTimePayload needs a set value; fromDraft reads
    // the missing key as unset.
    if (form.pickup.isSet()) {
        draft["pickup_at"] = Json::fromQString(PostForms::dateTimePayload(form.pickup));
    }
    if (form.delivery.isSet()) {
        draft["delivery_at"] = Json::fromQString(PostForms::dateTimePayload(form.delivery));
    }
    if (form.expiry.isSet()) {
        draft["expires_at"] = Json::fromQString(PostForms::dateTimePayload(form.expiry));
    }
    draft["equipment_type_id"] =
        idOrNull(form.equipment ? std::optional(form.equipment->id) : std::nullopt);
    draft["weight"] = Json::fromQString(form.weight);
    draft["loading_meters"] = Json::fromQString(form.loadingMeters);
    draft["rate"] = Json::fromQString(form.rate);
    draft["notes"] = Json::fromQString(form.notes);
    draft["urgent"] = form.urgent;
    return draft;
}

// Expects a form that has passed its check: pickup and expiry are written without testing whether
// they are set, while delivery may be missing.
Json::Object requestBody(const LoadFormValues &form, const FreightLoad *edited)
{
    Json::Object body;
    body["reference_number"] = Json::fromQString(form.reference);
    body["origin_country"] = Json::fromQString(form.originCountry);
    body["origin_city"] = Json::fromQString(form.originCity);
    body["origin_city_id"] = idOrNull(originCityId(form, edited));
    body["destination_country"] = Json::fromQString(form.destinationCountry);
    body["destination_city"] = Json::fromQString(form.destinationCity);
    body["destination_city_id"] = idOrNull(destinationCityId(form, edited));
    body["pickup_at"] = Json::fromQString(PostForms::dateTimePayload(form.pickup));
    if (form.delivery.isSet()) {
        body["delivery_at"] = Json::fromQString(PostForms::dateTimePayload(form.delivery));
    }
    body["expires_at"] = Json::fromQString(PostForms::dateTimePayload(form.expiry));
    // The name follows the same order as equipmentTypeId (the choice, then the edited load, then
    // nothing), so name and id come from the same source.
    body["equipment_type"] = Json::fromQString(form.equipment ? form.equipment->name
                                               : edited       ? edited->equipmentType
                                                              : QString());
    body["equipment_type_id"] = idOrNull(equipmentTypeId(form, edited));
    // The weight goes out as a number in every case: blank text becomes 0.0, where blank loading
    // meters or rate become null.
    body["weight"] = PostForms::parseNumber(form.weight).value_or(0.0);
    body["loading_meters"] = numberOrNull(form.loadingMeters);
    body["rate"] = numberOrNull(form.rate);
    body["currency"] = "EUR";
    body["notes"] = Json::fromQString(form.notes);
    body["urgent"] = form.urgent;
    return body;
}

// The choices stay empty here; originCityId, destinationCityId and equipmentTypeId take the ids
// from the edited load instead. Stored dates that cannot be read come back unset.
LoadFormValues fromLoad(const FreightLoad &load)
{
    LoadFormValues form;
    form.reference = load.referenceNumber;
    form.originCity = load.originCity;
    form.originCountry = load.originCountry;
    form.destinationCity = load.destinationCity;
    form.destinationCountry = load.destinationCountry;
    form.weight = numberText(load.weight);
    form.loadingMeters = numberText(load.loadingMeters);
    form.rate = numberText(load.rate);
    form.notes = load.notes.value_or(QString());
    form.urgent = load.urgent;
    form.pickup = PostForms::parseStoredDateTime(load.pickupAt);
    form.delivery = PostForms::parseStoredDateTime(load.deliveryAt.value_or(QString()));
    form.expiry = PostForms::parseStoredDateTime(load.expiresAt.value_or(QString()));
    return form;
}

LoadFormValues fromDraft(const Json::Object &draft, const QList<EquipmentOption> &equipment)
{
    LoadFormValues form;
    form.reference = draftText(draft, "reference_number");
    form.originCountry = draftText(draft, "origin_country");
    form.originCity = draftText(draft, "origin_city");
    form.destinationCountry = draftText(draft, "destination_country");
    form.destinationCity = draftText(draft, "destination_city");
    form.weight = draftText(draft, "weight");
    form.loadingMeters = draftText(draft, "loading_meters");
    form.rate = draftText(draft, "rate");
    form.notes = draftText(draft, "notes");
    const Json::Value *urgent = Json::find(draft, "urgent");
    // Only a JSON true counts; a missing key or the text "true" gives false.
    form.urgent = urgent && urgent->is_bool() && urgent->get_bool();
    form.pickup = PostForms::parseStoredDateTime(draftText(draft, "pickup_at"));
    form.delivery = PostForms::parseStoredDateTime(draftText(draft, "delivery_at"));
    form.expiry = PostForms::parseStoredDateTime(draftText(draft, "expires_at"));
    // A saved id is made a choice again with the city and country texts, which therefore have to
    // be read before this. Without an id the texts stay as plain typed text.
    if (const std::optional<qint64> id = draftInteger(draft, "origin_city_id")) {
        form.originChoice = LocationOption{*id, form.originCity, form.originCountry};
    }
    if (const std::optional<qint64> id = draftInteger(draft, "destination_city_id")) {
        form.destinationChoice = LocationOption{*id, form.destinationCity, form.destinationCountry};
    }
    form.equipment = equipmentById(equipment, draftInteger(draft, "equipment_type_id"));
    return form;
}

} // namespace LoadForm

namespace VehicleForm {

// As for a load, a type chosen in the form wins and the edited vehicle's own type stands
// otherwise.
std::optional<qint64> equipmentTypeId(const VehicleFormValues &form, const VehiclePost *edited)
{
    if (form.equipment) {
        return form.equipment->id;
    }
    return edited ? edited->equipmentTypeId : std::nullopt;
}

// The edited vehicle's city id is used just while no choice is made and editedCurrentIdStands is
// set.
std::optional<qint64> currentCityId(const VehicleFormValues &form, const VehiclePost *edited)
{
    if (form.currentChoice) {
        return form.currentChoice->id;
    }
    return edited && form.editedCurrentIdStands ? edited->currentCityId : std::nullopt;
}

// The same order as currentCityId, tested against the destination's own flag.
std::optional<qint64> destinationCityId(const VehicleFormValues &form, const VehiclePost *edited)
{
    if (form.destinationChoice) {
        return form.destinationChoice->id;
    }
    return edited && form.editedDestinationIdStands ? edited->destinationCityId : std::nullopt;
}

// The capacity stays text as typed, and dates that are not valid are left out, so restore finds no
// key for them.
Json::Object draftPayload(const VehicleFormValues &form)
{
    Json::Object draft;
    draft["equipment_type_id"] =
        idOrNull(form.equipment ? std::optional(form.equipment->id) : std::nullopt);
    draft["current_city"] = Json::fromQString(form.currentCity);
    draft["current_city_id"] =
        idOrNull(form.currentChoice ? std::optional(form.currentChoice->id) : std::nullopt);
    draft["destination_preference"] = Json::fromQString(form.destinationPreference);
    draft["destination_city_id"] =
        idOrNull(form.destinationChoice ? std::optional(form.destinationChoice->id) : std::nullopt);
    draft["capacity"] = Json::fromQString(form.capacity);
    if (form.availableDate.isValid()) {
        draft["available_date"] =
            Json::fromQString(form.availableDate.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (form.expiryDate.isValid()) {
        draft["expires_at"] = Json::fromQString(PostForms::expiryDayPayload(form.expiryDate));
    }
    return draft;
}

// Expects valid available and expiry dates, as neither is tested here. A capacity that cannot be
// read goes out as 0.0.
Json::Object requestBody(const VehicleFormValues &form, const VehiclePost *edited)
{
    Json::Object body;
    body["truck_type"] = Json::fromQString(form.equipment ? form.equipment->name
                                           : edited       ? edited->truckType
                                                          : QString());
    body["equipment_type_id"] = idOrNull(equipmentTypeId(form, edited));
    body["current_city"] = Json::fromQString(form.currentCity);
    body["current_city_id"] = idOrNull(currentCityId(form, edited));
    body["destination_preference"] = Json::fromQString(form.destinationPreference);
    // Unlike the current city's id, which is sent as null when there is none, this key is left
    // out.
    if (const std::optional<qint64> id = destinationCityId(form, edited)) {
        body["destination_city_id"] = *id;
    }
    body["capacity"] = PostForms::parseNumber(form.capacity).value_or(0.0);
    body["available_date"] =
        Json::fromQString(form.availableDate.toString(QStringLiteral("yyyy-MM-dd")));
    body["expires_at"] = Json::fromQString(PostForms::expiryDayPayload(form.expiryDate));
    return body;
}

// Fills the form field by field: a value the edited vehicle holds wins, and the draft supplies the
// rest. With neither, the field stays blank or unset.
VehicleFormValues restore(const VehiclePost *edited, const Json::Object &draft,
                          const QList<EquipmentOption> &equipment)
{
    VehicleFormValues form;
    // Falls back to the draft just when own is not set; an empty text that is set still counts as
    // the vehicle's value.
    const auto pick = [&draft](const std::optional<QString> &own, std::string_view key) {
        return own ? *own : draftText(draft, key);
    };
    form.currentCity =
        pick(edited ? std::optional(edited->currentCity) : std::nullopt, "current_city");
    form.destinationPreference =
        pick(edited ? edited->destinationPreference : std::nullopt, "destination_preference");
    form.capacity = edited && edited->capacity ? Json::decimalText(*edited->capacity)
                                               : draftText(draft, "capacity");
    // An empty stored date is turned into "not set" first, since pick would otherwise keep the
    // empty text and pass over the draft.
    form.availableDate = PostForms::parseStoredDate(pick(edited && !edited->availableDate.isEmpty()
                                                             ? std::optional(edited->availableDate)
                                                             : std::nullopt,
                                                         "available_date"));
    form.expiryDate =
        PostForms::parseStoredDate(pick(edited ? edited->expiresAt : std::nullopt, "expires_at"));
    const std::optional<qint64> equipmentId = edited && edited->equipmentTypeId
                                                  ? edited->equipmentTypeId
                                                  : draftInteger(draft, "equipment_type_id");
    // An id missing from the list leaves the equipment empty; equipmentTypeId can still send the
    // edited vehicle's own id.
    form.equipment = equipmentById(equipment, equipmentId);
    const std::optional<qint64> currentId = edited && edited->currentCityId
                                                ? edited->currentCityId
                                                : draftInteger(draft, "current_city_id");
    // The choice takes its name from the city text filled in above, so that has to come first. The
    // country is left empty because neither source is read for one.
    if (currentId) {
        form.currentChoice = LocationOption{*currentId, form.currentCity, QString()};
    }
    const std::optional<qint64> destinationId = edited && edited->destinationCityId
                                                    ? edited->destinationCityId
                                                    : draftInteger(draft, "destination_city_id");
    if (destinationId) {
        form.destinationChoice =
            LocationOption{*destinationId, form.destinationPreference, QString()};
    }
    return form;
}

} // namespace VehicleForm
