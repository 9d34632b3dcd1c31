#pragma once

// The board's banner slot: the sponsored banner of the store's first banner, or the
// placeholder when there is none. The banner view records one impression per banner id
// while it lives and stays seen (a preview-only banner records nothing), opens the
// banner's link after recording the click, and starts a chat with the advertiser.

#include "core/models/board_models.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <optional>

class BoardState;
class Button;
class NetworkImage;
class PostTag;
class TextLabel;
class QBoxLayout;

class BannerMedia : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BannerMedia(QWidget *parent = nullptr);
    void setCreative(const std::optional<QString> &url);
    NetworkImage *image() const { return _image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NetworkImage *_image;
    bool _hasCreative = false;
};

class SponsoredBanner : public ThemedWidget
{
    Q_OBJECT
public:
    // Views narrower than this stack the media above the text.
    static constexpr int kWideMinWidth = 620;

    SponsoredBanner(BoardState &state, QWidget *parent = nullptr);
    // A banner with another id records its impression (unless preview-only), once its page
    // is shown.
    void setBanner(const AdvertisementBanner &banner);
    // Whether the user sees the page that holds the banner (a pager builds both boards).
    void setPageShown(bool shown);
    // The view is seen anew (its row came back into a list's view): records again.
    void restartView();
    const AdvertisementBanner &banner() const { return _banner; }
    bool opening() const { return _opening; }
    bool startingChat() const { return _startingChat; }
    bool isNarrow() const { return _narrow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override { _refresh(); }

private:
    void _recordImpression();
    QCoro::Task<void> _openBanner();
    QCoro::Task<void> _startChat();
    static constexpr int kWideMediaWidth = 220;
    static constexpr int kWideMediaHeight = 120;
    static constexpr int kNarrowMediaHeight = 104;
    static constexpr int kWideMinHeight = 112;

    void _applyLayout(bool narrow);
    void _refresh();
    QColor _highlight() const;

    BoardState &_state;
    AdvertisementBanner _banner;
    std::optional<qint64> _recordedBannerId;
    bool _pageShown = true;
    bool _opening = false;
    bool _startingChat = false;
    bool _narrow = false;
    BannerMedia *_media;
    PostTag *_chip;
    TextLabel *_company;
    TextLabel *_title;
    TextLabel *_sentence;
    Button *_open;
    Button *_chat;
    QWidget *_text;
    QBoxLayout *_layout;
};

class BannerPlaceholder : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BannerPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
