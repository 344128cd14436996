#include "support/RoadFixture.h"

#include "Model/Account.h"
#include "Model/DraftJournal.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/AccountPage/LoginButton.h"
#include "Shared/AccountPage/LoginFormView.h"
#include "Shared/AccountPage/LoginView.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/App/JournalRecovery.h"
#include "Shared/App/RecoveryQuestionBox.h"
#include "Shared/App/NoPostSelected.h"
#include "Shared/App/OpenPost.h"
#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/EditorPage/DraftSettingsView.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/EditorPage/NetworkReturn.h"
#include "Shared/Leaving/LeavingQuestionBox.h"
#include "Shared/Leaving/SaveBeforeQuit.h"
#include "Shared/EditorPage/SaveIndicatorView.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/BigAlertOverlay.h"
#include "Shared/Views/BusyButton.h"

#include <atomic>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <ctime>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class WholeRoadTest : public RoadTest {
protected:
    void SetUp() override
    {
        // Dates in the list are shown in the user's zone and language: fix both.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        RoadTest::SetUp();
    }

    void TearDown() override
    {
        RoadTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    MainLayout &layout() { return *window->layoutView(); }
    DraftsPageView *draftsPage() { return qobject_cast<DraftsPageView *>(layout().middlePage()); }
    AccountPageView *accountPage() { return qobject_cast<AccountPageView *>(layout().middlePage()); }

    bool draftsLoaded()
    {
        return draftsPage() && !draftsPage()->store()->loading() && !draftsPage()->showsProgress();
    }

    // What the list shows: each row's title and date line.
    std::vector<std::string> shownRows()
    {
        std::vector<std::string> rows;
        const DraftListModel *model = draftsPage()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            rows.push_back(index.data(DraftListModel::TitleRole).toString().toStdString() + " | Updated "
                           + index.data(DraftListModel::DateTextRole).toString().toStdString());
        }
        return rows;
    }

    void clickTab(int tab)
    {
        QTabBar *tabs = draftsPage()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    }

    void clickToolbarButton(QAction *action)
    {
        for (auto *button : draftsPage()->findChildren<QToolButton *>())
            if (button->defaultAction() == action) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button for " << action->text().toStdString();
    }

    void clickRow(int row)
    {
        QListView *list = draftsPage()->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }

    // Requests of the editors and the list since `from`: the account
    // details that every save fetches first are left out.
    std::vector<std::string> postRequestsSince(std::size_t from) const
    {
        auto lines = requestsSince(from);
        std::erase_if(lines, [](const std::string &line) { return line.find("/api/v1/drafts") == std::string::npos; });
        return lines;
    }

    // The body of the first request to `target` since `from`.
    nlohmann::json bodySentTo(const std::string &target, std::size_t from) const
    {
        const auto all = fake.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].target() == target)
                return nlohmann::json::parse(all[i].body, nullptr, false);
        return nullptr;
    }

    static QAbstractButton *buttonOf(QMessageBox &box, const QString &text)
    {
        for (auto *button : box.buttons())
            if (button->text().remove(QLatin1Char('&')) == text)
                return button;
        return nullptr;
    }

    EditorPageView *editor() { return layout().editorPage(); }

    bool editorReady()
    {
        return editor() && editor()->isVisible() && !editor()->readOnly() && !editor()->store()->savingDraft();
    }

    // What the editor shows: title, subtitle and the body's Markdown.
    std::vector<std::string> editorShows()
    {
        return {editor()->titleField()->text().toStdString(), editor()->subtitleField()->text().toStdString(),
                editor()->textArea()->markdown().toStdString()};
    }

    // Ends the typing pause on the editors' virtual clock: a moment before
    // its end nothing is sent, at its end the save starts.
    void endTypingPause()
    {
        const std::size_t before = fake.requestCount();
        typingPause->advanceBy(std::chrono::milliseconds(2999));
        // A save starts when the pause ends, or not at all: no later request can be one.
        EXPECT_FALSE(editor()->store()->savingDraft()) << "saved before the pause ended";
        EXPECT_EQ(postRequestsSince(before), std::vector<std::string>{}) << "saved before the pause ended";
        typingPause->advanceBy(std::chrono::milliseconds(1));
    }

    void typeTitle(const QString &title)
    {
        QLineEdit *field = editor()->titleField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, title);
    }

    // Types at the end of the body, starting a new paragraph.
    void typeParagraph(const QString &text)
    {
        MarkdownEditorView *area = editor()->textArea();
        QTest::mouseClick(area->viewport(), Qt::LeftButton);
        area->moveCursor(QTextCursor::End);
        // A loaded body ends with its last line's break.
        if (!area->markdown().isEmpty() && !area->markdown().endsWith(QLatin1Char('\n')))
            QTest::keyClick(area, Qt::Key_Return);
        if (!area->markdown().isEmpty())
            QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClicks(area, text);
    }

    // The titles the list shows on `tab`, once it has loaded.
    std::vector<std::string> titlesIn(int tab)
    {
        clickTab(tab);
        EXPECT_TRUE(waitFor([&] { return draftsLoaded(); }));
        std::vector<std::string> titles;
        for (const auto &row : shownRows())
            titles.push_back(row.substr(0, row.find(" | ")));
        return titles;
    }

    // Opens the publish sheet from the editor's toolbar, its answers and its
    // closing on the sheet's virtual clock.
    PublishSettingsPageViewContent *openPublishSheet()
    {
        PublishSheet::Options options;
        options.mainScheduler = sheetClock;
        editor()->setPublishSheetOptions(options);
        QTest::mouseClick(editor()->toolbar()->publishButton(), Qt::LeftButton);
        if (!waitFor([&] { return editor()->publishSheet() && editor()->publishSheet()->isVisible(); }))
            return nullptr;
        return editor()->publishSheet()->page()->content();
    }

    // Publishes from the open sheet and runs its clock until the overlay
    // appears; gives the overlay's text, empty when it never came.
    QString publishFromSheet()
    {
        PublishSettingsPageView *page = editor()->publishSheet()->page();
        QTest::mouseClick(page->content()->publishButton(), Qt::LeftButton);
        const bool shown = waitFor([&] {
            sheetClock->runDue();
            return page->publishOverlayVisible();
        });
        return shown ? page->overlay()->findChildren<QLabel *>().last()->text() : QString();
    }

    // What a publish or schedule from the sheet sends: the editor's save
    // first, then the step, and the list reloads.
    static std::vector<std::string> sheetRequests(std::int64_t id, const std::string &step)
    {
        const std::string post = "/api/v1/drafts/" + std::to_string(id);
        // The save reads the post's version in the list first.
        const std::string list = "GET /api/v1/drafts?&filter=draft&offset=0&limit=40";
        return {list, "PUT " + post, "POST " + post + "/" + step, list};
    }

    // Two seconds after the post went out the sheet closes itself, not before.
    void expectSheetClosesItself()
    {
        sheetClock->advanceBy(std::chrono::milliseconds(1999));
        EXPECT_NE(editor()->publishSheet(), nullptr) << "closed before its time";
        sheetClock->advanceBy(std::chrono::milliseconds(1));
        EXPECT_TRUE(waitFor([&] { return !editor()->publishSheet(); }));
    }

    std::shared_ptr<rx::VirtualScheduler> typingPause = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<rx::VirtualScheduler> sheetClock = std::make_shared<rx::VirtualScheduler>();

    // Shows the window, with the editors' typing pause on the test's clock,
    // and logs in.
    void logInToEdit()
    {
        showWindow();
        EditorPageStore::Options editorOptions;
        editorOptions.pauseTimer = typingPause;
        layout().post().setEditorOptions(editorOptions);
        logIn();
        ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    }

    // ... and opens the first post of the list.
    void openFirstPost()
    {
        ASSERT_NO_FATAL_FAILURE(logInToEdit());
        clickRow(0);
        ASSERT_TRUE(waitFor([&] { return editorReady(); }));
    }

    // The journal as the next start opens it, after an earlier run left `entries` in it.
    std::shared_ptr<DraftJournal> journalLeftWith(const std::vector<JournalEntry> &entries)
    {
        {
            auto opened = DraftJournal::open(dir.filePath("data"));
            if (!std::holds_alternative<std::shared_ptr<DraftJournal>>(opened))
                return nullptr;
            auto earlier = std::get<std::shared_ptr<DraftJournal>>(opened);
            for (const auto &entry : entries)
                earlier->put(entry);
            earlier->flush();
        }
        auto opened = DraftJournal::open(dir.filePath("data"));
        return std::holds_alternative<std::shared_ptr<DraftJournal>>(opened)
                   ? std::get<std::shared_ptr<DraftJournal>>(opened)
                   : nullptr;
    }

    // Text for the unchanged second post of the publication.
    const JournalEntry leftFor102{"left-102", "tinyletter", 42, 102, "Why we write by hand first", "",
                                  "Paper forgives. The screen remembers everything. Then the power went.",
                                  "2024-04-10T17:42:10.500Z"};

    void logIn()
    {
        LoginFormView *form = accountPage()->loginView()->form();
        QTest::keyClicks(form->emailField(), QString::fromStdString(writer.email));
        QTest::keyClicks(form->passwordField(), QString::fromStdString(writer.password));
        QTest::mouseClick(form->loginButton()->button(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(WholeRoadTest, LogInListDeleteAndLogOut)
{
    showWindow();
    ASSERT_NE(accountPage(), nullptr);
    ASSERT_NE(accountPage()->loginView(), nullptr);
    EXPECT_FALSE(layout().sidebar()->item(0)->flags().testFlag(Qt::ItemIsEnabled));
    screenshot("01-logged-out");

    // Log in with the form.
    logIn();
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    auto requests = requestsSince(0);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "POST /api/v1/login");
    // One load of the list, by the page the login opened.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string &line) { return line.starts_with("GET /api/v1/drafts"); }),
              1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /api/v1/drafts?&filter=draft&offset=0&limit=40"), 1);
    EXPECT_EQ(draftsPage()->title(), "Drafts");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Notes from the spring market | Updated Apr 12, 8:15 AM",
                                                     "Why we write by hand first | Updated Apr 10, 5:42 PM",
                                                     "Reader questions, April | Updated Apr 3, 9:05 AM"}));
    EXPECT_EQ(layout().placeholder()->titleText(), "Ready when you are.");
    screenshot("02-drafts");

    // The other tabs, and the order flipped.
    std::size_t seen = fake.requestCount();
    clickTab(DraftsPageView::publishedTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(draftsPage()->title(), "Published");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"A winter walk | Updated Feb 20, 8:00 AM",
                                                     "Welcome to the letter | Updated Jan 15, 8:00 AM"}));
    screenshot("03-published");
    clickToolbarButton(draftsPage()->sortAction());
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Welcome to the letter | Updated Jan 15, 8:00 AM",
                                                     "A winter walk | Updated Feb 20, 8:00 AM"}));
    clickTab(DraftsPageView::scheduledTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"The summer issue | Updated Jun 1, 7:00 AM"}));
    screenshot("04-scheduled-oldest-first");
    clickToolbarButton(draftsPage()->sortAction());
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    clickTab(DraftsPageView::draftsTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    // Only the list's requests: the account details that the login asked
    // for may still be on their way.
    auto listRequests = requestsSince(seen);
    std::erase_if(listRequests, [](const std::string &line) { return !line.starts_with("GET /api/v1/drafts"); });
    EXPECT_EQ(listRequests, (std::vector<std::string>{
                                       "GET /api/v1/drafts?&filter=published&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=published&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=scheduled&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=scheduled&offset=0&limit=40",
                                       "GET /api/v1/drafts?&filter=draft&offset=0&limit=40",
                                   }));

    // Delete a post from the list, after the question.
    seen = fake.requestCount();
    clickRow(1);
    // The open's request and the delete travel on connections of their own:
    // the author's Delete comes after the service has seen the open.
    ASSERT_TRUE(waitFor([&] { return !requestsSince(seen).empty(); }));
    QTest::keyClick(draftsPage()->listView(), Qt::Key_Delete);
    QMessageBox *question = draftsPage()->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Delete post?");
    screenshot("05-delete-question");
    QAbstractButton *confirm = nullptr;
    for (auto *button : question->buttons())
        if (button->text() == "Delete")
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Notes from the spring market | Updated Apr 12, 8:15 AM",
                                                     "Reader questions, April | Updated Apr 3, 9:05 AM"}));
    ASSERT_TRUE(waitFor([&] { return !publication->post(102).has_value(); }));
    // Choosing the row opened it; deleting it closed its editor.
    EXPECT_EQ(requestsSince(seen), (std::vector<std::string>{"GET /api/v1/drafts/102", "DELETE /api/v1/drafts/102"}));
    EXPECT_EQ(layout().editorPage(), nullptr);
    EXPECT_EQ(layout().placeholder()->titleText(), "Ready when you are.");
    screenshot("06-deleted");

    // Log out from the account page.
    layout().setSelection(MainLayout::accountTag);
    ASSERT_NE(accountPage(), nullptr);
    ASSERT_TRUE(waitFor([&] { return accountPage()->detailsView() && accountPage()->store()->accountDetails(); }));
    screenshot("07-account");
    QTest::mouseClick(accountPage()->detailsView()->logoutButton(), Qt::LeftButton);
    QMessageBox *logOut = accountPage()->detailsView()->logoutQuestion();
    ASSERT_NE(logOut, nullptr);
    auto *confirmLogOut = logOut->findChild<QPushButton *>("confirmLogOut");
    ASSERT_NE(confirmLogOut, nullptr);
    QTest::mouseClick(confirmLogOut, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return accountPage() && accountPage()->loginView(); }));
    EXPECT_TRUE(container->viewContext().fetchAccounts().objects.empty());
    EXPECT_FALSE(layout().loggedIn());
    EXPECT_FALSE(window->postsAction()->isEnabled());
    EXPECT_EQ(layout().placeholder()->titleText(), "Log in to continue");
    EXPECT_FALSE(window->appViewModel()->hasError()) << window->appViewModel()->errorTitle().toStdString();
    screenshot("08-logged-out-again");
}

TEST_F(WholeRoadTest, OpenWriteSavePublishScheduleAndDeleteFromTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(logInToEdit());
    ASSERT_EQ(shownRows().front(), "Notes from the spring market | Updated Apr 12, 8:15 AM");

    // Open a post: the editor in the detail column loads it.
    std::size_t seen = fake.requestCount();
    clickRow(0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->draftID(), 101);
    ASSERT_TRUE(waitFor([&] { return editorReady(); }));
    EXPECT_EQ(editorShows(), (std::vector<std::string>{"Notes from the spring market",
                                                       "What the stalls taught me about patience",
                                                       "The first stall opens at **six**, long before the coffee is "
                                                       "ready.\n\n## Three things to bring\n\n- A basket that "
                                                       "folds\n- Small change\n- Time to listen\n\nMore next week, "
                                                       "*weather permitting*.\n"}));
    EXPECT_EQ(postRequestsSince(seen), (std::vector<std::string>{"GET /api/v1/drafts/101"}));
    EXPECT_EQ(editor()->toolbar()->saveIndicator()->statusText(), "Saved at 8:15 AM");
    screenshot("09-opened");

    // Type a new title and a paragraph; the save waits for the pause.
    seen = fake.requestCount();
    typeTitle("Notes from the autumn market");
    typeParagraph("The apples are back.");
    EXPECT_TRUE(editor()->store()->hasUnsavedChanges());
    screenshot("10-typed");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] { return !editor()->store()->hasUnsavedChanges() && editorReady(); }));
    const auto saved = publication->post(101);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["draft_title"], "Notes from the autumn market");
    EXPECT_NE((*saved)["draft_body"].get<std::string>().find("The apples are back."), std::string::npos);
    EXPECT_EQ(editor()->toolbar()->saveIndicator()->statusText(), "Saved at 9:01 AM");
    // The list follows without being asked, and keeps the post chosen.
    ASSERT_TRUE(waitFor([&] { return shownRows().front() == "Notes from the autumn market | Updated May 1, 9:01 AM"; }));
    // Right before its save the editor reads the post's version (was it
    // changed elsewhere?) from the post's row in the drafts list, which shows
    // the version it loaded: the post's whole text is not read again. The
    // list takes the row from the save's answer.
    EXPECT_EQ(postRequestsSince(seen), (std::vector<std::string>{"GET /api/v1/drafts?&filter=draft&offset=0&limit=40",
                                                                 "PUT /api/v1/drafts/101"}));
    EXPECT_FALSE(draftsPage()->showsProgress());
    EXPECT_EQ(draftsPage()->listView()->currentIndex().row(), 0);
    EXPECT_EQ(draftsPage()->listView()->selectionModel()->selectedRows().size(), 1);
    screenshot("11-saved");

    // A new post: created by its first save, then listed and chosen.
    seen = fake.requestCount();
    clickToolbarButton(draftsPage()->createAction());
    ASSERT_TRUE(waitFor([&] { return editorReady() && !editor()->draftID(); }));
    EXPECT_EQ(editorShows(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(editor()->toolbar()->saveIndicator()->statusText(), "Draft unsaved");
    typeTitle("A fresh start");
    typeParagraph("Hello, readers.");
    screenshot("12-new-post");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] { return !editor()->store()->hasUnsavedChanges() && editorReady(); }));
    const std::int64_t created = editor()->store()->draftDetails().id;
    ASSERT_GE(created, 0);
    ASSERT_TRUE(waitFor([&] { return shownRows().front() == "A fresh start | Updated May 1, 9:02 AM"; }));
    // The posts there before the create are read first: none of them can
    // be what it makes.
    EXPECT_EQ(postRequestsSince(seen),
              (std::vector<std::string>{"GET /api/v1/drafts?&filter=draft&offset=0&limit=40", "POST /api/v1/drafts"}));
    EXPECT_EQ(draftsPage()->openDraftID(), created);
    EXPECT_EQ(draftsPage()->listView()->currentIndex().row(), 0);
    EXPECT_EQ(shownRows().size(), 4u);
    screenshot("13-new-post-saved");

    // Delete it from the post settings: the editor closes and the list drops it.
    seen = fake.requestCount();
    editor()->toolbar()->settingsButton()->click();
    ASSERT_NE(editor()->postSettings(), nullptr);
    editor()->postSettings()->deleteButton()->click();
    QMessageBox *question = editor()->postSettings()->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Delete post?");
    screenshot("14-delete-in-editor");
    buttonOf(*question, "Delete")->click();
    ASSERT_TRUE(waitFor([&] { return editor() == nullptr && shownRows().size() == 3; }));
    EXPECT_FALSE(publication->post(created).has_value());
    EXPECT_EQ(shownRows().front(), "Notes from the autumn market | Updated May 1, 9:01 AM");
    EXPECT_EQ(postRequestsSince(seen),
              (std::vector<std::string>{"DELETE /api/v1/drafts/" + std::to_string(created),
                                        "GET /api/v1/drafts?&filter=draft&offset=0&limit=40"}));
    EXPECT_EQ(layout().placeholder()->titleText(), "Ready when you are.");
    screenshot("15-deleted-in-editor");

    // Publish the post saved before, e-mailing the readers: the sheet saves
    // it, publishes it, says so and closes; the post leaves the drafts.
    clickRow(0);
    ASSERT_TRUE(waitFor([&] { return editorReady() && editor()->draftID() == 101; }));
    seen = fake.requestCount();
    PublishSettingsPageViewContent *sheet = openPublishSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->sendEmailToggle()->isChecked());
    EXPECT_EQ(sheet->publishButton()->text(), "Send to everyone now");
    screenshot("16-publish-sheet");
    EXPECT_EQ(publishFromSheet(), "Published");
    ASSERT_TRUE(waitFor([&] { return shownRows().size() == 2; }));
    EXPECT_EQ(postRequestsSince(seen), sheetRequests(101, "publish"));
    EXPECT_EQ(bodySentTo("/api/v1/drafts/101/publish", seen)["send"], true);
    const auto published = publication->post(101);
    EXPECT_TRUE(published->value("is_published", false));
    EXPECT_EQ((*published)["title"], "Notes from the autumn market");
    EXPECT_EQ((*published)["email_sent_at"], "2025-05-01T09:04:00.000Z");
    screenshot("17-published");
    expectSheetClosesItself();
    EXPECT_EQ(titlesIn(DraftsPageView::publishedTab),
              (std::vector<std::string>{"Notes from the autumn market", "A winter walk", "Welcome to the letter"}));
    EXPECT_EQ(shownRows().front(), "Notes from the autumn market | Updated May 1, 9:04 AM");
    screenshot("18-published-tab");

    // Schedule another post for a chosen time: it shows among the scheduled
    // posts with that time.
    EXPECT_EQ(titlesIn(DraftsPageView::draftsTab),
              (std::vector<std::string>{"Why we write by hand first", "Reader questions, April"}));
    clickRow(0);
    ASSERT_TRUE(waitFor([&] { return editorReady() && editor()->draftID() == 102; }));
    seen = fake.requestCount();
    sheet = openPublishSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->scheduleToggle()->click();
    ASSERT_TRUE(sheet->scheduled());
    sheet->setScheduleTime(QDateTime(QDate(2030, 7, 1), QTime(9, 30), QTimeZone::utc()));
    EXPECT_EQ(sheet->publishButton()->text(), "Send to everyone on Jul 1, 9:30 AM");
    screenshot("19-schedule-sheet");
    EXPECT_EQ(publishFromSheet(), "Scheduled");
    ASSERT_TRUE(waitFor([&] { return shownRows().size() == 1; }));
    EXPECT_EQ(postRequestsSince(seen), sheetRequests(102, "schedule"));
    EXPECT_EQ(bodySentTo("/api/v1/drafts/102/schedule", seen),
              (nlohmann::json{{"should_send_email", true}, {"post_date", "2030-07-01T09:30:00Z"}}));
    screenshot("20-scheduled");
    expectSheetClosesItself();
    clickTab(DraftsPageView::scheduledTab);
    ASSERT_TRUE(waitFor([&] { return draftsLoaded(); }));
    // The service keeps the moment in its own form, which the list can read.
    EXPECT_EQ((*publication->post(102))["scheduled_at"], "2030-07-01T09:30:00.000Z");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Why we write by hand first | Updated Jul 1, 9:30 AM",
                                                     "The summer issue | Updated Jun 1, 7:00 AM"}));
    screenshot("21-scheduled-tab");

    // Log out: no editor and no list stay behind.
    clickRow(0);
    ASSERT_TRUE(waitFor([&] { return editorReady() && editor()->draftID() == 102; }));
    layout().setSelection(MainLayout::accountTag);
    ASSERT_TRUE(waitFor([&] { return accountPage() && accountPage()->detailsView(); }));
    QTest::mouseClick(accountPage()->detailsView()->logoutButton(), Qt::LeftButton);
    auto *confirmLogOut = accountPage()->detailsView()->logoutQuestion()->findChild<QPushButton *>("confirmLogOut");
    ASSERT_NE(confirmLogOut, nullptr);
    QTest::mouseClick(confirmLogOut, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return accountPage() && accountPage()->loginView() && editor() == nullptr; }));
    EXPECT_EQ(layout().placeholder()->titleText(), "Log in to continue");
    EXPECT_FALSE(window->appViewModel()->hasError()) << window->appViewModel()->errorTitle().toStdString();
    screenshot("22-logged-out");
}

TEST_F(WholeRoadTest, TypingThroughAnOutageLosesNothingAndSavesOnceTheServiceIsBack)
{
    ASSERT_NO_FATAL_FAILURE(openFirstPost());
    const std::int64_t open = editor()->store()->draftDetails().id;
    SaveIndicatorView *indicator = editor()->toolbar()->saveIndicator();
    MarkdownEditorView *area = editor()->textArea();
    QTest::mouseClick(area->viewport(), Qt::LeftButton);
    area->moveCursor(QTextCursor::End);
    const QString before = area->markdown();

    // The service answers 503 to everything for 20 s; the author types on,
    // pausing now and then long enough for a save to start and fail.
    fake.setOutage(scrivo::testing::Reply::json(503, R"({"error":"unavailable"})"));
    QString typed;
    int failedSaves = 0;
    for (int second = 0; second < 20; second += 4) {
        for (int key = 0; key < 8; ++key) {
            const char letter = char('a' + (second + key) % 26);
            QTest::keyClick(QApplication::focusWidget(), letter);
            typed += QLatin1Char(letter);
            typingPause->advanceBy(std::chrono::milliseconds(100));
        }
        typingPause->advanceBy(std::chrono::milliseconds(3200));
        ASSERT_TRUE(waitFor([&] { return editor()->store()->saveStatus().state == SaveStatus::State::notSaved; }));
        ++failedSaves;
        // No alert took the keyboard: the next keys still reach the text.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), area);
        EXPECT_FALSE(window->appViewModel()->hasError());
        EXPECT_EQ(indicator->statusText(), "Not saved");
        EXPECT_TRUE(editor()->problemBar()->isVisible());
        if (second == 8)
            screenshot("20-outage-not-saved");
    }
    EXPECT_EQ(area->markdown(), before + typed) << "every keystroke reached the text";
    EXPECT_GE(failedSaves, 5);

    // Choosing another post while the text cannot be saved keeps the editor,
    // and the list marks the post the editor shows.
    const int otherRow = draftsPage()->model()->rowOf(open) == 0 ? 1 : 0;
    clickRow(otherRow);
    ASSERT_TRUE(waitFor([&] { return editor()->store()->saveStatus().state == SaveStatus::State::notSaved; }));
    ASSERT_TRUE(answersHandled());
    EXPECT_EQ(editor()->store()->draftDetails().id, open);
    EXPECT_EQ(draftsPage()->openDraftID(), open);
    EXPECT_EQ(draftsPage()->listView()->currentIndex().row(), draftsPage()->model()->rowOf(open));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The service comes back: without another keystroke the text is saved.
    fake.setOutage(std::nullopt);
    // The clock moves only while no save is on its way, so that none runs
    // past its time limit for the test's sake.
    ASSERT_TRUE(waitFor([&] {
        if (editor()->store()->saveStatus().state == SaveStatus::State::notSaved)
            typingPause->advanceBy(std::chrono::seconds(1));
        return editor()->store()->saveStatus().state == SaveStatus::State::saved &&
               !editor()->store()->hasUnsavedChanges();
    }));
    EXPECT_TRUE(indicator->statusText().startsWith("Saved at ")) << indicator->statusText().toStdString();
    EXPECT_FALSE(editor()->problemBar()->isVisible());
    const auto saved = publication->post(open);
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE((*saved)["draft_body"].get<std::string>().find(typed.toStdString()), std::string::npos);
    EXPECT_FALSE(window->appViewModel()->hasError());
    screenshot("21-outage-saved");
}

TEST_F(WholeRoadTest, ANewPostWhoseFirstSaveIsAnsweredLateKeepsTheWholeTextInOnePostWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(logInToEdit());
    const auto before = publication->ids();
    // The service makes the post at once but its answer stays away until
    // long after the save's time limit.
    auto gate = std::make_shared<scrivo::testing::Gate>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    fake.on("POST", "/api/v1/drafts", [this, gate, first](const scrivo::testing::RecordedRequest &request) {
        auto reply = publication->create(request);
        return first->exchange(false) ? reply.heldBy(gate) : reply;
    });
    struct OpenAtEnd {
        std::shared_ptr<scrivo::testing::Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } openAtEnd{gate};
    const auto made = [&] {
        std::vector<std::int64_t> ids;
        for (auto id : publication->ids())
            if (std::ranges::find(before, id) == before.end())
                ids.push_back(id);
        return ids;
    };

    clickToolbarButton(draftsPage()->createAction());
    ASSERT_TRUE(waitFor([&] { return editorReady() && !editor()->draftID(); }));
    typeTitle("Slow service");
    typeParagraph("The first lines.");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] { return made().size() == 1; }));

    // The author types on past the limit and pauses again.
    typingPause->advanceBy(std::chrono::seconds(30));
    ASSERT_TRUE(waitFor([&] { return editor()->store()->saveStatus().state == SaveStatus::State::notSaved; }));
    typeParagraph("Written while the answer was away.");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] {
        return editor()->store()->saveStatus().state == SaveStatus::State::saved &&
               !editor()->store()->hasUnsavedChanges();
    }));
    // The create's answer comes at last: nothing is taken from it, and the
    // newest text is saved once more to the one post.
    gate->open();
    const auto putsTo = [&](std::int64_t id) {
        const auto lines = postRequestsSince(0);
        return std::count(lines.begin(), lines.end(), "PUT /api/v1/drafts/" + std::to_string(id));
    };
    ASSERT_TRUE(waitFor([&] { return putsTo(made().front()) == 2; })) << [&] {
        std::string all;
        for (const auto &line : requestsSince(0))
            all += line + "\n";
        return all;
    }();
    ASSERT_TRUE(waitFor([&] {
        return editor()->store()->saveStatus().state == SaveStatus::State::saved &&
               !editor()->store()->hasUnsavedChanges() && !editor()->store()->savingDraft();
    }));

    ASSERT_EQ(made().size(), 1u) << "one post";
    const auto post = publication->post(made().front());
    ASSERT_TRUE(post.has_value());
    const auto body = (*post)["draft_body"].get<std::string>();
    EXPECT_NE(body.find("The first lines."), std::string::npos);
    EXPECT_NE(body.find("Written while the answer was away."), std::string::npos);
    EXPECT_EQ(editor()->store()->draftDetails().id, made().front());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question";
    EXPECT_FALSE(editor()->store()->serviceVersion());
    EXPECT_FALSE(window->appViewModel()->hasError());
}

TEST_F(WholeRoadTest, APostChangedElsewhereIsNotOverwrittenWithoutAsking)
{
    ASSERT_NO_FATAL_FAILURE(openFirstPost());
    const std::int64_t open = editor()->store()->draftDetails().id;

    // Another program saves the post after it was opened here.
    publication->changeElsewhere(open, [](nlohmann::json &post) { post["draft_title"] = "Changed in another program"; });
    typeParagraph("Written here.");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] { return editor()->store()->saveStatus().state == SaveStatus::State::conflict; }));
    EXPECT_EQ((*publication->post(open))["draft_title"], "Changed in another program");
    EXPECT_TRUE(editor()->problemBar()->keepMineButton()->isVisible());
    EXPECT_TRUE(editor()->problemBar()->takeTheirsButton()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    screenshot("22-changed-elsewhere");

    QTest::mouseClick(editor()->problemBar()->keepMineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return editor()->store()->saveStatus().state == SaveStatus::State::saved &&
               !editor()->store()->hasUnsavedChanges();
    }));
    EXPECT_NE((*publication->post(open))["draft_body"].get<std::string>().find("Written here."), std::string::npos);
}

// An earlier run ended before its text reached the service: once the author
// is logged in, the text goes to its posts, and the list shows them as the
// service now holds them, the new post among them.
TEST_F(WholeRoadTest, TextAnEarlierRunLeftIsRecoveredAndTheListShowsItsPosts)
{
    auto journal = journalLeftWith({leftFor102, {"left-new", "tinyletter", 42, -1, "Typed before the crash", "", "Never saved before.", ""}});
    ASSERT_TRUE(journal);
    showWindow();
    window->recoverUnsentText(journal);
    logIn();
    ASSERT_TRUE(waitFor([&] { return window->appViewModel()->hasAlert(); }));
    // The posts are recovered side by side: in whichever order they end.
    auto said = window->appViewModel()->alertContent().split(QLatin1Char('\n'));
    said.sort();
    EXPECT_EQ(said, QStringList({"Recovered unsaved changes to “Typed before the crash”.",
                                 "Recovered unsaved changes to “Why we write by hand first”."}));
    const auto ids = publication->ids();
    ASSERT_EQ(ids.size(), scrivo::testing::DemoPublication::samplePosts().size() + 1);
    const std::int64_t created = *std::max_element(ids.begin(), ids.end());

    // The service's clock moved one minute per change: 09:01 and 09:02.
    ASSERT_TRUE(waitFor([&] {
        const int row = draftsPage()->model()->rowOf(created);
        return draftsLoaded() && row >= 0 && row <= 1;
    }));
    auto rows = shownRows();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> recovered(rows.begin(), rows.begin() + 2);
    std::ranges::sort(recovered);
    EXPECT_TRUE(recovered[0].starts_with("Typed before the crash | Updated May 1, 9:0")) << recovered[0];
    EXPECT_TRUE(recovered[1].starts_with("Why we write by hand first | Updated May 1, 9:0")) << recovered[1];
    EXPECT_NE(recovered[0].substr(recovered[0].find(" | ")), recovered[1].substr(recovered[1].find(" | ")));
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.end()),
              (std::vector<std::string>{"Notes from the spring market | Updated Apr 12, 8:15 AM",
                                        "Reader questions, April | Updated Apr 3, 9:05 AM"}));
    screenshot("30-recovered");
}

// Text an earlier run left for a post the service could not give at the
// start is saved when the network comes back, with no editor ever opened:
// none is there to click "Try Again".
TEST_F(WholeRoadTest, RecoveredTextWhosePostCouldNotBeReadIsSavedWhenTheNetworkReturns)
{
    auto reachable = std::make_shared<std::atomic<bool>>(false); // read on the service's thread
    fake.on("GET", "/api/v1/drafts/102", [this, reachable](const scrivo::testing::RecordedRequest &request) {
        return *reachable ? publication->onPost(request) : scrivo::testing::Reply::reset();
    });
    const auto reads = [&] {
        int count = 0;
        for (const auto &request : fake.requests())
            count += request.method == "GET" && request.path == "/api/v1/drafts/102";
        return count;
    };
    auto journal = journalLeftWith({leftFor102});
    ASSERT_TRUE(journal);
    showWindow();
    window->recoverUnsentText(journal);
    logIn();
    auto *recovery = window->findChild<JournalRecovery *>();
    ASSERT_NE(recovery, nullptr);
    // Dealt with for now: the read failed, and the text waits for another.
    ASSERT_TRUE(waitFor([&] { return draftsLoaded() && reads() >= 1 && recovery->isDone(); }));
    EXPECT_EQ((*publication->post(102))["draft_body"].get<std::string>().find("Then the power went."),
              std::string::npos);
    EXPECT_EQ(layout().editorPage(), nullptr);

    auto *network = window->findChild<NetworkReturn *>();
    ASSERT_NE(network, nullptr) << "the network is watched for the recovered text";
    *reachable = true;
    network->reachabilityChanged(NetworkReturn::Reachability::Offline);
    network->reachabilityChanged(NetworkReturn::Reachability::Online);
    ASSERT_TRUE(waitFor([&] {
        return (*publication->post(102))["draft_body"].get<std::string>().find("Then the power went.") !=
               std::string::npos;
    }));
    ASSERT_TRUE(waitFor([&] { return window->appViewModel()->hasAlert(); }));
    EXPECT_EQ(window->appViewModel()->alertContent(), "Recovered unsaved changes to “Why we write by hand first”.");
    journal->flush();
    EXPECT_TRUE(std::get<std::vector<JournalEntry>>(journal->read()).empty());
}

// A post whose recovered text waits for the author's choice shows that text
// when it is opened from the list, and the editor takes the choice over:
// its own bar, where "Keep Mine" saves the recovered words.
TEST_F(WholeRoadTest, APostOpenedWhileItsRecoveredTextWaitsShowsThatTextInTheEditor)
{
    auto journal = journalLeftWith({leftFor102});
    ASSERT_TRUE(journal);
    // Saved in another program since the text was typed.
    publication->changeElsewhere(102, [](nlohmann::json &post) { post["draft_subtitle"] = "Changed elsewhere"; });
    showWindow();
    EditorPageStore::Options editorOptions;
    editorOptions.pauseTimer = typingPause;
    layout().post().setEditorOptions(editorOptions);
    window->recoverUnsentText(journal);
    auto *recovery = window->findChild<JournalRecovery *>();
    ASSERT_NE(recovery, nullptr);
    logIn();
    ASSERT_TRUE(waitFor([&] { return draftsLoaded() && recovery->question() != nullptr; }));

    clickRow(draftsPage()->model()->rowOf(102));
    ASSERT_TRUE(waitFor([&] { return editorReady(); }));
    EXPECT_EQ(editor()->textArea()->markdown(), leftFor102.body);
    EXPECT_EQ(editor()->store()->saveStatus().state, SaveStatus::State::conflict);
    EXPECT_TRUE(editor()->problemBar()->keepMineButton()->isVisible());
    EXPECT_EQ(recovery->question(), nullptr) << "the editor's bar asks now";
    screenshot("33-recovered-text-opened");

    QTest::mouseClick(editor()->problemBar()->keepMineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return editor()->store()->saveStatus().state == SaveStatus::State::saved &&
               !editor()->store()->hasUnsavedChanges();
    }));
    EXPECT_NE((*publication->post(102))["draft_body"].get<std::string>().find("Then the power went."),
              std::string::npos);
    journal->flush();
    EXPECT_TRUE(std::get<std::vector<JournalEntry>>(journal->read()).empty());
}

// What the recovery says, and what it asks, may come while the author is
// already typing in a post: neither blocks the window nor, where a window
// manager decides (not on the offscreen platform, which activates every
// window it shows), takes the keyboard. Every key typed meanwhile reaches the
// text.
TEST_F(WholeRoadTest, WhatTheRecoverySaysAndAsksNeverTakesTheKeysTypedMeanwhile)
{
    auto journal = journalLeftWith({leftFor102, {"left-gone", "tinyletter", 42, 999, "A post deleted since", "",
                                                 "Words for a post that is gone.", "2024-04-01T10:00:00.000Z"}});
    ASSERT_TRUE(journal);
    ASSERT_NO_FATAL_FAILURE(openFirstPost());
    MarkdownEditorView *area = editor()->textArea();
    QTest::mouseClick(area->viewport(), Qt::LeftButton);
    area->moveCursor(QTextCursor::End);
    const QString before = area->markdown();

    window->recoverUnsentText(journal);
    auto *recovery = window->findChild<JournalRecovery *>();
    ASSERT_NE(recovery, nullptr);
    QString typed;
    const auto typeOneKey = [&] {
        const char letter = char('a' + typed.size() % 26);
        QTest::keyClick(area, letter);
        typed += QLatin1Char(letter);
    };
    // A hand that keeps typing, a key every 10 ms, until the box shows.
    const auto typeUntil = [&](auto shown) {
        QTimer hand;
        hand.setInterval(10);
        QObject::connect(&hand, &QTimer::timeout, typeOneKey);
        hand.start();
        return waitFor(shown);
    };
    const auto expectTheTextStillTakesKeys = [&](QWidget *box) {
        for (int key = 0; key < 10; ++key)
            typeOneKey();
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_EQ(QApplication::focusWidget(), area);
        }
        EXPECT_EQ(area->markdown(), before + typed) << "every keystroke reached the text";
    };

    // First the question about the post that is gone, ...
    ASSERT_TRUE(typeUntil([&] { return recovery->question() != nullptr; }));
    auto *asked = dynamic_cast<RecoveryQuestionBox *>(recovery->question());
    ASSERT_NE(asked, nullptr);
    expectTheTextStillTakesKeys(asked->box());
    screenshot("31-recovery-asks-while-typing");

    // ... which the author answers when ready, then what was recovered.
    QTest::mouseClick(asked->laterButton(), Qt::LeftButton);
    EXPECT_EQ(recovery->question(), nullptr);
    ASSERT_TRUE(typeUntil([&] { return layout().messageAlert() != nullptr; }));
    expectTheTextStillTakesKeys(layout().messageAlert());
    EXPECT_EQ(layout().messageAlert()->text(), "Recovered unsaved changes to “Why we write by hand first”.");
    screenshot("32-recovered-while-typing");
}

TEST_F(WholeRoadTest, TheQuitQuestionIsTheOnlyAlertWhileSavesFail)
{
    ASSERT_NO_FATAL_FAILURE(openFirstPost());
    // The quit wait's limit runs on a clock of its own that never moves: on a
    // slow machine the failed save's answer may take longer than the limit,
    // and then the question would rightly be the "still being saved" one.
    const auto quitClock = std::make_shared<rx::VirtualScheduler>();
    auto question = std::make_shared<LeavingQuestionBox>(window.get());
    new SaveBeforeQuit(window.get(), SaveBeforeQuit::Options{quitClock, leavingLimit, question});
    fake.setOutage(scrivo::testing::Reply::json(503, "{}"));
    typeParagraph("Not on the service yet.");
    endTypingPause();
    ASSERT_TRUE(waitFor([&] { return editor()->store()->saveStatus().state == SaveStatus::State::notSaved; }));

    window->close();
    ASSERT_TRUE(waitFor([&] { return question->box() && question->box()->isVisible(); }));
    EXPECT_EQ(question->box()->text(), "Your latest changes could not be saved.");
    ASSERT_TRUE(answersHandled());
    EXPECT_EQ(QApplication::activeModalWidget(), question->box()) << "nothing over the question";
    EXPECT_FALSE(window->appViewModel()->hasError());
    EXPECT_FALSE(layout().errorAlert() && layout().errorAlert()->isVisible());
    screenshot("23-quit-while-saves-fail");
    buttonOf(*question->box(), "Stay")->click();
    EXPECT_TRUE(window->isVisible());
    fake.setOutage(std::nullopt);
}
