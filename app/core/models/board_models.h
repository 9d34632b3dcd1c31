#pragma once

// Records of the exchange board: loads, free vehicles, sponsored banners, the choices of
// the posting dialogs and the saved board filters.

#include "base/json.h"
#include "core/models/user_models.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The company that published a post. The board holds tens of thousands of posts of a few
// hundred companies, so posts whose company reads the same share one immutable record.
using SharedCompany = std::shared_ptr<const Company>;

namespace BoardRecords {
// The company with every default, shared by all posts without one.
const SharedCompany &defaultCompany();
// The record of a post's "company": absent or null gives the default company; an object
// gives a record shared with the other posts read on this thread whose company object is
// the same; another kind fails.
SharedCompany companyOf(Json::Field field);
} // namespace BoardRecords

struct FreightLoad
{
    qint64 id = 0;
    QString referenceNumber;
    QString originCountry;
    QString originCity;
    QString destinationCountry;
    QString destinationCity;
    // "yyyy-MM-dd" of the pickup; pickupAt keeps the full time when the server sent one.
    QString pickupDate;
    QString pickupAt;
    std::optional<QString> deliveryDate;
    std::optional<QString> deliveryAt;
    QString equipmentType;
    std::optional<double> weight;
    std::optional<double> loadingMeters;
    std::optional<double> rate;
    QString currency = QStringLiteral("EUR");
    std::optional<QString> notes;
    std::optional<QString> expiresAt;
    std::optional<qint64> originCityId;
    std::optional<qint64> destinationCityId;
    std::optional<qint64> equipmentTypeId;
    std::optional<QString> deletedAt;
    bool featured = false;
    std::optional<QString> advertisementLabel;
    std::optional<QString> advertisementHighlightColor;
    std::optional<qint64> activeAdvertisementId;
    bool urgent = false;
    QString status = QStringLiteral("open");

    const Company &company() const { return *_company; }
    const SharedCompany &sharedCompany() const { return _company; }
    void setCompany(Company company);
    void setCompany(SharedCompany company);

    static FreightLoad fromJson(const Json::Object &json);

private:
    SharedCompany _company = BoardRecords::defaultCompany();
};

struct VehiclePost
{
    qint64 id = 0;
    QString truckType;
    QString currentCity;
    std::optional<QString> destinationPreference;
    std::optional<double> capacity;
    QString availableDate;
    QString status = QStringLiteral("available");
    std::optional<QString> expiresAt;
    std::optional<qint64> currentCityId;
    std::optional<qint64> destinationCityId;
    std::optional<qint64> equipmentTypeId;
    std::optional<QString> deletedAt;
    bool featured = false;
    std::optional<QString> advertisementLabel;
    std::optional<QString> advertisementHighlightColor;
    std::optional<qint64> activeAdvertisementId;

    const Company &company() const { return *_company; }
    const SharedCompany &sharedCompany() const { return _company; }
    void setCompany(Company company);
    void setCompany(SharedCompany company);

    static VehiclePost fromJson(const Json::Object &json);

private:
    SharedCompany _company = BoardRecords::defaultCompany();
};

struct AdvertisementBanner
{
    qint64 id = 0;
    QString title = QStringLiteral("Sponsored");
    std::optional<QString> destinationUrl;
    std::optional<QString> creativeUrl;
    std::optional<QString> companyName;
    // The company's own banner shown as a preview: no events, no chat.
    bool previewOnly = false;
    std::optional<QString> highlightColor;

    static AdvertisementBanner fromJson(const Json::Object &json);
};

struct EquipmentOption
{
    qint64 id = 0;
    QString name;

    static EquipmentOption fromJson(const Json::Object &json);
};

// Also built directly from its three values when a dialog restores a draft.
struct LocationOption
{
    qint64 id = 0;
    QString name;
    QString countryName;

    static LocationOption fromJson(const Json::Object &json);
};

struct SavedLoadFilter
{
    qint64 id = 0;
    QString name = QStringLiteral("Saved filter");
    Json::Object filters;
    bool pushEnabled = false;

    static SavedLoadFilter fromJson(const Json::Object &json);
};
