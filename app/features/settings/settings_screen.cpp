#include "features/settings/settings_screen.h"

#include "core/state/app_state.h"
#include "features/billing/advertisements_screen.h"
#include "features/billing/billing_screen.h"
#include "features/feedback/feedback_screen.h"
#include "features/settings/account_settings.h"
#include "features/settings/activity_log_screen.h"
#include "features/settings/business_help_sections.h"
#include "features/settings/company_team_settings.h"
#include "features/settings/preference_sections.h"
#include "features/settings/profile_screen.h"
#include "features/settings/settings_views.h"
#include "features/settings/verification_documents_settings.h"
#include "features/support/support_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/divider.h"
#include "ui/focus_keeper.h"
#include "ui/icon.h"
#include "ui/page_stack.h"
#include "ui/scroll_area.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

using Settings::Section;
using Settings::Subpage;

namespace {

// A divider with room above and below it: `height` in all.
QWidget *spacedDivider(int height)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    const int room = (height - 1) / 2;
    column->setContentsMargins(0, room, 0, height - 1 - room);
    column->addWidget(new Divider);
    return holder;
}

} // namespace

SettingsScreen::SettingsScreen(AppState &state, std::function<void()> onOpenProfile,
                               std::function<void()> onOpenAdmin, QWidget *parent)
    : QWidget(parent), _state(state), _onOpenProfile(std::move(onOpenProfile)),
      _onOpenAdmin(std::move(onOpenAdmin))
{
    setObjectName(QStringLiteral("settings-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new PageStack;
    _pages->setObjectName(QStringLiteral("settings-pages"));
    layout->addWidget(_pages);
    _home = new Surface(ColorRole::scaffoldBackground);
    _home->setObjectName(QStringLiteral("settings-home"));
    auto *homeLayout = new QVBoxLayout(_home);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    _pages->push(_home, false);

    connect(&state, &AppState::changed, this, [this] { _refreshList(); });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this, [this] {
        if (_built) {
            _buildHome();
        }
    });
}

SettingsScreen::~SettingsScreen() = default;

double SettingsScreen::_windowWidth() const
{
    const QWidget *w = window();
    return w ? w->width() : width();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _syncLayout();
    _placeHeader();
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _syncLayout();
}

void SettingsScreen::_syncLayout()
{
    const bool wide = Settings::isWide(_windowWidth());
    if (_built && wide == _wide) {
        if (_mobileSearch) {
            _mobileSearch->setExpandedWidth(_windowWidth() - 16);
            _header->setLeadingWidth(_mobileSearchOpen ? _windowWidth() - 16 : 56);
        }
        return;
    }
    _wide = wide;
    // The keyboard stays on its control, on the page that moves as in the list built anew;
    // from the search it goes to the search of the other layout, which holds the same text.
    QWidget *focused = QApplication::focusWidget();
    const bool held = focused && isAncestorOf(focused);
    const bool inSearch =
        held && ((_wideSearch && (_wideSearch == focused || _wideSearch->isAncestorOf(focused))) ||
                 (_mobileSearch && _mobileSearch->isAncestorOf(focused)));
    FocusKeeper keeper;
    if (held) {
        keeper.hold();
    }
    // Narrowing moves the page open beside the list (with what was typed in it and the
    // dialogs it has open) onto a page of its own over the narrow list, instead of
    // building the list afresh without it; widening moves the pushed page beside the list,
    // as opening it there would have placed it.
    QWidget *kept = nullptr;
    PageKey keptKey;
    if (!wide && _detailContent && (_openSubpageValue || _selectedSection)) {
        kept = _detailContent;
        // The section a sub-page was opened from goes with it, for the way back to the
        // wide layout.
        keptKey = {_selectedSection, _openSubpageValue};
        _detailArea->layout()->removeWidget(kept);
        _detailContent = nullptr;
        _openSubpageValue.reset();
        _selectedSection.reset();
    } else if (wide && _built) {
        // The narrow list goes: popping the pushed pages must not show it again, where its
        // open search would take the keyboard as it shows.
        if (_homeContent) {
            _homeContent->hide();
        }
        _adoptPushedPage();
    }
    QPointer<QWidget> page = kept ? _mobilePage(keptKey, kept) : nullptr;
    // The page pushed over the narrow list covers its search: the search is built as without
    // the keyboard in it (open only to hold its query, which stays as it was), and the
    // keyboard goes to the page that shows.
    const bool toSearch = inSearch && !page;
    _buildHome(toSearch);
    if (page) {
        _pages->push(page, false);
        kept->show();
        // Its way back is to the section's tile, as when the tile opened it.
        for (const auto &[section, tile] : std::as_const(_sectionTiles)) {
            if (!keptKey.second && keptKey.first == section) {
                _pages->setOpener(page, tile);
            }
        }
    }
    if (held) {
        QPointer<SettingsScreen> self(this);
        keeper.restore([self, toSearch, page] {
            if (!self) {
                return;
            }
            if (toSearch) {
                self->_focusSearch();
                return;
            }
            if (page && self->_pages->currentPage() == page && focusFirstControl(page)) {
                return;
            }
            // The page it was on moved beside the list or onto a page of its own without
            // the control: the page starts on its first control.
            if (!self->_detailContent || !focusFirstControl(self->_detailContent)) {
                focusFirstControl(self);
            }
        });
    }
}

void SettingsScreen::_focusSearch()
{
    if (_wideSearch) {
        _wideSearch->focusEditor();
    } else if (_mobileSearch && _mobileSearchOpen) {
        _mobileSearch->field()->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsScreen::_adoptPushedPage()
{
    auto *top = qobject_cast<MobileDetail *>(_pages->currentPage());
    if (!top || _pages->count() < 2) {
        return;
    }
    const PageKey key = _pageKey(top);
    // The profile has no place beside the list (the wide summary leads to the shell's own
    // profile section), and pages that sub-pages pushed stay where they are.
    if ((!key.first && !key.second) || key.second == Subpage::profile) {
        return;
    }
    std::optional<Section> section = key.first;
    for (int i = _pages->count() - 2; i > 0 && !section; --i) {
        if (auto *below = qobject_cast<MobileDetail *>(_pages->page(i))) {
            section = _pageKey(below).first;
        }
    }
    QWidget *content = top->takeContent();
    _pages->popToRoot(false);
    _selectedSection = section;
    _openSubpageValue = key.second;
    _adopted = content;
}

SettingsScreen::PageKey SettingsScreen::_pageKey(const QWidget *page)
{
    PageKey key;
    const QVariant section = page->property("settingsSection");
    const QVariant subpage = page->property("settingsSubpage");
    if (section.isValid()) {
        key.first = Section(section.toInt());
    }
    if (subpage.isValid()) {
        key.second = Subpage(subpage.toInt());
    }
    return key;
}

QWidget *SettingsScreen::_mobilePage(const PageKey &key, QWidget *content)
{
    const std::function<QString()> title =
        key.second ? _subpageTitle(*key.second) : _sectionTitle(*key.first);
    auto *page = new MobileDetail(
        title, [this] { _popPage(); }, content);
    if (key.first) {
        page->setProperty("settingsSection", int(*key.first));
    }
    if (key.second) {
        page->setProperty("settingsSubpage", int(*key.second));
    }
    return page;
}

void SettingsScreen::_buildHome(bool openSearch)
{
    // The narrow header's search stays open with the query that filters the list, whether
    // it was typed there or in the wide list's field.
    openSearch = openSearch || _mobileSearchOpen || !_searchText.isEmpty();
    _built = true;
    if (_homeContent) {
        _homeContent->hide();
        _homeContent->deleteLater();
    }
    _listScroll = nullptr;
    _wideSearch = nullptr;
    _header = nullptr;
    _mobileSearch = nullptr;
    _narrowList = nullptr;
    _detailArea = nullptr;
    _detailContent = nullptr;
    _detailKey.reset();
    _sectionTiles.clear();
    _mobileSearchOpen = false;
    _compactTitle = false;

    const AppLocalizations &t = AppLocalizations::current();
    _homeContent = new QWidget;
    _home->layout()->addWidget(_homeContent);

    auto *listContent = new QWidget;
    auto *column = new QVBoxLayout(listContent);
    column->setSpacing(4);
    _listScroll = new ScrollArea;
    _listScroll->setObjectName(QStringLiteral("settings-list"));

    if (_wide) {
        auto *row = new QHBoxLayout(_homeContent);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        column->setContentsMargins(20, 18, 20, 22);
        auto *heading = new TextLabel(t.settings(), TextRole::headlineMedium);
        heading->setWeight(QFont::Bold);
        column->addWidget(heading);
        column->addSpacing(8);
        _wideSearch = new TextField(t.searchSettings());
        _wideSearch->setObjectName(QStringLiteral("settings-search"));
        _wideSearch->setPrefixIcon(QStringLiteral("search"));
        _wideSearch->setText(_searchText);
        connect(_wideSearch, &TextField::textChanged, this,
                [this](const QString &text) { _setSearchText(text); });
        column->addWidget(_wideSearch);
        column->addSpacing(16);
        _buildListItems(column);
        _listScroll->setContent(listContent);
        _listScroll->setFixedWidth(Settings::kListWidth);
        row->addWidget(_listScroll);
        row->addWidget(new Divider(Qt::Vertical));
        _detailArea = new QWidget;
        _detailArea->setObjectName(QStringLiteral("settings-detail-area"));
        auto *detailLayout = new QVBoxLayout(_detailArea);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        row->addWidget(_detailArea, 1);
    } else {
        auto *stack = new QVBoxLayout(_homeContent);
        stack->setContentsMargins(0, 0, 0, 0);
        column->setContentsMargins(20, CollapsingMobileHeader::scrollContentTopPaddingFor(this), 20,
                                   104);
        _buildListItems(column);
        _listScroll->setContent(listContent);
        stack->addWidget(_listScroll);
        connect(_listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { _syncCompactSettingsTitle(); });

        _header = new CollapsingMobileHeader(t.settings(), _homeContent);
        _header->setObjectName(QStringLiteral("settings-header"));
        _mobileSearch = new ExpandingSearchAction;
        _mobileSearch->setObjectName(QStringLiteral("settings-mobile-search"));
        _mobileSearch->setHintText(t.searchSettings());
        _mobileSearch->setCloseTooltip(t.clearSearch());
        _mobileSearch->setExpandedWidth(_windowWidth() - 16);
        _mobileSearch->setText(_searchText);
        connect(_mobileSearch, &ExpandingSearchAction::expandRequested, this,
                &SettingsScreen::_toggleMobileSearch);
        connect(_mobileSearch, &ExpandingSearchAction::closeRequested, this,
                &SettingsScreen::_closeMobileSearch);
        connect(_mobileSearch, &ExpandingSearchAction::textEdited, this,
                [this](const QString &text) { _setSearchText(text); });
        _header->setLeading({_mobileSearch});
        _header->setLeadingWidth(56);
        _header->setCollapsed(false);
        _header->setSearchActive(false);
        if (openSearch) {
            // Built open, without the opening's animation or its move of the focus.
            _mobileSearchOpen = true;
            _mobileSearch->setExpanded(true);
            _header->setSearchActive(true);
            _header->setLeadingWidth(_windowWidth() - 16);
        }
        _placeHeader();
    }
    _refreshList();
    _refreshDetail(true);
}

void SettingsScreen::_placeHeader()
{
    if (_header && _homeContent) {
        _header->setGeometry(0, 0, _homeContent->width() > 0 ? _homeContent->width() : width(),
                             _header->sizeHint().height());
        _header->raise();
    }
}

void SettingsScreen::_buildListItems(QVBoxLayout *column)
{
    const AppLocalizations &t = AppLocalizations::current();
    _prompt = new NotificationPrompt;
    connect(_prompt, &NotificationPrompt::chooseRequested, this,
            [this] { _openSection(Section::notifications); });
    column->addWidget(_prompt);
    column->addSpacing(8);

    _summary = new ProfileSummary;
    connect(_summary, &ProfileSummary::clicked, this, [this] {
        if (Settings::isWide(_windowWidth())) {
            if (_onOpenProfile) {
                _onOpenProfile();
            }
        } else {
            _openSubpage(Subpage::profile);
        }
    });
    column->addWidget(_summary);
    column->addWidget(spacedDivider(30));

    _activityTile = new SettingsRow(QStringLiteral("history"), t.activityLog(),
                                    t.yourSignInsPostsAccountChanges());
    _activityTile->setObjectName(QStringLiteral("settings-activity-tile"));
    _activityTile->subtitleLabel()->setProperty("varnelElidesOnPurpose", true);
    connect(_activityTile, &SettingsRow::clicked, this,
            [this] { _openSubpage(Subpage::activity); });
    column->addWidget(_activityTile);

    _adminTile = new SettingsRow(QStringLiteral("admin_panel_settings"), t.administration(),
                                 t.usersCompaniesBillingModeration());
    _adminTile->setObjectName(QStringLiteral("settings-admin-tile"));
    _adminTile->subtitleLabel()->setProperty("varnelElidesOnPurpose", true);
    connect(_adminTile, &SettingsRow::clicked, this, [this] {
        if (_onOpenAdmin) {
            _onOpenAdmin();
        }
    });
    column->addWidget(_adminTile);
    column->addWidget(spacedDivider(20));

    for (Section section : Settings::allSections()) {
        const Settings::SectionMeta meta = Settings::sectionMeta(section, t);
        auto *tile = new SettingsRow(meta.icon, meta.title, meta.subtitle);
        tile->setObjectName(QStringLiteral("settings-tile-") + Settings::sectionKey(section));
        // One line, cut with an ellipsis where it is too long.
        tile->subtitleLabel()->setProperty("varnelElidesOnPurpose", true);
        connect(tile, &SettingsRow::clicked, this, [this, section] { _openSection(section); });
        column->addWidget(tile);
        _sectionTiles.append({section, tile});
    }
    column->addWidget(spacedDivider(30));

    _logOutTile = new SettingsRow({}, t.logOut());
    _logOutTile->setObjectName(QStringLiteral("settings-logout-tile"));
    auto *icon = new Icon(QStringLiteral("logout"), 24);
    icon->setColor(QColor(Settings::kLogOutColor));
    _logOutTile->setLeading(icon);
    _logOutTile->titleLabel()->setColor(QColor(Settings::kLogOutColor));
    _logOutTile->titleLabel()->setWeight(800);
    connect(_logOutTile, &SettingsRow::clicked, this,
            [this] { runDetached(_state.logout(), QStringLiteral("Log out"), lcSettings()); });
    column->addWidget(_logOutTile);
    column->addStretch(1);
}

void SettingsScreen::_refreshList()
{
    if (!_built) {
        return;
    }
    const AppLocalizations &t = AppLocalizations::current();
    _summary->setUser(_state.user());
    _adminTile->setVisible(_state.user() && _state.user()->userType == QStringLiteral("admin"));
    for (const auto &[section, tile] : std::as_const(_sectionTiles)) {
        tile->setVisible(Settings::sectionMatches(Settings::sectionMeta(section, t), _searchText));
        // The activity log opened beside the list keeps the chosen section highlighted.
        tile->setRowSelected(_wide && _selectedSection == section);
    }
}

void SettingsScreen::_setSearchText(const QString &text)
{
    if (_searchText == text) {
        return;
    }
    _searchText = text;
    if (_wideSearch && _wideSearch->text() != text) {
        _wideSearch->setText(text);
    }
    if (_mobileSearch && _mobileSearch->text() != text) {
        _mobileSearch->setText(text);
    }
    _refreshList();
}

void SettingsScreen::_syncCompactSettingsTitle()
{
    if (!_listScroll || !_header) {
        return;
    }
    const bool collapsed = Settings::headerCollapsed(_listScroll->verticalScrollBar()->value());
    if (collapsed == _compactTitle) {
        return;
    }
    _compactTitle = collapsed;
    _header->setCollapsed(collapsed);
}

void SettingsScreen::_toggleMobileSearch()
{
    if (_mobileSearchOpen) {
        _closeMobileSearch();
        return;
    }
    if (!_mobileSearch) {
        return;
    }
    _mobileSearchOpen = true;
    _mobileSearch->setExpanded(true);
    _header->setSearchActive(true);
    _header->setLeadingWidth(_windowWidth() - 16);
    // After the next frame, while the screen is still shown.
    QPointer<ExpandingSearchAction> search(_mobileSearch);
    QTimer::singleShot(0, this, [this, search] {
        if (search && _mobileSearchOpen && isVisible()) {
            search->field()->setFocus(Qt::OtherFocusReason);
        }
    });
}

void SettingsScreen::_closeMobileSearch()
{
    _mobileSearchOpen = false;
    if (_mobileSearch) {
        _mobileSearch->setExpanded(false);
        _mobileSearch->field()->clearFocus();
        _header->setSearchActive(false);
        _header->setLeadingWidth(56);
    }
    if (!_searchText.isEmpty()) {
        _setSearchText(QString());
    }
}

std::function<QString()> SettingsScreen::_sectionTitle(Section section)
{
    return [section] { return Settings::sectionMeta(section, AppLocalizations::current()).title; };
}

std::function<QString()> SettingsScreen::_subpageTitle(Subpage subpage)
{
    return [subpage] { return Settings::subpageTitle(subpage, AppLocalizations::current()); };
}

bool SettingsScreen::_opensOnTheStack() const
{
    // A page that a sub-page pushed (a campaign's statistics) stays pushed when the window
    // widens; what opens from there goes on top of it, where the user sees it.
    return !Settings::isWide(_windowWidth()) || _pages->count() > 1;
}

void SettingsScreen::_openSection(Section section)
{
    if (!_opensOnTheStack()) {
        _openSubpageValue.reset();
        _selectedSection = section;
        _refreshList();
        _refreshDetail();
        return;
    }
    _pushSettingsPage({section, std::nullopt}, _sectionDetail(section, true));
}

void SettingsScreen::_openSubpage(Subpage subpage)
{
    if (_opensOnTheStack()) {
        // Its back closes it wherever it stands then: on this page, or beside the list once
        // the window has widened.
        _pushSettingsPage({std::nullopt, subpage}, _subpageDetail(
                                                       subpage, [this] { _closeSubpage(); }, true));
        return;
    }
    _openSubpageValue = subpage;
    _refreshList();
    _refreshDetail();
}

void SettingsScreen::_closeSubpage()
{
    // A sub-page that moved onto a page of its own when the window narrowed goes back the
    // way pushed pages do.
    if (_pages->count() > 1) {
        _popPage();
        return;
    }
    _openSubpageValue.reset();
    _refreshList();
    _refreshDetail();
}

void SettingsScreen::_refreshDetail(bool force)
{
    if (!_detailArea) {
        return;
    }
    const auto key = std::make_pair(_selectedSection, _openSubpageValue);
    if (!force && _detailKey == key) {
        return;
    }
    _detailKey = key;
    // A link pressed on the page beside the list leaves the keyboard on the page it opens,
    // not on the rail (where Qt moves the focus of a widget that goes).
    const bool hadFocus =
        _detailContent && _detailContent->isAncestorOf(QApplication::focusWidget());
    if (_detailContent) {
        _detailContent->hide();
        _detailContent->deleteLater();
    }
    QWidget *content = nullptr;
    if (_adopted) {
        // The page that was pushed in the narrow window, with what was typed in it.
        content = _adopted;
        _adopted = nullptr;
        if (auto *adaptive = dynamic_cast<SettingsAdaptive *>(content)) {
            adaptive->setCompact(false);
        }
    } else if (_openSubpageValue) {
        // Built without a back action of its own: its back button closes the sub-page.
        content = _subpageDetail(*_openSubpageValue, {}, false);
    } else if (_selectedSection) {
        content = _sectionDetail(*_selectedSection, false);
    } else {
        content = makeSettingsEmptyState();
    }
    _detailContent = content;
    _detailArea->layout()->addWidget(content);
    content->show();
    if (hadFocus) {
        focusFirstControlOnceBuilt(content);
    }
}

QWidget *SettingsScreen::_sectionDetail(Section section, bool compact)
{
    switch (section) {
    case Section::businessTools: {
        BusinessToolsSettings::Links links;
        links.onOpenTeam = [this] { _openSubpage(Subpage::companyTeam); };
        links.onOpenDocuments = [this] { _openSubpage(Subpage::verificationDocuments); };
        links.onOpenAdvertisements = [this] { _openSubpage(Subpage::advertisements); };
        links.onOpenBilling = [this] { _openSubpage(Subpage::billing); };
        return new BusinessToolsSettings(_state, compact, std::move(links));
    }
    case Section::general:
        return new GeneralSettings(_state, compact);
    case Section::account:
        return new AccountSettings(_state, compact);
    case Section::privacy:
        return new PrivacySettings(_state, compact);
    case Section::chats:
        return new ChatSettings(_state, compact);
    case Section::notifications:
        return new NotificationSettings(_state, compact);
    case Section::help:
        return new HelpSettings(
            _state, compact, [this] { _openSubpage(Subpage::support); },
            [this] { _openSubpage(Subpage::feedback); });
    }
    return nullptr;
}

QWidget *SettingsScreen::_subpageDetail(Subpage subpage, std::function<void()> onBack, bool compact)
{
    if (!onBack) {
        onBack = [this] { _closeSubpage(); };
    }
    switch (subpage) {
    case Subpage::activity:
        return new ActivityLogScreen(_state, true);
    case Subpage::companyTeam:
        return new CompanyTeamSettings(_state, std::move(onBack), compact);
    case Subpage::profile:
        // The profile is always compact and has no back action of its own.
        return new ProfileScreen(_state, true);
    case Subpage::verificationDocuments:
        return new VerificationDocumentsSettings(_state, std::move(onBack), compact);
    case Subpage::advertisements:
        return new AdvertisementsScreen(_state, std::move(onBack), compact);
    case Subpage::billing:
        return new BillingScreen(_state, std::move(onBack), compact);
    case Subpage::support:
        return new SupportScreen(_state, std::move(onBack), compact);
    case Subpage::feedback:
        return new FeedbackScreen(_state, std::move(onBack), compact);
    }
    return nullptr;
}

void SettingsScreen::_pushSettingsPage(const PageKey &key, QWidget *content)
{
    _pages->push(_mobilePage(key, content));
}

void SettingsScreen::_popPage()
{
    // The root page stays; a pop with nothing pushed is ignored.
    _pages->pop();
}

#include "moc_settings_screen.cpp"
