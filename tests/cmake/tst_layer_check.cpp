// The layers check (cmake/check_layers.cmake) with the rules this build wrote from its links,
// over a small tree laid out like app/: a tree that keeps the layers passes, and each kind of
// include across them, added to that tree, fails the check with the file and the include named.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_layer_check {

namespace {

// One file of the temporary tree: its path relative to the root, with forward slashes, and its
// complete contents.
struct Fixture
{
    const char *path;
    const char *text;
};

// One file per library, each including only what its library links (the board embeds the
// chat; the platform's desktop seam takes a record of the core, its one exception).
constexpr Fixture kLayeredTree[] = {
    {"app/main.cpp", "#include \"root/varnel_app.h\"\n#include \"messaging/app_abi.h\"\n"},
    {"app/root/varnel_app.h", "#pragma once\n#include \"features/admin/admin_screen.h\"\n"
                              "#include \"features/board/board_view.h\"\n#include <QWidget>\n"},
    {"app/features/admin/admin_screen.h", "#include \"shared/app_shell.h\"\n"},
    {"app/features/board/board_view.h", "#include \"features/chat/chat_screen.h\"\n"},
    {"app/features/chat/chat_screen.h", "#include \"shared/app_shell.h\"\n"
                                        "#include \"chat_helpers.h\"\n"},
    {"app/features/chat/chat_helpers.h", "#include <QtWidgets/QLabel>\n"},
    {"app/shared/app_shell.h", "#include \"core/state/app_state.h\"\n#include \"ui/theme.h\"\n"
                               "#include <QtWidgets/QWidget>\n#include <QtSvg/QSvgRenderer>\n"},
    {"app/ui/theme.h", "#include <base/clock.h>\n#include \"l10n/app_localizations.h\"\n"
                       "#include \"platform/file_dialogs.h\"\n#include <QtWidgets/QStyle>\n"},
    {"app/l10n/app_localizations.h", "#include \"base/clock.h\"\n#include <QtCore/QString>\n"},
    {"app/core/state/app_state.h",
     "#include \"platform/secure_store.h\"\n#include \"messaging/method_channel.h\"\n"
     "#include <QtGui/QImage>\n#include <boost/json.hpp>\n#include \"build_config.h\"\n"},
    {"app/platform/secure_store.h", "#include \"base/errors.h\"\n"},
    {"app/platform/desktop_integration_service.h", "#include \"core/models/user_models.h\"\n"},
    {"app/platform/file_dialogs.h", "#include <QtGui/QWindow>\n"},
    {"app/base/clock.h", "#include \"messaging/method_channel.h\"\n#include <QtCore/QDateTime>\n"},
    {"app/base/errors.h", "#pragma once\n"},
    {"messaging/method_channel.h", "#include \"messaging/standard_value.h\"\n#include <QObject>\n"},
    {"host/host_window.h", "#include \"messaging/method_channel.h\"\n"},
    {"devserver/dev_server.h", "#pragma once\n"},
};

// Opening for writing truncates, so the base tree has to be written before a row's text is
// appended; the other way round, a row aimed at an existing file would lose its include.
bool write(const QString &root, const QString &path, const QByteArray &text)
{
    const QString file = root + QLatin1Char('/') + path;
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return false;
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

} // namespace

// Each row runs the check on a fresh temporary tree holding the whole layered tree plus at most
// one addition, so a refusal can be traced to that addition.
class TestLayerCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusesEachKindOfCrossing_data();
    void refusesEachKindOfCrossing();
};

void TestLayerCheck::refusesEachKindOfCrossing_data()
{
    // An empty path adds nothing to the tree. When the refused value equals the path, the row
    // expects the file's place to be refused and not one of its includes.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused"); // the include the check names; empty: it passes

    // The baseline for the other rows: if the plain tree were refused, a refusal elsewhere would
    // prove nothing about the added file.
    QTest::newRow("the layered tree alone") << QString() << QString() << QString();
    // No button.h exists in the tree, yet the row must pass: a bare name without a folder is not
    // taken for a crossing.
    QTest::newRow("a file of its own folder, included without it") << "app/ui/button.cpp"
                                                                   << "#include \"button.h\"\n"
                                                                   << QString();

    // Reverses the tree's own direction, where the root reaches shared through a feature.
    QTest::newRow("shared includes the root") << "app/shared/shell_section.cpp"
                                              << "#include \"root/varnel_app.h\"\n"
                                              << "root/varnel_app.h";
    // admin_rules.h is not in the tree, so the check has to judge the include by its text and not
    // by finding the file.
    QTest::newRow("a feature includes a feature it does not link")
        << "app/features/chat/chat_actions.cpp"
        << "#include \"features/admin/admin_rules.h\"\n"
        << "features/admin/admin_rules.h";
    // The tree's board_view.h includes chat_screen.h and passes; this is the same link taken
    // backwards, so permission between two features goes one way.
    QTest::newRow("the embedded feature includes the one that embeds it")
        << "app/features/chat/chat_log.h"
        << "#include \"features/board/board_view.h\"\n"
        << "features/board/board_view.h";
    QTest::newRow("a feature includes the root") << "app/features/admin/admin_page.cpp"
                                                 << "#include \"root/section_screens.h\"\n"
                                                 << "root/section_screens.h";
    // Angle brackets must not hide a crossing. They are not refused as such either: the tree's
    // theme.h includes <base/clock.h> and passes.
    QTest::newRow("the kit includes the store in angle brackets")
        << "app/ui/data_list.cpp"
        << "#include <core/state/app_state.h>\n"
        << "core/state/app_state.h";
    // The preprocessor accepts blanks before and after the hash sign, so the check must recognise
    // the include with them, and name it without them.
    QTest::newRow("the kit includes the store, spaced out")
        << "app/ui/pickers.h"
        << "  #  include \"core/models/user_models.h\"\n"
        << "core/models/user_models.h";
    // The allowed direction is the opposite one: the tree's app_shell.h includes ui/theme.h.
    QTest::newRow("the kit includes shared") << "app/ui/tab_bar.h"
                                             << "#include \"shared/brand.h\"\n"
                                             << "shared/brand.h";
    // The core may use Qt's GUI module, as the tree's app_state.h does with QImage, but not the
    // widgets module.
    QTest::newRow("the core includes a widget by its module path")
        << "app/core/state/app_state_board.cpp"
        << "#include <QtWidgets/QWidget>\n"
        << "QtWidgets/QWidget";
    // The same header is accepted in the tree's app_shell.h, so Qt modules are judged by the
    // including library and not banned everywhere.
    QTest::newRow("l10n includes the SVG module") << "app/l10n/flags.cpp"
                                                  << "#include <QtSvg/QSvgRenderer>\n"
                                                  << "QtSvg/QSvgRenderer";
    // QtPdfWidgets is a module of its own, so a rule that matched only the QtWidgets/ prefix would
    // miss this, and likewise QtMultimediaWidgets in the next row.
    QTest::newRow("the platform includes the PDF widgets") << "app/platform/pdf_preview.h"
                                                           << "#include <QtPdfWidgets/QPdfView>\n"
                                                           << "QtPdfWidgets/QPdfView";
    QTest::newRow("the base includes the multimedia widgets")
        << "app/base/video.h"
        << "#include <QtMultimediaWidgets/QVideoWidget>\n"
        << "QtMultimediaWidgets/QVideoWidget";
    // Quotes instead of angle brackets must not turn a Qt header into an unknown local one.
    QTest::newRow("messaging includes a widget, quoted") << "messaging/method_call.h"
                                                         << "#include \"QtWidgets/QLabel\"\n"
                                                         << "QtWidgets/QLabel";
    QTest::newRow("the core includes the kit") << "app/core/perf/page_warmer.cpp"
                                               << "#include \"ui/theme.h\"\n"
                                               << "ui/theme.h";
    // The exception seen in the tree is desktop_integration_service.h taking
    // core/models/user_models.h. Here both the including file and the included header are
    // different, so it must not apply.
    QTest::newRow("the platform includes the core beyond its exception")
        << "app/platform/push_messaging.h"
        << "#include \"core/api/api_client.h\"\n"
        << "core/api/api_client.h";
    // In the tree the platform includes the base, through secure_store.h and base/errors.h, so
    // this is the reverse.
    QTest::newRow("the base includes the platform") << "app/base/tasks.h"
                                                    << "#include \"platform/secure_store.h\"\n"
                                                    << "platform/secure_store.h";
    QTest::newRow("l10n includes the core") << "app/l10n/catalogue.cpp"
                                            << "#include \"core/state/app_state.h\"\n"
                                            << "core/state/app_state.h";
    // The base includes messaging in the tree, which puts messaging below it; the opposite include
    // would close a circle.
    QTest::newRow("messaging includes the base") << "messaging/run_later.cpp"
                                                 << "#include \"base/errors.h\"\n"
                                                 << "base/errors.h";
    // app/main.cpp already exists in the tree, so this line is added after its two permitted
    // includes and must be the only one named.
    QTest::newRow("the entry point includes the host") << "app/main.cpp"
                                                       << "#include \"host/host_window.h\"\n"
                                                       << "host/host_window.h";
    QTest::newRow("the core includes the stand-in server")
        << "app/core/api/api_client.cpp"
        << "#include \"devserver/dev_server.h\"\n"
        << "devserver/dev_server.h";
    // The refused text is the include exactly as written, with its dots, not the path it resolves
    // to.
    QTest::newRow("an include that climbs out of its folder")
        << "app/features/chat/chat_marks.cpp"
        << "#include \"../admin/admin_rules.h\"\n"
        << "../admin/admin_rules.h";
    // The file includes nothing, so the refusal can only come from where it lies. The path stands
    // in both columns for that reason.
    QTest::newRow("a folder without a library") << "app/extras/helper.h"
                                                << "#pragma once\n"
                                                << "app/extras/helper.h";
    // Sources below the folders a library compiles: written, and never built.
    QTest::newRow("a feature's subfolder") << "app/features/chat/ui/x.cpp"
                                           << "#include \"shared/app_shell.h\"\n"
                                           << "app/features/chat/ui/x.cpp";
    // The include itself is fine for the kit, since it names the kit's own header; only the extra
    // folder level is wrong.
    QTest::newRow("the kit's subfolder") << "app/ui/widgets/x.cpp"
                                         << "#include \"ui/theme.h\"\n"
                                         << "app/ui/widgets/x.cpp";
    // app/core/state/ belongs to the core, as the tree's app_state.h shows, but that does not
    // extend to folders beneath it.
    QTest::newRow("a folder below the core's") << "app/core/state/deep/x.cpp"
                                               << "#pragma once\n"
                                               << "app/core/state/deep/x.cpp";
    QTest::newRow("shared's subfolder") << "app/shared/parts/x.cpp"
                                        << "#pragma once\n"
                                        << "app/shared/parts/x.cpp";
    // host/engine/ itself is a known folder: a later row puts engine.cpp there and expects its
    // include to be refused, not its place.
    QTest::newRow("a folder below the host's") << "host/engine/deep/x.cpp"
                                               << "#pragma once\n"
                                               << "host/engine/deep/x.cpp";
    QTest::newRow("the stand-in's subfolder") << "devserver/routes/x.cpp"
                                              << "#pragma once\n"
                                              << "devserver/routes/x.cpp";

    // The host reaches the app through the channel messaging only; the stand-in reaches
    // nothing of ours.
    QTest::newRow("the host includes messaging and widgets")
        << "host/host_window.cpp"
        << "#include \"messaging/method_channel.h\"\n#include <QtWidgets/QMainWindow>\n"
        << QString();
    // The host may use messaging, and the app's base uses messaging too, but sharing that lower
    // layer does not open the base to the host.
    QTest::newRow("the host includes the app's base") << "host/host_window.cpp"
                                                      << "#include \"base/timings.h\"\n"
                                                      << "base/timings.h";
    // The folder is the host's own platform/, not app/platform/, so the file must be judged by the
    // host's rules.
    QTest::newRow("the host includes the store") << "host/platform/tray_icon.cpp"
                                                 << "#include \"core/state/app_state.h\"\n"
                                                 << "core/state/app_state.h";
    QTest::newRow("the host includes the stand-in") << "host/engine/engine.cpp"
                                                    << "#include \"devserver/dev_server.h\"\n"
                                                    << "devserver/dev_server.h";
    QTest::newRow("the stand-in includes the core") << "devserver/board_routes.cpp"
                                                    << "#include \"core/api/api_client.h\"\n"
                                                    << "core/api/api_client.h";
    QTest::newRow("the stand-in includes messaging") << "devserver/dev_server.cpp"
                                                     << "#include \"messaging/standard_value.h\"\n"
                                                     << "messaging/standard_value.h";
    QTest::newRow("the stand-in includes a widget") << "devserver/invoice_pdf.cpp"
                                                    << "#include <QtWidgets/QWidget>\n"
                                                    << "QtWidgets/QWidget";
}

void TestLayerCheck::refusesEachKindOfCrossing()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, refused);

    const QString source = qEnvironmentVariable("VARNEL_SOURCE_DIR");
    // The rules come from the build folder, so the test follows the links of the current
    // configuration and needs a configured build.
    const QString rules = qEnvironmentVariable("VARNEL_BUILD_DIR") + "/layer_rules.cmake";
    // Checked first, because without the rules the script could fail for that reason alone and
    // look like a refusal.
    QVERIFY2(QFile::exists(rules), qPrintable(rules));
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    for (const Fixture &file : kLayeredTree) {
        QVERIFY(write(tree.path(), QString::fromLatin1(file.path), file.text));
    }
    if (!path.isEmpty()) {
        // Appended, so that a row's file can be one of the tree's.
        QFile out(tree.path() + QLatin1Char('/') + path);
        // Append mode creates a missing file but not its folder, and rows such as
        // app/extras/helper.h need a new one.
        QVERIFY(QDir().mkpath(QFileInfo(out).absolutePath()));
        QVERIFY(out.open(QIODevice::Append));
        out.write(text.toUtf8());
    }

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(qEnvironmentVariable("VARNEL_CMAKE"),
                {"-DSOURCE_DIR=" + tree.path(), "-DRULES=" + rules, "-P",
                 source + "/cmake/check_layers.cmake"});
    // False if CMake could not start or ran past 60 seconds, so the row ends here before an exit
    // status that would mean nothing is read.
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    const QString output = QString::fromUtf8(check.readAll());
    // A row that expects a pass needs only exit code 0; the output is shown if the check refused
    // something after all.
    if (refused.isEmpty()) {
        QVERIFY2(check.exitCode() == 0, qPrintable(output));
        return;
    }
    // The exit code alone does not say why the check failed, so the text is examined as well.
    QVERIFY2(check.exitCode() != 0, qPrintable(output));
    // CMake wraps nothing of a failure's list: each line names one file and what it includes.
    const QString line = path == refused ? path : path + " includes " + refused;
    // For the tab bar row the text sought is "app/ui/tab_bar.h includes shared/brand.h"; for a
    // misplaced file it is just the path. Finding it does not rule out further refusals, which is
    // why the refusals are counted next.
    QVERIFY2(output.contains(line), qPrintable(output));
    // The row's file is the only one refused.
    QCOMPARE(output.count(QStringLiteral(" includes ")) + output.count("belongs to no library"), 1);
}

VARNEL_TEST_MAIN(TestLayerCheck)

} // namespace tst_layer_check

#include "tst_layer_check.moc"
