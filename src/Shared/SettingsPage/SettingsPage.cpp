#include "Shared/SettingsPage/SettingsPage.h"

#include "Shared/SettingsPage/SettingsForm.h"

#include <QVBoxLayout>

namespace scrivo {

SettingsPage::SettingsPage(SettingsPageStore &store, QWidget *parent)
    : QWidget(parent)
    , form_(new SettingsForm(store, this))
{
    setWindowTitle(QStringLiteral("Settings"));
    // A layout keeps the style's default margins unless told otherwise.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(form_);
    layout->addStretch(1);
}

} // namespace scrivo
