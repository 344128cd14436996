/*
 * Drives the editor page as a user would, with Qt test clicks, key presses and focus changes,
 * against the fake service and the hand-advanced pause. Each test opens the page for a stored post
 * or a new post. It then checks the widgets, the texts pushed from the store to the text area, and
 * the writes that reach the drafts service. Loading, saving and failures travel through the page's
 * store, so the view is judged by both its widgets and the store's state. Held replies keep the
 * page loading while the test types into it, to show that early input is dropped.
 */
#include "support/EditorPageFixture.h"

#include "Shared/App/FormatMenu.h"

#include "Shared/EditorPage/DraftSettingsView.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/BusyButton.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QFocusEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// As the converter writes it, with the closing line feed.
const std::string loadedBody = "# Spring\n\nThe **tulips** came up.\n";

// Adds a route for post 77 whose body is loadedBody, so openLoaded(77) has a post with text to
// read.
class EditorPageViewTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        fake.on("GET", "/api/v1/drafts/77", Reply::json(200, postWithText(77, loadedBody).dump()));
    }

    // What reached the service's drafts besides the load.
    std::vector<RecordedRequest> writes() const
    {
        // Keeps only non-GET draft requests, so loading the post never counts as a save.
        std::vector<RecordedRequest> found;
        for (auto &request : draftRequests())
            if (request.method != "GET")
                found.push_back(request);
        return found;
    }

    // Focus moving as a click or Tab moves it inside the window.
    static void focus(QWidget *widget) { widget->setFocus(Qt::MouseFocusReason); }
};

} // namespace

TEST_F(EditorPageViewTest, AnOpenedPostFillsTheFieldsAndSendsNothingUntilTheAuthorEdits)
{
    openLoaded(77);
    EXPECT_EQ(page->titleField()->text(), "Garden notes");
    EXPECT_EQ(page->subtitleField()->text(), "What came up in April");
    EXPECT_EQ(bodyText(), loadedBody);
    // The store's loaded body and the text area's echo of it.
    EXPECT_EQ(pushedTexts(), (std::vector<std::string>{loadedBody, loadedBody}));

    const std::string again = "# Spring\n\nThe **tulips** came up. Again.\n";
    // Ten seconds with no edit must not save the text the page was opened with.
    pause->advanceBy(10s);
    EXPECT_FALSE(page->store()->savingDraft()) << "saved without an edit";
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(page->store()->hasUnsavedChanges());

    // The cursor goes at size minus one, just before the final line feed, so " Again." extends the
    // paragraph ahead of the newline.
    page->textArea()->setSelection({qsizetype(loadedBody.size()) - 1, 0});
    QTest::keyClicks(page->textArea(), " Again.");
    // Typing reaches the store as its changes, not as texts on the stream.
    EXPECT_EQ(pushedTexts().size(), 2u);
    // The store's body follows the keystrokes, while the pushed list stays at its two entries.
    EXPECT_EQ(page->store()->markdownBody().toStdString(), again);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].method, "PUT");
    EXPECT_EQ(Json::parse(writes()[0].body)["draft_body"], documentOf(again));
}

TEST_F(EditorPageViewTest, AnEmptyPostReachesTheStreamOnce)
{
    // An empty body gives a single push, against two for a post with text.
    fake.on("GET", "/api/v1/drafts/79", Reply::json(200, postWithText(79, "").dump()));
    openLoaded(79);
    EXPECT_EQ(bodyText(), "");
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{""});
    EXPECT_EQ(page->titleField()->text(), "Garden notes");
}

TEST_F(EditorPageViewTest, ANewPostLoadsNothingAndShowsThePlaceholders)
{
    // No id, so the page opens as a new post.
    open(std::nullopt);
    EXPECT_FALSE(page->store()->loadingDraft());
    ASSERT_TRUE(answersHandled());
    // Only the fixture's probe path may have been requested.
    for (const auto &request : fake.requests())
        EXPECT_EQ(request.path, scrivo::testing::probePath) << "read for a new post";
    EXPECT_FALSE(page->readOnly());
    EXPECT_EQ(page->titleField()->placeholderText(), "Title");
    EXPECT_EQ(page->subtitleField()->placeholderText(), "Subtitle");
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    EXPECT_TRUE(bodyText().empty());
    EXPECT_TRUE(pushed.empty());
}

TEST_F(EditorPageViewTest, BeginningAndEndingAnEditOfTitleOrSubtitlePushTheBodyAndTypingPushesNothing)
{
    openLoaded(77);
    // Each field is checked in turn, starting from the text area, with the pushed list cleared so
    // each step counts only its own pushes.
    for (QLineEdit *field : {page->titleField(), page->subtitleField()}) {
        SCOPED_TRACE(field->placeholderText().toStdString());
        focus(page->textArea());
        pushed.clear();
        // Entering the field pushes the body once.
        focus(field);
        ASSERT_EQ(pushedTexts(), std::vector<std::string>{loadedBody});
        QTest::keyClicks(field, "!");
        // Typing in the field adds no push.
        EXPECT_EQ(pushed.size(), 1u);
        focus(page->textArea());
        EXPECT_EQ(pushedTexts(), (std::vector<std::string>{loadedBody, loadedBody}));
    }
    EXPECT_EQ(page->store()->draftTitle(), "Garden notes!");
    EXPECT_EQ(page->store()->draftSubtitle(), "What came up in April!");

    // A menu popping up over the field is no end of the edit.
    focus(page->titleField());
    pushed.clear();
    // Sends by hand the FocusOut with PopupFocusReason that a popup over the field would cause.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(page->titleField(), &popup);
    EXPECT_TRUE(pushed.empty());

    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    // Both field edits go out together in one PUT.
    ASSERT_EQ(writes().size(), 1u);
    const auto sent = Json::parse(writes()[0].body);
    EXPECT_EQ(sent["draft_title"], "Garden notes!");
    EXPECT_EQ(sent["draft_subtitle"], "What came up in April!");
}

TEST_F(EditorPageViewTest, NothingCanBeTypedBeforeThePostHasArrived)
{
    auto gate = std::make_shared<Gate>();
    // The load is held, so the page stays in its loading state until the gate opens.
    fake.on("GET", "/api/v1/drafts/77",
            Reply::json(200, postWithText(77, loadedBody).dump()).heldBy(gate));
    open(77);
    // Waits until the GET has reached the service before checking the loading state.
    ASSERT_TRUE(fake.waitForRequests(1, std::chrono::seconds(30)));
    EXPECT_TRUE(page->readOnly());
    EXPECT_TRUE(page->titleField()->isReadOnly());
    EXPECT_TRUE(page->subtitleField()->isReadOnly());
    EXPECT_TRUE(page->textArea()->isReadOnly());
    EXPECT_FALSE(page->toolbar()->isEnabled());

    // The author starts early: in the title, in the text, and through the menu.
    focus(page->titleField());
    QTest::keyClicks(page->titleField(), "Early");
    focus(page->textArea());
    QTest::keyClicks(page->textArea(), "typed too soon");
    ASSERT_TRUE(menuFunctions.functions());
    auto functions = *menuFunctions.functions();
    // Calls the bold function directly, not through the disabled toolbar.
    functions.bold();
    // None of the early input reached the body or the stream.
    EXPECT_TRUE(bodyText().empty());
    EXPECT_TRUE(pushed.empty());

    gate->open();
    ASSERT_TRUE(waitFor([&] { return !page->readOnly(); }));
    EXPECT_EQ(page->titleField()->text(), "Garden notes");
    EXPECT_EQ(bodyText(), loadedBody);
    EXPECT_FALSE(page->textArea()->isReadOnly());
    EXPECT_TRUE(page->toolbar()->isEnabled());

    page->textArea()->setSelection({0, 0});
    // Selection {0, 0} is the start of the body, so "> " turns the heading line into a quote.
    QTest::keyClicks(page->textArea(), "> ");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(Json::parse(writes()[0].body)["draft_body"], documentOf("> " + loadedBody));
}

TEST_F(EditorPageViewTest, AFailedLoadLeavesTheEditorReadOnlyWithTheReasonAndAWayToTryAgain)
{
    fake.on("GET", "/api/v1/drafts/77", Reply::json(500, R"({"error":"down"})"));
    open(77);
    ASSERT_TRUE(waitFor([&] { return !page->store()->loadingDraft() && page->problemBar()->isVisible(); }));
    // The bar says it: no alert over it takes the keyboard or the mouse.
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(page->readOnly());
    EXPECT_TRUE(page->textArea()->isReadOnly());
    EXPECT_TRUE(page->titleField()->isReadOnly());
    ASSERT_TRUE(page->problemBar()->isVisible());
    EXPECT_EQ(page->problemBar()->message()->text(), "The post could not be opened: 500 Could not load draft details");
    EXPECT_TRUE(page->problemBar()->openAgainButton()->isVisible());
    focus(page->textArea());
    // Typing into the read-only area after the failure.
    QTest::keyClicks(page->textArea(), "Fresh start");
    pause->advanceBy(1min);
    // A save started now would count as unsaved work at once.
    EXPECT_FALSE(page->store()->hasUnsavedChanges()) << "nothing typed there creates a post";
    EXPECT_TRUE(writes().empty()) << "nothing typed there creates a post";

    // Restores the default draft routes, so the next load succeeds.
    scrivo::testing::addDraftRoutes(fake);
    QTest::mouseClick(page->problemBar()->openAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->store()->draftDetails().id == 77 && !page->readOnly(); }));
    EXPECT_FALSE(page->problemBar()->isVisible());
    EXPECT_FALSE(page->textArea()->isReadOnly());
    EXPECT_FALSE(page->textArea()->markdown().isEmpty());
}

TEST_F(EditorPageViewTest, APostWhoseAnswerIsPastTheTransportsCapIsSaidTooLongWithoutAWayToTryAgain)
{
    // Lowers the transport's answer cap to 1 MiB, and puts it back when lowCap leaves scope, even
    // if an assertion returns early.
    struct LowCap {
        LowCap() { HttpTransport::setAnswerCapForTesting(std::size_t(1) << 20); }
        ~LowCap() { HttpTransport::resetAnswerCapForTesting(); }
    } lowCap;
    // A 2 MiB text, twice the lowered cap.
    fake.on("GET", "/api/v1/drafts/77", Reply::json(200, postWithText(77, std::string(2 << 20, 'x')).dump()));
    open(77);
    ASSERT_TRUE(waitFor([&] { return !page->store()->loadingDraft() && page->problemBar()->isVisible(); }));
    EXPECT_EQ(page->problemBar()->message()->text(),
              "This post is too long to be opened here: more than 1.1 MB, the largest is 40.0 MB");
    // Unlike the 500 case, an answer past the cap shows no open-again button.
    EXPECT_FALSE(page->problemBar()->openAgainButton()->isVisible());
    EXPECT_TRUE(page->readOnly());
}

TEST_F(EditorPageViewTest, ThePostIsLoadedOnTheFirstAppearanceOnly)
{
    openLoaded(77);
    // Hiding and showing the page again must not read the post a second time.
    page->hide();
    page->show();
    EXPECT_FALSE(page->store()->loadingDraft()) << "read again";
    ASSERT_TRUE(answersHandled());
    EXPECT_EQ(draftRequests().size(), 1u);
}

TEST_F(EditorPageViewTest, EachAppearanceHandsTheFormatMenuNewActionsAndClosingTakesThemBack)
{
    open(std::nullopt);
    ASSERT_TRUE(menuFunctions.functions());
    // Each appearance carries an id, so the test can tell the actions apart.
    const QUuid first = menuFunctions.functions()->id();
    page->hide();
    page->show();
    ASSERT_TRUE(menuFunctions.functions());
    EXPECT_NE(menuFunctions.functions()->id(), first);

    page->textArea()->setFocus();
    QTest::keyClicks(page->textArea(), "word");
    // Selects positions 0 to 4, the word "word", so bold wraps it to **word**.
    page->textArea()->setSelection({0, 4});
    auto functions = *menuFunctions.functions();
    functions.bold();
    EXPECT_EQ(bodyText(), "**word**");

    // Destroying the page clears the menu's functions.
    page.reset();
    EXPECT_FALSE(menuFunctions.functions());
}

TEST_F(EditorPageViewTest, FormatCommandsActOnlyWhileTheTextAreaHasFocusAndHoldsThePost)
{
    // The menu's shortcuts live in the page's window, as in the main window.
    auto gate = std::make_shared<Gate>();
    fake.on("GET", "/api/v1/drafts/77", Reply::json(200, postWithText(77, loadedBody).dump()).heldBy(gate));
    open(77);
    // The menu is parented to the page, and its actions are added to it so their shortcuts act in
    // the page's window.
    auto *menu = new FormatMenu(menuFunctions, page.get());
    page->addActions(menu->actions());
    auto *bold = menu->action(FormatCommandId::bold);
    ASSERT_TRUE(fake.waitForRequests(1, std::chrono::seconds(30)));
    focus(page->textArea());
    EXPECT_FALSE(bold->isEnabled()) << "still loading";
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !page->readOnly(); }));
    EXPECT_TRUE(bold->isEnabled());

    // The Ctrl shortcuts to try in each line field.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> shortcuts[] = {
        {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_I, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier},
        {Qt::Key_L, Qt::ControlModifier}, {Qt::Key_Minus, Qt::ControlModifier}};
    // Cursor at position 4 of the body, where a bold would land.
    page->textArea()->setSelection({4, 0});
    for (QLineEdit *field : {page->titleField(), page->subtitleField()}) {
        focus(field);
        EXPECT_FALSE(bold->isEnabled());
        const QString before = field->text();
        for (const auto &[key, modifiers] : shortcuts)
            QTest::keyClick(field, key, modifiers);
        // A shortcut in a line field changes neither the field nor the body.
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(bodyText(), loadedBody);
    }
    focus(page->textArea());
    EXPECT_TRUE(bold->isEnabled());
    QTest::keyClick(page->textArea(), Qt::Key_B, Qt::ControlModifier);
    // With an empty selection at 4, bold inserts four asterisks after "# Sp".
    EXPECT_EQ(bodyText(), loadedBody.substr(0, 4) + "****" + loadedBody.substr(4));
}

TEST_F(EditorPageViewTest, PostSettingsOpenFromTheToolbarAndClosingThemPushesTheBodyOnce)
{
    openLoaded(77);
    page->toolbar()->settingsButton()->click();
    ASSERT_TRUE(page->postSettings());
    EXPECT_TRUE(page->postSettings()->isVisible());
    EXPECT_EQ(page->toolbar()->settingsButton()->toolTip(), "Post Settings");
    page->toolbar()->settingsButton()->click();
    auto *first = page->postSettings();
    // A second click keeps the same popover instead of making another.
    EXPECT_EQ(page->postSettings(), first);

    pushed.clear();
    page->postSettings()->close();
    // Closing the settings pushes the body exactly once.
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{loadedBody});
    ASSERT_TRUE(waitFor([&] { return !page->postSettings(); }));
}

TEST_F(EditorPageViewTest, DeletingThePostFromItsSettingsClosesThePopoverAndAsksToCloseThePage)
{
    openLoaded(77);
    QSignalSpy deleted(page.get(), &EditorPageView::postDeleted);
    page->toolbar()->settingsButton()->click();
    ASSERT_TRUE(page->postSettings());
    page->postSettings()->deleteButton()->click();
    // The popover asks before deleting, and the question's buttons are matched by their label.
    auto *question = page->postSettings()->question();
    ASSERT_TRUE(question);
    for (auto *button : question->buttons())
        if (button->text().remove(QLatin1Char('&')) == "Delete")
            button->click();
    ASSERT_TRUE(waitFor([&] { return deleted.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return !page->postSettings(); }));
    // The last draft request is the DELETE for post 77.
    EXPECT_EQ(draftRequests().back().method, "DELETE");
    EXPECT_EQ(draftRequests().back().path, "/api/v1/drafts/77");
}

TEST_F(EditorPageViewTest, ThePublishSheetSavesTheTypedTextBeforePublishingAndWhatItSentBecomesThePost)
{
    openLoaded(77);
    QSignalSpy published(page.get(), &EditorPageView::postPublished);
    page->textArea()->setSelection({0, 0});
    QTest::keyClicks(page->textArea(), "New ");
    page->toolbar()->publishButton()->click();
    ASSERT_TRUE(page->publishSheet());
    // The sheet is window-modal and starts from the editor's current details.
    EXPECT_EQ(page->publishSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(page->publishSheet()->page()->draftDetails(), page->store()->draftDetails());
    page->toolbar()->publishButton()->click();
    // A second click on publish opens no second sheet.
    EXPECT_EQ(page->findChildren<PublishSheet *>().size(), 1); // one at a time
    // Opening the sheet sends nothing by itself.
    EXPECT_TRUE(writes().empty());

    // The sheet saves and publishes the post with a lead image; the service
    // answers with the post as it now stands.
    auto answer = postWithText(77, "New " + loadedBody);
    answer["cover_image"] = "https://cdn.example/lead.png";
    answer["is_published"] = true;
    fake.on("POST", "/api/v1/drafts/77/publish", Reply::json(200, answer.dump()));
    auto *content = page->publishSheet()->page()->content();
    // The cover image is set through the sheet's own store.
    content->store()->editDraftDetails([](PlumewayDraftDetails &d) { d.coverImage = "https://cdn.example/lead.png"; });
    content->publishButton()->click();
    ASSERT_TRUE(waitFor([&] { return !content->store()->publishingDraft(); }));
    // The editor's own save of its text with the sheet's settings, then the publish.
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(Json::parse(writes()[0].body)["draft_body"], documentOf("New " + loadedBody));
    // The save also carries the cover image set in the sheet.
    EXPECT_EQ(Json::parse(writes()[0].body)["cover_image"], "https://cdn.example/lead.png");
    EXPECT_EQ(writes()[1].path, "/api/v1/drafts/77/publish");
    EXPECT_EQ(published.count(), 1);
    // The publish answer replaces the editor's details, so its cover image becomes the post's.
    EXPECT_EQ(page->store()->draftDetails().coverImage, "https://cdn.example/lead.png");
    EXPECT_FALSE(page->store()->hasUnsavedChanges());
    page->publishSheet()->close();

    QTest::keyClicks(page->textArea(), "x");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    ASSERT_EQ(writes().size(), 3u);
    // A later autosave keeps the cover image taken from the publish answer.
    EXPECT_EQ(Json::parse(writes()[2].body)["cover_image"], "https://cdn.example/lead.png");
}

TEST_F(EditorPageViewTest, APostWithAParagraphSeparatorIsNotSavedUntilTheAuthorEdits)
{
    // Stored by another program: a paragraph whose text holds U+2029, which
    // the text area shows as a line break.
    auto draft = postWithText(77, "one");
    draft["draft_body"] =
        Json{{"type", "doc"},
             {"content", Json::array({Json{{"type", "paragraph"},
                                           {"content", Json::array({Json{{"type", "text"}, {"text", "one\u2029two"}}})}}})}}
            .dump();
    fake.on("GET", "/api/v1/drafts/77", Reply::json(200, draft.dump()));
    openLoaded(77);
    // The shown markdown differs from the stored text, yet that difference alone must not count as
    // an edit.
    EXPECT_EQ(page->textArea()->markdown(), "one\ntwo\n");
    focus(page->titleField());
    // A focus round trip through the title pushes the body, and that still must not start a save.
    focus(page->textArea());
    pause->advanceBy(1min);
    EXPECT_FALSE(page->store()->savingDraft()) << "saved without an edit";
    EXPECT_FALSE(page->store()->hasUnsavedChanges());
    for (const auto &request : draftRequests())
        EXPECT_EQ(request.method, "GET") << "saved without an edit";

    // The first real edit saves the text as shown, with the separator now written as a newline.
    typeAtEnd(*page, "!");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    EXPECT_EQ(Json::parse(draftRequests().back().body)["draft_body"], documentOf("one\ntwo!\n"));
}
