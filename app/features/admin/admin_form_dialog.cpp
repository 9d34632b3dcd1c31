#include "features/admin/admin_form_dialog.h"

#include "core/errors.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_rules.h"
#include "ui/icon.h"
#include "ui/overlay_host.h"

#include <QPointer>

AdminColorField::AdminColorField(const QString &label, QWidget *parent)
    : TextField(label, parent), _dot(new Icon(QStringLiteral("circle"), 24))
{
    // The field keeps the room of its prefix icon; the dot is drawn over it in the colour.
    setPrefixIcon(QStringLiteral("circle"));
    _dot->setParent(this);
    _dot->setObjectName(QStringLiteral("admin-color-dot"));
    _dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _dot->setColor(Admin::hexColor(QString()));
    connect(this, &TextField::textChanged, _dot,
            [this](const QString &text) { _dot->setColor(Admin::hexColor(text)); });
}

QColor AdminColorField::swatch() const
{
    return Admin::hexColor(text());
}

void AdminColorField::resizeEvent(QResizeEvent *event)
{
    TextField::resizeEvent(event);
    const QRect box = boxRect();
    _dot->setGeometry(12, box.center().y() - 11, 24, 24);
}

AdminFormDialog::AdminFormDialog(const QString &title, QWidget *parent) : DialogCard(title, parent)
{
    addCancelAction(QStringLiteral("Cancel"));
    _save = addButton(QStringLiteral("Save"), Button::Kind::filled);
    _save->setObjectName(QStringLiteral("admin-form-save"));
    connect(_save, &Button::clicked, this, [this] { save(); });
}

void AdminFormDialog::markChanged()
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->setDismissible(false);
    }
}

QSize AdminFormDialog::sizeHint() const
{
    if (_width <= 0) {
        return DialogCard::sizeHint();
    }
    return {_width, heightForWidth(_width)};
}

QCoro::Task<bool> AdminFormDialog::exec(QWidget *context, int width)
{
    _width = width;
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(this, true, width);
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = co_await std::move(waiting);
    co_return answer.isValid();
}

QCoro::Task<void> AdminFormDialog::save()
{
    QPointer<AdminFormDialog> self(this);
    if (_sending || !_send) {
        co_return;
    }
    std::optional<Json::Object> request = body();
    if (!request) {
        co_return;
    }
    _sending = true;
    _save->setBusy(true);
    QString failure;
    try {
        QCoro::Task<void> sending = _send(std::move(*request));
        co_await std::move(sending);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    _sending = false;
    _save->setBusy(false);
    if (!failure.isEmpty()) {
        showAdminSnack(this, failure);
        co_return;
    }
    close(QStringLiteral("saved"));
}

#include "moc_admin_form_dialog.cpp"
