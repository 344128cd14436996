#include "Shared/App/ScrivoApp.h"

#include "Model/DraftJournal.h"
#include "Model/PersistentContainer.h"
#include "Model/PrivateFolder.h"
#include "Model/SingleInstance.h"
#include "Platform/FreedMemory.h"
#include "Reactive/MainScheduler.h"
#include "Shared/App/MainWindow.h"
#include "Shared/App/StartFailure.h"
#include "Shared/App/StartupWarmUp.h"
#include "Shared/EditorPage/Draft/JournalHealth.h"
#include "Shared/Leaving/QuitSignals.h"
#include "Shared/Leaving/SaveBeforeQuit.h"
#include "Shared/Leaving/SaveBeforeSessionEnds.h"
#include "Shared/SettingsPage/SettingsWindow.h"
#include "Shared/State/FirstShow.h"
#include "Shared/Views/Symbols.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <QApplication>
#include <QIcon>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>

#include <cstdlib>
#include <future>
#include <iostream>
#include <variant>

namespace scrivo {

namespace {

// The files in the data folder, opened off the main thread.
struct DataFiles {
    PersistentContainer::StoreFile store;
    std::shared_ptr<DraftJournal> journal;
    std::optional<PlatformError> journalFailure;
};

// The journal of unsent text beside the store. Without it the program still
// runs (typed text then lives only in memory until the service has it), and
// the editors say so.
void openJournal(const QString &folder, DataFiles &files)
{
    auto opened = DraftJournal::open(folder);
    if (auto *error = std::get_if<PlatformError>(&opened)) {
        std::cerr << "Scrivo: unsent text cannot be kept on this computer: " << error->description << std::endl;
        files.journalFailure = *error;
        return;
    }
    files.journal = std::get<std::shared_ptr<DraftJournal>>(opened);
    if (const auto &aside = files.journal->setAside()) {
        std::cerr << "Scrivo: the journal of unsent text could not be opened (" << aside->reason.description
                  << "); it was moved to " << aside->path.toStdString() << " and a new one made." << std::endl;
    }
    for (const auto &aside : files.journal->entriesSetAside()) {
        std::cerr << "Scrivo: unsent text in the journal could not be read (" << aside.reason.description
                  << "); it was not sent, and is kept in " << aside.path.toStdString() << "." << std::endl;
    }
}

// What could not be read is said where the author looks at the start, once:
// the next start has it aside already.
void sayWhatWasSetAside(const DraftJournal &journal, MainWindow &window)
{
    std::vector<DraftJournal::SetAside> asides = journal.entriesSetAside();
    if (const auto &aside = journal.setAside())
        asides.insert(asides.begin(), *aside);
    for (const auto &aside : asides)
        window.sayUnsavedTextIsUnreadable(aside.path, QString::fromStdString(aside.reason.description));
}

} // namespace

int runScrivo(int argc, char **argv) { return runScrivo(argc, argv, {}); }

int runScrivo(int argc, char **argv, const std::function<void(MainWindow &)> &started)
{
    // Before anything is allocated on the threads that follow.
    platform::FreedMemory::boundHeldMemory();
    // The data folder is named after the program.
    QApplication::setApplicationName(QStringLiteral("Scrivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Scrivo"));
    // Ties the window to its launcher entry (Wayland's app id; on X11 the
    // window class "Scrivo" comes from the application name).
    QGuiApplication::setDesktopFileName(QStringLiteral("scrivo"));
    const QString folder = PersistentContainer::defaultDirectory();

    // One program per data folder; a second start hands over to the first.
    // The claim needs no display, so a start that hands over never opens one.
    // A folder that cannot be written holds no store to share (each run's is
    // in memory), so nothing is claimed there, and a lock an earlier run left
    // in it cannot stop the start.
    std::unique_ptr<SingleInstance> instance;
    bool othersRunning = false;
    if (!folder.isEmpty() && !makePrivateFolder(folder)) {
        auto claim = SingleInstance::claim(folder);
        if (auto *running = std::get_if<SingleInstance::AlreadyRunning>(&claim)) {
            if (running->raised) {
                std::cerr << "Scrivo is already running; its window has been brought to the front." << std::endl;
                return EXIT_SUCCESS;
            }
            othersRunning = true;
        }
        if (auto *owned = std::get_if<std::unique_ptr<SingleInstance>>(&claim))
            instance = std::move(*owned);
    }

    // The font configuration, the store and the journal beside it need no
    // display either: they are read on threads of their own while the
    // application connects to it and the window is built.
    auto fontConfiguration = StartupWarmUp::readFontConfiguration();
    std::future<DataFiles> filesOpening;
    if (!othersRunning) {
        filesOpening = std::async(std::launch::async, [folder] {
            DataFiles files{PersistentContainer::openStoreFile(folder), nullptr, std::nullopt};
            // Without the store the program ends, and says why. A store in
            // memory still has the journal where the folder allows it.
            if (folder.isEmpty())
                files.journalFailure = PlatformError{"posix", 0, "No data folder is known"};
            else if (std::holds_alternative<std::unique_ptr<SqliteStore>>(files.store.opened))
                openJournal(folder, files);
            return files;
        });
    }

    QApplication app(argc, argv);
    const StartupWarmUp warmUp(fontConfiguration);
    // Its socket notifiers go before the application they are registered with.
    const auto releaseClaim = qScopeGuard([&instance] { instance.reset(); });
    if (othersRunning) {
        reportStartFailure(QStringLiteral("Scrivo is already running."), windowsReachTheUser());
        return EXIT_FAILURE;
    }
    if (instance)
        instance->startListening();
    QApplication::setWindowIcon(programIcon());
    // Made here so that its wake-up is watched from the main thread at once.
    rx::MainScheduler::instance();

    // From here on, what the first window does not show waits until it has
    // been drawn.
    FirstShow::hold();
    PersistentContainerOptions options;
    options.readSessionsLater = true;
    DataFiles files = filesOpening.get();
    auto loaded = PersistentContainer::load(options, std::move(files.store));
    if (auto *failure = std::get_if<StoreLoadError>(&loaded)) {
        // Nothing can be shown or saved without the store.
        reportStartFailure(QString::fromStdString(failure->message()), windowsReachTheUser());
        return EXIT_FAILURE;
    }
    auto container = std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    ManagedObjectContext &context = container->viewContext();
    // The keyring (and its prompt, if it is locked) comes once the window is
    // up, ahead of the pages' first requests, which wait behind it.
    FirstShow::after(&app, [store = container.get()] { store->readDeferredSessions(); });
    const auto journal = files.journal;
    DraftJournal::setProcess(journal);
    if (journal)
        JournalHealth::instance().follow(journal);
    else if (files.journalFailure)
        JournalHealth::instance().setUnavailable(*files.journalFailure);

    MainWindow::Hooks hooks;
    hooks.openSettings = [&context] { SettingsWindow::showSingleton(context); };
    MainWindow window(context, std::move(hooks));
    if (const auto &because = container->inMemoryBecause()) {
        // The author can still log in and write; the window says what does
        // not last, for the whole run.
        std::cerr << "Scrivo: nothing can be stored on this computer (" << *because
                  << "); the log-in and the settings last until the program ends." << std::endl;
        window.sayNothingIsStored(QString::fromStdString(*because));
    }
    if (journal)
        sayWhatWasSetAside(*journal, window);
    auto *saveBeforeQuit = new SaveBeforeQuit(&window); // owned by the window
    // A signal to end and the session's end take the road of Quit, without
    // a question: nobody may be there to answer it.
    auto *quitSignals = new QuitSignals(&app);
    QObject::connect(quitSignals, &QuitSignals::quitRequested, saveBeforeQuit, &SaveBeforeQuit::quitWithoutAsking);
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) { saveBeforeSessionEnds(); });
#endif
    if (journal) {
        // Its first request needs the session and libcurl: after the first
        // window. The text stays in the journal until then.
        FirstShow::after(&window, [journal, &window] { window.recoverUnsentText(journal); });
    }
    window.show();
    if (started)
        started(window);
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
    // What is still on its way to the journal is on disk before the program ends.
    if (journal)
        journal->flush();
    DraftJournal::setProcess(nullptr);
    return status;
}

} // namespace scrivo
