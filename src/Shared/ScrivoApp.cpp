#include "Shared/ScrivoApp.h"

#include "Model/PersistentContainer.h"
#include "Shared/EditorPage/SaveBeforeQuit.h"
#include "Shared/MainWindow.h"
#include "Shared/SettingsPage/SettingsWindow.h"
#include "Shared/StartFailure.h"

#include <QApplication>

#include <cstdlib>
#include <variant>

namespace scrivo {

int runScrivo(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Scrivo"));

    auto loaded = PersistentContainer::load();
    if (auto *failure = std::get_if<StoreLoadError>(&loaded)) {
        // Nothing can be shown or saved without the store.
        reportStartFailure(QString::fromStdString(failure->message()), windowsReachTheUser());
        return EXIT_FAILURE;
    }
    auto container = std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    ManagedObjectContext &context = container->viewContext();

    MainWindow::Hooks hooks;
    hooks.openSettings = [&context] { SettingsWindow::showSingleton(context); };
    MainWindow window(context, std::move(hooks));
    new SaveBeforeQuit(&window); // owned by the window
    window.show();
    return app.exec();
}

} // namespace scrivo
