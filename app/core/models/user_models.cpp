/*
 * Turns server JSON into user, company and preference records, and turns the preference records
 * back into JSON. Each fromJson default-constructs a record and then fills it field by field, so a
 * key that yields no value ends as an empty optional or a default. Nested data follows the same
 * path: a profile reads its company, and the company reads its documents. The preference records
 * use the same key names in both directions, so a key renamed for reading must be renamed for
 * writing too. copyWith works on a copy and leaves its source unchanged.
 */
#include "core/models/user_models.h"

CompanyDocument CompanyDocument::fromJson(const Json::Object &json)
{
    // The text defaults come from the member initialisers: value_or(d.documentType) hands the same
    // text back when the key yields nothing. Id and version pass literals instead, so a document
    // without a usable id gets 0 and one without a version counts as version 1.
    CompanyDocument d;
    d.id = Json::exactInt(json, "id").value_or(0);
    d.documentType = Json::textForm(json, "document_type").value_or(d.documentType);
    d.status = Json::textForm(json, "status").value_or(d.status);
    d.createdAt = Json::textForm(json, "created_at");
    d.version = Json::parsedInt(json, "version").value_or(1);
    d.originalName = Json::textForm(json, "original_name");
    d.mimeType = Json::textForm(json, "mime_type");
    // Stays an optional, so a missing size is kept apart from a size of 0.
    d.sizeBytes = Json::parsedInt(json, "size_bytes");
    d.expiresAt = Json::textForm(json, "expires_at");
    d.expiryStatus = Json::textForm(json, "expiry_status");
    d.rejectionReason = Json::textForm(json, "rejection_reason");
    d.reviewedAt = Json::textForm(json, "reviewed_at");
    d.downloadUrl = Json::textForm(json, "download_url");
    return d;
}

Company Company::fromJson(const Json::Object *json)
{
    // Dereferencing picks the reference overload, so this does not call itself. A null pointer is
    // read as an object with no keys, which gives id 0, "Unknown company", "bronze" and "pending".
    return json ? fromJson(*json) : fromJson(Json::emptyObject());
}

Company Company::fromJson(const Json::Object &json)
{
    Company c;
    c.id = Json::exactInt(json, "id").value_or(0);
    c.companyName = Json::exactText(json, "company_name").value_or(c.companyName);
    // Country and city have no placeholder text; without a value they end up empty.
    c.country = Json::exactText(json, "country").value_or(QString());
    c.city = Json::exactText(json, "city").value_or(QString());
    c.verificationLevel = Json::exactText(json, "verification_level").value_or(c.verificationLevel);
    c.verificationStatus =
        Json::exactText(json, "verification_status").value_or(c.verificationStatus);
    // No value_or here: the optional goes straight into the record, so whoever reads it can still
    // tell that the value was absent.
    c.phone = Json::exactText(json, "phone");
    c.email = Json::exactText(json, "email");
    c.website = Json::exactText(json, "website");
    c.vatNumber = Json::exactText(json, "vat_number");
    c.eoriNumber = Json::exactText(json, "eori_number");
    c.address = Json::exactText(json, "address");
    c.fleetSize = Json::parsedInt(json, "fleet_size");
    c.yearsInBusiness = Json::parsedInt(json, "years_in_business");
    c.profilePictureUrl = Json::textForm(json, "profile_picture_url");
    c.coverPictureUrl = Json::textForm(json, "cover_picture_url");
    c.about = Json::textForm(json, "about");
    c.documents = Json::recordList<CompanyDocument>(json, "documents");
    return c;
}

UserProfile UserProfile::fromJson(const Json::Object &json)
{
    UserProfile u;
    u.id = Json::exactInt(json, "id").value_or(0);
    u.name = Json::exactText(json, "name").value_or(QString());
    u.email = Json::exactText(json, "email").value_or(QString());
    u.phone = Json::exactText(json, "phone");
    u.userType = Json::exactText(json, "user_type").value_or(QString());
    u.adminRole = Json::textForm(json, "admin_role");
    u.companyRoleLabel = Json::textForm(json, "company_role_label");
    u.companyPermissions = Json::textFormList(json, "company_permissions");
    u.company = Json::record<Company>(json, "company");
    u.bannedUntil = Json::textForm(json, "banned_until");
    // Both flags need an explicit true from the server.
    u.twoFactorEnabled = Json::trueOnly(json, "two_factor_enabled");
    u.mustResetPassword = Json::trueOnly(json, "must_reset_password");
    return u;
}

AppPreferences AppPreferences::fromJson(const Json::Object &json)
{
    AppPreferences p;
    p.themeMode = Json::textForm(json, "theme_mode").value_or(p.themeMode);
    p.language = Json::textForm(json, "language").value_or(p.language);
    p.fontScale = Json::parsedInt(json, "font_scale").value_or(100);
    p.lastSeenVisibility =
        Json::textForm(json, "last_seen_visibility").value_or(p.lastSeenVisibility);
    p.profilePictureVisibility =
        Json::textForm(json, "profile_picture_visibility").value_or(p.profilePictureVisibility);
    p.aboutVisibility = Json::textForm(json, "about_visibility").value_or(p.aboutVisibility);
    p.enterIsSend = Json::presentFlag(json, "enter_is_send");
    p.chatWallpaperEnabled = Json::presentFlag(json, "chat_wallpaper_enabled");
    p.chatWallpaperKey = Json::textForm(json, "chat_wallpaper_key").value_or(p.chatWallpaperKey);
    // Without a doodles key the doodles follow the wallpaper flag the server sent.
    if (json.contains("chat_wallpaper_doodles")) {
        // contains() tests for the key alone, so a doodles key decides by itself, even when its
        // value is null, and the wallpaper flag is not consulted.
        p.chatWallpaperDoodles = Json::trueOnly(json, "chat_wallpaper_doodles");
    } else if (json.contains("chat_wallpaper_enabled")) {
        // For example, {"chat_wallpaper_enabled": false} without a doodles key turns the doodles
        // off; with neither key the last branch leaves them on.
        p.chatWallpaperDoodles = Json::trueOnly(json, "chat_wallpaper_enabled");
    } else {
        p.chatWallpaperDoodles = true;
    }
    p.readReceiptsEnabled = Json::presentFlag(json, "read_receipts_enabled");
    p.startupView = Json::textForm(json, "startup_view").value_or(p.startupView);
    p.startAtLogin = Json::presentFlag(json, "start_at_login");
    p.minimizeToSystemTray = Json::presentFlag(json, "minimize_to_system_tray");
    return p;
}

// Writes all 14 settings each time, changed or not, so the result is a full record and not a
// difference. The doodles key is always among them, so reading the result back takes the first
// branch in fromJson and the doodles no longer follow the wallpaper flag.
Json::Object AppPreferences::toJson() const
{
    Json::Object o;
    // Room for the 14 keys set below, so the object need not grow while it is filled; raise the
    // number along with the keys.
    o.reserve(14);
    o["theme_mode"] = Json::toValue(themeMode);
    o["language"] = Json::toValue(language);
    o["font_scale"] = fontScale;
    o["last_seen_visibility"] = Json::toValue(lastSeenVisibility);
    o["profile_picture_visibility"] = Json::toValue(profilePictureVisibility);
    o["about_visibility"] = Json::toValue(aboutVisibility);
    o["enter_is_send"] = enterIsSend;
    o["chat_wallpaper_enabled"] = chatWallpaperEnabled;
    o["chat_wallpaper_key"] = Json::toValue(chatWallpaperKey);
    o["chat_wallpaper_doodles"] = chatWallpaperDoodles;
    o["read_receipts_enabled"] = readReceiptsEnabled;
    o["startup_view"] = Json::toValue(startupView);
    o["start_at_login"] = startAtLogin;
    o["minimize_to_system_tray"] = minimizeToSystemTray;
    return o;
}

AppPreferences AppPreferences::copyWith(const Changes &c) const
{
    // Starting from a full copy is what carries startupView over, as no line below touches it.
    AppPreferences p = *this;
    p.themeMode = c.themeMode.value_or(themeMode);
    p.language = c.language.value_or(language);
    p.fontScale = c.fontScale.value_or(fontScale);
    p.lastSeenVisibility = c.lastSeenVisibility.value_or(lastSeenVisibility);
    p.profilePictureVisibility = c.profilePictureVisibility.value_or(profilePictureVisibility);
    p.aboutVisibility = c.aboutVisibility.value_or(aboutVisibility);
    // value_or tests whether a change was given, not whether it is true: a change holding false
    // replaces a current true.
    p.enterIsSend = c.enterIsSend.value_or(enterIsSend);
    // Turning the wallpaper off leaves the doodles switch as it is; the link between the two
    // exists only in fromJson.
    p.chatWallpaperEnabled = c.chatWallpaperEnabled.value_or(chatWallpaperEnabled);
    p.chatWallpaperKey = c.chatWallpaperKey.value_or(chatWallpaperKey);
    p.chatWallpaperDoodles = c.chatWallpaperDoodles.value_or(chatWallpaperDoodles);
    p.readReceiptsEnabled = c.readReceiptsEnabled.value_or(readReceiptsEnabled);
    p.startAtLogin = c.startAtLogin.value_or(startAtLogin);
    p.minimizeToSystemTray = c.minimizeToSystemTray.value_or(minimizeToSystemTray);
    return p;
}

namespace {
// The switches in the order of their JSON keys, shared by fromJson, toJson and copyWith.
template <class Prefs, class Fn> void forEachSwitch(Prefs &p, Fn &&fn)
{
    // Prefs is deduced as const when toJson passes *this, so fn then gets a read-only field, while
    // fromJson gets a writable one. Each key stands beside its field just once, which keeps
    // reading and writing in step.
    fn("new_messages", p.newMessages);
    fn("load_matches", p.loadMatches);
    fn("load_status_updates", p.loadStatusUpdates);
    fn("safety_alerts", p.safetyAlerts);
    fn("sound_enabled", p.soundEnabled);
    fn("verification_updates", p.verificationUpdates);
    fn("expiry_updates", p.expiryUpdates);
    fn("support_updates", p.supportUpdates);
    fn("billing_updates", p.billingUpdates);
    fn("advertising_updates", p.advertisingUpdates);
    fn("security_updates", p.securityUpdates);
    fn("push_enabled", p.pushEnabled);
    fn("email_enabled", p.emailEnabled);
    fn("inbox_enabled", p.inboxEnabled);
}
} // namespace

NotificationPreferences NotificationPreferences::fromJson(const Json::Object *json)
{
    return fromJson(json ? *json : Json::emptyObject());
}

NotificationPreferences NotificationPreferences::fromJson(const Json::Object &json)
{
    NotificationPreferences p;
    forEachSwitch(p, [&](const char *key, bool &field) {
        // e-mail is the one switch that stays off unless the server says true.
        field = std::string_view(key) == "email_enabled" ? Json::trueOnly(json, key)
                                                         : Json::falseOnly(json, key);
    });
    return p;
}

Json::Object NotificationPreferences::toJson() const
{
    Json::Object o;
    o.reserve(14);
    forEachSwitch(*this, [&](const char *key, const bool &field) { o[key] = field; });
    return o;
}

NotificationPreferences NotificationPreferences::copyWith(const Changes &c) const
{
    NotificationPreferences p = *this;
    // The copy already holds the current values, so an empty change needs no assignment.
    auto pick = [](bool &field, const std::optional<bool> &change) {
        if (change) {
            field = *change;
        }
    };
    // The pairs are matched by hand, and since all of them are bool, a crossed pair would still
    // compile. A switch added to forEachSwitch needs its own line here as well, or its change has
    // no effect.
    pick(p.newMessages, c.newMessages);
    pick(p.loadMatches, c.loadMatches);
    pick(p.loadStatusUpdates, c.loadStatusUpdates);
    pick(p.safetyAlerts, c.safetyAlerts);
    pick(p.soundEnabled, c.soundEnabled);
    pick(p.verificationUpdates, c.verificationUpdates);
    pick(p.expiryUpdates, c.expiryUpdates);
    pick(p.supportUpdates, c.supportUpdates);
    pick(p.billingUpdates, c.billingUpdates);
    pick(p.advertisingUpdates, c.advertisingUpdates);
    pick(p.securityUpdates, c.securityUpdates);
    pick(p.pushEnabled, c.pushEnabled);
    pick(p.emailEnabled, c.emailEnabled);
    pick(p.inboxEnabled, c.inboxEnabled);
    return p;
}
