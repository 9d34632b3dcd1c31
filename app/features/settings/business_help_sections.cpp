/*
 * Builds two settings pages out of rows that either open another page through a callback or show a
 * fixed value. The business tools page also lists the saved load filters, each with a push switch
 * and a delete button that send their change to the store. Those controls don't edit the list
 * themselves: sync() compares the store's filter revision with the one last drawn and calls
 * _buildFilters() when they differ. The help page keeps no store values, so it has only build().
 */
#include "features/settings/business_help_sections.h"

#include "build_config.h"
#include "core/state/app_state.h"
#include "l10n/app_localizations.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/switch.h"
#include "ui/text_label.h"

#include <QBoxLayout>

namespace {

// The click handler holds its own copy of onTap, so the row doesn't depend on the caller's
// function object staying alive. An empty onTap leaves a row that shows but does nothing when
// clicked. The row comes back without a parent; the callers wrap it in a SoftPanel.
SettingsRow *linkRow(const QString &objectName, const QString &icon, const QString &title,
                     const QString &subtitle, std::function<void()> onTap)
{
    auto *row = new SettingsRow(icon, title, subtitle);
    row->setObjectName(objectName);
    row->setSubtitleWrap(true);
    row->setChevron();
    QObject::connect(row, &SettingsRow::clicked, row, [onTap] {
        if (onTap) {
            onTap();
        }
    });
    return row;
}

// A missing user, a missing role label and an empty label all end in "Company member". With the
// label "Dispatcher" the result is "Dispatcher · invite operators and manage roles". Both build()
// and sync() use this, so the row reads the same after an update.
QString teamSubtitle(const AppState &state)
{
    QString role;
    if (state.user() && state.user()->companyRoleLabel) {
        role = *state.user()->companyRoleLabel;
    }
    if (role.isEmpty()) {
        role = QStringLiteral("Company member");
    }
    return role + QStringLiteral(" · invite operators and manage roles");
}

} // namespace

// --- Business tools ---

BusinessToolsSettings::BusinessToolsSettings(AppState &state, bool compact, Links links,
                                             QWidget *parent)
    : StoreSectionPage(state, Settings::Section::businessTools, compact, parent),
      _links(std::move(links))
{
    // Runs after _links is stored, because build() copies the callbacks into the rows. A virtual
    // call made inside the base constructor would not reach this class's build() either.
    rebuild();
}

void BusinessToolsSettings::build()
{
    // The page is English in every language; only the section's tile is translated.
    setTitle(QStringLiteral("Business tools"));
    const AppLocalizations &t = AppLocalizations::current();
    // Kept in a field because sync() rewrites its subtitle when the user's role changes; the other
    // link rows need no later access.
    _team = linkRow(QStringLiteral("settings-link-team"), QStringLiteral("group"),
                    QStringLiteral("Company team"), teamSubtitle(_state), _links.onOpenTeam);
    addRow(new SoftPanel(_team));
    addRow(new SoftPanel(
        linkRow(QStringLiteral("settings-link-documents"), QStringLiteral("verified_user"),
                QStringLiteral("Verification documents"),
                QStringLiteral("View uploads, review decisions, expiry dates and resubmit files"),
                _links.onOpenDocuments)));
    addRow(new SoftPanel(linkRow(QStringLiteral("settings-link-billing"),
                                 QStringLiteral("workspace_premium"), t.plansAndBilling(),
                                 t.subscriptionInvoicesPaymentHistory(), _links.onOpenBilling)));
    addRow(new SoftPanel(
        linkRow(QStringLiteral("settings-link-advertisements"), QStringLiteral("campaign"),
                QStringLiteral("Advertisements"),
                QStringLiteral("Sponsor a load or vehicle, or submit a banner campaign"),
                _links.onOpenAdvertisements)));
    addRow(makeSettingsHeading(QStringLiteral("Saved load filters")));
    // The filters get a container and layout of their own, so _buildFilters() can empty it without
    // touching the link rows above.
    auto *filters = new QWidget;
    _filters = new QVBoxLayout(filters);
    _filters->setContentsMargins(0, 0, 0, 0);
    _filters->setSpacing(10);
    addRow(filters);
    _buildFilters();
}

// Replaces the whole list on each call instead of patching single rows. It needs _filters, which
// build() creates just before the first call.
void BusinessToolsSettings::_buildFilters()
{
    // Stored with every rebuild, including one that ends at the empty notice, so sync() doesn't
    // repeat the work for the same list.
    _filtersRevision = _state.savedLoadFiltersRevision();
    while (QLayoutItem *item = _filters->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deletion is deferred because a rebuild may be set off by a switch or button inside
            // one of these rows, which must outlive its own signal handler. Hiding takes the old
            // row off the page meanwhile.
            w->deleteLater();
        }
        delete item;
    }
    if (_state.savedLoadFilters().isEmpty()) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(14, 16, 14, 16);
        auto *empty = new TextLabel(
            QStringLiteral("No saved load filters yet. Save filters from the exchange board."),
            TextRole::bodyMedium, ColorRole::mutedText);
        empty->setObjectName(QStringLiteral("settings-no-filters"));
        empty->setWordWrap(true);
        column->addWidget(empty);
        _filters->addWidget(new SoftPanel(holder));
        return;
    }
    for (const SavedLoadFilter &filter : _state.savedLoadFilters()) {
        auto *row = new SettingsRow(QStringLiteral("tune"), filter.name,
                                    Settings::filterSummary(filter.filters));
        row->setObjectName(QStringLiteral("settings-filter-%1").arg(filter.id));
        row->setClickable(false);
        row->setSubtitleWrap(true);
        auto *actions = new QWidget;
        auto *line = new QHBoxLayout(actions);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *push = new Switch;
        push->setObjectName(QStringLiteral("settings-filter-push-%1").arg(filter.id));
        // Set before toggled is connected, so showing the stored value can't send a request.
        push->setChecked(filter.pushEnabled);
        // Capturing filter copies it, although the loop variable is a reference into the store's
        // list. The copy keeps the value of the last _buildFilters(), so the switch shows a new
        // value only after the rows are rebuilt.
        connect(push, &Switch::toggled, this, [this, filter, push](bool on) {
            // The switch shows the store's value: it moves once the server's answer is in.
            push->setChecked(filter.pushEnabled);
            runDetached(_state.updateSavedLoadFilterPush(filter, on),
                        QStringLiteral("Saved filter push change"), lcSettings());
        });
        auto *remove = new IconButton(QStringLiteral("delete_outline"));
        remove->setObjectName(QStringLiteral("settings-filter-delete-%1").arg(filter.id));
        remove->setToolTip(QStringLiteral("Delete filter"));
        // Deleting needs only the id, so the handler keeps that and not a reference into a list
        // that may have been replaced by the time of the click.
        const qint64 id = filter.id;
        connect(remove, &IconButton::clicked, this, [this, id] {
            runDetached(_state.deleteSavedLoadFilter(id), QStringLiteral("Saved filter deletion"),
                        lcSettings());
        });
        line->addWidget(push);
        line->addWidget(remove);
        row->setTrailing(actions);
        _filters->addWidget(new SoftPanel(row));
    }
}

// Updates the page in place. The subtitle is cheap and is set every time, while the filter rows
// are replaced only when their revision moved, so unrelated store changes leave the switches
// alone. build() must have run before, since _team and _filters are null until then.
void BusinessToolsSettings::sync()
{
    _team->setSubtitle(teamSubtitle(_state));
    if (_filtersRevision != _state.savedLoadFiltersRevision()) {
        _buildFilters();
    }
}

// --- Help ---

HelpSettings::HelpSettings(AppState &state, bool compact, std::function<void()> onOpenSupport,
                           std::function<void()> onOpenFeedback, QWidget *parent)
    : StoreSectionPage(state, Settings::Section::help, compact, parent),
      _onOpenSupport(std::move(onOpenSupport)), _onOpenFeedback(std::move(onOpenFeedback))
{
    // The callbacks are stored by now, and build() passes them to the support and feedback rows.
    rebuild();
}

QString HelpSettings::websiteAddress()
{
    // QStringLiteral makes the string at compile time, so the build setting has to expand to a
    // string literal and not to a variable.
    return QStringLiteral(VARNEL_WEBSITE_URL);
}

void HelpSettings::build()
{
    const AppLocalizations &t = AppLocalizations::current();
    QWidget *website = makeInfoRow(QStringLiteral("language"), t.website(), websiteAddress());
    website->setObjectName(QStringLiteral("settings-website"));
    addRow(website);
    QWidget *version =
        makeInfoRow(QStringLiteral("info_outline"), t.appVersion(), QStringLiteral("Varnel 1.0.0"));
    version->setObjectName(QStringLiteral("settings-app-version"));
    addRow(version);
    addRow(new SoftPanel(linkRow(QStringLiteral("settings-link-support"),
                                 QStringLiteral("support_agent"), t.support(),
                                 t.repliesAndTicketStatusChanges(), _onOpenSupport)));
    addRow(new SoftPanel(linkRow(
        QStringLiteral("settings-link-feedback"), QStringLiteral("feedback"), t.feedback(),
        QStringLiteral("Send ideas, report bugs and track review status"), _onOpenFeedback)));
}

#include "moc_business_help_sections.cpp"
