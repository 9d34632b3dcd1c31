/*
 * Sets up the generic list tab for feedback entries and supplies the card that shows one. Card
 * actions arrive in onAction: "open" flips the entry's id in a set shared with the cards and
 * rebinds the visible rows, while "menu" starts a coroutine that asks for a status, sends it and
 * reloads the list. Those coroutines run detached from the click, so they hold the tab through a
 * QPointer and check it after waiting.
 */
#include "features/admin/admin_feedback_tab.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_support_rules.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_accessibility.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QBoxLayout>
#include <QPointer>
#include <memory>

namespace {

// Which entries are unfolded; kept by the tab, since cards are recycled.
using Unfolded = std::shared_ptr<QSet<QString>>;

// Shows one entry at a time and is bound again to others as the list scrolls. It keeps no fold
// state of its own beyond what is needed to notice a change.
class FeedbackCard : public AdminCardOf<FeedbackEntry, AdminRecordCard>
{
public:
    FeedbackCard(Unfolded unfolded, QWidget *parent)
        : AdminCardOf(new Icon({}, 26), QStringLiteral("Review feedback"), parent,
                      new AdminRowFace),
          _unfolded(std::move(unfolded)), _message(new TextLabel({}, TextRole::bodyMedium))
    {
        setObjectName(QStringLiteral("admin-feedback-card"));
        // The cast holds because the constructor passes an Icon to the base as the leading widget;
        // change both together.
        _icon = static_cast<Icon *>(leading());
        line(0)->setElided(true);
        line(0)->setColorRole(ColorRole::mutedText);
        _message->setObjectName(QStringLiteral("admin-feedback-message"));
        _message->setWordWrap(true);
        _message->setAlignment(Qt::AlignLeft);
        // Puts the message directly before the second line, so it opens under the subtitle in the
        // first.
        body()->insertWidget(body()->indexOf(line(1)), _message);
    }
    // Each part that depends on the entry has to be set here on every call, or a recycled card
    // would keep the last entry's value.
    void bind(const FeedbackEntry &e) override
    {
        const QString id = QString::number(e.id);
        setProperty("feedbackId", e.id);
        _icon->setName(Admin::feedbackStatusIcon(e.status));
        title()->setText(e.subject);
        setLines({Admin::feedbackSubtitle(e)});
        _message->setText(e.message);
        const bool unfolded = _unfolded->contains(id);
        setProperty("unfolded", unfolded);
        _message->setVisible(unfolded);
        // The face says whether the whole message shows; told when it changes for one entry,
        // not when a recycled card takes another.
        const bool announce = face()->property("expanded").isValid() && _boundId == e.id &&
                              face()->property("expanded").toBool() != unfolded;
        // Written before the announcement, so that a listener reads the new state, and after the
        // comparison, which needs the old one. A card going from folded entry 7 to unfolded entry
        // 9 stays silent, as the ids differ; entry 9 folding later is announced.
        face()->setProperty("expanded", unfolded);
        _boundId = e.id;
        if (announce) {
            KitAccessibility::expandedChanged(face());
        }
        chips()->setChips({}, {});
        chips()->hide();
    }

private:
    Unfolded _unfolded;
    qint64 _boundId = 0;
    Icon *_icon;
    TextLabel *_message;
};

// Status and entry are held by value, since they are needed after the click that started this has
// returned. A refusal shows its error and leaves the list without a reload.
QCoro::Task<void> review(QPointer<AdminListTab> tab, ApiClient *api, FeedbackEntry entry,
                         QString status)
{
    QCoro::Task<void> request = AdminRequests::reviewFeedback(*api, std::move(entry), status);
    const Outcome<void> reviewed = co_await attempt(tab.data(), std::move(request));
    // Must come before any use of the tab, which may have been destroyed during the request.
    if (reviewed.gone()) {
        co_return;
    }
    if (!reviewed) {
        showAdminSnack(tab, reviewed.error());
        co_return;
    }
    showAdminSnack(tab, Admin::feedbackReviewedText(status));
    // A failed reload shows in the list; the review itself was done.
    co_await tab->reload();
}

QCoro::Task<void> openReviewMenu(QPointer<AdminListTab> tab, ApiClient *api, FeedbackEntry entry,
                                 QPointer<QWidget> anchor)
{
    QList<Admin::MenuEntry> entries;
    for (const Admin::ReviewAction &a : Admin::feedbackReviewActions()) {
        entries.append({a.status, a.label, a.icon, true});
    }
    QCoro::Task<QString> choosing = openAdminMenu(anchor, entries);
    const QString chosen = co_await std::move(choosing);
    // The tab may have gone while the menu was open, and an empty choice means there is no status
    // to send.
    if (!tab || chosen.isEmpty()) {
        co_return;
    }
    co_await review(tab, api, entry, chosen);
}

QList<DropdownField::Option> statusOptions()
{
    QList<DropdownField::Option> out;
    // "all" is added in front of the real review statuses and has to match the initial filter set
    // in makeFeedbackTab.
    for (const QString &code : QStringList{QStringLiteral("all")} + Admin::feedbackStatuses()) {
        out.append({code, Admin::codeAsSentence(code), {}, true});
    }
    return out;
}

} // namespace

AdminListTab *makeFeedbackTab(ApiClient &api)
{
    const Unfolded unfolded = std::make_shared<QSet<QString>>();
    AdminListSetup<FeedbackEntry> setup;
    setup.name = QStringLiteral("admin-feedback");
    setup.path = AdminRequests::feedbackPath();
    setup.query = [](const QString &, const QString &filter) {
        return Admin::feedbackQuery(filter);
    };
    setup.readRows = &Admin::pagedRows;
    setup.filterLabel = QStringLiteral("Status");
    setup.filterOptions = statusOptions();
    setup.filterInitial = QStringLiteral("all");
    setup.filterWidth = 180;
    setup.refreshTooltip = QStringLiteral("Refresh");
    setup.refreshDisabledWhileLoading = true;
    setup.countText = [](int n) {
        return QString::number(n) + QStringLiteral(" feedback submissions");
    };
    setup.emptyText = QStringLiteral("No feedback found.");
    setup.errorStyle = AdminLoadablePage::ErrorStyle::textOnly;
    // The same text form of the id is the key in the unfolded set and in invalidateRow(), so all
    // three must change together.
    setup.rowId = [](const FeedbackEntry &e) { return QString::number(e.id); };
    setup.createCard = [unfolded](QWidget *parent) -> AdminRowCard * {
        return new FeedbackCard(unfolded, parent);
    };
    setup.estimatedRowHeight = 80;
    setup.spacing = 8;
    // The callbacks keep this plain pointer, so the client has to outlive the tab.
    ApiClient *client = &api;
    setup.onAction = [client, unfolded](const QString &id, const FeedbackEntry &entry,
                                        QWidget *anchor, AdminListTab *tab) {
        if (id == QLatin1String("menu")) {
            openReviewMenu(QPointer<AdminListTab>(tab), client, entry, QPointer<QWidget>(anchor));
        } else if (id == QLatin1String("open")) {
            const QString key = QString::number(entry.id);
            // remove() returns false when the id was not in the set, so the two calls together act
            // as a toggle.
            if (!unfolded->remove(key)) {
                unfolded->insert(key);
            }
            // The set must be changed first, because rebinding makes bind() read it to show or
            // hide the message.
            tab->list()->rebindVisibleRows();
            tab->list()->invalidateRow(key);
        }
    };
    auto *tab = new AdminListTab(api, setup);
    tab->reload();
    return tab;
}

AdminListTab *makeFeedbackTab(AdminScreen &screen)
{
    return makeFeedbackTab(screen.state().api());
}
