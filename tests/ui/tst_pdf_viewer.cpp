// PdfViewer: a document written here with QPdfWriter is read from bytes and from a file;
// paging, zoom and the error state of unreadable bytes; a gallery in both themes.

#include "support/test_support.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/pdf_viewer.h"
#include "ui/text_label.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tst_pdf_viewer {

namespace {

// Writes the sample PDF into memory. At 72 dots per inch one painter unit is one point, so A4 is
// about 595 by 842 units; the last of the 20 lines starts at 130 + 19 * 24 = 586 and still fits
// the page.
QByteArray document(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer already has its first page when painting begins. Calling newPage() for page 0
        // as well would leave a blank page in front and make document(3) four pages long.
        if (page > 0) {
            writer.newPage();
        }
        p.setFont(QFont(QStringLiteral("Roboto"), 28, QFont::Bold));
        p.drawText(QRect(40, 40, 500, 60), Qt::AlignLeft,
                   QStringLiteral("Invoice 2024-0%1").arg(page + 1));
        p.setFont(QFont(QStringLiteral("Roboto"), 12));
        for (int line = 0; line < 20; ++line) {
            p.drawText(QRect(40, 130 + line * 24, 500, 20), Qt::AlignLeft,
                       QStringLiteral("Freight Munich → Prishtina, pallet %1 ........ 120.00 EUR")
                           .arg(line + 1));
        }
    }
    // Ending the painter writes the rest of the PDF into the buffer. Bytes returned before that
    // would be an unfinished document.
    p.end();
    return bytes;
}

} // namespace

// The sample PDF is built once and shared by the tests, while the viewer is made anew for each
// test and each data row, so no page, zoom or error state carries over.
class TstPdfViewer : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The kit is set up before any viewer is made, and the header
    // check stops the run early if no PDF was written.
    void initTestCase()
    {
        Kit::initialise();
        _pdf = document(3);
        QVERIFY(_pdf.startsWith("%PDF"));
    }
    // Waits until the window is exposed because the tests check isVisible(), which is true only
    // when the parents are shown too.
    void init()
    {
        _viewer = std::make_unique<PdfViewer>();
        _viewer->resize(520, 640);
        _viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(_viewer.get()));
    }
    void cleanup() { _viewer.reset(); }

    void loadsBytesAndPages();
    void zoom();
    void unreadableBytesShowTheError_data();
    void unreadableBytesShowTheError();
    void loadsAFile();
    void gallery_data();
    void gallery();

private:
    // Reads the "current / count" label. The label must exist under this object name, as the
    // pointer is used unchecked.
    QString _page() const
    {
        return _viewer->findChild<TextLabel *>(QStringLiteral("pdfPage"))->fullText();
    }
    // Finds a button by object name, so the tests click the viewer's own controls instead of
    // calling its methods.
    IconButton *_button(const char *name) const
    {
        return _viewer->findChild<IconButton *>(QString::fromLatin1(name));
    }

    QByteArray _pdf;
    std::unique_ptr<PdfViewer> _viewer;
};

// Page indexes count from 0 while the label counts from 1: index 2 of three pages reads "3 / 3".
void TstPdfViewer::loadsBytesAndPages()
{
    // The spy is made before load(), so a signal sent during the call is counted too.
    QSignalSpy loaded(_viewer.get(), &PdfViewer::loaded);
    _viewer->load(_pdf);
    QTRY_VERIFY(_viewer->isLoaded());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    QCOMPARE(_viewer->pageCount(), 3);
    QCOMPARE(_page(), QStringLiteral("1 / 3"));
    QVERIFY(!_button("pdfPrevious")->isEnabled());
    QVERIFY(_button("pdfNext")->isEnabled());

    QTest::mouseClick(_button("pdfNext"), Qt::LeftButton);
    QCOMPARE(_viewer->currentPage(), 1);
    QCOMPARE(_page(), QStringLiteral("2 / 3"));
    _viewer->goToPage(2);
    QCOMPARE(_page(), QStringLiteral("3 / 3"));
    QVERIFY(!_button("pdfNext")->isEnabled());
    // Out of range: nothing moves.
    _viewer->goToPage(3);
    // Both calls lie just outside the valid indexes 0 to 2, one at each end.
    _viewer->goToPage(-1);
    QCOMPARE(_viewer->currentPage(), 2);
    QTest::mouseClick(_button("pdfPrevious"), Qt::LeftButton);
    QCOMPARE(_viewer->currentPage(), 1);
}

void TstPdfViewer::zoom()
{
    _viewer->load(_pdf);
    QTRY_VERIFY(_viewer->isLoaded());
    QVERIFY(_viewer->isFittedToWidth());
    QVERIFY(!_button("pdfFit")->isEnabled());
    // Sets the view's own factor to 1.0 first. The fitted factor depends on the window's width,
    // and from 1.0 one step gives exactly kZoomStep.
    _viewer->view()->setZoomFactor(1.0);
    QTest::mouseClick(_button("pdfZoomIn"), Qt::LeftButton);
    QVERIFY(!_viewer->isFittedToWidth());
    QCOMPARE(_viewer->zoomFactor(), PdfViewer::kZoomStep);
    // More steps than the range holds: the factor must stop exactly at the limit and the button
    // must go disabled there.
    for (int i = 0; i < 20; ++i) {
        _viewer->zoomIn();
    }
    QCOMPARE(_viewer->zoomFactor(), PdfViewer::kMaxZoom);
    QVERIFY(!_button("pdfZoomIn")->isEnabled());
    // Twice as many steps, as these start from the largest zoom and cross the whole range.
    for (int i = 0; i < 40; ++i) {
        _viewer->zoomOut();
    }
    QCOMPARE(_viewer->zoomFactor(), PdfViewer::kMinZoom);
    QVERIFY(!_button("pdfZoomOut")->isEnabled());
    // A click on a disabled button does nothing, so this also shows that zooming enabled the fit
    // button again.
    QTest::mouseClick(_button("pdfFit"), Qt::LeftButton);
    QVERIFY(_viewer->isFittedToWidth());
}

// Three ways to fail: bytes of another format, no bytes at all, and a PDF header whose first
// object breaks off.
void TstPdfViewer::unreadableBytesShowTheError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a PDF") << QByteArray("<html>Not found</html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut off") << QByteArray("%PDF-1.4\n1 0 obj\n<<");
}

void TstPdfViewer::unreadableBytesShowTheError()
{
    QFETCH(QByteArray, bytes);
    QSignalSpy loaded(_viewer.get(), &PdfViewer::loaded);
    _viewer->setErrorText(QStringLiteral("Preview unavailable"));
    _viewer->load(bytes);
    QTRY_VERIFY(_viewer->hasError());
    // A failed load also reports exactly once, with false as the argument.
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), false);
    auto *error = _viewer->findChild<TextLabel *>(QStringLiteral("pdfError"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->fullText(), QStringLiteral("Preview unavailable"));
    QVERIFY(!_viewer->view()->isVisible());
    QCOMPARE(_viewer->pageCount(), 0);
    QVERIFY(!_viewer->findChild<QWidget *>(QStringLiteral("pdfBar"))->isVisible());

    // A good document afterwards replaces the error.
    _viewer->load(_pdf);
    QTRY_VERIFY(_viewer->isLoaded());
    QVERIFY(_viewer->findChild<QWidget *>(QStringLiteral("pdfBar"))->isVisible());
    QVERIFY(!error->isVisible());
    QVERIFY(_viewer->view()->isVisible());
}

// Two pages instead of the shared three, so "1 / 2" can only come from the file.
void TstPdfViewer::loadsAFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("cmr.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document(2));
    // Closing flushes the bytes to disk before the viewer opens the file by name.
    file.close();
    _viewer->loadFile(file.fileName());
    QTRY_VERIFY(_viewer->isLoaded());
    QCOMPARE(_page(), QStringLiteral("1 / 2"));
}

void TstPdfViewer::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstPdfViewer::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QSignalSpy rendered(_viewer.get(), &PdfViewer::pageRendered);
    _viewer->load(_pdf);
    QTRY_VERIFY(_viewer->isLoaded());
    // The middle page of three, so the picture shows both paging buttons enabled.
    _viewer->goToPage(1);
    // The view renders its pages off the UI thread: the page shown has arrived.
    const auto renderedPages = [&rendered] {
        QList<int> pages;
        for (const QList<QVariant> &arguments : rendered) {
            pages.append(arguments.first().toInt());
        }
        return pages;
    };
    // Waits for the current page itself, as a signal for page 0 may come first.
    QTRY_VERIFY(renderedPages().contains(_viewer->currentPage()));
    QVERIFY(_viewer->grab().save(QDir(TestSupport::screenshotDir())
                                     .filePath(QStringLiteral("kit_pdf_viewer_%1.png").arg(mode))));
    // The same viewer now shows its error state for the second picture.
    _viewer->load(QByteArray("nope"));
    QTRY_VERIFY(_viewer->hasError());
    QVERIFY(_viewer->grab().save(
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("kit_pdf_viewer_error_%1.png").arg(mode))));
    // The theme is shared by the whole process, so it goes back to light for whatever runs next.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstPdfViewer)

} // namespace tst_pdf_viewer

#include "tst_pdf_viewer.moc"
