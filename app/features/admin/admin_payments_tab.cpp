#include "features/admin/admin_payments_tab.h"

#include "base/errors.h"
#include "base/money_text.h"
#include "core/state/app_state.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "ui/avatar.h"
#include "ui/button.h"
#include "ui/form_dialog.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>

AdminPaymentCard::AdminPaymentCard(QWidget *parent)
    : AdminCardOf(new Avatar(22), QString(), parent),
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

void AdminPaymentCard::bind(const AdminPayment &p)
{
    setProperty("paymentId", p.id);
    title()->setText(Admin::paymentTitle(p));
    setLines({Admin::paymentLines(p).join(QLatin1Char('\n'))});
    chips()->setChips({}, {});
    chips()->setVisible(false);
    _refund->setVisible(p.refundable());
}

QCoro::Task<bool> runRefundDialog(QWidget *context, ApiClient &api, AdminPayment p)
{
    const qint64 remaining = p.remainingCents();
    const QString currency = p.currency;
    // An id that cannot be one path segment is refused when Refund is pressed.
    bool hasId = false;
    if (!p.id.isEmpty()) {
        try {
            (void)AdminRequests::paymentRefundPath(p.id);
            hasId = true;
        } catch (...) {
        }
    }

    auto *card = new FormDialog(QStringLiteral("Refund payment"));
    card->setObjectName(QStringLiteral("admin-refund-dialog"));
    card->setContentWidth(440);
    card->errorLabel()->setObjectName(QStringLiteral("admin-refund-failure"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *available =
        new TextLabel(QStringLiteral("Available to refund: ") + MoneyText::centsText(remaining) +
                          QLatin1Char(' ') + currency,
                      TextRole::bodyMedium);
    available->setObjectName(QStringLiteral("admin-refund-available"));
    layout->addWidget(available);
    auto *amount = new TextField(QStringLiteral("Refund amount"));
    amount->setObjectName(QStringLiteral("admin-refund-amount"));
    amount->setSuffixText(currency);
    amount->setText(MoneyText::centsText(remaining));
    // The amount offered is usually not the one wanted: typing replaces it.
    amount->setSelectAllOnFocus(true);
    layout->addWidget(amount);
    auto *reason = new TextField(QStringLiteral("Reason"));
    reason->setObjectName(QStringLiteral("admin-refund-reason"));
    reason->setMultiLine(3, 5);
    layout->addWidget(reason);
    card->setBody(body);
    card->watch(amount);
    card->watch(reason);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("admin-refund-cancel"));
    const auto check = [amount, reason, remaining, currency] {
        return Admin::checkRefund(amount->text(), reason->text(), remaining, currency);
    };
    ApiClient *client = &api;
    Button *refund = card->addSubmitAction(
        QStringLiteral("Refund"), Button::Kind::filled, QStringLiteral("refunded"),
        [client, id = p.id, hasId, check, reason]() -> QCoro::Task<void> {
            const Admin::RefundCheck c = check();
            if (!hasId) {
                throw ApiException(QStringLiteral("This payment has no id."));
            }
            QCoro::Task<void> refunding =
                AdminRequests::refundPayment(*client, id, c.cents, reason->text());
            co_await std::move(refunding);
        });
    refund->setObjectName(QStringLiteral("admin-refund-confirm"));
    const auto update = [card, amount, refund, check] {
        const Admin::RefundCheck c = check();
        amount->setErrorText(c.amountError);
        if (!card->isRunning()) {
            refund->setEnabled(c.valid);
        }
    };
    QObject::connect(amount, &TextField::textChanged, card, update);
    QObject::connect(reason, &TextField::textChanged, card, update);
    QObject::connect(card, &FormDialog::runningChanged, card, update);
    update();
    QCoro::Task<QVariant> answering = card->exec(context, card->preferredWidth());
    const QVariant answer = co_await std::move(answering);
    co_return answer.toString() == QLatin1String("refunded");
}

AdminListTab *makePaymentsTab(AdminScreen &screen)
{
    AdminListSetup<AdminPayment> setup;
    setup.name = QStringLiteral("admin-payments");
    setup.path = AdminRequests::paymentsPath();
    setup.query = [](const QString &search, const QString &filter) {
        return Admin::paymentsQuery(search, filter);
    };
    setup.readRows = [](const Json::Object &reply) { return Admin::paymentRows(reply); };
    setup.searchLabel = QStringLiteral("Search company or payment intent");
    setup.filterLabel = QStringLiteral("Payment status");
    for (const QString &code : Admin::paymentStatuses()) {
        setup.filterOptions.append({code, Admin::codeAsSentence(code), {}, true});
    }
    setup.filterInitial = QStringLiteral("all");
    setup.filterWidth = 210;
    setup.refreshTooltip = QStringLiteral("Refresh payments");
    setup.refreshAlwaysEnabled = true;
    setup.emptyText = QStringLiteral("No payments found.");
    setup.rowId = [](const AdminPayment &p) { return p.id; };
    setup.createCard = [](QWidget *parent) { return new AdminPaymentCard(parent); };
    setup.estimatedRowHeight = 120;
    setup.spacing = 8;
    ApiClient *api = &screen.state().api();
    setup.onAction = [api](const QString &id, const AdminPayment &payment, QWidget *,
                           AdminListTab *tab) {
        if (id != QLatin1String("refund")) {
            return;
        }
        [](ApiClient *client, AdminPayment payment,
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
        }(api, payment, tab);
    };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    tab->reload();
    return tab;
}

#include "moc_admin_payments_tab.cpp"
