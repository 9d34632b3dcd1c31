/*
 * Pins down the chat wallpaper table and the lookup by key. The first test fixes the order, keys
 * and selected colours of the table; the second feeds optional keys to the lookup and expects the
 * default entry whenever there is no exact match. Both rely on the same list, and the lookup must
 * return a reference into it.
 */
#include "core/models/chat_wallpapers.h"
#include "support/test_support.h"

#include <QSet>

// Lets the optional travel through QVariant, which addColumn and QFETCH use. The macro specialises
// a Qt template, so it has to stand outside the namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace tst_chat_wallpapers {

class TstChatWallpapers : public QObject
{
    Q_OBJECT
private slots:
    void tableOrderAndColours()
    {
        const QList<ChatWallpaperOption> &options = chatWallpaperOptions();
        QStringList keys;
        for (const ChatWallpaperOption &o : options) {
            keys << o.key;
            QCOMPARE(o.lightColor.alpha(), 255);
            QCOMPARE(o.darkColor.alpha(), 255);
        }
        const QStringList expected = {"default", "aqua",     "sage",  "green", "sky",      "teal",
                                      "blue",    "lavender", "gray",  "olive", "sand",     "yellow",
                                      "peach",   "coral",    "rose",  "pink",  "wine",     "clay",
                                      "mauve",   "slate",    "ocean", "navy",  "charcoal", "black"};
        // Order matters as well as content, because the checks below address entries by index: 21
        // is navy and 13 is coral.
        QCOMPARE(keys, expected);
        // The set collapses duplicates, so a size of 24 proves that each key is unique.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 24);

        QCOMPARE(options.first().label, QStringLiteral("Default"));
        QCOMPARE(options.first().lightColor.rgba(), 0xFFF8F4ECu);
        QCOMPARE(options.first().darkColor.rgba(), 0xFF101816u);
        QCOMPARE(options.at(21).label, QStringLiteral("Navy"));
        QCOMPARE(options.at(21).lightColor.rgba(), 0xFF3D5E96u);
        QCOMPARE(options.at(21).darkColor.rgba(), 0xFF101929u);
        QCOMPARE(options.last().lightColor.rgba(), 0xFF111514u);
        QCOMPARE(options.last().darkColor.rgba(), 0xFF0A0F0Eu);

        // The message view paints the light colour in the light theme, the dark one in dark.
        QCOMPARE(options.at(13).colorFor(false), options.at(13).lightColor);
        QCOMPARE(options.at(13).colorFor(true), options.at(13).darkColor);
    }

    void lookup_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("navy") << std::optional<QString>("navy") << "navy";
        QTest::newRow("last entry") << std::optional<QString>("black") << "black";
        QTest::newRow("default itself") << std::optional<QString>("default") << "default";
        // Matching is exact: neither case nor surrounding blanks are normalised.
        QTest::newRow("other case") << std::optional<QString>("Navy") << "default";
        QTest::newRow("blanks around") << std::optional<QString>(" navy ") << "default";
        QTest::newRow("unknown") << std::optional<QString>("sunset") << "default";
        QTest::newRow("empty") << std::optional<QString>("") << "default";
        // An optional without a value is a separate case from the empty string above, though both
        // end at the default.
        QTest::newRow("absent") << std::optional<QString>() << "default";
    }
    void lookup()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(QString, expected);
        // Keep this a reference: a local copy would have its own address and fail the range check
        // below.
        const ChatWallpaperOption &option = chatWallpaperByKey(key);
        QCOMPARE(option.key, expected);
        // The entry itself, not a copy with the same key.
        QVERIFY(&option >= &chatWallpaperOptions().first() &&
                &option <= &chatWallpaperOptions().last());
    }
};

VARNEL_TEST_MAIN(TstChatWallpapers)

} // namespace tst_chat_wallpapers

#include "tst_chat_wallpapers.moc"
