/*
 * Shows a PDF in a scrolling view under a bar with page and zoom buttons, and swaps the view for
 * an error text when loading fails. Loading first clears the old document, then passes bytes or a
 * path to the document; its status, arriving by signal and by a direct check, decides which of the
 * two widgets shows and emits loaded(). Page, zoom and status changes all end in one bar refresh,
 * which derives the label and buttons from the document and the view.
 */
#include "ui/pdf_viewer.h"

#include "ui/divider.h"
#include "ui/icon_button.h"
#include "ui/kit_texts.h"
#include "ui/scroll_bar.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>

PdfViewer::PdfViewer(QWidget *parent) : ThemedWidget(parent)
{
    _document = new QPdfDocument(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _bar = new QWidget;
    _bar->setObjectName(QStringLiteral("pdfBar"));
    auto *bar = new QHBoxLayout(_bar);
    bar->setContentsMargins(Spacing::sm, Spacing::xs, Spacing::sm, Spacing::xs);
    bar->setSpacing(Spacing::xs);
    auto button = [](const char *icon, const char *name) {
        auto *b = new IconButton(QString::fromLatin1(icon));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    _previous = button("chevron_left", "pdfPrevious");
    _next = button("chevron_right", "pdfNext");
    _pageLabel = new TextLabel({}, TextRole::labelLarge, ColorRole::onSurfaceVariant);
    _pageLabel->setObjectName(QStringLiteral("pdfPage"));
    _zoomOut = button("zoom_out", "pdfZoomOut");
    _zoomIn = button("zoom_in", "pdfZoomIn");
    _fit = button("fit_screen", "pdfFit");
    // Needs all five buttons to exist, as it sets the texts on them by position.
    setControlTooltips({KitTexts::previousPage(), KitTexts::nextPage(), KitTexts::zoomOut(),
                        KitTexts::zoomIn(), KitTexts::fitToWidth()});
    bar->addWidget(_previous);
    bar->addWidget(_pageLabel);
    bar->addWidget(_next);
    bar->addStretch(1);
    bar->addWidget(_zoomOut);
    bar->addWidget(_zoomIn);
    bar->addWidget(_fit);
    layout->addWidget(_bar);
    auto *divider = new Divider;
    // _updateBar() looks the divider up by this name, so the two strings have to stay the same.
    divider->setObjectName(QStringLiteral("pdfBarDivider"));
    layout->addWidget(divider);

    _view = new QPdfView;
    _view->setObjectName(QStringLiteral("pdfView"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    _view->setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _view->setPageSpacing(Spacing::md);
    _view->setDocumentMargins(QMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg));
    _view->setDocument(_document);
    layout->addWidget(_view, 1);
    // The view renders its pages on a thread of its own; its renderer says when one is done.
    if (auto *renderer = _view->findChild<QPdfPageRenderer *>()) {
        connect(renderer, &QPdfPageRenderer::pageRendered, this,
                [this](int page) { emit pageRendered(page); });
    }

    _errorLabel =
        new TextLabel(KitTexts::documentNotOpened(), TextRole::bodyLarge, ColorRole::mutedText);
    _errorLabel->setObjectName(QStringLiteral("pdfError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->hide();
    // Shares the stretch with the view. A hidden widget takes no room in the layout, so whichever
    // of the two is shown fills the space below the bar.
    layout->addWidget(_errorLabel, 1);

    connect(_previous, &IconButton::clicked, this, &PdfViewer::previousPage);
    connect(_next, &IconButton::clicked, this, &PdfViewer::nextPage);
    connect(_zoomOut, &IconButton::clicked, this, &PdfViewer::zoomOut);
    connect(_zoomIn, &IconButton::clicked, this, &PdfViewer::zoomIn);
    connect(_fit, &IconButton::clicked, this, &PdfViewer::fitToWidth);
    connect(_document, &QPdfDocument::statusChanged, this, &PdfViewer::_onStatus);
    connect(_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this](int page) {
        _updateBar();
        emit currentPageChanged(page);
    });
    connect(_view, &QPdfView::zoomFactorChanged, this, &PdfViewer::_updateBar);
    connect(_view, &QPdfView::zoomModeChanged, this, &PdfViewer::_updateBar);
    themeChanged();
    // No document is loaded yet, so this hides the bar and its divider from the start.
    _updateBar();
}

PdfViewer::~PdfViewer()
{
    // The document reads from the buffer until it is closed.
    _view->setDocument(nullptr);
    // Has to happen here: members such as the buffer are destroyed before the base class deletes
    // its children, and the document is one of those. The view lets go of the document first, so
    // it does not follow one that is closing.
    _document->close();
}

void PdfViewer::setControlTooltips(const QStringList &tooltips)
{
    // Texts are matched by this order. A shorter list leaves the remaining buttons as they were,
    // and surplus texts are ignored.
    const QList<IconButton *> buttons{_previous, _next, _zoomOut, _zoomIn, _fit};
    for (int i = 0; i < buttons.size() && i < tooltips.size(); ++i) {
        buttons.at(i)->setToolTip(tooltips.at(i));
    }
}

void PdfViewer::setErrorText(const QString &text)
{
    _errorLabel->setText(text);
}

void PdfViewer::load(const QByteArray &bytes)
{
    clear();
    _bytes = bytes;
    // QBuffer ignores new data while it is open, so this relies on clear() having closed it.
    _buffer.setData(_bytes);
    _buffer.open(QIODevice::ReadOnly);
    _document->load(&_buffer);
    _onStatus();
}

void PdfViewer::loadFile(const QString &path)
{
    clear();
    _document->load(path);
    _onStatus();
}

void PdfViewer::clear()
{
    // Closed before the buffer and the bytes go, since the document may still be reading from
    // them.
    _document->close();
    _buffer.close();
    _bytes.clear();
    // With both flags down, the next load reports its result again, even if it ends the same way
    // as the last one.
    _error = false;
    _ready = false;
    // A failed load leaves the view hidden, so it is brought back here.
    _view->show();
    _errorLabel->hide();
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _updateBar();
}

bool PdfViewer::isLoaded() const
{
    // Asks the document itself; _ready only records that success was already reported.
    return _document->status() == QPdfDocument::Status::Ready;
}

int PdfViewer::pageCount() const
{
    return isLoaded() ? _document->pageCount() : 0;
}

int PdfViewer::currentPage() const
{
    return _view->pageNavigator()->currentPage();
}

void PdfViewer::goToPage(int page)
{
    // Pages count from 0: with 5 pages, 0 to 4 are accepted and 5 is ignored. Until a document is
    // ready the count is 0, so no page passes.
    if (!isLoaded() || page < 0 || page >= pageCount()) {
        return;
    }
    _view->pageNavigator()->jump(page, QPointF(), 0);
    _updateBar();
}

double PdfViewer::zoomFactor() const
{
    return _view->zoomFactor();
}

bool PdfViewer::isFittedToWidth() const
{
    return _view->zoomMode() == QPdfView::ZoomMode::FitToWidth;
}

void PdfViewer::_setZoom(double factor)
{
    // The view applies an explicit factor only in custom mode, so this also ends fit-to-width.
    _view->setZoomMode(QPdfView::ZoomMode::Custom);
    _view->setZoomFactor(std::clamp(factor, kMinZoom, kMaxZoom));
    _updateBar();
}

void PdfViewer::zoomIn()
{
    // Steps multiply, so zooming in and then out returns to the same factor unless a limit cut one
    // of them short.
    _setZoom(zoomFactor() * kZoomStep);
}

void PdfViewer::zoomOut()
{
    _setZoom(zoomFactor() / kZoomStep);
}

void PdfViewer::fitToWidth()
{
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _updateBar();
}

void PdfViewer::_onStatus()
{
    const QPdfDocument::Status status = _document->status();
    // Reported once per load: the status arrives by signal and is also checked right after
    // load(), which reads a buffer at once.
    if (status == QPdfDocument::Status::Ready && !_ready) {
        // Flag, widgets and bar are brought up to date before the signal, so a slot on loaded()
        // sees the finished state.
        _ready = true;
        _error = false;
        _view->show();
        _errorLabel->hide();
        _updateBar();
        emit loaded(true);
    } else if (status == QPdfDocument::Status::Error && !_error) {
        _error = true;
        _view->hide();
        _errorLabel->show();
        _updateBar();
        emit loaded(false);
    }
}

void PdfViewer::_updateBar()
{
    const bool ready = isLoaded();
    // Without a readable document there is nothing to page through or zoom.
    _bar->setVisible(ready);
    findChild<Divider *>(QStringLiteral("pdfBarDivider"))->setVisible(ready);
    const int page = currentPage();
    // The navigator counts from 0 and the label from 1. On the last of 5 pages, page is 4: the
    // label reads "5 / 5" and next is off, as 5 < 5 fails.
    _pageLabel->setText(ready ? QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount())
                              : QString());
    _previous->setEnabled(ready && page > 0);
    _next->setEnabled(ready && page + 1 < pageCount());
    // In fit-to-width mode the view reports the factor it fits with only once laid out,
    // so zooming is always offered there.
    _zoomOut->setEnabled(ready && (isFittedToWidth() || zoomFactor() > kMinZoom + 1e-9));
    // The small margin keeps a rounding difference from leaving a button enabled at its limit.
    _zoomIn->setEnabled(ready && (isFittedToWidth() || zoomFactor() < kMaxZoom - 1e-9));
    _fit->setEnabled(ready && !isFittedToWidth());
}

void PdfViewer::themeChanged()
{
    // QPdfView fills the space around the pages with the palette's dark brush.
    QPalette palette = _view->palette();
    palette.setColor(QPalette::Dark, colors().surfaceContainer);
    palette.setColor(QPalette::Window, colors().surfaceContainer);
    palette.setColor(QPalette::Base, colors().surfaceContainer);
    _view->setPalette(palette);
    _view->viewport()->setPalette(palette);
}

void PdfViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().surface);
}

#include "moc_pdf_viewer.cpp"
