// The format check (cmake/check_format.cmake) over a small checkout with the project's
// .clang-format: in a git checkout it checks the tracked sources, in a tree without git every
// source outside a build folder, and it fails naming each file that differs.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace tst_format_check {

namespace {

// Both constants hold the same function, so layout is the one difference between them. The first
// must come out unchanged under the project's style file, which the test copies into its tree; if
// a style change would reformat it, the rows that expect a pass start failing and this text has to
// follow. The second puts the body on the signature's line and doubles a space.
constexpr char kFormatted[] = "int answer()\n{\n    return 42;\n}\n";
constexpr char kMisformatted[] = "int answer() { return  42; }\n";

// Creates the missing parent folders first, because QFile creates a file but not its folders. The
// result is true only if the whole text was accepted, so an empty text succeeds with 0 == 0.
bool write(const QString &root, const QString &path, const QByteArray &text)
{
    const QString file = root + QLatin1Char('/') + path;
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return false;
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

// True only for a normal exit with code 0 within 60 seconds. A program that cannot start, crashes,
// times out or returns another code all give false, and the output is filled in either way so the
// caller can show it.
bool run(const QString &program, const QStringList &arguments, const QString &folder,
         QString *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Both streams are read back as one text, so a file name is found whichever stream it was
    // printed to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The exit status and code mean something only once the process has finished, so this result
    // is tested before them.
    const bool done = process.waitForFinished(60000);
    if (output) {
        *output = QString::fromUtf8(process.readAll());
    }
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestFormatCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failsOnEachDifferingSource_data();
    void failsOnEachDifferingSource();
};

// The loop gives three cases without git and the same three with it; the two rows after it cover
// what differs between the modes, which makes eight.
void TestFormatCheck::failsOnEachDifferingSource_data()
{
    QTest::addColumn<bool>("git");
    QTest::addColumn<QStringList>("misformatted"); // written misformatted, the rest formatted
    QTest::addColumn<QStringList>("untracked");    // in a git checkout: not added
    QTest::addColumn<QStringList>("refused");

    const QStringList none;
    for (const bool git : {false, true}) {
        const char *kind = git ? "git" : "no git";
        QTest::addRow("%s: every source formatted", kind) << git << none << none << none;
        QTest::addRow("%s: a header differs", kind)
            << git << QStringList{"app/base/clock.h"} << none << QStringList{"app/base/clock.h"};
        QTest::addRow("%s: two sources differ", kind)
            << git << QStringList{"app/core/api/api_client.cpp", "tests/core/tst_tasks.cpp"} << none
            << QStringList{"app/core/api/api_client.cpp", "tests/core/tst_tasks.cpp"};
    }
    // The generated file is misformatted and still nothing is refused, so the row passes only if
    // the check leaves build/ out.
    QTest::newRow("no git: a build folder's generated file is not a source")
        << false << QStringList{"build/app/moc_clock.cpp"} << none << none;
    // The file is on disk and misformatted but is kept out of "git add", so a check that walked
    // the folders here would refuse it.
    QTest::newRow("git: an untracked file is not checked")
        << true << QStringList{"app/base/scratch.cpp"} << QStringList{"app/base/scratch.cpp"}
        << none;
}

void TestFormatCheck::failsOnEachDifferingSource()
{
    QFETCH(bool, git);
    QFETCH(QStringList, misformatted);
    QFETCH(QStringList, untracked);
    QFETCH(QStringList, refused);

    const QString source = qEnvironmentVariable("VARNEL_SOURCE_DIR");
    const QString clangFormat = qEnvironmentVariable("VARNEL_CLANG_FORMAT");
    const QString gitProgram = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (clangFormat.isEmpty()) {
        QFAIL("clang-format was not found when the build was configured");
    }
    if (git && gitProgram.isEmpty()) {
        QSKIP("git is not installed");
    }
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QFile style(source + "/.clang-format");
    QVERIFY(style.open(QIODevice::ReadOnly));
    QVERIFY(write(tree.path(), ".clang-format", style.readAll()));
    QStringList files{"app/base/clock.h", "app/core/api/api_client.cpp", "tests/core/tst_tasks.cpp",
                      "host/main.cpp"};
    // A row may name one of the four base files or a new one. With app/base/clock.h the list stays
    // at four after the duplicate is dropped; with build/app/moc_clock.cpp it grows to five.
    files += misformatted;
    files.removeDuplicates();
    for (const QString &file : std::as_const(files)) {
        QVERIFY(write(tree.path(), file, misformatted.contains(file) ? kMisformatted : kFormatted));
    }
    // Makes build/ look like a configured CMake build folder. It is written in all rows but never
    // added to git.
    QVERIFY(write(tree.path(), "build/CMakeCache.txt", ""));
    if (git) {
        QVERIFY(run(gitProgram, {"init", "-q"}, tree.path()));
        QStringList tracked = files;
        for (const QString &file : untracked) {
            tracked.removeAll(file);
        }
        // Adding to the index is enough for git to track a file, so no commit, and no user
        // identity for one, is needed.
        QVERIFY(run(gitProgram, QStringList{"add", "--"} + tracked, tree.path()));
    }

    QStringList arguments{"-DSOURCE_DIR=" + tree.path(), "-DCLANG_FORMAT=" + clangFormat};
    if (git) {
        arguments << "-DGIT=" + gitProgram;
    }
    // CMake wants the -D definitions before -P, so the script comes last.
    arguments << "-P" << source + "/cmake/check_format.cmake";
    QString output;
    const bool passed = run(qEnvironmentVariable("VARNEL_CMAKE"), arguments, tree.path(), &output);
    // A run that failed for another reason also counts as not passed here; the search for names
    // below is what tells it from a real refusal.
    QCOMPARE(passed, refused.isEmpty());
    if (refused.isEmpty()) {
        return;
    }
    // Each differing file is named once, on a line of its own; the formatted ones are not.
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &file : std::as_const(files)) {
        // The whole trimmed line has to equal the path, so a path inside a longer message does not
        // count. When two sources differ, those two must be counted once and clock.h and main.cpp
        // zero times.
        const auto named = std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.trimmed() == file;
        });
        QVERIFY2(named == (refused.contains(file) ? 1 : 0), qPrintable(file + ":\n" + output));
    }
}

VARNEL_TEST_MAIN(TestFormatCheck)

} // namespace tst_format_check

#include "tst_format_check.moc"
