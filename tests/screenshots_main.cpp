// Takes screenshots of the program's main window against the local fake
// service: logged out, logged in, and the account page with its details.
// Usage: scrivo-screenshots OUTPUT_FOLDER (scripts/screenshots runs it under
// Xvfb).

#include "support/DraftRoutes.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/PersistentContainer.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/MainWindow.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace scrivo;
using namespace scrivo::testing;

namespace {

bool save(QWidget &window, const QDir &folder, const QString &name)
{
    QTest::qWait(300); // let layouts and pending paints settle
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(file)) {
        std::cerr << "could not write " << file.toStdString() << std::endl;
        return false;
    }
    std::cout << file.toStdString() << std::endl;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivo"));
    if (argc != 2) {
        std::cerr << "usage: scrivo-screenshots OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    FakeService fake;
    fake.start();
    ServiceHost::setForTesting("plumeway.test", fake.connectTo(), fake.caFile());
    LoginAccount demo;
    addLoginRoutes(fake, demo);
    addDraftRoutes(fake);

    QTemporaryDir data;
    PersistentContainerOptions options;
    options.directory = data.path();
    options.trySecretService = false;
    auto loaded = PersistentContainer::load(options);
    if (auto *failure = std::get_if<StoreLoadError>(&loaded)) {
        std::cerr << failure->message() << std::endl;
        return 1;
    }
    auto container = std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    ManagedObjectContext &context = container->viewContext();
    // The walkthrough has its own screenshots; here it would hide the window.
    context.insertAppConfig()->setStartupWalkthroughDone(true);
    (void)context.save();

    MainWindow window(context, {});
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    bool ok = save(window, folder, QStringLiteral("1-logged-out"));

    auto *page = qobject_cast<AccountPageView *>(window.layoutView()->middlePage());
    if (!page || !page->loginView())
        return 1;
    LoginFormView *form = page->loginView()->form();
    form->emailField()->setText(QString::fromStdString(demo.email));
    form->passwordField()->setText(QString::fromStdString(demo.password));
    form->loginButton()->button()->click();
    if (!QTest::qWaitFor([&] { return window.layoutView()->loggedIn(); }, 15000)) {
        std::cerr << "the login did not finish" << std::endl;
        return 1;
    }
    ok = save(window, folder, QStringLiteral("2-logged-in")) && ok;

    window.layoutView()->setSelection(MainLayout::accountTag);
    auto *accountPage = qobject_cast<AccountPageView *>(window.layoutView()->middlePage());
    if (!accountPage
        || !QTest::qWaitFor([&] { return accountPage->store()->accountDetails().has_value(); }, 15000)) {
        std::cerr << "the account details did not load" << std::endl;
        return 1;
    }
    ok = save(window, folder, QStringLiteral("3-account-details")) && ok;
    return ok ? 0 : 1;
}
