#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace scrivo {

class AppConfig;
class ManagedObjectContext;

// The settings window's store: the single AppConfig being edited. Every write
// of `appConfig` saves the context at once, so there is no apply step; a
// failed save is not reported and the change stays in the context for the
// next successful save. Main thread only.
//
// The save makes the context emit its change signals; the SettingsWatcher
// follows them, and through it the main window's accent colour, the
// walkthrough and the editors.
class SettingsPageStore final : public QObject {
    Q_OBJECT
public:
    // One row of the "Highlight Color" picker. The shown name is capitalised,
    // the stored name is not; the two are never converted into each other:
    // the picker writes the colour and AppConfig stores the colour's name.
    struct ColorOption {
        QUuid id;  // new every run, never stored
        QColor color;
        QString name;
    };

    // "Red", "Purple", "Green", "Orange", built once per process.
    static const std::vector<ColorOption> &colorOptions();

    // Takes AppConfig::fetchOrCreate(context) as its appConfig (which creates
    // and saves the defaults on a store without one); taking it does not save.
    explicit SettingsPageStore(ManagedObjectContext &context, QObject *parent = nullptr);
    ~SettingsPageStore() override;

    const std::shared_ptr<AppConfig> &appConfig() const { return appConfig_; }
    // Announces the change, keeps the object and saves the context.
    void setAppConfig(std::shared_ptr<AppConfig> config);
    // The form's way in: changes one attribute of appConfig, then writes
    // appConfig back (the same object), which saves.
    void update(const std::function<void(AppConfig &)> &change);

signals:
    void appConfigChanged();

private:
    QPointer<ManagedObjectContext> context_;
    std::shared_ptr<AppConfig> appConfig_;
};

} // namespace scrivo
