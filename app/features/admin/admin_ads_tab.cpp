/*
 * Builds the admin tab that lists advertisement campaigns, reviews them and edits the billing
 * rates. makeAdsTab fills an AdminListSetup whose callbacks fetch a reply, turn its campaigns into
 * rows and pass its rates to the card above the list. A choice in a campaign's menu leads to a
 * review request, and the list is loaded again once that has been sent. The callbacks and
 * coroutines share one AdsTabState, held by shared pointer so that it outlasts each wait, while
 * widgets are held by QPointer and checked after a wait.
 */
#include "features/admin/admin_ads_tab.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_screen.h"
#include "ui/button.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

namespace {

constexpr int kRatesDialogWidth = 420;

// What the tab keeps besides its rows: the rates card, and the campaigns whose review is
// being sent (a second choice for one of them is ignored until the first has answered).
struct AdsTabState
{
    // The card belongs to the widget tree and can go before this state does, so users of it check
    // for null.
    QPointer<AdminRatesCard> rates;
    // Holds campaign ids, and only while their request is running.
    QSet<QString> reviewing;
};

// The rows sit one level down, as {"campaigns": {"data": [...]}}. A reply without a "campaigns"
// object gives an empty list and no error.
QList<Json::Object> campaignRows(const Json::Object &reply)
{
    const Json::Value *campaigns = reply.if_contains("campaigns");
    return campaigns && campaigns->is_object() ? Admin::objectList(campaigns->get_object(), "data")
                                               : QList<Json::Object>();
}

// Sends a review; false when one of this advertisement is already on its way.
QCoro::Task<bool> sendCampaignReview(ApiClient *api, std::shared_ptr<AdsTabState> state,
                                     AdminCampaign campaign, QString status,
                                     std::optional<QString> reason)
{
    // Checked before the campaign is marked as being sent, so this exception leaves nothing to
    // undo.
    const std::optional<QString> path = Admin::reviewPath(campaign);
    if (!path) {
        throw ApiException(QStringLiteral("This advertisement has no id."));
    }
    const QString id = campaign.id;
    if (state->reviewing.contains(id)) {
        co_return false;
    }
    // Marked before the first wait: a second choice can arrive while this coroutine is suspended,
    // and the test above has to find the id by then.
    state->reviewing.insert(id);
    try {
        QCoro::Task<void> sending =
            AdminRequests::reviewAdvertisement(*api, *path, status, std::move(reason));
        co_await std::move(sending);
    } catch (...) {
        // A failed request must clear the mark too, or this campaign could not be reviewed again
        // while the tab lives. The exception goes on to the caller, which reports it.
        state->reviewing.remove(id);
        throw;
    }
    state->reviewing.remove(id);
    co_return true;
}

// Sends a review that needs no further input, then reloads the list so that the rows show what the
// server holds. Parameters are taken by value because references could dangle once the coroutine
// is suspended.
QCoro::Task<void> reviewCampaign(QPointer<AdminListTab> tab, ApiClient *api,
                                 std::shared_ptr<AdsTabState> state, AdminCampaign campaign,
                                 QString status, std::optional<QString> reason)
{
    QCoro::Task<bool> sending =
        sendCampaignReview(api, std::move(state), std::move(campaign), status, reason);
    const Outcome<bool> sent = co_await attempt(tab.data(), std::move(sending));
    // The tab went away during the request, so neither a message nor a reload has a place to go.
    if (sent.gone()) {
        co_return;
    }
    if (!sent) {
        showAdminSnack(tab, sent.error());
        co_return;
    }
    // False means that a review of this campaign was already under way; that one does the reload.
    if (*sent) {
        QCoro::Task<void> reloading = tab->reload();
        co_await std::move(reloading);
    }
}

// Asks for a reason and sends the rejection from within the dialog's callback. The list is
// reloaded only when the dialog ends with an answer and the tab still exists.
QCoro::Task<void> rejectCampaign(QPointer<AdminListTab> tab, ApiClient *api,
                                 std::shared_ptr<AdsTabState> state, AdminCampaign campaign)
{
    AdminReasonConfig config;
    config.title = QStringLiteral("Reject advertisement");
    config.label = QStringLiteral("Reason for the advertiser");
    config.confirmLabel = QStringLiteral("Reject");
    QCoro::Task<std::optional<AdminReasonAnswer>> asking = askAdminReason(
        tab, config, [api, state, campaign](AdminReasonAnswer answer) -> QCoro::Task<bool> {
            // An empty reason ends the callback with false before any request is made.
            if (answer.text.isEmpty()) {
                co_return false;
            }
            co_return co_await sendCampaignReview(api, state, campaign, QStringLiteral("rejected"),
                                                  answer.text);
        });
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    if (answer && tab) {
        QCoro::Task<void> reloading = tab->reload();
        co_await std::move(reloading);
    }
}

// The chosen menu value is itself the status to send, apart from the empty one, which ends the
// action. "rejected" takes a way of its own because it needs a reason for the advertiser.
QCoro::Task<void> openCampaignMenu(QPointer<AdminListTab> tab, ApiClient *api,
                                   std::shared_ptr<AdsTabState> state, AdminCampaign campaign,
                                   QPointer<QWidget> anchor)
{
    QCoro::Task<QString> choosing = openAdminMenu(anchor, Admin::campaignMenu());
    const QString chosen = co_await std::move(choosing);
    // The tab can be destroyed while the menu is open, so it is tested again after the wait.
    if (!tab || chosen.isEmpty()) {
        co_return;
    }
    if (chosen == QLatin1String("rejected")) {
        QCoro::Task<void> rejecting = rejectCampaign(tab, api, state, campaign);
        co_await std::move(rejecting);
    } else {
        QCoro::Task<void> reviewing =
            reviewCampaign(tab, api, state, campaign, chosen, std::nullopt);
        co_await std::move(reviewing);
    }
}

// The send callback returns a task without a value, so the rates the server answers with travel
// through the shared pointer to editRates.
QCoro::Task<void> putRates(ApiClient *api, Json::Object body,
                           std::shared_ptr<AdvertisementRates> saved)
{
    QCoro::Task<AdvertisementRates> sending =
        AdminRequests::saveAdvertisementRates(*api, std::move(body));
    *saved = co_await std::move(sending);
}

// Opens the dialog with the card's present rates and, after a successful save, shows the server's
// answer on the card. The list itself is not reloaded, as only the rates have changed.
QCoro::Task<void> editRates(QPointer<AdminListTab> tab, ApiClient *api,
                            std::shared_ptr<AdsTabState> state)
{
    if (!tab || !state->rates) {
        co_return;
    }
    auto *dialog = new AdminRatesDialog(state->rates->rates());
    // Shared by this coroutine and the send callback, so that it stays valid whichever of them
    // ends first.
    auto saved = std::make_shared<AdvertisementRates>();
    dialog->setSend(
        [api, saved](Json::Object body) { return putRates(api, std::move(body), saved); });
    // Closes the dialog along with its tab. With the dialog as context object the connection ends
    // by itself if the dialog goes first.
    QObject::connect(tab, &QObject::destroyed, dialog, [dialog] { dialog->close(); });
    QCoro::Task<bool> showing = dialog->run(tab, kRatesDialogWidth);
    const bool done = co_await std::move(showing);
    // Anything can have happened while the dialog was open, so the tab and the card are tested
    // again. Leaving here when nothing was saved also keeps the default-made rates in saved off
    // the card.
    if (!done || !tab || !state->rates) {
        co_return;
    }
    state->rates->setRates(*saved);
    showAdminSnack(tab, QStringLiteral("Advertisement rates updated."));
}

// A small pill of the rates card: an icon (or a colour dot) and a text.
QWidget *pill(const QString &icon, TextLabel *text, Icon **iconOut = nullptr)
{
    auto *box = new Surface(ColorRole::surfaceContainerHighest);
    box->setRadius(14);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(10, 5, 12, 5);
    h->setSpacing(6);
    auto *glyph = new Icon(icon, 16);
    h->addWidget(glyph);
    h->addWidget(text);
    // Only callers that want to recolour the icon later ask for it; the box keeps the ownership
    // through its layout.
    if (iconOut) {
        *iconOut = glyph;
    }
    return box;
}

} // namespace

AdminCampaignCard::AdminCampaignCard(QWidget *parent)
    : AdminCardOf(new Icon(QStringLiteral("campaign"), 28), QStringLiteral("Advertisement actions"),
                  parent)
{
    setObjectName(QStringLiteral("admin-campaign-card"));
    // The cast holds because the constructor passes an Icon to the base as the leading widget;
    // another widget there would need a change here.
    _icon = static_cast<Icon *>(leading());
    setClickable(false);
    line(0)->setColorRole(ColorRole::onSurfaceVariant);
}

// Fills the card from the model that Admin::campaignCard computes. It sets every part that depends
// on the campaign, so a card can be bound again to another one.
void AdminCampaignCard::bind(const AdminCampaign &campaign)
{
    const Admin::CampaignCardModel m = Admin::campaignCard(campaign);
    setProperty("campaignId", m.id);
    _icon->setName(m.icon);
    // Theme roles rather than the console's fixed green, which is too dark on a dark surface.
    const bool live = Admin::advertisementStatusLive(m.status);
    _icon->setColorRole(live ? ColorRole::primary : ColorRole::mutedText);
    title()->setText(m.title);
    setLines({m.lines.join(QLatin1Char('\n'))});
    chips()->setChips({}, {});
}

// Lays out an icon, four pills and the edit button. The first three pills carry a euro sign, and
// the fourth has a circle that shows the highlight colour. The button only emits editRequested;
// the dialog is opened by whoever is connected.
AdminRatesCard::AdminRatesCard(QWidget *parent) : Card(Kind::outlined, parent)
{
    setObjectName(QStringLiteral("admin-rates-card"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    auto *icon = new Icon(QStringLiteral("price_change"), 24);
    icon->setColorRole(ColorRole::primary);
    h->addWidget(icon, 0, Qt::AlignVCenter);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 14, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        auto *text = new TextLabel({}, TextRole::labelLarge);
        text->setObjectName(QStringLiteral("admin-rate-text"));
        Icon *glyph = nullptr;
        flow->addWidget(
            pill(i < 3 ? QStringLiteral("euro") : QStringLiteral("circle"), text, &glyph));
        _texts.append(text);
        // The fourth icon is kept because setRates colours it; the other three get a fixed role.
        if (i == 3) {
            _dot = glyph;
        } else {
            glyph->setColorRole(ColorRole::mutedText);
        }
    }
    h->addWidget(chips, 1, Qt::AlignVCenter);
    auto *edit = new Button(QStringLiteral("Edit rates"), Button::Kind::filled);
    edit->setObjectName(QStringLiteral("admin-rates-edit"));
    edit->setIcon(QStringLiteral("edit"));
    connect(edit, &Button::clicked, this, &AdminRatesCard::editRequested);
    h->addWidget(edit, 0, Qt::AlignVCenter);
    // Gives the pills their texts and the dot its colour from default rates until a reply brings
    // the real ones. It has to come after the loop, since setRates uses _dot and _texts.
    setRates({});
}

void AdminRatesCard::setRates(AdvertisementRates rates)
{
    _rates = std::move(rates);
    const QStringList texts = Admin::ratePillTexts(_rates);
    for (int i = 0; i < _texts.size(); ++i) {
        // value() gives an empty text if there are fewer texts than pills, where an index would
        // run past the end.
        _texts[i]->setText(texts.value(i));
    }
    _dot->setColor(highlight());
}

QStringList AdminRatesCard::texts() const
{
    QStringList out;
    for (TextLabel *text : _texts) {
        out.append(text->fullText());
    }
    return out;
}

QColor AdminRatesCard::highlight() const
{
    return Admin::rateHighlight(_rates);
}

// Builds three number fields and a colour field, filled from the given rates. Typing in any of
// them marks the form as changed, and body() later checks the entries.
AdminRatesDialog::AdminRatesDialog(const AdvertisementRates &rates, QWidget *parent)
    : AdminFormDialog(QStringLiteral("Advertisement billing rates"), parent)
{
    setObjectName(QStringLiteral("admin-rates-dialog"));
    const Admin::RatesForm f = Admin::ratesForm(rates);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    // Makes one number field and adds it to the column. The lambda captures only the column, and
    // typing in the field clears its own error.
    const auto number = [column](const QString &label, const QString &name, const QString &text) {
        auto *field = new TextField(label);
        field->setObjectName(name);
        field->setText(text);
        // This is a hint for on-screen keyboards and keeps no other characters out, so the text
        // still has to be checked on saving.
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(field);
        connect(field, &TextField::textEdited, field, [field] { field->setErrorText({}); });
        return field;
    };
    _impression = number(QStringLiteral("Cents per impression"),
                         QStringLiteral("admin-rates-impression"), f.impression);
    _click =
        number(QStringLiteral("Cents per click"), QStringLiteral("admin-rates-click"), f.click);
    _chatStarted = number(QStringLiteral("Cents per chat started"),
                          QStringLiteral("admin-rates-chat"), f.chatStarted);
    _color = new AdminColorField(QStringLiteral("Sponsored highlight color"));
    _color->setObjectName(QStringLiteral("admin-rates-color"));
    _color->setText(f.highlightColor);
    _color->setHelperText(QStringLiteral("Hex color, for example #31C48D"));
    column->addWidget(_color);
    setBody(body);
    saveButton()->setObjectName(QStringLiteral("admin-rates-save"));
    // Connected after the initial texts are set, so filling the form does not count as a change.
    // The cast gives the braced list a single element type, without which the loop would not
    // compile.
    for (TextField *field : {_impression, _click, _chatStarted, static_cast<TextField *>(_color)}) {
        connect(field, &TextField::textEdited, this, [this] { markChanged(); });
    }
}

Admin::RatesForm AdminRatesDialog::form() const
{
    // The values are matched by position, so their order must follow the members of RatesForm.
    return {_impression->text(), _click->text(), _chatStarted->text(), _color->text()};
}

// Checks the form and gives the request body, or nullopt after showing what is wrong.
std::optional<Json::Object> AdminRatesDialog::body()
{
    Admin::RatesSave save = ratesSave(form());
    const QList<TextField *> fields{_impression, _click, _chatStarted};
    // Runs for a good form as well: a field without an error gets an empty text, which removes the
    // message of an earlier attempt.
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setErrorText(save.rateErrors.value(i));
    }
    if (save.problem == Admin::RatesSave::Problem::badRate) {
        showAdminSnack(this, QString::fromLatin1(Admin::kRatesMessage));
    } else if (save.problem == Admin::RatesSave::Problem::badColor) {
        showAdminSnack(this, QString::fromLatin1(Admin::kRatesColorMessage));
    }
    if (!save.ok()) {
        return std::nullopt;
    }
    // The body is moved into the optional, as save ends here and a JSON object can be costly to
    // copy.
    return std::move(save.body);
}

// Sets up the list page and starts its first load. The api pointer is captured by the callbacks,
// so the client has to outlive the tab.
AdminListTab *makeAdsTab(AdminScreen &screen)
{
    ApiClient *api = &screen.state().api();
    auto state = std::make_shared<AdsTabState>();
    AdminListSetup<AdminCampaign> setup;
    setup.name = QStringLiteral("admin-ads");
    setup.path = AdminRequests::advertisementsPath();
    setup.query = [](const QString &, const QString &filter) {
        return Admin::advertisementsQuery(filter);
    };
    setup.filterLabel = QStringLiteral("Status");
    for (const QString &status : Admin::advertisementStatuses()) {
        // The raw status is the option's value and the sentence form only its label, so the query
        // gets the status as the server knows it.
        setup.filterOptions.append({status, Admin::codeAsSentence(status), {}, true});
    }
    setup.filterInitial = QStringLiteral("all");
    setup.filterWidth = 190;
    setup.refreshTooltip = QStringLiteral("Refresh");
    setup.refreshDisabledWhileLoading = true;
    setup.countText = [](int n) { return QString::number(n) + QStringLiteral(" advertisements"); };
    setup.emptyText = QStringLiteral("No advertisements found.");
    setup.errorStyle = AdminLoadablePage::ErrorStyle::textOnly;
    setup.rowId = [](const AdminCampaign &campaign) { return campaign.id; };
    setup.createCard = [](QWidget *parent) { return new AdminCampaignCard(parent); };
    setup.estimatedRowHeight = 190;
    setup.spacing = 8;
    // The client passed in is left unused in favour of the captured one, which is also the one
    // given to the tab.
    setup.fetch = [api](ApiClient &, std::optional<ApiQuery> query) {
        return AdminRequests::advertisements(*api, std::move(query));
    };
    setup.readRows = &campaignRows;
    // The rates arrive in the same reply as the campaigns. One without a "rates" object leaves the
    // card as it is, as does a reply that comes when the card is gone.
    setup.applied = [state](const Json::Object &reply) {
        const Json::Value *rates = reply.if_contains("rates");
        if (state->rates && rates && rates->is_object()) {
            state->rates->setRates(AdvertisementRates::fromJson(rates->get_object()));
        }
    };
    setup.createBanner = [api, state](AdminListTab *tab) -> QWidget * {
        auto *card = new AdminRatesCard;
        state->rates = card;
        QPointer<AdminListTab> guard(tab);
        // The tab is the context object, so the connection ends with it, and the guard covers the
        // time the dialog is open. The task is not awaited: a QCoro task starts at once and runs
        // on by itself.
        QObject::connect(card, &AdminRatesCard::editRequested, tab,
                         [guard, api, state] { editRates(guard, api, state); });
        return card;
    };
    setup.onAction = [api, state](const QString &id, const AdminCampaign &campaign, QWidget *anchor,
                                  AdminListTab *tab) {
        // The menu is the only action handled here; other ids are ignored.
        if (id == QLatin1String("menu")) {
            openCampaignMenu(QPointer<AdminListTab>(tab), api, state, campaign,
                             QPointer<QWidget>(anchor));
        }
    };
    auto *tab = new AdminListTab(*api, setup);
    // Loads the first rows without waiting, so the tab is returned while the request is still
    // running.
    tab->reload();
    return tab;
}

#include "moc_admin_ads_tab.cpp"
