#pragma once

// The rules of the two post forms that need no widgets: reading typed numbers, the shown and
// sent forms of dates and times, the drafts and request bodies, and which refusals offer
// the plans page. The dialogs fill a value of the form and call these.

#include "base/json.h"
#include "core/models/board_models.h"

#include <QDate>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <optional>

Q_DECLARE_METATYPE(LocationOption)

// A date and a time of day; counts as set only when both are.
struct PostDateTime
{
    QDate date;
    QTime time;
    bool isSet() const { return date.isValid() && time.isValid(); }
};

class TextField;

namespace PostForms {

// Shows (or, with an empty text, clears) a field's error with room for its line in a flow
// of fields, which sizes its items by their hints.
void setFieldError(TextField *field, const QString &error);

// A typed number: point as decimal separator, blanks around it ignored, no comma.
std::optional<double> parseNumber(const QString &text);
// Whether the text is neither empty (after trimming) nor a number.
bool isBadNumber(const QString &text);

// "d MMM yyyy, HH:mm" with English month names.
QString dateTimeLabel(const PostDateTime &value);
// "yyyy-MM-dd HH:mm:ss" with seconds 00; no time zone.
QString dateTimePayload(const PostDateTime &value);
// A stored time ("2027-03-05 14:30:00", "2027-03-05T14:30:00Z", ...): the date with the
// hour and minute as written, no zone conversion, seconds dropped. Unset when unreadable.
PostDateTime parseStoredDateTime(const QString &text);
// "d MMM yyyy" with English month names.
QString dateLabel(const QDate &date);
// An ISO-8601 date, or the date of an ISO-8601 date-time; invalid when unreadable.
QDate parseStoredDate(const QString &text);
// "yyyy-MM-dd" followed by " 23:59:00".
QString expiryDayPayload(const QDate &date);

// Whether a refusal speaks of a plan, a subscription or a limit (also inside a word).
bool deniedMessageOffersBilling(const QString &message);

} // namespace PostForms

// What the load form holds. The edited load's ids stand in for cities and the equipment
// not chosen in the form, until the user types over that city.
struct LoadFormValues
{
    QString reference;
    QString originCity;
    QString originCountry;
    QString destinationCity;
    QString destinationCountry;
    PostDateTime pickup;
    PostDateTime delivery;
    PostDateTime expiry;
    std::optional<LocationOption> originChoice;
    std::optional<LocationOption> destinationChoice;
    std::optional<EquipmentOption> equipment;
    QString weight;
    QString loadingMeters;
    QString rate;
    QString notes;
    bool urgent = false;
    // Cleared when the user edits the city's text: the edited load's id no longer applies.
    bool editedOriginIdStands = true;
    bool editedDestinationIdStands = true;
};

namespace LoadForm {

std::optional<qint64> originCityId(const LoadFormValues &form, const FreightLoad *edited);
std::optional<qint64> destinationCityId(const LoadFormValues &form, const FreightLoad *edited);
std::optional<qint64> equipmentTypeId(const LoadFormValues &form, const FreightLoad *edited);
// The draft map of a new load, keys in their order.
Json::Object draftPayload(const LoadFormValues &form);
// The body of a create or an update, keys in their order.
Json::Object requestBody(const LoadFormValues &form, const FreightLoad *edited);
// The form of a load being edited.
LoadFormValues fromLoad(const FreightLoad &load);
// The form restored from a draft; the equipment is looked up among the store's types.
LoadFormValues fromDraft(const Json::Object &draft, const QList<EquipmentOption> &equipment);

} // namespace LoadForm

struct VehicleFormValues
{
    std::optional<EquipmentOption> equipment;
    QString currentCity;
    QString destinationPreference;
    QString capacity;
    QDate availableDate;
    QDate expiryDate;
    std::optional<LocationOption> currentChoice;
    std::optional<LocationOption> destinationChoice;
    bool editedCurrentIdStands = true;
    bool editedDestinationIdStands = true;
};

namespace VehicleForm {

std::optional<qint64> equipmentTypeId(const VehicleFormValues &form, const VehiclePost *edited);
std::optional<qint64> currentCityId(const VehicleFormValues &form, const VehiclePost *edited);
std::optional<qint64> destinationCityId(const VehicleFormValues &form, const VehiclePost *edited);
Json::Object draftPayload(const VehicleFormValues &form);
Json::Object requestBody(const VehicleFormValues &form, const VehiclePost *edited);
// The form of an edited post, its values falling back to the draft's where the post has
// none (a new post passes only the draft).
VehicleFormValues restore(const VehiclePost *edited, const Json::Object &draft,
                          const QList<EquipmentOption> &equipment);

} // namespace VehicleForm
