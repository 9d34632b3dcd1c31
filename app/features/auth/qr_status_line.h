#pragma once

// The status of the QR sign-in session under the steps: a bordered row with a spinner or
// an icon, the bold status text (or the error in the error colour) and, once the code is
// over or an error shows, a refresh button.

#include "ui/themed_widget.h"

#include <QDateTime>
#include <QString>
#include <optional>

class CircularProgress;
class Icon;
class IconButton;
class TextLabel;

class QrStatusLine : public ThemedWidget
{
    Q_OBJECT
public:
    explicit QrStatusLine(QWidget *parent = nullptr);

    // `refreshEnabled` false disables the refresh button (while a session is being created).
    void setState(const QString &status, const std::optional<QDateTime> &expiresAt, bool busy,
                  const std::optional<QString> &error, bool refreshEnabled);

    // The text, icon and refresh rule of a state.
    static QString textFor(const QString &status, const std::optional<QDateTime> &expiresAt,
                           const std::optional<QString> &error);
    static QString iconFor(const QString &status);
    static bool showsRefresh(const QString &status, const std::optional<QString> &error);
    // The expiry in local time as HH:mm.
    static QString timeText(const QDateTime &time);

signals:
    void refreshRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CircularProgress *_spinner;
    Icon *_icon;
    TextLabel *_text;
    IconButton *_refresh;
};
