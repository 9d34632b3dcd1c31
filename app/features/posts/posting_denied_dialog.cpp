#include "features/posts/posting_denied_dialog.h"

#include "features/posts/post_forms.h"
#include "l10n/localization_scope.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"

namespace PostingDeniedDialog {

QCoro::Task<bool> show(QWidget *context, QString message, bool canOpenBilling)
{
    const AppLocalizations &l10n = LocalizationScope::instance().localizations();
    // The same title in every language.
    auto *card = new DialogCard(QStringLiteral("Posting unavailable"));
    card->setObjectName(QStringLiteral("postingDeniedDialog"));
    card->setMessage(message);
    if (canOpenBilling && PostForms::deniedMessageOffersBilling(message)) {
        Button *billing =
            card->addAction(l10n.plansAndBilling(), Button::Kind::tonal, QStringLiteral("billing"));
        billing->setObjectName(QStringLiteral("openBilling"));
        billing->setIcon(QStringLiteral("workspace_premium"));
    }
    // The toolkit's OK reads "OK" in all three languages.
    Button *ok = card->addAction(QStringLiteral("OK"), Button::Kind::filled, QStringLiteral("ok"));
    ok->setObjectName(QStringLiteral("deniedOk"));
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card);
    QCoro::Task<QVariant> result = entry->result();
    const QVariant answer = co_await std::move(result);
    co_return answer.toString() == QLatin1String("billing");
}

} // namespace PostingDeniedDialog
