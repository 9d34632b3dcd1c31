// DataList: model rows on the virtual list (only rows in view get widgets), following the
// model's changes, clicks, the empty text, paging, and a gallery of rows and cards.

#include "support/test_support.h"
#include "ui/card.h"
#include "ui/data_list.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tst_data_list {

namespace {

// Makes one model row: the title is the item's text, which the display role returns, and the rest
// goes under DataList's own roles. The item belongs to nobody until appendRow or insertRow hands
// it to a model, which then deletes it.
QStandardItem *item(const QString &id, const QString &title, const QString &subtitle = {},
                    const QString &meta = {}, const QString &icon = {})
{
    auto *it = new QStandardItem(title);
    it->setData(id, DataList::IdRole);
    it->setData(subtitle, DataList::SubtitleRole);
    it->setData(meta, DataList::MetaRole);
    it->setData(icon, DataList::IconRole);
    return it;
}

// Ids and titles follow the row number, so row 2 is "u2" with "User 2". The tests use this to tell
// whether a widget shows the row it was asked for.
void fill(QStandardItemModel &model, int count)
{
    for (int i = 0; i < count; ++i) {
        model.appendRow(item(QStringLiteral("u%1").arg(i), QStringLiteral("User %1").arg(i),
                             QStringLiteral("user%1@example.com").arg(i)));
    }
}

// Reads the title in either style: a ListTile gives it directly, and a card is expected to hold a
// TextLabel with the object name "title".
QString titleOf(QWidget *row)
{
    if (auto *tile = qobject_cast<ListTile *>(row)) {
        return tile->title();
    }
    return row->findChild<TextLabel *>(QStringLiteral("title"))->fullText();
}

} // namespace

class TstDataList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // Qt Test runs this before each test function and again for each of its data rows, so none
    // inherits rows, style or delegate from another. The list has to be on screen, since its
    // widgets depend on what is in view.
    void init()
    {
        _model = std::make_unique<QStandardItemModel>();
        _list = std::make_unique<DataList>();
        _list->resize(480, 400);
        _list->setModel(_model.get());
        _list->show();
        QVERIFY(QTest::qWaitForWindowExposed(_list.get()));
    }
    // The list goes first because it was given a plain pointer to the model. The members are
    // declared in the order that gives the same sequence on destruction.
    void cleanup()
    {
        _list.reset();
        _model.reset();
    }

    void onlyRowsInViewHaveWidgets_data();
    void onlyRowsInViewHaveWidgets();
    void followsTheModel();
    void clickActivatesTheRow_data();
    void clickActivatesTheRow();
    void emptyTextShowsWithoutRows();
    void endReachedForPaging();
    void customDelegate();
    void gallery_data();
    void gallery();

private:
    std::unique_ptr<QStandardItemModel> _model;
    std::unique_ptr<DataList> _list;
};

void TstDataList::onlyRowsInViewHaveWidgets_data()
{
    QTest::addColumn<DataList::Style>("style");
    QTest::newRow("rows") << DataList::Style::rows;
    QTest::newRow("cards") << DataList::Style::cards;
}

void TstDataList::onlyRowsInViewHaveWidgets()
{
    QFETCH(DataList::Style, style);
    _list->setStyle(style);
    fill(*_model, 2000);
    QCOMPARE(_list->list()->rowCount(), 2000);
    // A loose upper bound for a list 400 pixels high: it leaves room for rows kept ready beyond
    // the visible edge, yet fails at once if widgets were made for all 2000.
    QVERIFY(_list->list()->liveRowWidgetCount() < 30);
    QCOMPARE(titleOf(_list->widgetForRow(0)), QStringLiteral("User 0"));
    // The count is checked again after the jump, because rows that left the view must give up
    // their widgets instead of adding to the total.
    _list->list()->scrollToRow(1500);
    QCOMPARE(titleOf(_list->widgetForRow(1500)), QStringLiteral("User 1500"));
    QVERIFY(_list->list()->liveRowWidgetCount() < 30);
}

void TstDataList::followsTheModel()
{
    fill(*_model, 5);
    QCOMPARE(titleOf(_list->widgetForRow(2)), QStringLiteral("User 2"));

    // A change of one item's data must reach the widget already showing it, without any change in
    // the number of rows.
    _model->item(2)->setText(QStringLiteral("Renamed"));
    QCOMPARE(titleOf(_list->widgetForRow(2)), QStringLiteral("Renamed"));

    // Inserting at the top moves the others down by one, so "u2" is now in row 3. The ids must
    // move with their rows.
    _model->insertRow(0, item(QStringLiteral("new"), QStringLiteral("Newest user")));
    QCOMPARE(_list->list()->rowCount(), 6);
    QCOMPARE(titleOf(_list->widgetForRow(0)), QStringLiteral("Newest user"));
    QCOMPARE(_list->list()->rowId(3), QStringLiteral("u2"));

    // Takes out "new", "u0" and "u1". Of the six rows three remain, and the renamed "u2" is now
    // the first.
    _model->removeRows(0, 3);
    QCOMPARE(_list->list()->rowCount(), 3);
    QCOMPARE(titleOf(_list->widgetForRow(0)), QStringLiteral("Renamed"));

    // QStandardItemModel answers clear() with a model reset and not with removed rows, so this
    // covers a separate path of the list.
    _model->clear();
    QCOMPARE(_list->list()->rowCount(), 0);
}

void TstDataList::clickActivatesTheRow_data()
{
    // Both tests run over the same two styles, so the table is shared.
    onlyRowsInViewHaveWidgets_data();
}

void TstDataList::clickActivatesTheRow()
{
    QFETCH(DataList::Style, style);
    _list->setStyle(style);
    fill(*_model, 10);
    QSignalSpy activated(_list.get(), &DataList::activated);
    QWidget *row = _list->widgetForRow(3);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QCOMPARE(activated.count(), 1);
    // The signal's first argument is the model index, from which the row is read.
    QCOMPARE(activated.at(0).at(0).value<QModelIndex>().row(), 3);
    // Only the rows style is checked for a current row: the clicked tile is selected and its
    // neighbour is not.
    if (style == DataList::Style::rows) {
        QCOMPARE(_list->currentId(), QStringLiteral("u3"));
        QVERIFY(static_cast<ListTile *>(row)->isSelected());
        QVERIFY(!static_cast<ListTile *>(_list->widgetForRow(2))->isSelected());
    }
}

void TstDataList::emptyTextShowsWithoutRows()
{
    _list->setEmptyText(QStringLiteral("No users found"));
    auto *empty = _list->findChild<TextLabel *>(QStringLiteral("dataListEmpty"));
    // isVisible() also needs the list itself to be shown, which init() has seen to.
    QVERIFY(empty->isVisible());
    fill(*_model, 1);
    QVERIFY(!empty->isVisible());
    _model->removeRow(0);
    QVERIFY(empty->isVisible());
}

void TstDataList::endReachedForPaging()
{
    fill(*_model, 100);
    QSignalSpy end(_list.get(), &DataList::endReached);
    _list->list()->scrollToBottom();
    // The signal may come after a turn of the event loop and may come more than once, so the test
    // waits for at least one.
    QTRY_VERIFY(end.count() >= 1);
}

// A delegate replaces the built-in row widgets: create makes an empty widget and bind fills it for
// an index. The cast in bind is valid because it is given widgets from the create beside it.
void TstDataList::customDelegate()
{
    fill(*_model, 3);
    DataList::Delegate delegate;
    delegate.create = [](QWidget *parent) {
        auto *label = new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, parent);
        label->setObjectName(QStringLiteral("custom"));
        return label;
    };
    delegate.bind = [](QWidget *widget, const QModelIndex &index) {
        static_cast<TextLabel *>(widget)->setText(index.data().toString().toUpper());
    };
    delegate.estimatedHeight = 24;
    _list->setDelegate(delegate);
    auto *row = qobject_cast<TextLabel *>(_list->widgetForRow(1));
    QVERIFY(row);
    QCOMPARE(row->fullText(), QStringLiteral("USER 1"));
    // An empty delegate brings back the built-in rows. The labels made before cannot be reused for
    // that, so row 1 must be a newly made ListTile.
    _list->setDelegate({});
    QVERIFY(qobject_cast<ListTile *>(_list->widgetForRow(1)));
}

void TstDataList::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstDataList::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    // The rows are chosen to strain the layout: the second has a subtitle too long for one line
    // and the fourth has none at all.
    _model->appendRow(item(QStringLiteral("1"), QStringLiteral("Arben Krasniqi"),
                           QStringLiteral("Trans Kosova Sh.p.k. · arben@transkosova.example"),
                           QStringLiteral("Admin"), QStringLiteral("person")));
    _model->appendRow(item(QStringLiteral("2"), QStringLiteral("Lena Hofer"),
                           QStringLiteral("Alpen Logistik GmbH, Innsbruck, a company whose name "
                                          "and address run over more than one line"),
                           QStringLiteral("Pending"), QStringLiteral("person")));
    _model->appendRow(item(QStringLiteral("3"), QStringLiteral("Support ticket #4821"),
                           QStringLiteral("Invoice shows the wrong VAT number"),
                           QStringLiteral("12 Mar"), QStringLiteral("support_agent")));
    _model->appendRow(item(QStringLiteral("4"), QStringLiteral("Campaign “Spring routes”"), {},
                           QStringLiteral("Active"), QStringLiteral("campaign")));
    // Makes one row current, so the pictures include that state next to ordinary rows.
    _list->setCurrentId(QStringLiteral("2"));
    for (DataList::Style style : {DataList::Style::rows, DataList::Style::cards}) {
        // Each style gets a window of its own, and the list is moved from one to the next.
        Surface window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        _list->setStyle(style);
        _list->setParent(&window);
        layout->addWidget(_list.get());
        window.resize(480, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives names such as kit_data_list_rows_dark.png, so the four combinations of style and
        // brightness do not overwrite each other.
        const QString path =
            QDir(TestSupport::screenshotDir())
                .filePath(QStringLiteral("kit_data_list_%1_%2.png")
                              .arg(style == DataList::Style::rows ? QStringLiteral("rows")
                                                                  : QStringLiteral("cards"),
                                   dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QVERIFY(window.grab().save(path));
        // The list must leave the window before the window is destroyed at the end of this pass. A
        // parent deletes its children, and _list would then delete the same object a second time.
        layout->removeWidget(_list.get());
        _list->setParent(nullptr);
    }
    // The theme is shared by the process, so later tests would otherwise run dark.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstDataList)

} // namespace tst_data_list

#include "tst_data_list.moc"
