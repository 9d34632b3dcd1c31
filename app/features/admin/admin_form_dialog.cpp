/*
 * Provides a text field whose dot follows the typed colour, and a form dialog whose Save works in
 * two steps. The check stores the subclass's body() result in _checked; the submit action then
 * moves it out and gives it to _send. setSend() must be called before Save can send anything.
 */
#include "features/admin/admin_form_dialog.h"

#include "features/admin/admin_rules.h"
#include "ui/icon.h"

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
    // Centres the 24-pixel dot: a box with rows 0 to 47 has its centre at 23, so the dot starts at
    // 12 and ends at 35.
    _dot->setGeometry(12, box.center().y() - 11, 24, 24);
}

AdminFormDialog::AdminFormDialog(const QString &title, QWidget *parent) : FormDialog(title, parent)
{
    addCancelAction(QStringLiteral("Cancel"));
    setCheck([this]() -> std::optional<QString> {
        _checked = body();
        if (!_checked || !_send) {
            // The empty text stops the save without a message of its own.
            return QString();
        }
        return std::nullopt;
    });
    _save = addSubmitAction(QStringLiteral("Save"), Button::Kind::filled, QStringLiteral("saved"),
                            [this]() -> QCoro::Task<void> {
                                Json::Object request = std::move(*_checked);
                                // Leaves nothing stale behind; a retry calls body() again.
                                _checked.reset();
                                QCoro::Task<void> sending = _send(std::move(request));
                                co_await std::move(sending);
                            });
    _save->setObjectName(QStringLiteral("admin-form-save"));
}

QCoro::Task<bool> AdminFormDialog::run(QWidget *context, int width)
{
    setContentWidth(width);
    QCoro::Task<QVariant> showing = exec(context, preferredWidth());
    const QVariant answer = co_await std::move(showing);
    // Saving answers "saved", a valid QVariant; cancelling leaves an invalid one.
    co_return answer.isValid();
}

#include "moc_admin_form_dialog.cpp"
