#pragma once

// Follows the system's fonts while the host runs: the default font the platform theme gives
// (which Qt makes the application font) and the set of fonts that can be used, the fonts
// installed into or removed from the user's and the system's font folders included. The
// engine then reloads its fonts: every widget lays out its text again.

#include <QFont>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

class QFileSystemWatcher;
class QTimer;

class SystemFontWatcher : public QObject
{
public:
    // A change in the font folders is taken up once they have been quiet for this long: an
    // installer writes several files, and the font cache after them.
    static constexpr int kFolderSettleMs = 400;

    // changed runs once per turn of the event loop however many changes that turn brought.
    explicit SystemFontWatcher(std::function<void()> changed, QObject *parent = nullptr);
    ~SystemFontWatcher() override;

    // The folders watched now: the font folders that exist and every folder below them, and
    // for one that does not exist yet the nearest folder above it that does.
    QStringList watchedFolders() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    void watchFontFolders();
    void folderChanged(const QString &path);
    void reloadInstalledFonts();

    std::function<void()> _changed;
    QFont _applicationFont;
    bool _pending = false;
    QFileSystemWatcher *_folders = nullptr;
    QTimer *_settle = nullptr;
    // The font folders that exist and the folders below them.
    QSet<QString> _fontTree;
    // Font folders not made yet, by the folder above them that is watched for their making.
    QMultiHash<QString, QString> _awaited;
};

// Sends every widget a font change, so that text measured with the fonts of before is
// measured again. Qt sends it itself only to widgets that inherit a changed application
// font; widgets with a font of their own, and a change of the installed fonts, get none.
void reloadWidgetFonts();
