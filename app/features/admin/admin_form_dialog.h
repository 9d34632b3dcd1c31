#pragma once

// A console form dialog that sends its own request: Save checks the form (body() gives the
// request body, or none with the problem shown on the form), then sends it; the dialog
// closes once the server took it. While the request runs, Save is disabled and shows its
// progress, so a double press sends once; a refused or failed request keeps the dialog
// open with what was typed and shows the error's text. Once the user changed a field, a
// tap outside no longer closes the dialog (Cancel and Escape still do).
//
//   class RatesDialog : public AdminFormDialog {
//       std::optional<Json::Object> body() override { ... }
//   };
//   auto *dialog = new RatesDialog(...);
//   dialog->setSend([api](Json::Object body) { return putRates(api, std::move(body)); });
//   const bool saved = co_await dialog->exec(context, 420);

#include "core/json.h"
#include "ui/dialog_card.h"
#include "ui/text_field.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Icon;
class OverlayEntry;

// A text field for a hex colour with a dot in front of the text, filled with the colour the
// text gives (Admin::hexColor: the console's green when it is not a colour) on every change.
class AdminColorField : public TextField
{
    Q_OBJECT
public:
    explicit AdminColorField(const QString &label, QWidget *parent = nullptr);
    QColor swatch() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Icon *_dot;
};

class AdminFormDialog : public DialogCard
{
    Q_OBJECT
public:
    // The request; a thrown error is shown and keeps the dialog open.
    using Send = std::function<QCoro::Task<void>(Json::Object body)>;

    explicit AdminFormDialog(const QString &title, QWidget *parent = nullptr);
    void setSend(Send send) { _send = std::move(send); }
    Button *saveButton() const { return _save; }
    bool isSending() const { return _sending; }

    // Shows the dialog over context's window (at most width wide) and completes with true
    // when it was saved, false when it was cancelled or dismissed.
    QCoro::Task<bool> exec(QWidget *context, int width);
    // What Save runs.
    QCoro::Task<void> save();
    // As wide as exec() was asked for (the window permitting), not the kit's usual 560 px.
    QSize sizeHint() const override;

protected:
    // The body of the form, or none when the form shows why nothing is sent.
    virtual std::optional<Json::Object> body() = 0;
    // Connect every field's change to this.
    void markChanged();

private:
    Send _send;
    Button *_save;
    bool _sending = false;
    int _width = 0;
};
