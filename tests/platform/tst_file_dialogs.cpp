// File access of the file-dialog layer (QSaveFile writes, reads, errors) and the filter
// text; the in-memory dialogs that screen tests use.

#include "platform/downloaded_file.h"
#include "platform/file_dialogs.h"
#include "support/full_disk.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tst_file_dialogs {

// Checks three things: FileAccess on real files in a temporary folder, the text functions through
// data tables, and the dialog flow on MemoryFileDialogs, which answers with preset paths and
// records each request. Qt Test runs a slot once per row of the table filled by the slot of the
// same name ending in _data. The slots share no members, so each builds its own folder or dialogs
// object. Inside the in-memory tests the order of steps matters, because files and requests pile
// up in one object.
class TstFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void writeReplacesTheWholeFile();
    void failedWriteIsAnErrorAndKeepsTheOldFile();
    void readOfAMissingFileIsAnError();
    void filterText_data();
    void filterText();
    void memoryDialogs();
    void safeFilename_data();
    void safeFilename();
    void saveDownloadedFile();
};

void TstFileDialogs::writeReplacesTheWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invoice.pdf"));
    // The first content is longer on purpose: 27 bytes, then 8. A write that did not truncate
    // would leave 19 old bytes behind the new ones and fail the comparison.
    FileAccess::write(path, QByteArray("a much longer first content"));
    FileAccess::write(path, QByteArray("%PDF-1.7"));
    QCOMPARE(FileAccess::read(path), QByteArray("%PDF-1.7"));
    // Nothing of QSaveFile's temporary files is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("invoice.pdf")});
}

void TstFileDialogs::failedWriteIsAnErrorAndKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    FileAccess::write(path, QByteArray("old"));
    // A folder where the file should be: the write must fail, not report success.
    const QString blocked = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY_THROWS_EXCEPTION(FileDialogError, FileAccess::write(blocked, QByteArray("new")));
    // The parent folder "missing" is never made, so this also pins that a write does not create
    // folders on its own.
    QVERIFY_THROWS_EXCEPTION(
        FileDialogError,
        FileAccess::write(dir.filePath(QStringLiteral("missing/report.csv")), QByteArray("new")));
    QCOMPARE(FileAccess::read(path), QByteArray("old"));
    {
        // A full disk fails only when the buffered bytes are flushed: that is an error too,
        // and the file saved before stays whole.
        FullDisk full;
        // Ends the test here if the full disk is not in effect; otherwise the write below could
        // succeed and replace "old".
        QVERIFY(full.held());
        QVERIFY_THROWS_EXCEPTION(FileDialogError, FileAccess::write(path, QByteArray("new")));
    }
    QCOMPARE(FileAccess::read(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.csv")});
    // That this write throws is already checked above; here only the message matters. It names the
    // last part of the path, "folder", and its tail is left open because only the start is
    // compared.
    try {
        FileAccess::write(blocked, QByteArray("new"));
    } catch (const FileDialogError &error) {
        QVERIFY(error.description().startsWith(QStringLiteral("Could not save folder")));
    }
}

void TstFileDialogs::readOfAMissingFileIsAnError()
{
    QTemporaryDir dir;
    // A missing file throws instead of giving empty bytes, so a caller can tell it from a file
    // that is empty.
    QVERIFY_THROWS_EXCEPTION(FileDialogError,
                             FileAccess::read(dir.filePath(QStringLiteral("nothing.png"))));
}

void TstFileDialogs::filterText_data()
{
    QTest::addColumn<QList<FileFilter>>("filters");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<FileFilter>{} << QString();
    QTest::newRow("one") << QList<FileFilter>{{QStringLiteral("PDF documents"),
                                               {QStringLiteral("*.pdf")}}}
                         << QStringLiteral("PDF documents (*.pdf)");
    // Patterns of one filter are joined by a blank, filters by ";;", the form QFileDialog takes.
    QTest::newRow("two") << QList<FileFilter>{{QStringLiteral("Images"),
                                               {QStringLiteral("*.png"), QStringLiteral("*.jpg")}},
                                              {QStringLiteral("All files"), {QStringLiteral("*")}}}
                         << QStringLiteral("Images (*.png *.jpg);;All files (*)");
}

void TstFileDialogs::filterText()
{
    QFETCH(QList<FileFilter>, filters);
    QFETCH(QString, text);
    QCOMPARE(FileDialogs::filterText(filters), text);
}

void TstFileDialogs::memoryDialogs()
{
    MemoryFileDialogs dialogs;
    const QList<FileFilter> pdf{{QStringLiteral("PDF documents"), {QStringLiteral("*.pdf")}}};
    // Cancelled dialogs give no file and write nothing.
    QVERIFY(!TestSupport::await(dialogs.openFile(QStringLiteral("Attach"), pdf)));
    QVERIFY(!TestSupport::await(
        dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("a.pdf"), "x", pdf)));
    QVERIFY(dialogs.files.isEmpty());

    // The preset path plays the user's choice. With none set, as above, the dialog counts as
    // cancelled.
    dialogs.nextSavePath = QStringLiteral("/home/u/a.pdf");
    QCOMPARE(TestSupport::await(
                 dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("a.pdf"), "%PDF", pdf)),
             std::optional<QString>(QStringLiteral("/home/u/a.pdf")));
    // Opens the path just saved, so the picked bytes must be those the save put into files, and
    // the name is the path's last part.
    dialogs.nextOpenPath = QStringLiteral("/home/u/a.pdf");
    const std::optional<PickedFile> picked =
        TestSupport::await(dialogs.openFile(QStringLiteral("Attach"), pdf));
    // Must come before picked is dereferenced: on an empty optional it leaves the test.
    QVERIFY(picked);
    QCOMPARE(picked->name, QStringLiteral("a.pdf"));
    QCOMPARE(picked->bytes, QByteArray("%PDF"));

    dialogs.failWrites = true;
    dialogs.nextSavePath = QStringLiteral("/home/u/b.pdf");
    // The coroutine reaches its captures through the lambda object, which lives only until the end
    // of this statement, so the task has to finish within it.
    QCOMPARE(TestSupport::failureOf([&]() -> QCoro::Task<void> {
                 co_await dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("b.pdf"), "x",
                                           pdf);
             }()),
             QStringLiteral("Could not save b.pdf"));
    QVERIFY(!dialogs.files.contains(QStringLiteral("/home/u/b.pdf")));
    // Cancelled and failed dialogs are recorded too: open and save cancelled, save and open done,
    // save failed. Index 1 below is therefore the cancelled save.
    QCOMPARE(dialogs.requests.size(), 5);
    QCOMPARE(dialogs.requests.at(1).suggestedName, QStringLiteral("a.pdf"));
    QCOMPARE(dialogs.requests.at(1).filter, QStringLiteral("PDF documents (*.pdf)"));
}

void TstFileDialogs::safeFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("blanks, slash, colon, question mark")
        << QStringLiteral("  report 2024/03:final?.pdf  ")
        << QStringLiteral("report 2024_03_final_.pdf");
    QTest::newRow("one underscore per run") << QStringLiteral("a<>|b") << QStringLiteral("a_b");
    // Colon and backslash form one run, star and quote the next, and the last quote a third:
    // C_x_y_.txt.
    QTest::newRow("backslash, star, quote")
        << QStringLiteral("C:\\x*\"y\".txt") << QStringLiteral("C_x_y_.txt");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("download");
    QTest::newRow("empty") << QString() << QStringLiteral("download");
    QTest::newRow("other scripts, dots and inner blanks kept")
        << QStringLiteral("Račun za maj.v2.pdf") << QStringLiteral("Račun za maj.v2.pdf");
    QTest::newRow("control characters replaced")
        << QStringLiteral("a\u0001b") << QStringLiteral("a_b");
    QTest::newRow("line break, tab and DEL")
        << QStringLiteral("CMR\n\tscan\u007F.pdf") << QStringLiteral("CMR_scan_.pdf");
    // "." and ".." mean folders in a path, so they get the fallback name. The blanks around ".."
    // are trimmed before that check.
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("download");
    QTest::newRow("two dots, with blanks") << QStringLiteral(" .. ") << QStringLiteral("download");
    QTest::newRow("three dots are a name") << QStringLiteral("...") << QStringLiteral("...");
}

void TstFileDialogs::safeFilename()
{
    QFETCH(QString, name);
    QFETCH(QString, suggested);
    // The leading :: is needed: without it the name would find this slot, not the function under
    // test.
    QCOMPARE(::safeFilename(name), suggested);
}

void TstFileDialogs::saveDownloadedFile()
{
    MemoryFileDialogs dialogs;
    // Cancelled: false, nothing written.
    QVERIFY(!TestSupport::await(::saveDownloadedFile(dialogs, "%PDF", QStringLiteral("a/b.pdf"))));
    QVERIFY(dialogs.files.isEmpty());
    QCOMPARE(dialogs.requests.at(0).title, QStringLiteral("Save file"));
    // The name passed in was "a/b.pdf"; the dialog is offered the cleaned form.
    QCOMPARE(dialogs.requests.at(0).suggestedName, QStringLiteral("a_b.pdf"));
    QCOMPARE(dialogs.requests.at(0).filter, QStringLiteral("All files (*)"));

    dialogs.nextSavePath = QStringLiteral("/home/u/a_b.pdf");
    QVERIFY(TestSupport::await(::saveDownloadedFile(dialogs, "%PDF", QStringLiteral("a/b.pdf"))));
    QCOMPARE(dialogs.files.value(QStringLiteral("/home/u/a_b.pdf")), QByteArray("%PDF"));

    // A failed write reaches the caller as an error, never as saved.
    dialogs.failWrites = true;
    dialogs.nextSavePath = QStringLiteral("/home/u/c.pdf");
    QCOMPARE(TestSupport::failureOf([&]() -> QCoro::Task<void> {
                 co_await ::saveDownloadedFile(dialogs, "x", QStringLiteral("c.pdf"));
             }()),
             QStringLiteral("Could not save c.pdf"));
}

VARNEL_TEST_MAIN(TstFileDialogs)

} // namespace tst_file_dialogs

#include "tst_file_dialogs.moc"
