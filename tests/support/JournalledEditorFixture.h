/*
 * Gives each test a journal opened in a fresh temporary folder, stores built on it, and a way to
 * read back what the journal holds.
 */
#pragma once

#include "support/EditorStoreFixture.h"

#include "Model/DraftJournal.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace scrivo::test {

inline constexpr const char *loadedVersion = "2024-04-02T10:20:30.123Z";

// Editor stores that keep their unsent text in a journal of their own, in a
// temporary folder.
class JournalledEditorTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // std::get throws when open returns its error alternative instead of a journal, which ends
        // the test.
        journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    }

    void TearDown() override
    {
        EditorStoreTest::TearDown();
        journal.reset();
    }

    std::shared_ptr<EditorPageStore> journaledStore()
    {
        EditorPageStore::Options options;
        options.journal = journal;
        return makeStore(std::move(options));
    }

    std::shared_ptr<EditorPageStore> loadedJournaledStore(std::int64_t id)
    {
        auto store = journaledStore();
        store->loadDraft(id);
        // Waits for the store's details to show the requested id; a failed wait is recorded, but
        // the store is still returned.
        EXPECT_TRUE(waitFor([&] { return store->draftDetails().id == id; }));
        return store;
    }

    std::vector<JournalEntry> written()
    {
        // Flushed first so that entries still held in memory are included in what read returns.
        journal->flush();
        return std::get<std::vector<JournalEntry>>(journal->read());
    }

    QTemporaryDir folder;
    std::shared_ptr<DraftJournal> journal;
};

} // namespace scrivo::test
