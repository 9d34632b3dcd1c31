// Pasting into the kit's text fields on a real X display. Under X a clipboard that nobody
// owns (nothing copied yet, or the program that copied has quit) still answers with mime
// data, only with no format at all, and Qt 6.4's text edit read the first format of that
// empty list: Ctrl+V, Shift+Insert, the middle button's selection paste or the context
// menu's Paste ended the program. A paste that offers nothing leaves the field as it was;
// real text arrives as plain text, whatever richer forms come with it. The offscreen
// platform has no such clipboard, so this test's CTest entry gives it an X display of its
// own, with nothing on its clipboard; elsewhere it skips.

#include "support/test_support.h"
#include "ui/kit.h"
#include "ui/text_field.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace tst_text_field_paste {

namespace {

enum class Gesture { ctrlV, shiftInsert, middleClick, contextMenu };

// The mode a gesture pastes from.
QClipboard::Mode modeOf(Gesture gesture)
{
    return gesture == Gesture::middleClick ? QClipboard::Selection : QClipboard::Clipboard;
}

void clearClipboards()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

// Whether anything in the document carries a format beyond plain text.
bool hasFormatting(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.textList() || block.blockFormat().headingLevel() > 0) {
            return true;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.fontWeight() > QFont::Normal || format.fontItalic() || format.isAnchor() ||
                format.fontFixedPitch() || format.fontUnderline()) {
                return true;
            }
        }
    }
    return false;
}

// The standard menu's Paste: the text edit names it, the line edit only shows its key.
QAction *pasteActionOf(const QMenu *menu)
{
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste") ||
            action->text().section(QLatin1Char('\t'), 1) == key) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

class TstTextFieldPaste : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X display; its CTest entry starts one");
        }
        Kit::initialise();
    }
    void init() { clearClipboards(); }
    void cleanup()
    {
        _window.reset();
        clearClipboards();
    }

    void aPasteOfNothingLeavesTheField_data();
    void aPasteOfNothingLeavesTheField();
    void pastedTextArrivesAsPlainText_data();
    void pastedTextArrivesAsPlainText();

private:
    // A window with one field, "abc" typed in it.
    TextField *typedField(bool multiLine);
    void paste(TextField *field, Gesture gesture);

    std::unique_ptr<QWidget> _window;
};

TextField *TstTextFieldPaste::typedField(bool multiLine)
{
    _window = std::make_unique<QWidget>();
    _window->resize(420, 200);
    auto *field = new TextField(QStringLiteral("Message"), _window.get());
    if (multiLine) {
        field->setMultiLine(1, 5);
    }
    field->setGeometry(10, 10, 400, field->heightForWidth(400));
    _window->show();
    // There is no window manager on the test's display: the window asks for the focus itself
    // once it is mapped.
    if (!QTest::qWaitForWindowExposed(_window.get())) {
        return nullptr;
    }
    _window->activateWindow();
    if (!QTest::qWaitForWindowActive(_window.get())) {
        return nullptr;
    }
    field->focusEditor();
    QTest::keyClicks(field->editor(), QStringLiteral("abc"));
    return field;
}

void TstTextFieldPaste::paste(TextField *field, Gesture gesture)
{
    QWidget *editor = field->editor();
    switch (gesture) {
    case Gesture::ctrlV:
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        break;
    case Gesture::shiftInsert:
        QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Gesture::middleClick: {
        // At the end of the typed text, where the caret already is.
        QWidget *target = field->textEdit() ? field->textEdit()->viewport() : editor;
        QTest::mouseClick(target, Qt::MiddleButton, {},
                          QPoint(target->width() - 4, target->height() / 2));
        break;
    }
    case Gesture::contextMenu: {
        // Paste is chosen from a menu built a moment before: with nothing on the clipboard it
        // is greyed out, so the menu is built while something was there, and that owner quits
        // before Paste is chosen.
        QClipboard *clipboard = QGuiApplication::clipboard();
        const bool offersNothing = clipboard->mimeData()->formats().isEmpty();
        if (offersNothing) {
            clipboard->setText(QStringLiteral("gone"));
        }
        const std::unique_ptr<QMenu> menu(field->textEdit()
                                              ? field->textEdit()->createStandardContextMenu()
                                              : field->lineEdit()->createStandardContextMenu());
        QAction *pasteAction = pasteActionOf(menu.get());
        QVERIFY(pasteAction && pasteAction->isEnabled());
        if (offersNothing) {
            clipboard->clear();
        }
        pasteAction->trigger();
        break;
    }
    }
}

void TstTextFieldPaste::aPasteOfNothingLeavesTheField_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<Gesture>("gesture");
    for (const bool multi : {true, false}) {
        const QByteArray kind = multi ? "multi-line, " : "single-line, ";
        QTest::newRow(kind + "Ctrl+V") << multi << Gesture::ctrlV;
        QTest::newRow(kind + "Shift+Insert") << multi << Gesture::shiftInsert;
        QTest::newRow(kind + "middle click") << multi << Gesture::middleClick;
        QTest::newRow(kind + "context menu") << multi << Gesture::contextMenu;
    }
}

void TstTextFieldPaste::aPasteOfNothingLeavesTheField()
{
    QFETCH(bool, multiLine);
    QFETCH(Gesture, gesture);
    TextField *field = typedField(multiLine);
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("abc"));
    // What X answers when nobody owns the clipboard: mime data without a single format.
    const QMimeData *offered = QGuiApplication::clipboard()->mimeData(modeOf(gesture));
    QVERIFY(offered);
    QVERIFY(offered->formats().isEmpty());

    paste(field, gesture);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(field->text(), QStringLiteral("abc"));
    QVERIFY(field->editor()->hasFocus());
    // The field goes on taking keys.
    QTest::keyClicks(field->editor(), QStringLiteral("d"));
    QCOMPARE(field->text(), QStringLiteral("abcd"));
}

void TstTextFieldPaste::pastedTextArrivesAsPlainText_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");
    const QString lines = QStringLiteral(" Tirana\nDurrës");
    for (const bool multi : {true, false}) {
        const QByteArray kind = multi ? "multi-line, " : "single-line, ";
        const QString expectedLines = QStringLiteral("abc Tirana\nDurrës");
        QTest::newRow(kind + "plain text, Ctrl+V")
            << multi << Gesture::ctrlV << lines << QString() << QString() << expectedLines;
        QTest::newRow(kind + "plain text, Shift+Insert")
            << multi << Gesture::shiftInsert << lines << QString() << QString() << expectedLines;
        QTest::newRow(kind + "selection, middle click")
            << multi << Gesture::middleClick << lines << QString() << QString() << expectedLines;
        QTest::newRow(kind + "context menu")
            << multi << Gesture::contextMenu << lines << QString() << QString() << expectedLines;
        QTest::newRow(kind + "html beside the text")
            << multi << Gesture::ctrlV << QStringLiteral(" bold") << QStringLiteral("<b>bold</b>")
            << QString() << QStringLiteral("abc bold");
        QTest::newRow(kind + "markdown beside the text: its marks are kept as typed")
            << multi << Gesture::ctrlV << QStringLiteral(" **bold** _it_") << QString()
            << QStringLiteral(" **bold** _it_") << QStringLiteral("abc **bold** _it_");
        QTest::newRow(kind + "html alone, no text")
            << multi << Gesture::ctrlV << QString() << QStringLiteral("<b>bold</b>") << QString()
            << QStringLiteral("abc");
    }
}

void TstTextFieldPaste::pastedTextArrivesAsPlainText()
{
    QFETCH(bool, multiLine);
    QFETCH(Gesture, gesture);
    QFETCH(QString, plain);
    QFETCH(QString, html);
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    TextField *field = typedField(multiLine);
    QVERIFY(field);
    auto *offered = new QMimeData;
    // A richer form first, as editors that copy markdown offer it.
    if (!markdown.isNull()) {
        offered->setData(QStringLiteral("text/markdown"), markdown.toUtf8());
    }
    if (!html.isNull()) {
        offered->setHtml(html);
    }
    if (!plain.isNull()) {
        offered->setText(plain);
    }
    QGuiApplication::clipboard()->setMimeData(offered, modeOf(gesture));

    paste(field, gesture);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(field->text(), expected);
    if (QTextEdit *edit = field->textEdit()) {
        QVERIFY(!hasFormatting(edit->document()));
    }
}

VARNEL_TEST_MAIN(TstTextFieldPaste)

} // namespace tst_text_field_paste

#include "tst_text_field_paste.moc"
