#pragma once

// A console form dialog that sends its own request through the kit's FormDialog: Save checks
// the form (body() gives the request body, or none with the problem shown on the form), then
// sends it; the dialog closes once the server took it and keeps what was typed, with the
// error, when it refused.
//
//   class RatesDialog : public AdminFormDialog {
//       std::optional<Json::Object> body() override { ... }
//   };
//   auto *dialog = new RatesDialog(...);
//   dialog->setSend([api](Json::Object body) { return putRates(api, std::move(body)); });
//   const bool saved = co_await dialog->run(context, 420);

#include "base/json.h"
#include "ui/form_dialog.h"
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

class AdminFormDialog : public FormDialog
{
    Q_OBJECT
public:
    // The request; a thrown error is shown and keeps the dialog open.
    using Send = std::function<QCoro::Task<void>(Json::Object body)>;

    explicit AdminFormDialog(const QString &title, QWidget *parent = nullptr);
    void setSend(Send send) { _send = std::move(send); }
    Button *saveButton() const { return _save; }

    // Shows the dialog over context's window, its content width wide (the window permitting), and
    // completes with true when it was saved, false when it was cancelled or dismissed.
    QCoro::Task<bool> run(QWidget *context, int width);

protected:
    // The body of the form, or none when the form shows why nothing is sent.
    virtual std::optional<Json::Object> body() = 0;

private:
    Send _send;
    Button *_save;
    std::optional<Json::Object> _checked;
};
