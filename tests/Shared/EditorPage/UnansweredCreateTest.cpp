#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <QScopeGuard>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;

// A new post's create reaches the service but its answer does not come in
// time; the author goes on typing (and retitles the post). The next save
// writes into what that create made, and into no other post: not into a
// look-alike that was there before the create went out, and into none when
// two posts may be it (the text is kept and the editor says why).
class UnansweredCreateTest : public EditorStoreTest {
protected:
    struct Case {
        std::vector<std::int64_t> madeIDs; // new posts holding what the create sent
        bool lookAlike;                    // post 12, there before, holds it too
        std::vector<std::string> writes;   // after the create
        State state;
    };

    void check(const Case &c)
    {
        auto [gate, store] = typeWhileTheCreateIsHeld("First words");
        ASSERT_FALSE(HasFailure());
        const auto release = qScopeGuard([gate = gate] { gate->open(); });
        pause->advanceBy(DraftAutosave::defaultAttemptLimit);
        ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::notSaved; }));

        listWhatTheHeldCreateMayHaveMade(c.madeIDs, c.lookAlike);
        fake.on("POST", "/api/v1/drafts", [](const RecordedRequest &r) { return createdAnswer(r); });
        const auto before = fake.requestCount();

        store->setDraftTitle("A title typed later");
        type(*store, "First words, and more");
        store->retrySave();
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft() && store->saveStatus().state == c.state; }))
            << store->saveStatus().reason.toStdString();
        std::vector<std::string> writes;
        const auto all = fake.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].method != "GET")
                writes.push_back(all[i].method + " " + all[i].path);
        EXPECT_EQ(writes, c.writes);
        if (c.state == State::refused) {
            EXPECT_EQ(store->saveStatus().reason, SaveRequest::maybeTwiceMessage);
            EXPECT_EQ(store->markdownBody(), "First words, and more") << "the text is kept";
            EXPECT_EQ(store->draftDetails().id, -1);
            store->postBeingDeletedElsewhere()(true);
        } else {
            EXPECT_FALSE(store->hasUnsavedChanges());
            EXPECT_NE(store->draftDetails().id, 12) << "never the look-alike";
        }
    }
};

} // namespace

TEST_F(UnansweredCreateTest, TheRetryWritesIntoWhatTheCreateMadeThoughTheTitleChanged)
{
    check({{500}, false, {"PUT /api/v1/drafts/500"}, State::saved});
}

TEST_F(UnansweredCreateTest, ALookAlikeListedBeforeTheCreateIsNeverWrittenAndThePostIsMade)
{
    check({{}, true, {"POST /api/v1/drafts"}, State::saved});
}

TEST_F(UnansweredCreateTest, WhenTwoPostsMayBeItNoneIsWrittenAndTheEditorSaysWhy)
{
    check({{500, 501}, false, {}, State::refused});
}
