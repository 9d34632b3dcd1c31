#include "features/admin/admin_payments_tab.h"

#include "core/app_state.h"
#include "core/errors.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "ui/avatar.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>

using namespace Admin;

namespace {

// The dialog's widgets and what it was opened for.
struct RefundForm
{
    QPointer<DialogCard> card;
    TextField *amount = nullptr;
    TextField *reason = nullptr;
    TextLabel *failure = nullptr;
    Button *refund = nullptr;
    qint64 remainingCents = 0;
    QString currency;
    QString path;
    bool sending = false;

    RefundCheck check() const
    {
        return checkRefund(amount->text(), reason->text(), remainingCents, currency);
    }
    void update()
    {
        const RefundCheck c = check();
        amount->setErrorText(c.amountError);
        refund->setEnabled(c.valid && !sending);
    }
};

QCoro::Task<void> sendRefund(std::shared_ptr<RefundForm> form, ApiClient *api)
{
    const RefundCheck check = form->check();
    if (!check.valid || form->sending) {
        co_return;
    }
    form->sending = true;
    form->refund->setBusy(true);
    form->failure->setVisible(false);
    QString failure;
    try {
        if (form->path.isEmpty()) {
            throw ApiException(QStringLiteral("This payment has no id."));
        }
        QCoro::Task<Json::Object> request =
            api->post(form->path, refundBody(check.cents, form->reason->text()));
        co_await std::move(request);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!form->card) {
        co_return;
    }
    form->sending = false;
    form->refund->setBusy(false);
    if (failure.isEmpty()) {
        form->card->close(QStringLiteral("refunded"));
        co_return;
    }
    // The typed amount and reason stay for another try.
    form->failure->setText(failure);
    form->failure->setVisible(true);
    form->update();
    showAdminSnack(form->card, failure);
}

} // namespace

AdminPaymentCard::AdminPaymentCard(QWidget *parent)
    : AdminRecordCard(new Avatar(22), QString(), parent),
      _refund(new Button(QStringLiteral("Refund"), Button::Kind::tonal))
{
    setObjectName(QStringLiteral("admin-payment-card"));
    setClickable(false);
    _avatar = static_cast<Avatar *>(leading());
    _avatar->setIcon(QStringLiteral("payments"));
    line(0)->setColorRole(ColorRole::mutedText);
    _refund->setObjectName(QStringLiteral("admin-payment-refund"));
    _refund->setIcon(QStringLiteral("undo"));
    if (auto *row = qobject_cast<QHBoxLayout *>(layout())) {
        row->addWidget(_refund, 0, Qt::AlignVCenter);
    }
    connect(_refund, &Button::clicked, this,
            [this] { requestAction(QStringLiteral("refund"), _refund); });
}

void AdminPaymentCard::bind(const Json::Object &row)
{
    const PaymentRow p = PaymentRow::fromJson(row);
    setProperty("paymentId", p.id);
    title()->setText(paymentTitle(p));
    setLines({paymentLines(p).join(QLatin1Char('\n'))});
    chips()->setChips({}, {});
    chips()->setVisible(false);
    _refund->setVisible(p.refundable());
}

QCoro::Task<bool> runRefundDialog(QWidget *context, ApiClient &api, Json::Object payment)
{
    const PaymentRow p = PaymentRow::fromJson(payment);
    auto form = std::make_shared<RefundForm>();
    form->remainingCents = p.remainingCents();
    form->currency = p.currency;
    if (!p.id.isEmpty()) {
        try {
            form->path = QStringLiteral("/admin/payments/") + ApiClient::pathSegment(p.id) +
                         QStringLiteral("/refund");
        } catch (...) {
            // An id that cannot be one path segment is refused when Refund is pressed.
        }
    }

    auto *card = new DialogCard(QStringLiteral("Refund payment"));
    form->card = card;
    card->setObjectName(QStringLiteral("admin-refund-dialog"));
    card->setMinimumWidth(440);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *available =
        new TextLabel(QStringLiteral("Available to refund: ") + centsText(form->remainingCents) +
                          QLatin1Char(' ') + p.currency,
                      TextRole::bodyMedium);
    available->setObjectName(QStringLiteral("admin-refund-available"));
    layout->addWidget(available);
    form->amount = new TextField(QStringLiteral("Refund amount"));
    form->amount->setObjectName(QStringLiteral("admin-refund-amount"));
    form->amount->setSuffixText(p.currency);
    form->amount->setText(centsText(form->remainingCents));
    layout->addWidget(form->amount);
    form->reason = new TextField(QStringLiteral("Reason"));
    form->reason->setObjectName(QStringLiteral("admin-refund-reason"));
    form->reason->setMultiLine(3, 5);
    layout->addWidget(form->reason);
    form->failure = makeDialogFailureLine(QStringLiteral("admin-refund-failure"));
    layout->addWidget(form->failure);
    card->setBody(body);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("admin-refund-cancel"));
    form->refund = card->addButton(QStringLiteral("Refund"), Button::Kind::filled);
    form->refund->setObjectName(QStringLiteral("admin-refund-confirm"));
    form->update();

    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card, true, 440 + 48);
    QPointer<OverlayEntry> guard(entry);
    const auto edited = [guard, form](const QString &) {
        // Once something was typed, a tap outside no longer throws it away.
        if (guard && !form->sending) {
            guard->setDismissible(false);
        }
    };
    QObject::connect(form->amount, &TextField::textEdited, card, edited);
    QObject::connect(form->reason, &TextField::textEdited, card, edited);
    QObject::connect(form->amount, &TextField::textChanged, card, [form] { form->update(); });
    QObject::connect(form->reason, &TextField::textChanged, card, [form] { form->update(); });
    ApiClient *client = &api;
    QObject::connect(form->refund, &Button::clicked, card,
                     [form, client] { sendRefund(form, client); });
    QCoro::Task<QVariant> answering = entry->result();
    const QVariant answer = co_await std::move(answering);
    co_return answer.toString() == QLatin1String("refunded");
}

AdminListTab *makePaymentsTab(AdminScreen &screen)
{
    AdminListSetup setup;
    setup.name = QStringLiteral("admin-payments");
    setup.path = QStringLiteral("/admin/payments");
    setup.query = [](const QString &search, const QString &filter) {
        return paymentsQuery(search, filter);
    };
    setup.readRows = [](const Json::Object &reply) { return paymentRows(reply); };
    setup.searchLabel = QStringLiteral("Search company or payment intent");
    setup.filterLabel = QStringLiteral("Payment status");
    for (const QString &code : paymentStatuses()) {
        setup.filterOptions.append({code, humanize(code), {}, true});
    }
    setup.filterInitial = QStringLiteral("all");
    setup.filterWidth = 210;
    setup.refreshTooltip = QStringLiteral("Refresh payments");
    setup.emptyText = QStringLiteral("No payments found.");
    setup.rowId = [](const Json::Object &row) { return textOf(row, "id"); };
    setup.createCard = [](QWidget *parent) { return new AdminPaymentCard(parent); };
    setup.estimatedRowHeight = 120;
    setup.spacing = 8;
    ApiClient *api = &screen.state().api();
    setup.onAction = [api](const QString &id, const Json::Object &row, QWidget *,
                           AdminListTab *tab) {
        if (id != QLatin1String("refund")) {
            return;
        }
        [](ApiClient *client, Json::Object payment,
           QPointer<AdminListTab> list) -> QCoro::Task<void> {
            QCoro::Task<bool> asking = runRefundDialog(list, *client, std::move(payment));
            const bool refunded = co_await std::move(asking);
            if (!refunded || !list) {
                co_return;
            }
            // Accepted by the server: the reload shows the new figures, and a reload that
            // fails shows its own error in the tab.
            QCoro::Task<void> reloading = list->reload();
            co_await std::move(reloading);
            if (list) {
                showAdminSnack(list, QStringLiteral("Refund submitted to Stripe."));
            }
        }(api, row, tab);
    };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    tab->reload();
    return tab;
}

#include "moc_admin_payments_tab.cpp"
