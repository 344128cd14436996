/*
 * Tests the publish sheet opened over a post held by a real editor store, whose typing pause runs
 * on a virtual scheduler that only the test advances. Each test opens the editor on a draft served
 * by the fake service and drives the sheet. It then reads the fake's request log from a remembered
 * count, checking that a publish or schedule is preceded by the editor's own save (account read,
 * version read, write). It also checks that a conflict, a failed save or a post never created
 * stops the chain before anything is published, and that afterwards the editor's details hold what
 * the sheet chose.
 */
#include "support/EditorStoreFixture.h"
#include "support/PublishFixture.h"

#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/BusyButton.h"
#include "Shared/Views/PostCommentSettings.h"
#include "Uplinks/RemoteImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace scrivo;
using namespace scrivo::test;
using namespace std::chrono_literals;
using scrivo::testing::Reply;

namespace {

// The sheet opened over a post in the editor: the editor's store is real, its
// typing pause waits on a virtual clock of its own that only the test moves.
class PublishFromEditorTest : public PublishTest {
protected:
    // Puts the login account's session in place first, so the editor and the sheet have an account
    // to send their requests as.
    void SetUp() override
    {
        PublishTest::SetUp();
        storeAccount(loginAccount.sid);
    }

    // Resets the editor first, then pumps until no open draft has unsaved changes, so the closing
    // save's requests finish before the base fixture's teardown runs.
    void TearDown() override
    {
        // An editor closed by the test saves what it held; that ends here.
        editor.reset();
        EXPECT_TRUE(pumpUntil([] { return !OpenDrafts::anyUnsavedChanges(); }));
        PublishTest::TearDown();
    }

    // Creates an editor store whose pause timer is this fixture's virtual scheduler, loads the
    // draft and pumps until the store reports that id. Any automatic save after this happens only
    // when the test advances `pause`.
    void openEditor(std::int64_t id)
    {
        EditorPageStore::Options options;
        options.pauseTimer = pause;
        editor = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), std::move(options));
        editor->loadDraft(id);
        // An ASSERT here returns only from this helper; the calling test goes on, so a failed load
        // also shows up as later failures.
        ASSERT_TRUE(pumpUntil([&] { return editor->draftDetails().id == id; }));
    }

    // "METHOD path" of every request from `from` on.
    std::vector<std::string> callsFrom(std::size_t from) const
    {
        // Clamps `from` to the log's size, so asking past the end gives an empty list instead of
        // an iterator beyond end(); for example, from 5 with 3 calls yields {}.
        const auto calls = draftCalls();
        return {calls.begin() + std::ptrdiff_t(std::min(from, calls.size())), calls.end()};
    }

    // The service's answer to a step of the sheet: the post as it was saved
    // with `audience` and `socialTitle`, plus `edit`.
    void answerWith(const char *method, const std::string &path, const std::string &audience,
                    const std::string &socialTitle, const std::function<void(nlohmann::json &)> &edit)
    {
        // Built from the sample record for draft 12, so the reply fits only that id.
        // write_comment_permissions is set to none before `edit` runs, so `edit` can still change
        // it.
        auto record = scrivo::testing::sampleDraftDetails(12);
        record["audience"] = audience;
        record["social_title"] = socialTitle;
        record["write_comment_permissions"] = "none";
        edit(record);
        // Registered after any earlier route for the same method and path, so this reply is the
        // one the fake gives from now on.
        fake.on(method, path, Reply::json(200, record.dump()));
    }

    // Separate from the fixture's `main` scheduler: moving `main` never fires the typing pause,
    // and only advanceBy on this one does.
    std::shared_ptr<rx::VirtualScheduler> pause = std::make_shared<rx::VirtualScheduler>();
    std::shared_ptr<EditorPageStore> editor;
};

} // namespace

TEST_F(PublishFromEditorTest, PublishingWritesTheEditorsPendingTextWithTheSheetsSettingsInOneSave)
{
    openEditor(12);
    // Text typed but not yet saved when Publish is clicked must go out in the same PUT that
    // carries the sheet's social title.
    editor->markdownUpdates().onNext(QStringLiteral("Typed a moment ago"));
    ASSERT_TRUE(editor->hasUnsavedChanges()); // still waiting for the typing pause
    auto sheet = openSheet(editor);
    QTest::keyClicks(form(*sheet).socialTitleField(), "Shared title");
    // Requests counted from here on are the ones the click causes.
    const std::size_t before = fake.requestCount();

    ASSERT_TRUE(publishAndWait(*sheet));
    // The editor's own save, its version read right before the write, then the publish.
    EXPECT_EQ(callsFrom(before),
              (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/12",
                                        "POST /api/v1/drafts/12/publish"}));
    // before + 2 is the PUT: before is the account read and before + 1 is the list read for the
    // version.
    const auto saved = bodyOf(before + 2);
    EXPECT_EQ(saved["draft_body"], documentOf("Typed a moment ago"));
    EXPECT_EQ(saved["social_title"], "Shared title");
    // The save cleared the editor's pending text, and the success overlay is up.
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_TRUE(sheet->page()->publishOverlayVisible());
}

TEST_F(PublishFromEditorTest, AVersionSavedElsewhereIsNeitherWrittenOverNorPublishedAndTheEditorAsks)
{
    // One pass with the editor clean and one with typed text; in both, the publish must stop at
    // the version check.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "with text typed" : "with nothing typed");
        ServicePost post{12};
        // Its social texts are empty, as the sheet shows absent ones: the
        // sheet changes nothing the editor holds.
        post.save(Json{{"social_title", ""}, {"description", ""}});
        post.serveOn(fake, 12);
        post.listOn(fake);
        openEditor(12);
        if (typed)
            editor->markdownUpdates().onNext(QStringLiteral("Typed here"));
        // Another device saves the post: its row in the list shows the new time.
        post.changeElsewhere("Written on another device");
        auto sheet = openSheet(editor);
        auto &content = form(*sheet);
        const std::size_t before = fake.requestCount();

        ASSERT_TRUE(publishAndWait(*sheet));
        // The list shows a newer time than the editor's, so the chain fetches the post itself
        // instead of writing: no PUT and no publish follow.
        EXPECT_EQ(callsFrom(before), (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts",
                                                               "GET /api/v1/drafts/12"}));
        // The service still holds the other device's text, not overwritten.
        EXPECT_EQ(post.current()["draft_body"], documentOf("Written on another device"));
        EXPECT_EQ(editor->saveStatus().state, SaveStatus::State::conflict);
        ASSERT_TRUE(editor->serviceVersion());
        EXPECT_EQ(editor->serviceVersion()->draftBody, documentOf("Written on another device"));
        // The failure line joins the store's stopped-saving message and the editor's own reason
        // with a single space.
        EXPECT_EQ(content.failureLabel()->text(),
                  QStringLiteral("%1 %2").arg(QString::fromUtf8(PublishSettingsPageStore::savingStoppedMessage),
                                              editor->saveStatus().reason));
        EXPECT_FALSE(sheet->page()->publishOverlayVisible());
        EXPECT_TRUE(content.publishButton()->isEnabled());
        EXPECT_TRUE(errors.empty());
        // Sheet and editor go before the next pass, and the default draft routes are put back so
        // the second pass starts from them.
        sheet.reset();
        editor.reset();
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(PublishFromEditorTest, WhenTheEditorCannotSaveItsTextNothingIsPublished)
{
    openEditor(12);
    editor->markdownUpdates().onNext(QStringLiteral("Typed a moment ago"));
    // Only the write fails; the account read and the list read still succeed, so the chain stops
    // at the PUT.
    fake.on("PUT", "/api/v1/drafts/12", Reply::json(500, "{}"));
    auto sheet = openSheet(editor);
    const std::size_t before = fake.requestCount();

    ASSERT_TRUE(publishAndWait(*sheet));
    EXPECT_EQ(callsFrom(before),
              (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/12"}));
    auto &content = form(*sheet);
    EXPECT_EQ(content.failureLabel()->text(), PublishSettingsPageStore::editorNotSavedMessage);
    EXPECT_TRUE(content.publishButton()->isEnabled());
    EXPECT_FALSE(sheet->page()->publishOverlayVisible());
    // The editor says why in its own words, without an alert.
    EXPECT_TRUE(errors.empty());
    // The editor's status gives the HTTP status of the failed write as its reason.
    EXPECT_EQ(editor->saveStatus().state, SaveStatus::State::notSaved);
    EXPECT_EQ(editor->saveStatus().reason, "The service failed (500).");
    scrivo::testing::addDraftRoutes(fake); // the service is back for the editor's last save
}

TEST_F(PublishFromEditorTest, WhileTheEditorIsNotSavingNothingIsPublishedOrScheduledAndTheSheetSaysWhy)
{
    for (const bool scheduled : {false, true}) {
        SCOPED_TRACE(scheduled ? "scheduled" : "published");
        openEditor(12);
        // Another program saved the post after this editor opened it.
        auto theirs = scrivo::testing::sampleDraftDetails(12);
        theirs["draft_body"] = documentOf("Written in another program");
        theirs["draft_updated_at"] = "2024-06-01T08:00:00.000Z";
        fake.on("GET", "/api/v1/drafts/12", Reply::json(200, theirs.dump()));
        auto row = scrivo::testing::sampleDraftRow(12);
        row["draft_updated_at"] = theirs["draft_updated_at"];
        fake.on("GET", "/api/v1/drafts", Reply::json(200, nlohmann::json::array({row}).dump()));
        // Typing and then moving the virtual pause 3 seconds starts the editor's automatic save,
        // which meets the newer version and goes into conflict.
        editor->markdownUpdates().onNext(QStringLiteral("Written here"));
        pause->advanceBy(3s);
        ASSERT_TRUE(pumpUntil([&] { return editor->saveStatus().state == SaveStatus::State::conflict; }));

        auto sheet = openSheet(editor);
        auto &content = form(*sheet);
        // In the scheduled pass, the toggle and a date a week ahead make the click a schedule
        // instead of a publish; neither may reach the service.
        if (scheduled) {
            content.scheduleToggle()->click();
            content.datePicker()->setDateTime(QDateTime::currentDateTime().addDays(7));
        }
        const std::size_t before = fake.requestCount();
        ASSERT_TRUE(publishAndWait(*sheet));
        // With the editor already in conflict, the sheet sends no request at all, not even the
        // account read.
        EXPECT_TRUE(callsFrom(before).empty());
        EXPECT_EQ(content.failureLabel()->text(),
                  QStringLiteral("%1 %2").arg(QString::fromUtf8(PublishSettingsPageStore::savingStoppedMessage),
                                              editor->saveStatus().reason));
        EXPECT_FALSE(sheet->page()->publishOverlayVisible());
        sheet.reset();
        editor.reset();
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(PublishFromEditorTest, AfterPublishingTheEditorKeepsTheSheetsChoicesInItsNextSave)
{
    openEditor(12);
    auto sheet = openSheet(editor);
    auto &content = form(*sheet);
    auto *comments = content.commentSettings()->commentsPicker();
    // activated is emitted directly, as the picker does on a user's choice, so the sheet's store
    // hears of index 1 at once.
    emit comments->activated(1); // "No One"
    QTest::keyClicks(content.socialTitleField(), "Shared title");
    EXPECT_EQ(content.store()->draftDetails().writeCommentPermissions, "none");
    // The publish reply carries is_published and the same social title, so the editor's details
    // after publishing can be checked against it.
    answerWith("POST", "/api/v1/drafts/12/publish", "everyone", "Shared title",
               [](nlohmann::json &d) { d["is_published"] = true; });

    ASSERT_TRUE(publishAndWait(*sheet));
    EXPECT_TRUE(editor->draftDetails().isPublished);
    EXPECT_EQ(editor->draftDetails().writeCommentPermissions, "none");
    EXPECT_EQ(editor->draftDetails().socialTitle, "Shared title");
    // Two seconds on `main` pass the overlay's close delay before the sheet is destroyed.
    main->advanceBy(2s);
    sheet.reset();

    // The author types on: the automatic save keeps what the sheet chose.
    const std::size_t before = fake.requestCount();
    editor->markdownUpdates().onNext(QStringLiteral("A later paragraph"));
    pause->advanceBy(3s);
    // The wait needs both no unsaved changes and three new requests, so it cannot stop before the
    // PUT is logged.
    ASSERT_TRUE(pumpUntil([&] { return !editor->hasUnsavedChanges() && fake.requestCount() >= before + 3; }));
    ASSERT_EQ(callsFrom(before),
              (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/12"}));
    // before + 2 is the PUT, after the account read and the list read.
    const auto saved = bodyOf(before + 2);
    EXPECT_EQ(saved["write_comment_permissions"], "none");
    EXPECT_EQ(saved["social_title"], "Shared title");
}

TEST_F(PublishFromEditorTest, AfterUnschedulingTheEditorTakesTheServicesRecordButKeepsUnsavedEdits)
{
    // The service's record for 12 starts scheduled, so the editor opens with a scheduled time.
    answerWith("GET", "/api/v1/drafts/12", "everyone", "Old title",
               [](nlohmann::json &d) { d["scheduled_at"] = "2031-03-05T19:07:00.000Z"; });
    openEditor(12);
    ASSERT_TRUE(editor->draftDetails().scheduledAt);
    // Changed in the editor a moment ago and not saved yet.
    editor->setDraftTitle(QStringLiteral("Retitled"));
    auto sheet = openSheet(editor);
    // The unschedule reply brings a different audience and social title, which the editor must
    // take over.
    answerWith("POST", "/api/v1/drafts/12/schedule", "only_paid", "Set elsewhere", [](nlohmann::json &) {});

    auto &content = form(*sheet);
    content.unscheduleButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !content.store()->unscheduling(); }));

    // The editor takes the service's fields but keeps its own unsaved title, and still counts it
    // as unsaved.
    EXPECT_FALSE(editor->draftDetails().scheduledAt);
    EXPECT_EQ(editor->draftDetails().audience, "only_paid");
    EXPECT_EQ(editor->draftDetails().socialTitle, "Set elsewhere");
    EXPECT_EQ(editor->draftTitle(), "Retitled");
    EXPECT_TRUE(editor->hasUnsavedChanges());

    const std::size_t before = fake.requestCount();
    // Moving the pause lets the automatic save run; its PUT merges the kept title with the fields
    // the service sent.
    pause->advanceBy(3s);
    ASSERT_TRUE(pumpUntil([&] { return !editor->hasUnsavedChanges() && fake.requestCount() >= before + 3; }));
    ASSERT_EQ(callsFrom(before),
              (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/12"}));
    const auto saved = bodyOf(before + 2);
    EXPECT_EQ(saved["draft_title"], "Retitled");
    EXPECT_EQ(saved["audience"], "only_paid");
    EXPECT_EQ(saved["social_title"], "Set elsewhere");
}

TEST_F(PublishFromEditorTest, APostNeverSavedIsNotSentToTheServiceUnderNoId)
{
    // This editor loads no draft, so it has no id. The sheet refuses with its not-created message,
    // and the log stays empty from index 0.
    EditorPageStore::Options options;
    options.pauseTimer = pause;
    editor = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), std::move(options));
    auto sheet = openSheet(editor);

    ASSERT_TRUE(publishAndWait(*sheet));
    EXPECT_EQ(form(*sheet).failureLabel()->text(), PublishSettingsPageStore::notCreatedMessage);
    EXPECT_TRUE(callsFrom(0).empty());
}

TEST_F(PublishFromEditorTest, TheCommentPickersEditTheSheetsCopyAndTheSaveSendsIt)
{
    openEditor(12);
    auto sheet = openSheet(editor);
    auto &content = form(*sheet);
    auto *settings = content.commentSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->commentsPicker()->currentIndex(), 0); // "everyone"

    // Only the sheet's store changes here; the editor's details keep their value until a save
    // sends the sheet's choice.
    emit settings->commentsPicker()->activated(1);
    EXPECT_EQ(content.store()->draftDetails().writeCommentPermissions, "none");
    EXPECT_EQ(editor->draftDetails().writeCommentPermissions, "everyone"); // only the sheet's copy

    const std::size_t before = fake.requestCount();
    ASSERT_TRUE(publishAndWait(*sheet));
    const auto calls = callsFrom(before);
    ASSERT_EQ(calls, (std::vector<std::string>{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/12",
                                               "POST /api/v1/drafts/12/publish"}));
    // The PUT at before + 2 carries the sheet's choice.
    EXPECT_EQ(bodyOf(before + 2)["write_comment_permissions"], "none");
}

TEST_F(PublishFromEditorTest, AScheduleChosenAtTheClickGoesOutWhateverHappensToTheSheet)
{
    // Closed (Done, Escape, the window's close) or destroyed at each step of
    // the chain: the editor's save (the account details, the version read,
    // the write) and the schedule itself. The author's choice is never
    // turned into "send now".
    const QDateTime nextWeek = QDateTime::currentDateTime().addDays(7);
    for (bool destroy : {false, true}) {
        // `step` is how many requests of the chain must be logged before the sheet is closed or
        // destroyed. Step 0 means right after the click, and step 3 means the write went out and
        // the schedule is next.
        for (std::size_t step = 0; step <= 3; ++step) {
            SCOPED_TRACE(::testing::Message() << (destroy ? "destroyed" : "closed") << " at step " << step);
            openEditor(12);
            editor->markdownUpdates().onNext(QStringLiteral("Typed just before publishing %1").arg(step));
            auto sheet = openSheet(editor);
            auto &content = form(*sheet);
            content.scheduleToggle()->click();
            content.datePicker()->setDateTime(nextWeek);
            // The value read back from the picker, not nextWeek, is what the schedule body must
            // carry.
            const QDateTime chosen = content.datePicker()->dateTime();
            const auto store = content.store();
            QSignalSpy changed(store.get(), &PublishSettingsPageStore::postChanged);
            const std::size_t before = fake.requestCount();

            content.publishButton()->click();
            // Waits until at least `step` requests of the chain are in the log.
            ASSERT_TRUE(pumpUntil([&] { return fake.requestCount() >= before + step; }));
            if (destroy) {
                sheet.reset();
            } else {
                EXPECT_FALSE(sheet->doneButton()->isEnabled());
                sheet->doneButton()->click();
                QTest::keyClick(sheet.get(), Qt::Key_Escape);
                sheet->close();
                EXPECT_TRUE(sheet->isVisible());
            }
            // The test holds the store's shared pointer, so it can be waited on even after the
            // sheet is gone.
            ASSERT_TRUE(pumpUntil([&] { return !store->publishingDraft(); }));

            const auto calls = callsFrom(before);
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back(), "POST /api/v1/drafts/12/schedule");
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "POST /api/v1/drafts/12/publish"), 0);
            // The last request is the schedule. Its body keeps the email flag and the chosen
            // instant in UTC.
            const auto sent = bodyOf(fake.requestCount() - 1);
            // value() with a null default makes a missing key compare as null instead of throwing.
            EXPECT_EQ(sent.value("should_send_email", nlohmann::json()), true);
            EXPECT_EQ(sent.value("post_date", nlohmann::json()), chosen.toUTC().toString(Qt::ISODate).toStdString());
            // Whoever follows the post hears of it, with or without the sheet.
            EXPECT_EQ(changed.count(), 1);
            // A sheet that survived re-enables Done and closes itself two seconds after success.
            if (sheet) {
                EXPECT_TRUE(sheet->doneButton()->isEnabled());
                main->advanceBy(2s);
                EXPECT_FALSE(sheet->isVisible());
            }
            sheet.reset();
            editor.reset();
            // Each pass ends with the editor's closing save finished, so the next pass starts with
            // nothing unsaved.
            ASSERT_TRUE(pumpUntil([] { return !OpenDrafts::anyUnsavedChanges(); }));
        }
    }
}
