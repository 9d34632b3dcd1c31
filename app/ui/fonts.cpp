/*
 * Registers font files from fixed folders with Qt's application font database and remembers the
 * family names they yield. load() fills one shared state on its first call and the getters only
 * read it, so before load() they return the default names and iconsAvailable() is false. A missing
 * file is no error: the default family name stays in place.
 */
#include "ui/fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

struct Loaded
{
    bool done = false;
    bool text = false;
    bool icons = false;
    QString textFamily = QStringLiteral("Roboto");
    QString iconFamily = QStringLiteral("Material Icons");
    QString emojiFamily = QStringLiteral("Noto Color Emoji");
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

const QStringList &fontRoots()
{
    static const QStringList roots = {
        QStringLiteral("/usr/share/fonts/truetype"),
        QStringLiteral("/usr/local/share/fonts"),
        QDir::homePath() + QStringLiteral("/.local/share/fonts"),
    };
    return roots;
}

// Adds the first existing file among the candidates; the family it registers, or empty.
QString addFirst(const QStringList &relativePaths)
{
    // The folder outranks the candidate order: if the first root holds only the second path and
    // the next root the first path, the first root's file is taken. A file Qt cannot register is
    // passed over like a missing one.
    for (const QString &root : fontRoots()) {
        for (const QString &rel : relativePaths) {
            const QString path = root + QLatin1Char('/') + rel;
            if (!QFile::exists(path)) {
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(path);
            if (id < 0) {
                continue;
            }
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                return families.first();
            }
        }
    }
    return {};
}

} // namespace

bool Fonts::load()
{
    Loaded &state = loaded();
    if (state.done) {
        return state.text && state.icons;
    }
    // Set before the search, so a failed attempt is not repeated; later calls return the first
    // outcome even if fonts were installed since.
    state.done = true;

    static const char *robotoFaces[] = {"Regular", "Italic",     "Medium", "MediumItalic",
                                        "Bold",    "BoldItalic", "Black",  "Light"};
    // One face that loads is enough for text to count as available, so a missing weight does not
    // show in the result.
    for (const char *face : robotoFaces) {
        const QString file = QStringLiteral("Roboto-%1.ttf").arg(QLatin1String(face));
        const QString family =
            addFirst({QStringLiteral("roboto/unhinted/RobotoTTF/") + file,
                      QStringLiteral("roboto/hinted/") + file, QStringLiteral("roboto/") + file});
        if (!family.isEmpty()) {
            state.text = true;
            state.textFamily = family;
        }
    }
    const QString icons =
        addFirst({QStringLiteral("material-design-icons-iconfont/MaterialIcons-Regular.ttf")});
    if (!icons.isEmpty()) {
        state.icons = true;
        state.iconFamily = icons;
    }
    const QString emoji = addFirst({QStringLiteral("noto/NotoColorEmoji.ttf")});
    if (!emoji.isEmpty()) {
        state.emojiFamily = emoji;
    }
    // The emoji font has no say in the result.
    return state.text && state.icons;
}

QString Fonts::textFamily()
{
    return loaded().textFamily;
}

QString Fonts::iconFamily()
{
    return loaded().iconFamily;
}

QString Fonts::emojiFamily()
{
    return loaded().emojiFamily;
}

bool Fonts::iconsAvailable()
{
    return loaded().icons;
}
