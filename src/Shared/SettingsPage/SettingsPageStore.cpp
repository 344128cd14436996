/*
 * Holds the AppConfig the settings form edits, saves the context after each change, then emits
 * appConfigChanged so the form shows the stored values again.
 */
#include "Shared/SettingsPage/SettingsPageStore.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"

namespace scrivo {

const std::vector<SettingsPageStore::ColorOption> &SettingsPageStore::colorOptions()
{
    // Built on the first call. The ids are new random UUIDs in every process, and this order is
    // the picker's row order.
    static const std::vector<ColorOption> options{
        {QUuid::createUuid(), HighlightColors::red(), QStringLiteral("Red")},
        {QUuid::createUuid(), HighlightColors::purple(), QStringLiteral("Purple")},
        {QUuid::createUuid(), HighlightColors::green(), QStringLiteral("Green")},
        {QUuid::createUuid(), HighlightColors::orange(), QStringLiteral("Orange")},
    };
    return options;
}

SettingsPageStore::SettingsPageStore(ManagedObjectContext &context, QObject *parent)
    : QObject(parent)
    , context_(&context)
    , appConfig_(AppConfig::fetchOrCreate(context))
{
}

SettingsPageStore::~SettingsPageStore() = default;

void SettingsPageStore::setAppConfig(std::shared_ptr<AppConfig> config)
{
    // A null config changes nothing: no save and no signal.
    if (!config)
        return;
    appConfig_ = std::move(config);
    // A failed save keeps the change in the context; the next successful save
    // of the same context writes it.
    if (context_)
        (void)context_->save();
    emit appConfigChanged();
}

void SettingsPageStore::update(const std::function<void(AppConfig &)> &change)
{
    change(*appConfig_);
    // Handing back the same object reuses setAppConfig's save and signal.
    setAppConfig(appConfig_);
}

} // namespace scrivo
