/*
 * Builds a strip from one list tile, with a button as its trailing control, and fills in its
 * texts. setContents() stores the user and the impersonation data, and _retranslate() turns them
 * into the title, subtitle and button text. A language change runs the same step, so the texts are
 * rebuilt from the stored values.
 */
#include "shared/impersonation_banner.h"

#include "core/models/user_models.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/list_tile.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

ImpersonationBanner::ImpersonationBanner(QWidget *parent)
    : Surface(ColorRole::errorContainer, parent), _tile(new ListTile), _return(new Button)
{
    setObjectName(QStringLiteral("impersonation-banner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tile neither reacts to clicks nor takes the focus; the button is a control of its own.
    _tile->setClickable(false);
    _tile->setDense(true);
    _tile->setFocusPolicy(Qt::NoFocus);
    _tile->setLeading(new Icon(QStringLiteral("visibility"), 24, ColorRole::onErrorContainer));
    _tile->titleLabel()->setColorRole(ColorRole::onErrorContainer);
    _tile->titleLabel()->setWeight(900);
    _tile->subtitleLabel()->setColorRole(ColorRole::onErrorContainer);
    _return->setKind(Button::Kind::text);
    _return->setIcon(QStringLiteral("logout"));
    _return->setObjectName(QStringLiteral("return-to-admin"));
    _tile->setTrailing(_return);
    layout->addWidget(_tile);
    connect(_return, &Button::clicked, this, &ImpersonationBanner::returnRequested);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ImpersonationBanner::_retranslate);
    // Runs before any contents are set, so the title starts with the fallback for a missing name.
    _retranslate();
}

QString ImpersonationBanner::titleFor(const std::optional<UserProfile> &user)
{
    const AppLocalizations &texts = AppLocalizations::current();
    const QString name = user ? user->name : QString();
    // A missing profile and an empty name end in the same fallback.
    return texts.viewingAs(name.isEmpty() ? texts.anotherUser() : name);
}

QString ImpersonationBanner::subtitleFor(const Json::Object &impersonation)
{
    const QString admin = Json::textForm(impersonation, "admin_name").value_or(QString());
    const QString reason = Json::textForm(impersonation, "reason").value_or(QString());
    // The fixed parts stay when a value is absent: "Ana" without a reason gives "Admin: Ana · ".
    return QStringLiteral("Admin: ") + admin + QStringLiteral(" · ") + reason;
}

void ImpersonationBanner::setContents(const std::optional<UserProfile> &user,
                                      const Json::Object &impersonation)
{
    // Copies are kept because a later language change needs them again.
    _user = user;
    _impersonation = impersonation;
    _retranslate();
}

void ImpersonationBanner::setBusy(bool busy)
{
    // The busy state lives in the button alone; setContents() doesn't reset it.
    _return->setBusy(busy);
}

void ImpersonationBanner::_retranslate()
{
    _tile->setTitle(titleFor(_user));
    _tile->setSubtitle(subtitleFor(_impersonation));
    _return->setText(AppLocalizations::current().returnToAdmin());
}

#include "moc_impersonation_banner.cpp"
