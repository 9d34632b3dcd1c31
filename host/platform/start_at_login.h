#pragma once

// Start at login: the per-user list of programs the desktop starts at login, with one
// entry named "Varnel" holding the quoted program path, and an entry under an earlier name
// that every write removes.

#include <QString>

inline constexpr const char *kStartAtLoginName = "Varnel";
inline constexpr const char *kLegacyStartAtLoginName = "Varnel Freight Diruzada";

class RunKey
{
public:
    virtual ~RunKey() = default;
    // Whether the list can be read at all.
    virtual bool openForReading() const = 0;
    virtual bool contains(const QString &name) const = 0;
    // Whether the entry is there but the desktop switched it off; such an entry stays as the
    // desktop wrote it when start at login is applied on.
    virtual bool switchedOff(const QString &name) const
    {
        (void)name;
        return false;
    }
    // Whether the list can be written; false leaves it unchanged.
    virtual bool createForWriting() = 0;
    virtual void setProgram(const QString &name, const QString &programPath) = 0;
    virtual void remove(const QString &name) = 0;
};

// This desktop's list: XDG autostart entries ("<name>.desktop") in a folder, by default
// $XDG_CONFIG_HOME/autostart. An entry the desktop switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false) does not count, and applying start at login on leaves it
// so: the user turned it off in the desktop's own settings. Applying it off removes it.
class AutostartFolder : public RunKey
{
public:
    explicit AutostartFolder(QString folder = defaultFolder());
    static QString defaultFolder();

    bool openForReading() const override;
    bool contains(const QString &name) const override;
    bool switchedOff(const QString &name) const override;
    bool createForWriting() override;
    void setProgram(const QString &name, const QString &programPath) override;
    void remove(const QString &name) override;

    QString entryPath(const QString &name) const;

private:
    QString _folder;
};

bool isStartAtLoginEnabled(const RunKey &key);
void applyStartAtLogin(RunKey &key, bool enable, const QString &programPath);
