/*
 * Builds four settings pages, general, privacy, chats and notifications, whose controls show the
 * app state's preferences and send the user's edits back to it. Each page's constructor calls
 * rebuild(), which empties the page, lets build() create the rows and sync() fill in the values; a
 * language change takes the same path. A change of the app state runs sync() alone, which keeps
 * the controls and renews only the blocked contacts' rows when that list has changed. Handlers
 * start the state's setters with runDetached() and keep no copy of the new value. Since build()
 * assigns the control pointers, sync() must not run before it.
 */
#include "features/settings/preference_sections.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/settings/chat_wallpaper_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/company_avatar.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/focus_keeper.h"
#include "ui/segmented_button.h"
#include "ui/switch.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScopeGuard>

// The crop dialog logs its detached tasks to this category too.
Q_LOGGING_CATEGORY(lcSettings, "varnel.settings")

namespace {

SoftPanel *paddedPanel(QWidget *child, int vertical = 12)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(14, vertical, 14, vertical);
    column->addWidget(child);
    return new SoftPanel(holder);
}

// Hands the new switch back through `target`, so the page can set it later in sync(). The row's
// object name is the switch's with -row added: settings-enter-is-send gives
// settings-enter-is-send-row.
SettingsRow *switchRow(const QString &objectName, const QString &icon, const QString &title,
                       const QString &subtitle, Switch *&target, std::function<void(bool)> onToggle)
{
    auto *row = new SettingsRow(icon, title, subtitle);
    row->setSubtitleWrap(true);
    row->setObjectName(objectName + QStringLiteral("-row"));
    target = row->addSwitch(false);
    target->setObjectName(objectName);
    // The switch is also the context object, so the callback ends with the switch it belongs to.
    QObject::connect(target, &Switch::toggled, target, std::move(onToggle));
    return row;
}

} // namespace

// --- StoreSectionPage ---

StoreSectionPage::StoreSectionPage(AppState &state, Settings::Section section, bool compact,
                                   QWidget *parent)
    : SettingsDetail(Settings::sectionMeta(section, AppLocalizations::current()).title,
                     Settings::sectionMeta(section, AppLocalizations::current()).icon, compact,
                     parent),
      _state(state), _section(section)
{
    // The rows are not built here: while this constructor runs, a virtual call does not yet reach
    // the derived page, so each page calls rebuild() in its own constructor.
    setObjectName(QStringLiteral("settings-detail-") + Settings::sectionKey(section));
    connect(&state, &AppState::changed, this, [this] { sync(); });
    // Titles and labels are read once when the rows are made, so a new language needs new rows,
    // not just a sync().
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { rebuild(); });
}

// The order matters: clearRows() drops the old controls, build() points the fields at new ones,
// and only then can sync() write through them. The title is no row and is set separately.
void StoreSectionPage::rebuild()
{
    setTitle(Settings::sectionMeta(_section, AppLocalizations::current()).title);
    clearRows();
    build();
    sync();
}

// --- General ---

GeneralSettings::GeneralSettings(AppState &state, bool compact, QWidget *parent)
    : StoreSectionPage(state, Settings::Section::general, compact, parent)
{
    rebuild();
}

void GeneralSettings::build()
{
    const AppLocalizations &t = AppLocalizations::current();
    addRow(makeSettingsHeading(t.appearance()));

    _theme = new SegmentedButton;
    _theme->setObjectName(QStringLiteral("settings-theme-mode"));
    _theme->setAccessibleName(t.appearance());
    _theme->setSegments(
        {{QStringLiteral("system"), t.automatic(), QStringLiteral("brightness_auto")},
         {QStringLiteral("light"), t.light(), QStringLiteral("light_mode")},
         {QStringLiteral("dark"), t.dark(), QStringLiteral("dark_mode")}});
    connect(_theme, &SegmentedButton::valueChanged, this, [this](const QString &mode) {
        if (!mode.isEmpty()) {
            runDetached(_state.setThemeMode(mode), QStringLiteral("Theme change"), lcSettings());
        }
    });
    addRow(paddedPanel(_theme));

    // Only the frame of the two dropdowns is made here; their entries and chosen values come from
    // sync().
    _language = new DropdownField(t.language());
    _language->setObjectName(QStringLiteral("settings-language"));
    _language->setPrefixIcon(QStringLiteral("language"));
    connect(_language, &DropdownField::valueChanged, this, [this](const QString &code) {
        if (!code.isEmpty()) {
            runDetached(_state.setLanguage(code), QStringLiteral("Language change"), lcSettings());
        }
    });
    _fontSize = new DropdownField(t.fontSize());
    _fontSize->setObjectName(QStringLiteral("settings-font-size"));
    _fontSize->setPrefixIcon(QStringLiteral("format_size"));
    connect(_fontSize, &DropdownField::valueChanged, this, [this](const QString &value) {
        bool ok = false;
        // The entry's value is the bare number, so 110 shown as 110% parses to 110; text that is
        // no number is ignored.
        const qint64 percent = value.toLongLong(&ok);
        if (ok) {
            runDetached(_state.setFontScale(percent), QStringLiteral("Font size change"),
                        lcSettings());
        }
    });
    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    fieldColumn->addWidget(_language);
    fieldColumn->addWidget(_fontSize);
    addRow(paddedPanel(fields, 14));

    addRow(makeSettingsHeading(QStringLiteral("Startup and close")));
    addRow(new SoftPanel(
        switchRow(QStringLiteral("settings-start-at-login"), QStringLiteral("login"),
                  QStringLiteral("Start Varnel at login"), {}, _startAtLogin, [this](bool on) {
                      runDetached(_state.setStartAtLogin(on),
                                  QStringLiteral("Start at login change"), lcSettings());
                  })));
    addRow(new SoftPanel(
        switchRow(QStringLiteral("settings-minimize-to-tray"), QStringLiteral("move_to_inbox"),
                  QStringLiteral("Minimize to system tray"),
                  QStringLiteral("Keep Varnel running after closing the application window"), _tray,
                  [this](bool on) {
                      runDetached(_state.setMinimizeToSystemTray(on), QStringLiteral("Tray change"),
                                  lcSettings());
                  })));
}

void GeneralSettings::sync()
{
    const AppLocalizations &t = AppLocalizations::current();
    const AppPreferences &p = _state.preferences();
    _theme->setValue(p.themeMode);

    // An entry's first part is the code that the state stores and the handler receives; the second
    // is the text shown in the current language.
    _language->setOptions({{QStringLiteral("en"), t.english(), {}},
                           {QStringLiteral("sq"), t.albanian(), {}},
                           {QStringLiteral("de"), t.german(), {}}});
    _language->setValue(p.language);

    QList<DropdownField::Option> sizes;
    QList<qint64> scales{90, 100, 110, 125};
    // A scale the server sent that is not an entry is listed too, so that it can be seen.
    if (!scales.contains(p.fontScale)) {
        // A scale of 105 makes the list 90, 100, 105, 110, 125; sorting keeps the entries in
        // rising order after the append.
        scales.append(p.fontScale);
        std::sort(scales.begin(), scales.end());
    }
    for (qint64 scale : scales) {
        sizes.append(
            {QString::number(scale),
             scale == 100 ? t.hundredPercentDefault() : QString::number(scale) + QLatin1Char('%'),
             {}});
    }
    _fontSize->setOptions(sizes);
    // Written by the same QString::number() as the entries' values, so the two texts match.
    _fontSize->setValue(QString::number(p.fontScale));
    _startAtLogin->setChecked(p.startAtLogin);
    _tray->setChecked(p.minimizeToSystemTray);
}

// --- Privacy ---

PrivacySettings::PrivacySettings(AppState &state, bool compact, QWidget *parent)
    : StoreSectionPage(state, Settings::Section::privacy, compact, parent)
{
    rebuild();
}

void PrivacySettings::build()
{
    const AppLocalizations &t = AppLocalizations::current();
    addRow(makeSettingsHeading(t.whoCanSeeMyPersonalInfo()));
    const QList<DropdownField::Option> choices = {{QStringLiteral("everyone"), t.everyone(), {}},
                                                  {QStringLiteral("contacts"), t.contacts(), {}},
                                                  {QStringLiteral("nobody"), t.nobody(), {}}};
    // Makes one row and stores its dropdown in `field`. The lambda may capture by reference
    // because it is used only during build(); the handler inside outlives it and so copies `key`.
    const auto visibilityRow = [&](const QString &key, const QString &title,
                                   DropdownField *&field) {
        auto *row = new SettingsRow({}, title);
        row->setClickable(false);
        row->titleLabel()->setElided(false);
        row->titleLabel()->setWordWrap(true);
        field = new DropdownField;
        field->setObjectName(QStringLiteral("settings-visibility-") + key);
        field->setOptions(choices);
        field->setFixedWidth(170);
        row->setTrailing(field);
        connect(field, &DropdownField::valueChanged, this, [this, key](const QString &value) {
            if (value.isEmpty()) {
                return;
            }
            // Only the optional that belongs to the row is filled: nobody chosen for lastSeen
            // passes an empty about, nobody, and an empty picture.
            std::optional<QString> about, lastSeen, picture;
            if (key == QStringLiteral("lastSeen")) {
                lastSeen = value;
            } else if (key == QStringLiteral("profilePicture")) {
                picture = value;
            } else {
                about = value;
            }
            // The order is about, last seen, picture: all three have one type, so the compiler
            // would not notice a swap.
            runDetached(_state.setPrivacy(about, lastSeen, picture),
                        QStringLiteral("Privacy change"), lcSettings());
        });
        addRow(new SoftPanel(row));
    };
    visibilityRow(QStringLiteral("lastSeen"), t.lastSeenAndOnline(), _lastSeen);
    visibilityRow(QStringLiteral("profilePicture"), t.profilePicture(), _profilePicture);
    visibilityRow(QStringLiteral("about"), t.about(), _about);

    addRow(makeSettingsHeading(t.blockedContacts()));
    auto *blocked = new QWidget;
    // The blocked contacts get a widget and layout of their own, so their rows can be replaced
    // without rebuilding the page.
    _blocked = new QVBoxLayout(blocked);
    _blocked->setContentsMargins(0, 0, 0, 0);
    _blocked->setSpacing(10);
    addRow(blocked);
    _buildBlocked();
}

void PrivacySettings::_buildBlocked()
{
    // Noted here so that sync() rebuilds the list only when the revision has moved on since. In
    // rebuild(), the sync() that follows build() thus finds nothing to do for it.
    _blockedRevision = _state.blockedUsersRevision();
    // The rows go and come anew: the keyboard stays on its contact's row, or goes on to the
    // next one when that contact was unblocked.
    QWidget *list = _blocked->parentWidget();
    const bool hadFocus = list && list->isAncestorOf(QApplication::focusWidget());
    FocusKeeper keeper;
    if (hadFocus) {
        keeper.hold();
    }
    // Runs on both ways out, including the early return for an empty list, and after the new rows
    // exist. Declared after `keeper`, it is destroyed first and so can still use it.
    const auto restore = qScopeGuard([&] {
        if (hadFocus) {
            keeper.restore();
        }
    });
    // takeAt() gives up the layout item to the caller, and deleting the item does not delete its
    // widget, so both are disposed of here.
    while (QLayoutItem *item = _blocked->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, since deleteLater() leaves the widget in place until the event loop
            // runs. The delay also means that a widget whose signal is still being handled is not
            // destroyed under it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const AppLocalizations &t = AppLocalizations::current();
    if (_state.blockedUsers().isEmpty()) {
        auto *empty = new TextLabel(t.noBlockedUsers(), TextRole::bodyMedium, ColorRole::mutedText);
        empty->setObjectName(QStringLiteral("settings-no-blocked-users"));
        empty->setWordWrap(true);
        _blocked->addWidget(paddedPanel(empty, 16));
        return;
    }
    for (const UserProfile &user : _state.blockedUsers()) {
        auto *row = new SettingsRow({}, user.name, user.company.companyName);
        row->setObjectName(QStringLiteral("settings-blocked-%1").arg(user.id));
        row->setClickable(false);
        row->setLeading(new CompanyAvatar(user.company, 20));
        auto *unblock = new Button(t.unblock(), Button::Kind::text);
        unblock->setObjectName(QStringLiteral("settings-unblock-%1").arg(user.id));
        // Copied for the handler: `user` refers into the state's list, which may have changed by
        // the time of the click.
        const qint64 id = user.id;
        connect(unblock, &Button::clicked, this, [this, id] {
            // The row is not removed here; it goes when the state's changed signal brings a new
            // revision to sync().
            runDetached(_state.unblockUser(id), QStringLiteral("Unblock"), lcSettings());
        });
        row->setTrailing(unblock);
        _blocked->addWidget(new SoftPanel(row));
    }
}

void PrivacySettings::sync()
{
    const AppPreferences &p = _state.preferences();
    _lastSeen->setValue(p.lastSeenVisibility);
    _profilePicture->setValue(p.profilePictureVisibility);
    _about->setValue(p.aboutVisibility);
    // The state's signal also arrives for other preferences; comparing revisions keeps the rows,
    // and the focus in them, from being renewed each time.
    if (_blockedRevision != _state.blockedUsersRevision()) {
        _buildBlocked();
    }
}

// --- Chats ---

ChatSettings::ChatSettings(AppState &state, bool compact, QWidget *parent)
    : StoreSectionPage(state, Settings::Section::chats, compact, parent)
{
    rebuild();
}

void ChatSettings::build()
{
    const AppLocalizations &t = AppLocalizations::current();
    addRow(new SoftPanel(
        switchRow(QStringLiteral("settings-enter-is-send"), QStringLiteral("keyboard_return"),
                  t.enterIsSend(), t.enterSendsYourMessage(), _enterIsSend, [this](bool on) {
                      runDetached(_state.setEnterIsSend(on), QStringLiteral("Enter is send change"),
                                  lcSettings());
                  })));
    // The wallpaper block gets the state itself and has its own sync(); this page only passes the
    // call on.
    _wallpaper = new ChatWallpaperSettings(_state);
    addRow(new SoftPanel(_wallpaper));
    addRow(new SoftPanel(switchRow(
        QStringLiteral("settings-read-receipts"), QStringLiteral("done_all"), t.readReceipts(),
        t.enabledForPrivateFreightChats(), _readReceipts, [this](bool on) {
            runDetached(_state.setReadReceiptsEnabled(on), QStringLiteral("Read receipts change"),
                        lcSettings());
        })));
}

void ChatSettings::sync()
{
    const AppPreferences &p = _state.preferences();
    _enterIsSend->setChecked(p.enterIsSend);
    _readReceipts->setChecked(p.readReceiptsEnabled);
    _wallpaper->sync();
}

// --- Notifications ---

namespace {

// One switch of the page as data. The member pointers let one loop in build() read the texts and
// one handler change the flag, with no code per preference.
struct NotificationRow
{
    const char *key;
    bool NotificationPreferences::*flag;
    // Getters, not texts: the table is built once, while the words must follow the current
    // language at each build().
    QString (AppLocalizations::*title)() const;
    QString (AppLocalizations::*subtitle)() const;
    // A heading before the row (0: none, 1: channels, 2: business updates).
    int headingBefore;
};

// The order here is the order on the page and in flagKeys(). A heading number stands only on the
// first row of its group: 1 on pushEnabled, 2 on verificationUpdates, and the rows after it fall
// under the same heading.
const NotificationRow kNotificationRows[] = {
    {"newMessages", &NotificationPreferences::newMessages, &AppLocalizations::newMessages,
     &AppLocalizations::privateChatAlerts, 0},
    {"loadMatches", &NotificationPreferences::loadMatches, &AppLocalizations::matchingLoads,
     &AppLocalizations::savedLoadFilterAlerts, 0},
    {"loadStatusUpdates", &NotificationPreferences::loadStatusUpdates,
     &AppLocalizations::loadStatusUpdates, &AppLocalizations::reservedAndCompletedLoadChanges, 0},
    {"safetyAlerts", &NotificationPreferences::safetyAlerts, &AppLocalizations::safetyAlerts,
     &AppLocalizations::reportsBlocksModerationNotices, 0},
    {"soundEnabled", &NotificationPreferences::soundEnabled, &AppLocalizations::sounds,
     &AppLocalizations::playNotificationSounds, 0},
    {"pushEnabled", &NotificationPreferences::pushEnabled, &AppLocalizations::pushNotifications,
     &AppLocalizations::alertsOutsideTheApp, 1},
    {"emailEnabled", &NotificationPreferences::emailEnabled, &AppLocalizations::emailNotifications,
     &AppLocalizations::nonUrgentSummariesByEmail, 0},
    {"inboxEnabled", &NotificationPreferences::inboxEnabled, &AppLocalizations::inAppInbox,
     &AppLocalizations::securityBillingNoticesRetained, 0},
    {"verificationUpdates", &NotificationPreferences::verificationUpdates,
     &AppLocalizations::verification, &AppLocalizations::documentApprovalsAndRejections, 2},
    {"expiryUpdates", &NotificationPreferences::expiryUpdates, &AppLocalizations::postExpiry,
     &AppLocalizations::loadsVehiclesReachingExpiry, 0},
    {"supportUpdates", &NotificationPreferences::supportUpdates, &AppLocalizations::support,
     &AppLocalizations::repliesAndTicketStatusChanges, 0},
    {"billingUpdates", &NotificationPreferences::billingUpdates, &AppLocalizations::billing,
     &AppLocalizations::invoicesRenewalsPaymentEvents, 0},
    {"advertisingUpdates", &NotificationPreferences::advertisingUpdates,
     &AppLocalizations::advertising, &AppLocalizations::campaignApprovalsBudgetNotices, 0},
    {"securityUpdates", &NotificationPreferences::securityUpdates, &AppLocalizations::security,
     &AppLocalizations::newSessionsAndAccountChanges, 0},
};

} // namespace

NotificationSettings::NotificationSettings(AppState &state, bool compact, QWidget *parent)
    : StoreSectionPage(state, Settings::Section::notifications, compact, parent)
{
    rebuild();
}

QStringList NotificationSettings::flagKeys()
{
    QStringList keys;
    for (const NotificationRow &row : kNotificationRows) {
        keys.append(QString::fromLatin1(row.key));
    }
    return keys;
}

void NotificationSettings::build()
{
    const AppLocalizations &t = AppLocalizations::current();
    // The pairs point at switches of the previous build; left in, sync() would write to controls
    // that the page has dropped.
    _switches.clear();
    for (const NotificationRow &row : kNotificationRows) {
        if (row.headingBefore != 0) {
            addSpacing(8);
            addRow(
                makeSettingsHeading(row.headingBefore == 1 ? t.channels() : t.businessUpdates()));
        }
        Switch *target = nullptr;
        const auto flag = row.flag;
        auto *tile =
            switchRow(QStringLiteral("settings-notification-") + QString::fromLatin1(row.key), {},
                      (t.*row.title)(), (t.*row.subtitle)(), target, [this, flag](bool) {
                          // Only this flag is inverted; the others keep the store's.
                          NotificationPreferences next = _state.notificationPreferences();
                          // The switch's own position is not used: with pushEnabled stored as true
                          // the copy gets false, whatever the signal carried.
                          next.*flag = !(next.*flag);
                          runDetached(_state.updateNotificationPreferences(next),
                                      QStringLiteral("Notification switch"), lcSettings());
                      });
        // Pairs the flag with its switch, so that sync() can set it without going through the
        // table or the object names.
        _switches.append({row.flag, target});
        addRow(new SoftPanel(tile));
    }
}

void NotificationSettings::sync()
{
    const NotificationPreferences &p = _state.notificationPreferences();
    for (const auto &[flag, target] : std::as_const(_switches)) {
        target->setChecked(p.*flag);
    }
}

#include "moc_preference_sections.cpp"
