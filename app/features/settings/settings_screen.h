#pragma once

// The settings section of the shell: the list of entries (notification prompt, profile
// summary, activity log, administration for staff, the seven sections, log out) and, on
// wide windows, the detail area beside it. Narrow windows push each section and sub-page
// as a page over the list; pushed pages follow the live width and a drag from the left
// edge takes them back. When the window narrows, the page open beside the list becomes
// such a pushed page, with what was typed in it and the dialogs it opened; when it widens,
// the pushed page moves beside the list the same way, in its wide form.

#include "features/settings/settings_rules.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class CollapsingMobileHeader;
class ExpandingSearchAction;
class NotificationPrompt;
class PageStack;
class ProfileSummary;
class ScrollArea;
class QVBoxLayout;
class SettingsRow;
class TextField;

class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    SettingsScreen(AppState &state, std::function<void()> onOpenProfile,
                   std::function<void()> onOpenAdmin, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // View state.
    bool isWideLayout() const { return _wide; }
    std::optional<Settings::Section> selectedSection() const { return _selectedSection; }
    std::optional<Settings::Subpage> openSubpage() const { return _openSubpageValue; }
    bool compactTitle() const { return _compactTitle; }
    bool mobileSearchOpen() const { return _mobileSearchOpen; }
    QString searchText() const { return _searchText; }
    PageStack *pages() const { return _pages; }
    // The wide detail area's content, or null in the narrow layout.
    QWidget *detailContent() const { return _detailContent; }
    CollapsingMobileHeader *mobileHeader() const { return _header; }
    ExpandingSearchAction *mobileSearch() const { return _mobileSearch; }
    ScrollArea *listScrollArea() const { return _listScroll; }

    void _openSection(Settings::Section section);
    void _openSubpage(Settings::Subpage subpage);
    void _closeSubpage();
    void _toggleMobileSearch();
    void _closeMobileSearch();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    double _windowWidth() const;
    void _syncLayout();
    // `openSearch`: the narrow header's search is built open.
    void _buildHome(bool openSearch = false);
    void _focusSearch();
    void _buildListItems(QVBoxLayout *column);
    void _refreshList();
    void _refreshDetail(bool force = false);
    void _setSearchText(const QString &text);
    void _syncCompactSettingsTitle();
    void _placeHeader();
    QWidget *_sectionDetail(Settings::Section section, bool compact);
    QWidget *_subpageDetail(Settings::Subpage subpage, std::function<void()> onBack, bool compact);
    // What a pushed page shows: a section, or a sub-page.
    using PageKey = std::pair<std::optional<Settings::Section>, std::optional<Settings::Subpage>>;
    void _pushSettingsPage(const PageKey &key, QWidget *content);
    QWidget *_mobilePage(const PageKey &key, QWidget *content);
    static PageKey _pageKey(const QWidget *page);
    void _adoptPushedPage();
    static std::function<QString()> _sectionTitle(Settings::Section section);
    static std::function<QString()> _subpageTitle(Settings::Subpage subpage);
    bool _opensOnTheStack() const;
    void _popPage();

    AppState &_state;
    std::function<void()> _onOpenProfile;
    std::function<void()> _onOpenAdmin;

    // View state.
    QString _searchText;
    std::optional<Settings::Section> _selectedSection;
    std::optional<Settings::Subpage> _openSubpageValue;
    bool _compactTitle = false;
    bool _mobileSearchOpen = false;
    bool _wide = false;
    bool _built = false;

    PageStack *_pages;
    QWidget *_home;
    QWidget *_homeContent = nullptr;
    ScrollArea *_listScroll = nullptr;
    TextField *_wideSearch = nullptr;
    CollapsingMobileHeader *_header = nullptr;
    ExpandingSearchAction *_mobileSearch = nullptr;
    QWidget *_narrowList = nullptr;
    QWidget *_detailArea = nullptr;
    QPointer<QWidget> _detailContent;
    // A pushed page's content that goes beside the list on the next build of the detail.
    QPointer<QWidget> _adopted;
    std::optional<std::pair<std::optional<Settings::Section>, std::optional<Settings::Subpage>>>
        _detailKey;
    NotificationPrompt *_prompt = nullptr;
    ProfileSummary *_summary = nullptr;
    SettingsRow *_activityTile = nullptr;
    SettingsRow *_adminTile = nullptr;
    SettingsRow *_logOutTile = nullptr;
    QList<std::pair<Settings::Section, SettingsRow *>> _sectionTiles;
};
