#include "Shared/ScrivoApp.h"

#include "Model/PersistentContainer.h"
#include "Model/PrivateFolder.h"
#include "Model/SingleInstance.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/SaveBeforeQuit.h"
#include "Shared/MainWindow.h"
#include "Shared/SettingsPage/SettingsWindow.h"
#include "Shared/StartFailure.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <iostream>
#include <variant>

namespace scrivo {

int runScrivo(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Scrivo"));
    // Ties the window to its launcher entry (Wayland's app id; on X11 the
    // window class "Scrivo" comes from the application name).
    QGuiApplication::setDesktopFileName(QStringLiteral("scrivo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/scrivo.svg")));
    // Made here so that its wake-up is watched from the main thread at once.
    rx::MainScheduler::instance();

    // One program per data folder; a second start hands over to the first.
    const QString folder = PersistentContainer::defaultDirectory();
    std::unique_ptr<SingleInstance> instance;
    if (!folder.isEmpty() && !makePrivateFolder(folder)) {
        auto claim = SingleInstance::claim(folder);
        if (auto *running = std::get_if<SingleInstance::AlreadyRunning>(&claim)) {
            if (running->raised) {
                std::cerr << "Scrivo is already running; its window has been brought to the front." << std::endl;
                return EXIT_SUCCESS;
            }
            reportStartFailure(QStringLiteral("Scrivo is already running."), windowsReachTheUser());
            return EXIT_FAILURE;
        }
        if (auto *owned = std::get_if<std::unique_ptr<SingleInstance>>(&claim))
            instance = std::move(*owned);
    }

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
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::raiseRequested, &window, [&window] {
            window.show();
            window.raise();
            window.activateWindow();
        });
    const int status = app.exec();
    // Requests still in flight end now, before the window, the store and the
    // libraries go away.
    HttpTransport::stop();
    return status;
}

} // namespace scrivo
