#pragma once

// One board of the exchange screen, for one mode: its header (title, counts, mode switch
// and search, or the summary pill of a compact board), the two toggles, the filter panel,
// the statistics, the banner slot and the cards. A wide board puts the cards in their own
// list under the rest; a compact board (the narrow pager's) scrolls everything in one list
// that starts below a top padding. The cards list keeps widgets only for the cards in view.

#include "features/board/board_filter.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <QPointer>
#include <functional>
#include <optional>

class BannerPlaceholder;
class BoardFiltersPanel;
class BoardState;
class CircularProgress;
class Button;
class Icon;
class QStackedWidget;
class QVBoxLayout;
class SegmentedButton;
class SponsoredBanner;
class TextField;
class TextLabel;
class StatCard;
class ClockAnimation;

class BoardView : public ThemedWidget, private VirtualListAdapter
{
    Q_OBJECT
public:
    // `topPadding` makes the board compact (only the narrow pager gives one). A `banner`
    // taken from the board this one replaces stays the same banner view: it records
    // nothing again for the banner it showed.
    BoardView(BoardState &state, BoardMode mode, std::optional<int> topPadding = std::nullopt,
              SponsoredBanner *banner = nullptr, QWidget *parent = nullptr);
    ~BoardView() override;

    BoardMode mode() const { return _mode; }
    bool isCompact() const { return _topPadding.has_value(); }
    VirtualList *list() const { return _list; }
    // Posts shown / in the store, as the header counts them.
    qint64 shownCount() const;
    qint64 totalCount() const;
    // The live card widgets.
    int liveCardCount() const;
    SponsoredBanner *banner() const { return _banner; }
    // Hands the banner view over (unparented) to the board built in this one's place.
    SponsoredBanner *takeBanner();
    BoardFiltersPanel *filtersPanel() const { return _filters; }
    // The filter panel fades in over this long when it is shown.
    static constexpr int kFiltersFadeMs = 180;
    // The wide header's search field: this wide where there is room, never narrower than the
    // minimum.
    static constexpr int kSearchWidth = 360;
    static constexpr int kSearchMinWidth = 200;
    bool filtersFading() const;
    // A page of the narrow pager that the user does not see records no impression.
    void setPageShown(bool shown);
    bool isPageShown() const { return _pageShown; }

signals:
    void scrolled(qint64 offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Kind {
        summary,
        toggles,
        filters,
        stats,
        bannerSlot,
        empty,
        loadWide,
        loadCompact,
        vehicle
    };

    // VirtualListAdapter
    int rowCount() const override;
    QString rowId(int row) const override;
    int rowKind(int row) const override;
    QWidget *createRow(int kind, QWidget *parent) override;
    void bindRow(QWidget *widget, int row) override;
    void unbindRow(QWidget *widget) override;
    int estimatedRowHeight(int kind) const override;

    // A sponsored card records its impression once while its row stays built, the first
    // time any of it shows in the list's view on the page the user sees.
    void _trackImpression(QWidget *card, const QString &postKey,
                          std::optional<qint64> advertisementId);
    void _queueShownImpressions();
    void _recordShownImpressions();

    QList<int> _headerRows() const;
    // The header rows as the list last read them.
    QList<int> _headerKinds;
    void _onStore();
    void _reloadCards(bool force = false);
    void _syncHeader();
    void _syncLoading();
    void _syncFlags();
    void _fadeInFilters();
    void _syncStats();
    void _syncBanner();
    void _fitBannerSlot();
    void _retranslate();
    int _windowWidth() const;
    int _cardKind() const;

    BoardState &_state;
    BoardMode _mode;
    std::optional<int> _topPadding;
    VirtualList *_list;
    QVBoxLayout *_column = nullptr;
    // Header parts.
    QWidget *_header = nullptr;
    TextLabel *_title = nullptr;
    TextLabel *_count = nullptr;
    SegmentedButton *_modeSwitch = nullptr;
    TextField *_search = nullptr;
    QWidget *_summary = nullptr;
    Icon *_summaryIcon = nullptr;
    TextLabel *_summaryText = nullptr;
    QWidget *_toggles;
    Button *_filtersToggle;
    Button *_statsToggle;
    BoardFiltersPanel *_filters;
    QPointer<ClockAnimation> _filtersFade;
    bool _filtersShown = false;
    QWidget *_stats;
    QList<StatCard *> _statCards;
    QStackedWidget *_bannerSlot;
    SponsoredBanner *_banner;
    bool _pageShown = true;
    bool _impressionCheckQueued = false;
    // The compact board's banner row left the view since it was last bound.
    bool _bannerLeftView = false;
    BannerPlaceholder *_placeholder;
    // The slot's page while the first banner answer is awaited: as high as the placeholder.
    QWidget *_bannerAwaited;
    bool _bannerAwaitedShown = false;
    QWidget *_emptyBand;
    TextLabel *_emptyText;
    TextLabel *_emptyWide = nullptr;
    // In place of the empty text until the session's first refresh has brought the lists.
    CircularProgress *_loadingBand;
    CircularProgress *_loadingWide = nullptr;

    // What the list shows.
    std::vector<int> _rows;
    // Row ids of every post of the list, made once per list.
    QList<QString> _postIds;
    std::optional<quint64> _postIdsRevision;
    QList<FreightLoad> _loads;
    QList<VehiclePost> _vehicles;
    std::optional<quint64> _shownRuns;
    std::optional<quint64> _shownRevision;
    std::optional<quint64> _bannersRevision;
    std::optional<quint64> _chatsRevision;
    std::optional<qint64> _userCompany;
    int _shownKind = -1;
    quint64 _lookEpoch = 0;
    bool _shownDense = false;
};

// One statistic: the number above its label.
class StatCard : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StatCard(QWidget *parent = nullptr);
    void setContent(qint64 value, const QString &label, bool dense);
    QString valueText() const { return _value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _value;
    QString _label;
    bool _dense = false;
};
