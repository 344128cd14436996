/*
 * Drives a DraftListModel built on a DraftsPageStore that loads from the DraftsTest fixture's fake
 * service. It checks the model's roles and lookups, and how store changes turn into Qt model
 * signals. Deleted rows come out as one rowsRemoved each, a load that changes the order comes out
 * as modelReset, and the same ids with new content come out as per-row dataChanged. A
 * QAbstractItemModelTester in Fatal mode checks the model's consistency through every change.
 */
#include "support/DraftsFixture.h"

#include "Shared/DraftsPage/DraftListModel.h"
#include "Shared/DraftsPage/DraftsPageStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class DraftListModelTest : public DraftsTest {
protected:
    void SetUp() override
    {
        DraftsTest::SetUp();
        // Rows differ only where a role is tested. 11 gets a published title containing markup,
        // which must come back verbatim. 12 gets an empty draft title, which stays empty. 13 gets
        // an update time with no fraction or zone, so its date text is "unknown date".
        auto titled = row(11, "2024-04-02T10:00:00.000Z");
        titled["title"] = "Published <b>title</b>";
        auto untitled = row(12, "2024-04-03T10:00:00.000Z");
        untitled["draft_title"] = "";
        auto undated = row(13, "2024-04-04T10:00:00");
        setRows("filter=draft", {titled, untitled, undated, row(14, "2024-04-05T10:00:00.000Z"),
                                 row(15, "2024-04-06T10:00:00.000Z")});
        // Drafts ascending by update date, so the rows arrive in id order 11 to 15.
        store = DraftsPageStore::create(*currentAccount, collectErrors(),
                                        {DraftFilterView::DraftTypeFilter::draft, DraftFilters::Direction::asc});
        model = std::make_unique<DraftListModel>(store, nullptr, QLocale(QLocale::English, QLocale::UnitedStates),
                                                 QTimeZone("UTC"));
        // Attached before the initial load finishes, so the tester also checks the signals that
        // load produces.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
    }

    // Reads ids through IdRole, the way a view would, rather than from the store.
    std::vector<std::int64_t> modelIds() const
    {
        std::vector<std::int64_t> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->data(model->index(row), DraftListModel::IdRole).toLongLong());
        return ids;
    }

    std::shared_ptr<DraftsPageStore> store;
    std::unique_ptr<DraftListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(DraftListModelTest, RowsShowTheTitleAndTheDateText)
{
    ASSERT_EQ(modelIds(), (std::vector<std::int64_t>{11, 12, 13, 14, 15}));
    struct Case {
        int row;
        const char *title;
        const char *dateText;
    };
    const Case cases[] = {
        {0, "Published <b>title</b>", "Apr 2, 10:00 AM"},
        {1, "", "Apr 3, 10:00 AM"},
        {2, "Draft 13", "unknown date"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.row);
        const QModelIndex index = model->index(test.row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), test.title);
        EXPECT_EQ(index.data(DraftListModel::TitleRole).toString(), test.title);
        EXPECT_EQ(index.data(DraftListModel::DateTextRole).toString(), test.dateText);
    }
    // rowOf gives -1 for an id no row has, and idAt gives nullopt for a row past the end (5 rows,
    // so 5 is out).
    EXPECT_EQ(model->rowOf(14), 3);
    EXPECT_EQ(model->rowOf(99), -1);
    EXPECT_EQ(model->idAt(4), 15);
    EXPECT_EQ(model->idAt(5), std::nullopt);
}

TEST_F(DraftListModelTest, DeletedRowsAreRemovedAndTheOthersKeepTheirIndexes)
{
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // A persistent index must follow id 14 as the rows before it are removed.
    const QPersistentModelIndex kept(model->index(3)); // id 14

    // Each removal is reported at the row the id held at that moment. 12 is at row 1. Then 15 is
    // at row 3 of 11, 13, 14, 15. Then 11 is at row 0. Hence firstRows is {1, 3, 0}.
    store->deleteDraft(12);
    store->deleteDraft(15);
    store->deleteDraft(11);

    EXPECT_EQ(modelIds(), (std::vector<std::int64_t>{13, 14}));
    ASSERT_EQ(removed.count(), 3);
    const int firstRows[] = {1, 3, 0};
    for (int i = 0; i < 3; ++i) {
        // rowsRemoved's arguments are parent, first and last, so first equal to last means one row
        // per signal.
        EXPECT_EQ(removed[i][1].toInt(), firstRows[i]);
        EXPECT_EQ(removed[i][2].toInt(), firstRows[i]);
    }
    EXPECT_EQ(reset.count(), 0);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.data(DraftListModel::IdRole).toLongLong(), 14);
}

TEST_F(DraftListModelTest, ALoadResetsTheModel)
{
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // Descending reverses the order, which the model reports as a single reset rather than moves.
    store->loadDrafts({DraftFilterView::DraftTypeFilter::draft, DraftFilters::Direction::desc});
    ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
    EXPECT_EQ(modelIds(), (std::vector<std::int64_t>{15, 14, 13, 12, 11}));
    EXPECT_EQ(reset.count(), 1);

    // The same rows again change nothing.
    store->loadDrafts({DraftFilterView::DraftTypeFilter::draft, DraftFilters::Direction::desc});
    ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
    EXPECT_EQ(reset.count(), 1);
}

TEST_F(DraftListModelTest, TheSamePostsWithNewContentChangeInPlace)
{
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const QPersistentModelIndex kept(model->index(3)); // id 14
    // Id 14 changes its title and update time but keeps its place, so only in-place changes are
    // expected.
    auto retitled = row(14, "2024-04-05T11:00:00.000Z");
    retitled["draft_title"] = "A better title";
    setRows("filter=draft", {row(11, "2024-04-02T10:00:00.000Z"), row(12, "2024-04-03T10:00:00.000Z"),
                             row(13, "2024-04-04T10:00:00"), retitled, row(15, "2024-04-06T10:00:00.000Z")});
    store->reloadDrafts();
    ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
    // Lets any further queued dataChanged signals arrive before they are counted.
    QTest::qWait(0);

    EXPECT_EQ(reset.count(), 0);
    // Rows 11 and 12 came back with their earlier titles: 11 lost the
    // published title it had, 12 its empty draft title.
    std::vector<int> changedRows;
    for (const auto &signal : changed) {
        // Each dataChanged covers exactly one index, its top-left equal to its bottom-right.
        EXPECT_EQ(signal[0].toModelIndex(), signal[1].toModelIndex());
        changedRows.push_back(signal[0].toModelIndex().row());
    }
    // Rows 0, 1 and 3 are ids 11, 12 and 14; 13 and 15 came back unchanged and emit nothing.
    EXPECT_EQ(changedRows, (std::vector<int>{0, 1, 3}));
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.row(), 3);
    EXPECT_EQ(kept.data(DraftListModel::TitleRole).toString(), "A better title");
    EXPECT_EQ(kept.data(DraftListModel::DateTextRole).toString(), "Apr 5, 11:00 AM");

    // A post that moves resets the list.
    setRows("filter=draft", {row(11, "2024-04-09T10:00:00.000Z"), row(15, "2024-04-06T10:00:00.000Z")});
    store->reloadDrafts();
    ASSERT_TRUE(waitFor([&] { return reset.count() == 1; }));
    EXPECT_EQ(modelIds(), (std::vector<std::int64_t>{15, 11}));
}
