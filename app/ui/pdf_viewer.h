#pragma once

// A PDF document on QtPdf's view (chat attachments, invoices, document previews): all
// pages in one scrolling column, fitted to the width, with a bar for the page number,
// previous / next page and zoom. A document that cannot be read shows errorText instead.
//
//   auto *viewer = new PdfViewer;
//   viewer->load(bytes);          // the bytes are kept for the document's lifetime
//   if (!viewer->isLoaded()) ...  // or wait for loaded()

#include "ui/themed_widget.h"

#include <QBuffer>
#include <QByteArray>

class IconButton;
class QPdfDocument;
class QPdfView;
class TextLabel;

class PdfViewer : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.25;
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 6.0;

    explicit PdfViewer(QWidget *parent = nullptr);
    ~PdfViewer() override;

    void load(const QByteArray &bytes);
    void loadFile(const QString &path);
    void clear();

    bool isLoaded() const;
    bool hasError() const { return _error; }
    int pageCount() const;
    int currentPage() const;
    void goToPage(int page);
    void nextPage() { goToPage(currentPage() + 1); }
    void previousPage() { goToPage(currentPage() - 1); }

    double zoomFactor() const;
    bool isFittedToWidth() const;
    void zoomIn();
    void zoomOut();
    void fitToWidth();

    void setErrorText(const QString &text);
    // Tooltips of the bar's buttons: previous, next, zoom out, zoom in, fit to width.
    void setControlTooltips(const QStringList &tooltips);

    QPdfDocument *document() const { return _document; }
    QPdfView *view() const { return _view; }

signals:
    // The document was read (ok) or could not be (false).
    void loaded(bool ok);
    void currentPageChanged(int page);
    // The picture of a page (from 0) arrived from the rendering thread: the next paint shows
    // it.
    void pageRendered(int page);

protected:
    void themeChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _onStatus();
    void _updateBar();
    void _setZoom(double factor);

    QPdfDocument *_document;
    QPdfView *_view;
    QBuffer _buffer;
    QByteArray _bytes;
    QWidget *_bar;
    IconButton *_previous;
    IconButton *_next;
    IconButton *_zoomOut;
    IconButton *_zoomIn;
    IconButton *_fit;
    TextLabel *_pageLabel;
    TextLabel *_errorLabel;
    bool _error = false;
    bool _ready = false;
};
