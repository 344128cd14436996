// Takes screenshots of the whole screen with the program's main window
// against the local fake service: the first-run walkthrough, logged out,
// logged in, the account page with its details, the same after another
// highlight colour was chosen, the publish sheet, a post in the editor in
// every editor font, and the grid of ready-made buttons.
// Usage: scrivo-screenshots OUTPUT_FOLDER (scripts/screenshots runs it under
// Xvfb with a window manager).

#include "support/DemoPublication.h"
#include "support/DraftRoutes.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/PersistentContainer.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/App/MainWindow.h"
#include "Shared/App/OpenPost.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/EditorPage/ButtonInsertSheet.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/PublishPage/RemoteImageView.h"
#include "Shared/SettingsPage/SettingsPageStore.h"
#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"
#include "Shared/Views/BusyButton.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace scrivo;
using namespace scrivo::testing;

namespace {

// The whole screen, so that the window manager's frame, the sheets and
// anything that does not fit are seen as a user would see them.
bool save(const QDir &folder, const QString &name)
{
    QTest::qWait(300); // let layouts and pending paints settle
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file)) {
        std::cerr << "could not write " << file.toStdString() << std::endl;
        return false;
    }
    std::cout << file.toStdString() << std::endl;
    return true;
}

// A small picture with something to recognise in it.
QByteArray leadImagePng()
{
    QImage image(QSize(640, 320), QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(250, 180, 90));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 240, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRect(300, 110, 40, 210);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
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
    DemoPublication publication;
    publication.install(fake);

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
    MainWindow window(context, {});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // A first start: the walkthrough over the logged-out page.
    if (!QTest::qWaitFor([&] { return window.layoutView()->walkthroughSheet() != nullptr; }, 15000)) {
        std::cerr << "the walkthrough did not open" << std::endl;
        return 1;
    }
    auto *sheet = qobject_cast<StartupWalkthroughSheet *>(window.layoutView()->walkthroughSheet());
    bool ok = save(folder, QStringLiteral("0-walkthrough"));
    // A keyboard user moves on to the finishing arrow with Tab.
    QApplication::setActiveWindow(sheet);
    sheet->doneButton()->setFocus();
    QTest::keyClick(sheet->doneButton(), Qt::Key_Tab);
    ok = save(folder, QStringLiteral("0-walkthrough-arrow")) && ok;
    sheet->doneButton()->click();
    ok = save(folder, QStringLiteral("1-logged-out")) && ok;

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
    auto *drafts = qobject_cast<DraftsPageView *>(window.layoutView()->middlePage());
    if (!drafts || !QTest::qWaitFor([&] { return !drafts->store()->loading(); }, 15000)) {
        std::cerr << "the drafts did not load" << std::endl;
        return 1;
    }
    ok = save(folder, QStringLiteral("2-logged-in")) && ok;

    window.layoutView()->setSelection(MainLayout::accountTag);
    auto *accountPage = qobject_cast<AccountPageView *>(window.layoutView()->middlePage());
    if (!accountPage
        || !QTest::qWaitFor([&] { return accountPage->store()->accountDetails().has_value(); }, 15000)) {
        std::cerr << "the account details did not load" << std::endl;
        return 1;
    }
    ok = save(folder, QStringLiteral("3-account-details")) && ok;

    // Another highlight colour, chosen as the settings window chooses it.
    SettingsPageStore settings(context);
    settings.update([](AppConfig &config) { config.setHighlightColor(HighlightColors::green()); });
    ok = save(folder, QStringLiteral("4-account-details-green")) && ok;

    // The publish sheet for a scheduled post with a lead image.
    fake.on("GET", "/image/lead.png", Reply::text(200, leadImagePng().toStdString(), "image/png"));
    auto scheduled = sampleDraftDetails(12);
    scheduled["cover_image"] = "https://cdn.plumeway.test/image/lead.png";
    scheduled["scheduled_at"] = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODateWithMs).toStdString();
    scheduled["social_title"] = "Letters from the lighthouse";
    PublishSheet publish({context, window.currentAccount(), window.settingsWatcher()}, PlumewayDraftDetails::fromJson(scheduled),
                         &window);
    publish.show();
    auto *leadImage = publish.page()->content()->leadImageView();
    if (!QTest::qWaitForWindowExposed(&publish)
        || !QTest::qWaitFor([&] { return !leadImage->image().isNull(); }, 15000)) {
        std::cerr << "the publish sheet did not show its lead image" << std::endl;
        return 1;
    }
    ok = save(folder, QStringLiteral("5-publish-sheet")) && ok;
    publish.close();

    // A post without a lead image, published now: the confirmation over the form.
    PublishSheet publishNow({context, window.currentAccount(), window.settingsWatcher()},
                            PlumewayDraftDetails::fromJson(sampleDraftDetails(102)), &window);
    publishNow.show();
    if (!QTest::qWaitForWindowExposed(&publishNow)) {
        std::cerr << "the second publish sheet did not show" << std::endl;
        return 1;
    }
    ok = save(folder, QStringLiteral("5b-publish-sheet-new")) && ok;
    publishNow.page()->content()->publishButton()->click();
    if (!QTest::qWaitFor([&] { return publishNow.page()->publishOverlayVisible(); }, 15000)) {
        std::cerr << "the post was not published" << std::endl;
        return 1;
    }
    ok = save(folder, QStringLiteral("5c-published")) && ok;

    // A post in the editor with the cursor in a word, in every editor font.
    const std::string markdown =
        "# Letters from the lighthouse\n\nThe **fog** came in at six, and with it the *first* ships of the "
        "season. Notes for [the harbour log](https://example.org/log):\n\n- lamp trimmed\n- `fuel` at 80%\n"
        "1. write to the keeper\n\n> The sea does not hurry.\n\n---\n";
    auto post = sampleDraftDetails(900);
    post["draft_title"] = "Letters from the lighthouse";
    post["draft_subtitle"] = "A week of fog and ships";
    post["draft_body"] =
        std::get<std::string>(MarkdownTransformer::markdownToJSON({"demo", "sid"}, markdown));
    fake.on("GET", "/api/v1/drafts/900", Reply::json(200, post.dump()));
    window.layoutView()->setSelection(MainLayout::postsTag);
    window.layoutView()->post().open(900);
    EditorPageView *editor = window.layoutView()->editorPage();
    if (!editor || !QTest::qWaitFor([&] { return !editor->readOnly() && !editor->textArea()->markdown().isEmpty(); },
                                    15000)) {
        std::cerr << "the post did not open in the editor" << std::endl;
        return 1;
    }
    editor->textArea()->setFocus();
    editor->textArea()->setSelection({50, 0});
    for (EditorFont font : allEditorFonts) {
        settings.update([font](AppConfig &config) { config.setEditorFont_(std::string(rawValue(font))); });
        QTest::qWait(200);
        ok = save(folder, QStringLiteral("6-editor-%1").arg(QString::fromUtf8(rawValue(font).data()))) && ok;
    }

    // The grid of ready-made buttons, as the "Format" menu opens it.
    editor->showButtonMenu();
    if (!editor->buttonMenu() || !QTest::qWaitForWindowExposed(editor->buttonMenu()))
        return 1;
    ok = save(folder, QStringLiteral("7-insert-button-grid")) && ok;
    return ok ? 0 : 1;
}
