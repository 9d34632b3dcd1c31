// SystemFileDialogs: the real QFileDialog, answered through its widgets: open reads the
// chosen file, save writes the bytes where the user chose, cancel gives nothing.

#include "support/test_support.h"
#include "ui/system_file_dialogs.h"

#include "l10n/localization_scope.h"
#include "ui/kit_texts.h"
#include <QApplication>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace tst_system_file_dialogs {

namespace {

// Drives SystemFileDialogs through the real QFileDialog that it opens under a window. The tests
// start openFile() or saveFile() through collect(), which puts the result or the error text into a
// Running; openDialog() then finds the dialog by object name, the test answers it, and waits on
// done before it reads the value. The Running is written through a plain pointer, so it has to
// outlive the task. Language, HOME and the QSettings paths are shared by the whole process, so a
// test that changes one affects what runs after it unless it is put back.
template <class T> struct Running
{
    // T is itself an optional in these tests, so there are two levels: an empty outer value means
    // no result came back, an empty inner one means the user chose nothing.
    std::optional<T> value;
    bool done = false;
    QString error;
};

// The task is taken by value so that it lives in this coroutine's own frame while it is awaited.
// Only a VarnelError is turned into text; done is set after success and after such an error alike,
// so a waiting test ends either way.
template <class T> QCoro::Task<void> collect(QCoro::Task<T> task, Running<T> *out)
{
    try {
        // The value is filled only after the await has returned, so a throw leaves it empty.
        out->value.emplace(co_await std::move(task));
    } catch (const VarnelError &error) {
        out->error = error.description();
    }
    // Set last, because the tests read value and error as soon as they see it.
    out->done = true;
}

// QTRY_VERIFY leaves with a bare return, which does not compile in a function returning a pointer,
// so the bare loop is used here and the callers check for null themselves.
QFileDialog *openDialog(QWidget *window, const QString &name)
{
    QFileDialog *dialog = nullptr;
    // The search is repeated on each turn, since the dialog may not exist yet at the first one.
    QTRY_LOOP_IMPL_PUBLIC((dialog = window->findChild<QFileDialog *>(name)) && dialog->isVisible(),
                          5000);
    return dialog;
}

} // namespace

// Qt Test calls the private slots itself: initTestCase() once at the start, cleanup() after each
// test or data row, and a slot ending in _data to supply the rows of its namesake.
class TstSystemFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { KitTexts::followAppLanguage(); }
    // Runs after a failed check too, so a row that stopped in German does not pass its language on
    // to the next.
    void cleanup() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }
    void openReadsTheChosenFile();
    void saveWritesWhereTheUserChose();
    void cancelGivesNothing();
    void windowGoneGivesNothing();
    void openStartsAtHomeThenTheLastFolder();
    void labelsInTheAppsLanguage_data();
    void labelsInTheAppsLanguage();
    void qtsOwnTextsInTheAppsLanguage_data();
    void qtsOwnTextsInTheAppsLanguage();
    void historyIsTheUsersOnly_data();
    void historyIsTheUsersOnly();
};

void TstSystemFileDialogs::openReadsTheChosenFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cmr.pdf"));
    FileAccess::write(path, QByteArray("%PDF-1.4 cmr"));
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    Running<std::optional<PickedFile>> run;
    auto task =
        collect(dialogs.openFile(QStringLiteral("Attach a document"),
                                 {{QStringLiteral("PDF documents"), {QStringLiteral("*.pdf")}}}),
                &run);
    QFileDialog *dialog = openDialog(&window, QStringLiteral("openFileDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Attach a document"));
    // The label and its pattern list are joined into Qt's own filter form, here "PDF documents
    // (*.pdf)".
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("PDF documents (*.pdf)")});
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    // What the dialog's Open / Save button does.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(run.done);
    QVERIFY(run.error.isEmpty());
    // The first half says the task returned, the second that a file was picked; both must hold
    // before the double dereference below.
    QVERIFY(run.value && *run.value);
    QCOMPARE((*run.value)->name, QStringLiteral("cmr.pdf"));
    QCOMPARE((*run.value)->bytes, QByteArray("%PDF-1.4 cmr"));
}

void TstSystemFileDialogs::saveWritesWhereTheUserChose()
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    Running<std::optional<QString>> run;
    auto task =
        collect(dialogs.saveFile(QStringLiteral("Save invoice"), QStringLiteral("invoice 7.pdf"),
                                 QByteArray("%PDF-1.7"), {}),
                &run);
    QFileDialog *dialog = openDialog(&window, QStringLiteral("saveFileDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString target = dir.filePath(QStringLiteral("invoice 7.pdf"));
    dialog->setDirectory(dir.path());
    dialog->selectFile(target);
    // What the dialog's Open / Save button does.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(run.done);
    QVERIFY(run.error.isEmpty());
    // Done without an error means value was filled, so the outer level can be read. A cancelled
    // result becomes an empty string and fails the comparison instead of being dereferenced.
    QCOMPARE(run.value->value_or(QString()), target);
    QCOMPARE(FileAccess::read(target), QByteArray("%PDF-1.7"));
}

void TstSystemFileDialogs::cancelGivesNothing()
{
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    Running<std::optional<QString>> run;
    auto task = collect(
        dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("a.csv"), QByteArray("x"), {}),
        &run);
    QFileDialog *dialog = openDialog(&window, QStringLiteral("saveFileDialog"));
    QVERIFY(dialog);
    dialog->reject();
    QTRY_VERIFY(run.done);
    // Cancelling is a normal result, not an error: the outer value is there and the inner one is
    // empty.
    QVERIFY(run.value && !*run.value);
}

// The window goes while its dialog is open (the app closes, the session ends): the wait ends
// with nothing chosen instead of never.
void TstSystemFileDialogs::windowGoneGivesNothing()
{
    // Held by pointer so that it can be destroyed in the middle of the test, while dialogs and run
    // live on.
    auto window = std::make_unique<QWidget>();
    window->show();
    SystemFileDialogs dialogs(window.get());
    Running<std::optional<PickedFile>> run;
    auto task = collect(dialogs.openFile(QStringLiteral("Open"), {}), &run);
    QVERIFY(openDialog(window.get(), QStringLiteral("openFileDialog")));
    // The dialog is found among the window's children, so it is deleted here as well; that is why
    // no pointer to it was kept.
    window.reset();
    QTRY_VERIFY(run.done);
    QVERIFY(run.error.isEmpty());
    QVERIFY(run.value && !*run.value);
}

void TstSystemFileDialogs::openStartsAtHomeThenTheLastFolder()
{
    // A home without a Documents folder, away from the working folder.
    QTemporaryDir home;
    QTemporaryDir other;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // Runs on an early return from a failed check too.
    const auto restore = qScopeGuard([&oldHome] { qputenv("HOME", oldHome); });
    // If the working folder were the home folder, the first comparison below could not tell which
    // of them the dialog had started in.
    QVERIFY(QDir::currentPath() != QDir(home.path()).canonicalPath());
    const QString path = other.filePath(QStringLiteral("photo.png"));
    FileAccess::write(path, QByteArray("png"));
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    // Opens the dialog once, notes its starting folder, then picks the given file, or cancels for
    // an empty string. A missing dialog gives a text that matches no path, so the caller's
    // comparison fails.
    const auto pick = [&](const QString &choose) -> QString {
        Running<std::optional<PickedFile>> run;
        auto task = collect(dialogs.openFile(QStringLiteral("Attach"), {}), &run);
        QFileDialog *dialog = openDialog(&window, QStringLiteral("openFileDialog"));
        if (!dialog) {
            return QStringLiteral("no dialog");
        }
        // Both sides are compared as canonical paths, so a temporary folder reached through a
        // symbolic link still matches.
        const QString start = QDir(dialog->directory()).canonicalPath();
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(QFileInfo(choose).absolutePath());
            dialog->selectFile(choose);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object; reject() is public and can be called directly.
            QMetaObject::invokeMethod(dialog, "accept");
        }
        // run is local to this call and collect() writes into it, so the task has to finish before
        // the lambda returns.
        QTRY_LOOP_IMPL_PUBLIC(run.done, 5000);
        return start;
    };
    // Three calls in a row: the first is cancelled at home, the second still starts at home and
    // picks photo.png in the other folder, and the third starts in that other folder.
    QCOMPARE(pick(QString()), QDir(home.path()).canonicalPath());
    // A cancelled dialog changes nothing.
    QCOMPARE(pick(path), QDir(home.path()).canonicalPath());
    QCOMPARE(pick(QString()), QDir(other.path()).canonicalPath());
}

void TstSystemFileDialogs::labelsInTheAppsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("labels"); // look in, file name, type, accept, reject
    QTest::newRow("Albanian, attach")
        << "sq" << false
        << QStringList{"Kërko në:", "Emri i skedarit:", "Skedarë të llojit:", "Hap", "Anulo"};
    QTest::newRow("German, save") << "de" << true
                                  << QStringList{"Suchen in:", "Dateiname:", "Dateityp:",
                                                 "Speichern", "Abbrechen"};
    QTest::newRow("English, attach")
        << "en" << false
        << QStringList{"Look in:", "File name:", "Files of type:", "Open", "Cancel"};
}

void TstSystemFileDialogs::labelsInTheAppsLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, save);
    QFETCH(QStringList, labels);
    LocalizationScope::instance().setLanguage(language);
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    // The two calls give different result types, so each has its own Running and only the one for
    // this row is filled.
    Running<std::optional<QString>> saved;
    Running<std::optional<PickedFile>> picked;
    // Made in one of two branches but needed until the end of the test, hence the optional.
    std::optional<QCoro::Task<void>> task;
    if (save) {
        task.emplace(collect(
            dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("a.csv"), QByteArray("x"), {}),
            &saved));
    } else {
        task.emplace(collect(dialogs.openFile(QStringLiteral("Attach"), {}), &picked));
    }
    QFileDialog *dialog = openDialog(&window, save ? QStringLiteral("saveFileDialog")
                                                   : QStringLiteral("openFileDialog"));
    // The dialog is already up, so the labels checked below must stay in the language it was
    // opened in.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    QVERIFY(dialog);
    QCOMPARE(dialog->labelText(QFileDialog::LookIn), labels.at(0));
    QCOMPARE(dialog->labelText(QFileDialog::FileName), labels.at(1));
    QCOMPARE(dialog->labelText(QFileDialog::FileType), labels.at(2));
    QCOMPARE(dialog->labelText(QFileDialog::Accept), labels.at(3));
    QCOMPARE(dialog->labelText(QFileDialog::Reject), labels.at(4));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // The attach dialog starts with no name; the save dialog with the suggested one.
    QCOMPARE(name->text(), save ? QStringLiteral("a.csv") : QString());
    dialog->reject();
    QTRY_VERIFY(save ? saved.done : picked.done);
}

void TstSystemFileDialogs::qtsOwnTextsInTheAppsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("allFiles");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("English") << "en" << QStringList{"Name", "Size", "Type", "Date Modified"}
                             << "All Files (*)"
                             << "a.csv already exists.\nDo you want to replace it?"
                             << QStringList{"&Yes", "&No"};
    QTest::newRow("German") << "de" << QStringList{"Name", "Größe", "Typ", "Änderungsdatum"}
                            << "Alle Dateien (*)"
                            << "Die Datei a.csv existiert bereits.\nSoll sie überschrieben werden?"
                            << QStringList{"&Ja", "&Nein"};
    QTest::newRow("Albanian") << "sq" << QStringList{"Emri", "Madhësia", "Lloji", "Ndryshuar më"}
                              << "Të gjithë skedarët (*)"
                              << "a.csv ekziston tashmë.\nDëshironi ta zëvendësoni?"
                              << QStringList{"&Po", "&Jo"};
}

// The save dialog's columns, its filter and its question before it replaces a file.
void TstSystemFileDialogs::qtsOwnTextsInTheAppsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, columns);
    QFETCH(QString, allFiles);
    QFETCH(QString, question);
    QFETCH(QStringList, answers);
    // Left in place until cleanup(), because the question is only put together when accept() runs.
    LocalizationScope::instance().setLanguage(language);
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.csv"));
    FileAccess::write(existing, QByteArray("old"));
    QWidget window;
    window.show();
    SystemFileDialogs dialogs(&window);
    Running<std::optional<QString>> saved;
    auto task = collect(
        dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("a.csv"), QByteArray("new"), {}),
        &saved);
    QFileDialog *dialog = openDialog(&window, QStringLiteral("saveFileDialog"));
    QVERIFY(dialog);
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view && view->model());
    QStringList shownColumns;
    for (int i = 0; i < view->model()->columnCount(view->rootIndex()); ++i) {
        shownColumns << view->model()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(shownColumns, columns);
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types && types->count() > 0);
    QCOMPARE(types->itemText(0), allFiles);

    // The question runs its own event loop inside accept(): it is read and answered "No"
    // from there, and the dialog stays open with the file untouched.
    QString asked;
    QStringList offered;
    QTimer answering;
    answering.setInterval(20);
    // With the dialog as context, the connection ends when the dialog is destroyed. Until a
    // visible message box is the active modal widget, each tick returns and the next one looks
    // again.
    connect(&answering, &QTimer::timeout, dialog, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        // Stopped before the click, so the texts are gathered once and one answer is given.
        answering.stop();
        asked = box->text();
        for (QAbstractButton *b : box->buttons()) {
            offered << b->text();
        }
        box->button(QMessageBox::No)->click();
    });
    answering.start();
    dialog->setDirectory(dir.path());
    dialog->selectFile(existing);
    // Queued, so that accept() starts from the event loop in the wait below; a direct call would
    // not return until the question was answered.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    QTRY_VERIFY(!asked.isEmpty());
    QCOMPARE(asked, question);
    // The order of the buttons depends on the platform's style, so both lists are sorted before
    // they are compared.
    offered.sort();
    answers.sort();
    QCOMPARE(offered, answers);
    QVERIFY(!saved.done);
    QCOMPARE(FileAccess::read(existing), QByteArray("old"));
    // Ends the pending save while saved still exists for collect() to write to.
    dialog->reject();
    QTRY_VERIFY(saved.done);
}

void TstSystemFileDialogs::historyIsTheUsersOnly_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("no history yet") << false;
    QTest::newRow("a history readable by others") << true;
}

// The dialog's history names the folders the user opened files from: it is kept as the app's
// own files are.
void TstSystemFileDialogs::historyIsTheUsersOnly()
{
    QFETCH(bool, existing);
    QTemporaryDir config;
    // The path has to be set before a QSettings object is made, as it does not affect existing
    // ones. Each row sets it again to its own temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const QString history = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    // Stops the test before it writes anything if the history would lie outside the temporary
    // folder.
    QVERIFY(history.startsWith(config.path()));
    if (existing) {
        FileAccess::write(history, QByteArray("[FileDialog]\n"));
        // Mode 0644: group and others can read the file before the dialog touches it.
        QVERIFY(QFile::setPermissions(history, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cmr.pdf"));
    FileAccess::write(path, QByteArray("%PDF-1.4 cmr"));
    {
        QWidget window;
        window.show();
        SystemFileDialogs dialogs(&window);
        Running<std::optional<PickedFile>> run;
        auto task = collect(dialogs.openFile(QStringLiteral("Attach a document"), {}), &run);
        QFileDialog *dialog = openDialog(&window, QStringLiteral("openFileDialog"));
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(run.done);
        // Objects released with deleteLater() are deleted now, while the window still exists, so
        // what they write on destruction is there for the checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Written by the dialog as it went, with the folder in it.
    QVERIFY(QFile::exists(history));
    QVERIFY(FileAccess::read(history).contains("FileDialog"));
    // Qt also reports the current user's rights as ReadUser and WriteUser; with those masked out,
    // exactly 0600 must remain, so a leftover group or other bit from 0644 fails.
    QCOMPARE(QFile::permissions(history) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

VARNEL_TEST_MAIN(TstSystemFileDialogs)

} // namespace tst_system_file_dialogs

#include "tst_system_file_dialogs.moc"
