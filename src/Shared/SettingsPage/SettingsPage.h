#pragma once

#include <QWidget>

namespace scrivo {

class SettingsForm;
class SettingsPageStore;

// The settings form with the page's title ("Settings", shown as the window
// title) and the style's default padding on every edge.
class SettingsPage final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(SettingsPageStore &store, QWidget *parent = nullptr);

    SettingsForm *form() const { return form_; }

private:
    SettingsForm *form_;
};

} // namespace scrivo
