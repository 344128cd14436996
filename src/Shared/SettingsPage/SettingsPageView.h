#pragma once

#include <QWidget>

namespace scrivo {

class ManagedObjectContext;
class SettingsPage;
class SettingsPageStore;

// The root of the settings window: makes a SettingsPageStore from the view
// context and shows the settings page for it.
class SettingsPageView final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPageView(ManagedObjectContext &moc, QWidget *parent = nullptr);

    SettingsPageStore *store() const { return store_; }
    SettingsPage *page() const { return page_; }

private:
    SettingsPageStore *store_;
    SettingsPage *page_;
};

} // namespace scrivo
