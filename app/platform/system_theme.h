#pragma once

// Whether the desktop prefers a dark look, for the "system" theme mode. Read from the
// desktop portal's colour-scheme setting over D-Bus; light when nothing answers.

#include <QDBusVariant>
#include <QObject>

class SystemTheme : public QObject
{
    Q_OBJECT
public:
    explicit SystemTheme(QObject *parent = nullptr);
    virtual ~SystemTheme() override = default;

    virtual bool prefersDark() const { return _dark; }

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, 0 no preference.
    static bool darkFromPortalValue(uint value) { return value == 1; }

Q_SIGNALS:
    void changed();

protected:
    void setDark(bool dark);

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    bool _dark = false;
};

// A fixed answer, for tests.
class FixedSystemTheme : public SystemTheme
{
    Q_OBJECT
public:
    explicit FixedSystemTheme(bool dark, QObject *parent = nullptr);
    void set(bool dark) { setDark(dark); }
};
