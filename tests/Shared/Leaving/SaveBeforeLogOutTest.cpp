#include "support/JournalledEditorFixture.h"
#include "support/StandInLeavingQuestion.h"

#include "Reactive/MainScheduler.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/Leaving/SaveBeforeLogOut.h"
#include "Uplinks/DraftsUplink.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <atomic>
#include <optional>

namespace scrivo::test {

class SaveBeforeLogOutTest : public JournalledEditorTest {
protected:
    // The account page, its log-out waiting at most `limit` for the saves
    // and asking `question`; "Log Out" is clicked there and confirmed.
    std::unique_ptr<AccountPageView> logOutFromPage(std::chrono::milliseconds limit)
    {
        auto page = std::make_unique<AccountPageView>(shared(), collectErrors(), nullptr,
                                                      SaveBeforeLogOut::Options{nullptr, limit, question});
        page->show();
        if (!waitFor([&] { return page->detailsView() != nullptr; }))
            return page;
        page->detailsView()->logoutButton()->click();
        QMessageBox *confirm = page->detailsView()->logoutQuestion();
        EXPECT_NE(confirm, nullptr);
        for (QAbstractButton *button : confirm ? confirm->buttons() : QList<QAbstractButton *>())
            if (button->text().remove('&') == "Log Out")
                button->click();
        return page;
    }

    std::shared_ptr<StandInLeavingQuestion> question = std::make_shared<StandInLeavingQuestion>();
};

// Logging out with text the service does not have yet.
TEST_F(SaveBeforeLogOutTest, LoggingOutSavesFirstAndAFailedSaveAsksToLogOutAnywayOrStay)
{
    enum class Service { works, fails };
    struct Case {
        const char *name;
        Service service;
        const char *answer; // to the question after a failed save
        bool loggedOut;
    };
    const std::vector<Case> cases{
        {"the save goes through", Service::works, nullptr, true},
        {"the save fails, stay", Service::fails, "Stay", false},
        {"the save fails, log out anyway", Service::fails, "Log Out Anyway", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (accountCount() == 0)
            storeAccount(loginAccount.sid);
        scrivo::testing::addDraftRoutes(fake);
        if (c.service == Service::fails)
            fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
        const auto before = draftRequests().size();
        auto store = loadedJournaledStore(11);
        type(*store, QStringLiteral("Typed before logging out: ") + QString::fromLatin1(c.name));

        // The answers decide here, not the time a busy machine takes for them.
        auto page = logOutFromPage(std::chrono::minutes(1));
        ASSERT_NE(page->detailsView(), nullptr);
        // Nothing is deleted before the save has had its answer.
        EXPECT_EQ(accountCount(), 1u);
        ASSERT_TRUE(waitFor([&] { return !page->saveBeforeLogOut()->isWaiting(); }));
        const auto requests = draftRequests();
        ASSERT_GT(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "PUT");

        if (c.answer) {
            ASSERT_TRUE(question->isOpen());
            EXPECT_EQ(question->asked->text, "Your latest changes could not be saved.");
            EXPECT_EQ(accountCount(), 1u);
            question->answer(c.answer);
            QTest::qWait(0);
            // Either way the text stays on this computer until the service has it.
            const auto entries = written();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].body.toStdString(), std::string("Typed before logging out: ") + c.name);
        } else {
            EXPECT_FALSE(question->isOpen());
            EXPECT_TRUE(written().empty());
        }
        EXPECT_EQ(accountCount(), c.loggedOut ? 0u : 1u);
        page.reset();
        if (c.loggedOut) {
            // The editor gave its text to the journal and sends nothing more.
            EXPECT_FALSE(store->hasUnsavedChanges());
            store.reset();
            for (const auto &entry : written())
                journal->remove(entry.key);
            journal->flush();
            errors.clear();
            continue;
        }
        // What is left unsaved is not this case's business any more.
        std::atomic<bool> deleted = false; // told on the transport's thread
        store->deleteDraft().subscribe([&](rx::Unit) { deleted = true; });
        ASSERT_TRUE(waitFor([&] { return deleted && !store->deletingDraft(); }));
        store.reset();
        for (const auto &entry : written())
            journal->remove(entry.key);
        errors.clear();
    }
}

// Text whose saving has stopped until the author chooses (here refused by
// the service) is asked about before the log-out, as when quitting.
TEST_F(SaveBeforeLogOutTest, TextWhoseSavingStoppedIsAskedAboutFirst)
{
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(404, "{}"));
    auto store = loadedJournaledStore(11);
    type(*store, QStringLiteral("Refused words"));
    store->savePendingNow([](bool) {});
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::refused; }));
    ASSERT_FALSE(OpenDrafts::anyUnsavedChanges()) << "nothing is on its way: saving has stopped";

    auto page = logOutFromPage(leavingLimit);
    ASSERT_TRUE(question->isOpen());
    EXPECT_EQ(question->asked->text, "Your latest changes could not be saved.");
    EXPECT_TRUE(question->asked->informativeText.startsWith("If you log out now, they are kept on this computer"));
    EXPECT_EQ(question->asked->leave, "Log Out Anyway");
    EXPECT_EQ(accountCount(), 1u);
    question->answer("Stay");
    EXPECT_EQ(accountCount(), 1u);
    EXPECT_EQ(store->markdownBody(), "Refused words");
    page.reset();
    store.reset();
    journal->flush();
    for (const auto &entry : written())
        journal->remove(entry.key);
    errors.clear();
}

// After "Log Out Anyway" the old session goes out with nothing: not with the
// editor's retries, not with the next step of a save under way, not with
// any other request; the text stays in the journal for the next login.
TEST_F(SaveBeforeLogOutTest, AfterLoggingOutAnywayNoRequestCarriesTheOldSession)
{
    auto gate = std::make_shared<Gate>();
    const auto release = qScopeGuard([gate] { gate->open(); });
    // The first save's version check waits; every save fails.
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedJournaledStore(11);
    fake.on("GET", "/api/v1/drafts",
            Reply::json(200, Json::array({scrivo::testing::sampleDraftRow(11)}).dump()).heldBy(gate));
    type(*store, QStringLiteral("Typed before logging out"));
    pause->advanceBy(std::chrono::seconds(3));
    ASSERT_TRUE(waitFor([&] {
        for (const auto &request : fake.requests())
            if (request.method == "GET" && request.path == "/api/v1/drafts")
                return true; // the save's version check
        return false;
    }));

    auto page = logOutFromPage(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return question->isOpen(); }));
    question->answer("Log Out Anyway");
    ASSERT_EQ(accountCount(), 0u);
    const auto before = fake.requestCount();

    // The save under way goes on to its next step, retries come due, and
    // something else asks the service with the old session.
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    OpenDrafts::retryAllNow();
    pause->advanceBy(std::chrono::minutes(5));
    store->savePendingNow([](bool) {});
    std::optional<Error> refused;
    DraftsUplink::getDraftDetails(session, 11)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(rx::mainScheduler())
        .subscribe([](PlumewayDraftDetails) {}, [&](Error error) { refused = error; });
    ASSERT_TRUE(waitFor([&] { return refused.has_value(); }));
    EXPECT_EQ(messageOf(*refused), "You logged out of this account.");
    ASSERT_TRUE(waitFor([&] { return !OpenDrafts::anyUnsavedChanges(); }));
    EXPECT_EQ(fake.requestCount(), before) << fake.requests().back().method << " " << fake.requests().back().path;

    const auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Typed before logging out");
    page.reset();
    store.reset();
    for (const auto &entry : entries)
        journal->remove(entry.key);
    errors.clear();
}

} // namespace scrivo::test
