#pragma once

// The business tools section (links to the team, documents, billing and advertising
// pages and the saved load filters with their push switches) and the help section
// (web site, version, support and feedback).

#include "features/settings/preference_sections.h"

#include <functional>

class BusinessToolsSettings : public StoreSectionPage
{
    Q_OBJECT
public:
    struct Links
    {
        std::function<void()> onOpenTeam;
        std::function<void()> onOpenDocuments;
        std::function<void()> onOpenAdvertisements;
        std::function<void()> onOpenBilling;
    };
    BusinessToolsSettings(AppState &state, bool compact, Links links, QWidget *parent = nullptr);

protected:
    void build() override;
    void sync() override;

private:
    void _buildFilters();

    Links _links;
    SettingsRow *_team = nullptr;
    QVBoxLayout *_filters = nullptr;
    quint64 _filtersRevision = 0;
};

class HelpSettings : public StoreSectionPage
{
    Q_OBJECT
public:
    HelpSettings(AppState &state, bool compact, std::function<void()> onOpenSupport,
                 std::function<void()> onOpenFeedback, QWidget *parent = nullptr);

    // The product's web-site address (a build-time setting).
    static QString websiteAddress();

protected:
    void build() override;

private:
    std::function<void()> _onOpenSupport;
    std::function<void()> _onOpenFeedback;
};
