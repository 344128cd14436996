/*
 * Drives the draft settings popover over an editor store and checks what its pickers, buttons and
 * questions do to the store, the fake service and three callbacks. Each test opens the popover
 * through open(), which records each callback's name in calls in the order they fire. Tests then
 * compare that list, the store's draft details and the recorded draft requests. The QPointer view
 * lets a test tell when the popover has destroyed itself. TearDown deletes whatever is left and
 * clears any URL handler a test installed.
 */
#include "support/EditorStoreFixture.h"

#include "Platform/UrlOpener.h"
#include "Shared/EditorPage/DraftSettingsView.h"
#include "Shared/Views/BusyButton.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/PostCommentSettings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// The popover over one editor store, with its three actions counted.
class DraftSettingsViewTest : public EditorStoreTest {
protected:
    void TearDown() override
    {
        // Deleting through the QPointer is harmless when the popover already destroyed itself,
        // since data() is then null. The URL handler is cleared so a lambda capturing a test's
        // locals cannot outlive that test.
        delete view.data();
        platform::setUrlHandlerForTesting(nullptr);
        EditorStoreTest::TearDown();
    }

    DraftSettingsView *open(std::shared_ptr<EditorPageStore> store)
    {
        // The three callbacks push their names so tests can check which fired and in what order.
        view = new DraftSettingsView(std::move(store), *settings,
                                     {[this] { calls.push_back("onDelete"); },
                                      [this] {
                                          calls.push_back("closeSelf");
                                          // The close runs inside this callback, so anything the
                                          // close itself triggers is recorded after closeSelf.
                                          view->close();
                                      },
                                      [this] { calls.push_back("onClose"); }});
        view->popUp(nullptr);
        return view;
    }

    // Mnemonic ampersands are stripped before comparing, so a button labelled "&Delete" matches
    // "Delete". It returns nullptr when nothing matches, which lets callers ASSERT on the result
    // before clicking.
    QAbstractButton *questionButton(const QString &text) const
    {
        for (auto *button : view->question()->buttons())
            if (button->text().remove(QLatin1Char('&')) == text)
                return button;
        return nullptr;
    }

    // Item texts in row order, so a test compares the whole list, its order and its length at
    // once.
    static QStringList rows(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // Clears itself when the popover is destroyed, which the outside-click test waits for.
    QPointer<DraftSettingsView> view;
    // Callback names in firing order; only the looping outside-click test clears it between
    // passes.
    std::vector<std::string> calls;
};

} // namespace

TEST_F(DraftSettingsViewTest, TheAudienceRowsFollowThePaidSubscriptionsFlag)
{
    // Both flag values run in one test. Each pass saves the flag before building the store, so the
    // popover sees it when it fills the audience picker. With the flag off only "Everyone" is
    // offered, while the other two pickers do not depend on it.
    for (bool paid : {false, true}) {
        SCOPED_TRACE(paid);
        auto account = Account::fetchFirst(context());
        account->setPaidSubscriptionsEnabled(paid);
        ASSERT_FALSE(context().save());
        open(makeStore());
        const QStringList expected = paid ? QStringList{"Everyone", "Paid Subscribers"} : QStringList{"Everyone"};
        EXPECT_EQ(rows(view->commentSettings()->audiencePicker()), expected);
        EXPECT_EQ(rows(view->commentSettings()->commentsPicker()), (QStringList{"Everyone", "No One"}));
        EXPECT_EQ(rows(view->commentSettings()->commentOrderPicker()), (QStringList{"Top Ranked", "Newest"}));
        // The paid subscriptions link is expected to be shown whichever way the flag is set.
        EXPECT_TRUE(view->commentSettings()->paidSubscriptionsLink()->isVisibleTo(view));
        // Each pass deletes its popover so the next open() starts with a single one.
        delete view.data();
    }
}

TEST_F(DraftSettingsViewTest, EachChoiceWritesItsValueIntoTheStore)
{
    auto account = Account::fetchFirst(context());
    account->setPaidSubscriptionsEnabled(true);
    ASSERT_FALSE(context().save());
    auto store = loadedStore(11);
    open(store);
    auto *settings = view->commentSettings();
    // Each case picks one row, then reads back the field that row writes through a reader that
    // turns the draft details into an optional string.
    struct Case {
        QComboBox *picker;
        int row;
        std::function<std::optional<std::string>(const PlumewayDraftDetails &)> read;
        std::optional<std::string> written;
    };
    // The audience is a plain value in the details, so it is wrapped to share the reader type of
    // the two optional fields.
    const auto audience = [](const PlumewayDraftDetails &d) { return std::optional(d.audience); };
    const auto comments = [](const PlumewayDraftDetails &d) { return d.writeCommentPermissions; };
    const auto order = [](const PlumewayDraftDetails &d) { return d.defaultCommentSort; };
    // Cases run in order: each picker goes to row 1, back to row 0, then to row 1 again. Row 0 of
    // the order picker writes no value at all, so Top Ranked is stored as an absent sort.
    const Case cases[] = {
        {settings->audiencePicker(), 1, audience, "only_paid"},
        {settings->audiencePicker(), 0, audience, "everyone"},
        {settings->commentsPicker(), 1, comments, "none"},
        {settings->commentsPicker(), 0, comments, "everyone"},
        {settings->commentOrderPicker(), 1, order, "most_recent_first"},
        {settings->commentOrderPicker(), 0, order, std::nullopt},
        // What the loaded post did not have, so that a save follows.
        {settings->audiencePicker(), 1, audience, "only_paid"},
        {settings->commentsPicker(), 1, comments, "none"},
        {settings->commentOrderPicker(), 1, order, "most_recent_first"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picker->accessibleName().toStdString() + " row " + std::to_string(c.row));
        c.picker->setCurrentIndex(c.row);
        // In Qt, setCurrentIndex alone does not emit activated, so the signal is raised by hand as
        // a user's choice would raise it.
        emit c.picker->activated(c.row);
        EXPECT_EQ(c.read(store->draftDetails()), c.written);
        EXPECT_EQ(c.picker->currentIndex(), c.row);
    }
    // The choices travel with the next save.
    pause->advanceBy(3s);
    // Advancing the paused clock by three seconds starts the autosave. The last draft request must
    // then be a PUT carrying the final row of each picker.
    ASSERT_TRUE(waitUntilSaved(*store));
    const auto sent = Json::parse(draftRequests().back().body);
    EXPECT_EQ(draftRequests().back().method, "PUT");
    EXPECT_EQ(sent["audience"], "only_paid");
    EXPECT_EQ(sent["write_comment_permissions"], "none");
    EXPECT_EQ(sent["default_comment_sort"], "most_recent_first");
}

TEST_F(DraftSettingsViewTest, ValuesThatMatchNoRowShowNoSelectionAndStayAsTheyAre)
{
    auto store = makeStore();
    auto details = store->draftDetails();
    details.audience = "only_paid"; // paid subscriptions are not enabled
    details.writeCommentPermissions = "only_paid";
    details.defaultCommentSort = "oldest_first";
    store->setDraftDetails(details);
    open(store);
    auto *settings = view->commentSettings();
    // Each value matches no row, so each picker is left at index -1 instead of snapping to a row.
    EXPECT_EQ(settings->audiencePicker()->currentIndex(), -1);
    EXPECT_EQ(settings->commentsPicker()->currentIndex(), -1);
    EXPECT_EQ(settings->commentOrderPicker()->currentIndex(), -1);
    // Refreshing must not push a picker's default back into the store, so the details still equal
    // those set above.
    settings->refresh();
    EXPECT_EQ(store->draftDetails(), details);

    // A new post carries no comment permissions: nothing is selected either.
    auto blank = makeStore();
    delete view.data();
    open(blank);
    // With no comment permissions, the comments picker shows nothing. An absent sort, however, is
    // row 0, Top Ranked, the same value that row writes in the choice test.
    EXPECT_EQ(view->commentSettings()->commentsPicker()->currentIndex(), -1);
    EXPECT_EQ(view->commentSettings()->commentOrderPicker()->currentIndex(), 0);
}

TEST_F(DraftSettingsViewTest, ATestEmailGoesToTheAddressAsTypedEvenEmpty)
{
    auto store = loadedStore(11);
    open(store);
    // The address field starts filled with the logged-in account's email.
    EXPECT_EQ(view->emailField()->text(), QString::fromStdString(loginAccount.email));
    view->emailField()->clear();
    view->sendButton()->click();
    // An empty field is sent as it stands, with no fallback to the account's address.
    ASSERT_TRUE(waitFor([&] { return draftRequests().back().path == "/api/v1/drafts/11/email"; }));
    EXPECT_EQ(Json::parse(draftRequests().back().body), (Json{{"email", ""}}));
    // The send is finished once the store's sending flag drops and the button is enabled again.
    ASSERT_TRUE(waitFor([&] { return !store->sendingTestEmail() && view->sendButton()->isEnabled(); }));
}

TEST_F(DraftSettingsViewTest, CancellingAQuestionChangesNothing)
{
    auto store = loadedStore(11);
    open(store);
    const auto before = store->draftDetails();
    // Both questions are opened and cancelled in turn on the same popover.
    for (auto *button : {view->resetButton(), view->deleteButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        button->click();
        ASSERT_TRUE(view->question());
        ASSERT_TRUE(questionButton("Cancel"));
        questionButton("Cancel")->click();
    }
    // Waiting for every started request makes the count below final: a single request, the load.
    ASSERT_TRUE(requestsStartedSoFarArrived());
    EXPECT_EQ(draftRequests().size(), 1u) << "only the load";
    EXPECT_EQ(store->draftDetails(), before);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(DraftSettingsViewTest, ResetAsksThenResetsTheLink)
{
    auto store = loadedStore(11);
    open(store);
    view->resetButton()->click();
    EXPECT_EQ(view->question()->text(), "Reset draft secret link?");
    EXPECT_EQ(view->question()->informativeText(), "Anyone using the previous link will no longer have access");
    questionButton("Reset")->click();
    // The uuid takes the value the fake service answers with, and the resetting flag must have
    // cleared.
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().uuid == "new-uuid-11" && !store->resettingUUID(); }));
}

TEST_F(DraftSettingsViewTest, DeletingANeverSavedPostClosesPopoverAndPageWithoutARequest)
{
    open(makeStore());
    view->deleteButton()->click();
    EXPECT_EQ(view->question()->text(), "Delete post?");
    questionButton("Delete")->click();
    // Deleting a post that was never saved sends no request. The three callbacks fire with the
    // popover closing first and onDelete last.
    ASSERT_TRUE(waitFor([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"closeSelf", "onClose", "onDelete"}));
    EXPECT_TRUE(draftRequests().empty());
}

TEST_F(DraftSettingsViewTest, AFailedDeleteKeepsThePopoverOpenWithTheBareMessage)
{
    // Every DELETE under the drafts path answers 500, so the store reports an error and the
    // popover must stay open.
    fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedStore(11);
    open(store);
    view->deleteButton()->click();
    questionButton("Delete")->click();
    ASSERT_TRUE(waitFor([&] { return !errors.empty() && !store->deletingDraft(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"500 Could not delete draft"});
    // A zero wait lets queued events run, so a callback posted for later would reach calls before
    // the check.
    QTest::qWait(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->deleteButton()->isEnabled());
}

TEST_F(DraftSettingsViewTest, AChoiceClickedInADropDownsListIsTakenAndThePopoverStays)
{
    auto account = Account::fetchFirst(context());
    account->setPaidSubscriptionsEnabled(true);
    ASSERT_FALSE(context().save());
    auto store = loadedStore(11);
    open(store);
    // The window must be exposed before its drop-down lists can be shown and clicked with the
    // mouse.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
    auto *settings = view->commentSettings();
    struct Case {
        QComboBox *picker;
        int row;
        const char *field;
        const char *written;
    };
    const Case cases[] = {
        {settings->audiencePicker(), 1, "audience", "only_paid"},
        {settings->commentsPicker(), 1, "write_comment_permissions", "none"},
        {settings->commentOrderPicker(), 1, "default_comment_sort", "most_recent_first"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        c.picker->showPopup();
        auto *list = c.picker->view();
        ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
        // The click lands at the centre of the row's rectangle in the list's viewport, where a
        // user would click.
        const QRect row = list->visualRect(c.picker->model()->index(c.row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(waitFor([&] { return !list->isVisible(); }));
        EXPECT_EQ(c.picker->currentIndex(), c.row);
        // The list is its own popup, so the popover must count a click in it as inside and stay
        // open.
        EXPECT_TRUE(view && view->isVisible()) << "the click was inside the popover";
    }
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    const auto sent = Json::parse(draftRequests().back().body);
    for (const Case &c : cases)
        EXPECT_EQ(sent[c.field], c.written) << c.field;
}

TEST_F(DraftSettingsViewTest, AClickOutsideClosesItOnceAlsoWhileAQuestionIsOpen)
{
    QWidget elsewhere;
    elsewhere.show();
    // The second pass opens the delete question first, and a click on that question must not close
    // the popover.
    for (bool asking : {false, true}) {
        SCOPED_TRACE(asking);
        calls.clear();
        open(makeStore());
        if (asking)
            view->deleteButton()->click();
        if (asking)
            QTest::mouseClick(view->question(), Qt::LeftButton);
        EXPECT_TRUE(view->isVisible()) << "a click on its own question is inside";
        // A click on another window closes the popover, which then destroys itself. onClose is
        // recorded once and closeSelf not at all.
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.isNull(); }));
        EXPECT_EQ(calls, std::vector<std::string>{"onClose"});
    }
}

TEST_F(DraftSettingsViewTest, ThePaidSubscriptionsLinkReachesTheBrowser)
{
    std::vector<QUrl> opened;
    // The handler records each URL instead of opening a browser, and it reports success.
    platform::setUrlHandlerForTesting([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    open(makeStore());
    view->commentSettings()->paidSubscriptionsLink()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://tinyletter.plumeway.test/publish/settings#connect"));

    struct Case {
        std::optional<std::string> domain;
        const char *url;
    };
    // Only a single label that can serve as a host name becomes a subdomain. No domain, an empty
    // one, one with URL characters, one with a dot, or one starting with a dash all fall back to
    // the service's root address.
    const Case cases[] = {
        {"tinyletter", "https://tinyletter.plumeway.test/publish/settings#connect"},
        {std::nullopt, "https://plumeway.test/"},
        {"", "https://plumeway.test/"},
        {"evil.example/x?", "https://plumeway.test/"},
        {"two.labels", "https://plumeway.test/"},
        {"-dash", "https://plumeway.test/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domain.value_or("(none)"));
        EXPECT_EQ(PostCommentSettings::paidSubscriptionsURL(c.domain), QUrl(c.url));
    }
}
