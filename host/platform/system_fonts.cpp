#include "host/platform/system_fonts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#if defined(VARNEL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The folders fonts are installed into: the user's and the system's, as the font
// configuration names them.
QStringList fontFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
#if defined(VARNEL_HAVE_FONTCONFIG)
    if (FcStrList *dirs = FcConfigGetFontDirs(nullptr)) {
        while (FcChar8 *dir = FcStrListNext(dirs)) {
            folders << QString::fromLocal8Bit(reinterpret_cast<const char *>(dir));
        }
        FcStrListDone(dirs);
    }
#endif
    QStringList out;
    for (const QString &folder : std::as_const(folders)) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (!folder.isEmpty() && !out.contains(clean)) {
            out << clean;
        }
    }
    return out;
}

// The nearest folder above path that exists; empty when there is none.
QString existingAncestor(const QString &path)
{
    QString above = QDir::cleanPath(path);
    for (;;) {
        const QString next = QFileInfo(above).absolutePath();
        if (next == above) {
            return {};
        }
        above = next;
        if (QFileInfo(above).isDir()) {
            return above;
        }
    }
}

// One font file the font configuration holds; empty when it holds none.
QString anyConfiguredFontFile()
{
#if defined(VARNEL_HAVE_FONTCONFIG)
    const FcFontSet *fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
            return QString::fromLocal8Bit(reinterpret_cast<const char *>(file));
        }
    }
#endif
    return {};
}

} // namespace

SystemFontWatcher::SystemFontWatcher(std::function<void()> changed, QObject *parent)
    : QObject(parent), _changed(std::move(changed)), _applicationFont(QGuiApplication::font())
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        application->installEventFilter(this);
        // Fonts added or removed; Qt sends no event for it.
        connect(application, &QGuiApplication::fontDatabaseChanged, this,
                &SystemFontWatcher::schedule);
    }
    // Fonts installed while the program runs: the folders say when (no polling).
    _folders = new QFileSystemWatcher(this);
    _settle = new QTimer(this);
    _settle->setSingleShot(true);
    _settle->setInterval(kFolderSettleMs);
    connect(_folders, &QFileSystemWatcher::directoryChanged, this,
            &SystemFontWatcher::folderChanged);
    connect(_settle, &QTimer::timeout, this, &SystemFontWatcher::reloadInstalledFonts);
    watchFontFolders();
}

QStringList SystemFontWatcher::watchedFolders() const
{
    return _folders->directories();
}

void SystemFontWatcher::watchFontFolders()
{
    _awaited.clear();
    _fontTree.clear();
    for (const QString &folder : fontFolders()) {
        if (QFileInfo(folder).isDir()) {
            _fontTree.insert(folder);
            QDirIterator below(folder, QDir::Dirs | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
            while (below.hasNext()) {
                _fontTree.insert(QDir::cleanPath(below.next()));
            }
        } else if (const QString above = existingAncestor(folder); !above.isEmpty()) {
            _awaited.insert(above, folder);
        }
    }
    QSet<QString> wanted = _fontTree;
    for (auto it = _awaited.cbegin(); it != _awaited.cend(); ++it) {
        wanted.insert(it.key());
    }
    const QStringList watched = _folders->directories();
    QStringList gone;
    for (const QString &folder : watched) {
        if (!wanted.contains(folder)) {
            gone << folder;
        }
    }
    if (!gone.isEmpty()) {
        _folders->removePaths(gone);
    }
    QStringList added;
    for (const QString &folder : std::as_const(wanted)) {
        if (!watched.contains(folder)) {
            added << folder;
        }
    }
    if (!added.isEmpty()) {
        _folders->addPaths(added);
    }
}

void SystemFontWatcher::folderChanged(const QString &path)
{
    // A folder watched only for the making of a font folder below it changes for many other
    // reasons (a home folder does): only that making counts, or a folder on the way to it.
    if (!_fontTree.contains(path)) {
        const QStringList awaited = _awaited.values(path);
        const auto made = [&awaited] {
            return std::any_of(awaited.cbegin(), awaited.cend(),
                               [](const QString &folder) { return QFileInfo(folder).isDir(); });
        };
        if (!made()) {
            const bool nearer =
                std::any_of(awaited.cbegin(), awaited.cend(), [&path](const QString &folder) {
                    return existingAncestor(folder) != path;
                });
            if (!nearer) {
                return;
            }
            watchFontFolders();
            // It may have been made before the nearer folder was watched.
            if (!made()) {
                return;
            }
        }
    }
    _settle->start();
}

void SystemFontWatcher::reloadInstalledFonts()
{
#if defined(VARNEL_HAVE_FONTCONFIG)
    // The font configuration reads the folders again; Qt reads it again only when its own set
    // of fonts changes, so one application font is added and removed for it.
    if (FcInitReinitialize()) {
        const QString file = anyConfiguredFontFile();
        const int id = file.isEmpty() ? -1 : QFontDatabase::addApplicationFont(file);
        if (id >= 0) {
            QFontDatabase::removeApplicationFont(id);
        }
    }
#endif
    watchFontFolders();
}

SystemFontWatcher::~SystemFontWatcher()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool SystemFontWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
        if (watched == QCoreApplication::instance()) {
            schedule();
        }
        break;
    case QEvent::ThemeChange:
        // A new theme resets the application font without telling the application: the
        // font itself shows whether it changed.
        if (QGuiApplication::font() != _applicationFont) {
            schedule();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SystemFontWatcher::schedule()
{
    _applicationFont = QGuiApplication::font();
    if (_pending) {
        return;
    }
    _pending = true;
    // Once for all the windows a theme change reaches, and for both signs of one change.
    QTimer::singleShot(0, this, [this] {
        _pending = false;
        if (_changed) {
            _changed();
        }
    });
}

void reloadWidgetFonts()
{
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::allWidgets()) {
        widgets.append(widget);
    }
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (widget) {
            QEvent change(QEvent::FontChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }
}
