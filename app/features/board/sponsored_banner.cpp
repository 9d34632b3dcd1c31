/*
 * Shows one advertisement with its image, texts and two buttons, or a placeholder card, and
 * reports what the user does with it. Setting a banner stores it, refreshes the child widgets from
 * it and then tries to record an impression, which depends on the page being shown and on the last
 * recorded id. The width decides between media beside the text and media above it; measuring and
 * arranging use the same threshold. Opening the link and starting a chat are coroutines that may
 * outlive the widget, so they check guarded pointers after waiting before they touch it again.
 */
#include "features/board/sponsored_banner.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/board/board_requests.h"
#include "features/board/board_state.h"
#include "features/board/post_cards.h"
#include "features/board/post_format.h"
#include "platform/url_launcher.h"
#include "shared/network_image.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

// --- BannerMedia ---

BannerMedia::BannerMedia(QWidget *parent) : ThemedWidget(parent), _image(new NetworkImage(this))
{
    setObjectName(QStringLiteral("bannerMedia"));
    // The image arrives after the first paint, so each change of its state has to trigger a
    // repaint.
    connect(_image, &NetworkImage::changed, this, qOverload<>(&QWidget::update));
}

void BannerMedia::setCreative(const std::optional<QString> &url)
{
    const QString text = url.value_or(QString());
    // Remembered apart from the image's status, so that painting can tell "no creative" from
    // "creative not loaded".
    _hasCreative = !text.isEmpty();
    _image->setUrl(text);
    update();
}

void BannerMedia::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    const QRectF iconBox(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    if (_hasCreative && _image->status() == NetworkImage::Status::loaded) {
        const QImage &img = _image->image();
        // Scales the image to cover the whole area and centres it, with the overflow clipped. A
        // 400x200 image in a 220x120 area is scaled by 0.6 to 240x120, so the target starts at x =
        // -10 and 10 pixels are lost on either side.
        const QSizeF scaled = QSizeF(img.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, img);
    } else if (_hasCreative) {
        p.fillRect(rect(), c.primaryContainer);
        Icon::paint(p, iconBox, QStringLiteral("campaign"), c.onPrimaryContainer);
    } else {
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, c.primary);
        gradient.setColorAt(1, c.secondary);
        p.fillRect(rect(), gradient);
        Icon::paint(p, iconBox, QStringLiteral("campaign"), Theme::instance().data().app.onBrand);
    }
}

// --- SponsoredBanner ---

SponsoredBanner::SponsoredBanner(BoardState &state, QWidget *parent)
    : ThemedWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("sponsoredBanner"));
    _media = new BannerMedia;
    _chip = new PostTag;
    _chip->setObjectName(QStringLiteral("bannerChip"));
    _company = new TextLabel(QString(), TextRole::bodySmall, ColorRole::onSurfaceVariant);
    _company->setWeight(QFont::Bold);
    _company->setElided(true);
    _title = new TextLabel(QString(), TextRole::bodyMedium);
    _title->setObjectName(QStringLiteral("bannerTitle"));
    _title->setFontSpec(18, QFont::Black);
    _title->setWordWrap(true);
    _sentence = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    _sentence->setObjectName(QStringLiteral("bannerSentence"));
    _sentence->setWordWrap(true);
    _open = new Button(QStringLiteral("Open"), Button::Kind::outlined);
    _open->setObjectName(QStringLiteral("bannerOpen"));
    _open->setIcon(QStringLiteral("open_in_new"));
    _chat = new Button(QStringLiteral("Chat"), Button::Kind::filled);
    _chat->setObjectName(QStringLiteral("bannerChat"));
    _chat->setIcon(QStringLiteral("chat"));
    // A QCoro task starts running when called and goes on after its returned Task is dropped, so
    // the handlers needn't keep it.
    connect(_open, &Control::clicked, this, [this] { _openBanner(); });
    connect(_chat, &Control::clicked, this, [this] { _startChat(); });

    _text = new QWidget;
    auto *column = new QVBoxLayout(_text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    chipRow->addWidget(_chip);
    chipRow->addWidget(_company, 1);
    column->addLayout(chipRow);
    column->addWidget(_title);
    column->addWidget(_sentence);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(_open);
    buttons->addWidget(_chat);
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);

    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(12, 12, 16, 12);
    _layout->setSpacing(16);
    _layout->addWidget(_media);
    _layout->addWidget(_text, 1);
    // Sets the wide arrangement to match the initial _narrow. resizeEvent acts only on a change,
    // so without this call a banner that starts wide would never get its media size.
    _applyLayout(false);
}

void SponsoredBanner::_applyLayout(bool narrow)
{
    _narrow = narrow;
    if (narrow) {
        _layout->setDirection(QBoxLayout::TopToBottom);
        // setFixedSize in the wide arrangement pinned both the minimum and the maximum width. Both
        // must be released here, or the stacked media would stay at the wide width instead of
        // filling the row.
        _media->setMinimumWidth(0);
        _media->setMaximumWidth(QWIDGETSIZE_MAX);
        _media->setFixedHeight(kNarrowMediaHeight);
    } else {
        _layout->setDirection(QBoxLayout::LeftToRight);
        _media->setFixedSize(kWideMediaWidth, kWideMediaHeight);
    }
    setMinimumHeight(narrow ? 0 : kWideMinHeight);
    updateGeometry();
}

int SponsoredBanner::heightForWidth(int width) const
{
    // A height query only measures: the arrangement changes in resizeEvent. Changing it
    // here asked for another layout pass, whose queries (made at other widths than the
    // banner's own) changed it back, so the board never came to rest.
    const bool narrow = width < kWideMinWidth;
    // QWidget answers -1 when its height does not depend on its width; the size hint stands in
    // then.
    const auto textHeight = [this](int w) {
        const int h = _text->heightForWidth(w);
        return h >= 0 ? h : _text->sizeHint().height();
    };
    const QMargins m = _layout->contentsMargins();
    const int inner = width - m.left() - m.right();
    if (narrow) {
        // Margins, media, one spacing and the text add up. At width 400 the text gets 400 - 12 -
        // 16 = 372 pixels; if it needs 150 in height, the result is 12 + 104 + 16 + 150 + 12 =
        // 294.
        return m.top() + kNarrowMediaHeight + _layout->spacing() + textHeight(std::max(0, inner)) +
               m.bottom();
    }
    // The media column and the spacing come off the inner width. At width 620 that is 620 - 28 -
    // 220 - 16 = 356 for the text; if it needs 100 in height, the media's 120 wins and the result
    // is 12 + 120 + 12 = 144. These sums must follow any change to the layout built in the
    // constructor.
    const int textWidth = std::max(0, inner - kWideMediaWidth - _layout->spacing());
    const int content = std::max(kWideMediaHeight, textHeight(textWidth));
    return std::max(m.top() + content + m.bottom(), kWideMinHeight);
}

void SponsoredBanner::resizeEvent(QResizeEvent *event)
{
    const bool narrow = width() < kWideMinWidth;
    // Rearranges only when the threshold is crossed, since _applyLayout calls updateGeometry and
    // so asks for another layout pass.
    if (narrow != _narrow) {
        _applyLayout(narrow);
    }
    ThemedWidget::resizeEvent(event);
}

QColor SponsoredBanner::_highlight() const
{
    // Read anew on each call, so a banner without a usable colour of its own follows the theme's
    // primary colour.
    return PostFormat::sponsoredHighlightColor(_banner.highlightColor, colors().primary);
}

void SponsoredBanner::setBanner(const AdvertisementBanner &banner)
{
    // The banner must be stored first, because both calls below read it from the member.
    _banner = banner;
    _refresh();
    _recordImpression();
}

// Brings the child widgets in line with the banner, the theme and the running actions. It also
// runs on a theme change, so it must give the same result when repeated and must not record
// anything.
void SponsoredBanner::_refresh()
{
    const QColor h = _highlight();
    _chip->setChip(QStringLiteral("campaign"),
                   _banner.previewOnly ? QStringLiteral("Your banner preview")
                                       : QStringLiteral("Advertisement"),
                   withOpacity(h, 0.18), withOpacity(h, 0.48), h);
    const QString company = _banner.companyName.value_or(QString());
    _company->setText(company);
    _company->setVisible(!company.isEmpty());
    _title->setText(_banner.title);
    _sentence->setText(_banner.previewOnly
                           ? QStringLiteral("Other users will see this sponsored banner here.")
                           : QStringLiteral("Open this sponsored offer or start a private chat."));
    _media->setCreative(_banner.creativeUrl);
    _open->setBusy(_opening);
    // Busy is cleared before the enabled state is set and then restored from the flag, so a
    // refresh while a chat is being started leaves the button busy.
    _chat->setBusy(false);
    _chat->setEnabled(!_banner.previewOnly);
    _chat->setBusy(_startingChat);
    // The Chat button in the banner's colour, its text readable on it.
    _chat->setCustomColors(h, PostFormat::onColor(h));
    update();
}

void SponsoredBanner::setPageShown(bool shown)
{
    _pageShown = shown;
    // An id of 0 stands for no banner here, so showing the page before setBanner was called
    // records nothing.
    if (shown && _banner.id != 0) {
        _recordImpression();
    }
}

void SponsoredBanner::restartView()
{
    // Forgetting the id is what lets the same banner pass the check in _recordImpression again.
    _recordedBannerId.reset();
    if (_banner.id != 0) {
        _recordImpression();
    }
}

void SponsoredBanner::_recordImpression()
{
    // An empty _recordedBannerId equals no id, so the first banner passes this test.
    if (!_pageShown || _banner.previewOnly || _recordedBannerId == _banner.id) {
        return;
    }
    // Noted before the event is sent, so further calls for the same banner send nothing while the
    // request is under way. Only the latest id is kept.
    _recordedBannerId = _banner.id;
    BoardState::recordAdEvent(_state.store().api(), _banner.id, QStringLiteral("impression"));
}

QCoro::Task<void> SponsoredBanner::_openBanner()
{
    const QString destination = _banner.destinationUrl.value_or(QString());
    const QUrl url(destination, QUrl::StrictMode);
    // The link check comes before the busy check, so a banner without a usable link gets its
    // message and never becomes busy.
    if (destination.isEmpty() || !url.isValid()) {
        OverlayHost::of(window())->showSnackBar(
            QStringLiteral("This advertisement has no link yet."));
        co_return;
    }
    if (_opening) {
        co_return;
    }
    // Everything needed after a wait is taken into locals now. The widget may be deleted while the
    // coroutine is suspended, and reading a member through it would then be invalid.
    QPointer<SponsoredBanner> self(this);
    const AdvertisementBanner banner = _banner;
    ApiClient *api = &_state.store().api();
    UrlLauncher *launcher = &_state.launcher();
    // Guarded on its own, because the window can go away too and the failure message needs it.
    QPointer<QWidget> window = this->window();
    _opening = true;
    _open->setBusy(true);
    std::optional<QString> failure;
    try {
        if (!banner.previewOnly) {
            // The click is awaited before the launch, so an exception from this request skips the
            // launch and becomes the failure message. A preview goes straight to the link.
            QCoro::Task<void> click =
                BoardRequests::recordAdEvent(*api, banner.id, QStringLiteral("click"));
            co_await std::move(click);
        }
        // The launcher belongs to the screen: a banner that went meanwhile opens nothing.
        if (!self) {
            co_return;
        }
        // Only absolute http and https links reach the browser.
        QCoro::Task<bool> opening = launcher->open(url);
        // A refused launch is turned into an exception so that it takes the same path to the snack
        // bar as a failed request.
        if (!co_await std::move(opening)) {
            throw AppException(QStringLiteral("Could not open advertisement link."));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Needed again after the catch: the widget may have gone during either wait, also when that
    // wait ended in an exception.
    if (!self) {
        co_return;
    }
    if (failure && window) {
        OverlayHost::of(window)->showSnackBar(*failure);
    }
    _opening = false;
    _open->setBusy(false);
}

QCoro::Task<void> SponsoredBanner::_startChat()
{
    // The flag is set below before the first wait, so a second click can't start a second request.
    if (_banner.previewOnly || _startingChat) {
        co_return;
    }
    QPointer<SponsoredBanner> self(this);
    QPointer<BoardState> state(&_state);
    QPointer<QWidget> window = this->window();
    _startingChat = true;
    _chat->setBusy(true);
    std::optional<QString> failure;
    try {
        QCoro::Task<void> contact = _state.store().contactAdvertisement(_banner);
        co_await std::move(contact);
    } catch (const RefreshAfterActionError &) {
        // The chat exists; only the chat list's refresh after it failed.
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    // The button is released before openChat runs, because that callback is outside code and may
    // change what is on screen.
    _startingChat = false;
    _chat->setBusy(false);
    if (failure) {
        if (window) {
            OverlayHost::of(window)->showSnackBar(*failure);
        }
        co_return;
    }
    // The callback is optional, and calling an empty one would be an error.
    if (state && state->openChat) {
        state->openChat();
    }
}

void SponsoredBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &data = theme().data();
    // A pen one pixel wide is centred on its path. The inset of half a pixel keeps the whole
    // stroke inside the widget and on full pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(data.cardBorder, 1));
    // Mixes a slight share of the highlight into the card colour, so the card hints at the
    // banner's colour while its text keeps the theme's colours.
    p.setBrush(blend(data.cardColor, _highlight(), 0.08));
    p.drawRoundedRect(box, data.radius, data.radius);
}

// --- BannerPlaceholder ---

BannerPlaceholder::BannerPlaceholder(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("bannerPlaceholder"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new Icon(QStringLiteral("campaign"), 20));
    auto *text = new TextLabel(
        QStringLiteral("Sponsored banners will appear here when an approved campaign is active."),
        TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    text->setWordWrap(true);
    row->addWidget(text, 1);
}

void BannerPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    // The same half-pixel inset as the banner's card, so the outline isn't cut at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(withOpacity(c.surfaceContainerHighest, 0.55));
    p.drawRoundedRect(box, 8, 8);
}

#include "moc_sponsored_banner.cpp"
