#include "support/EditorPageFixture.h"

#include "Model/DraftJournal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>

#include <random>

using namespace scrivo;
using scrivo::test::EditorPageTest;

namespace {

// A place in `text` that does not fall inside a pair of surrogates.
qsizetype characterBoundary(const QString &text, qsizetype at)
{
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        --at;
    return at;
}

} // namespace

// The store keeps its body, and the journal its copy, by the text area's
// changes alone: after any edit the author can make (typing, pasting over a
// selection, deleting, undo and redo, Return in a list, Shift+Return), the
// store's text is the text area's, and so is the journal's.
TEST_F(EditorPageTest, TheStoreAndTheJournalFollowEveryEditOfTheTextArea)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    EditorPageStore::Options options;
    options.journal = journal;
    open(77, options);
    ASSERT_TRUE(waitFor([&] { return !page->readOnly() && page->store()->draftDetails().id == 77; }));
    auto *area = page->textArea();
    area->setFocus();
    std::mt19937 random(49);
    const auto somewhere = [&] {
        const QString text = area->markdown();
        return characterBoundary(text, std::uniform_int_distribution<qsizetype>(0, text.size())(random));
    };
    const auto journalText = [&]() -> QString {
        journal->flush();
        const auto read = journal->read();
        const auto &entries = std::get<std::vector<JournalEntry>>(read);
        return entries.size() == 1 ? entries[0].body : QStringLiteral("(no single entry)");
    };
    for (int step = 0; step < 240; ++step) {
        const int what = int(random() % 8);
        SCOPED_TRACE(::testing::Message() << "step " << step << ", edit " << what);
        switch (what) {
        case 0:
            area->setSelection({somewhere(), 0});
            QTest::keyClicks(area, QStringLiteral("ab "));
            // Keys beyond ASCII, as an input method gives them.
            QTest::sendKeyEvent(QTest::Click, area, Qt::Key_unknown, QString::fromUtf16(u"é😀"), Qt::NoModifier);
            break;
        case 1: {
            const qsizetype from = somewhere();
            area->setSelection({from, characterBoundary(area->markdown(), std::min(from + 7, area->markdown().size())) - from});
            QApplication::clipboard()->setText(QString::fromUtf16(u"pasted\nover two lines\u2028and a separator"));
            area->paste();
            break;
        }
        case 2:
            area->setSelection({somewhere(), 0});
            QTest::keyClick(area, random() % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 3:
            area->undo();
            break;
        case 4:
            area->redo();
            break;
        case 5:
            // A list item, then Return continues it (or ends an empty one).
            area->setSelection({somewhere(), 0});
            QTest::keyClick(area, Qt::Key_Return);
            QTest::keyClicks(area, random() % 2 ? QStringLiteral("- item") : QStringLiteral("3. item"));
            QTest::keyClick(area, Qt::Key_Return);
            QTest::keyClick(area, Qt::Key_Return);
            break;
        case 6:
            area->setSelection({somewhere(), 0});
            QTest::keyClick(area, Qt::Key_Return, Qt::ShiftModifier);
            break;
        default: {
            const qsizetype from = somewhere();
            const qsizetype to = somewhere();
            area->setSelection({std::min(from, to), std::max(from, to) - std::min(from, to)});
            QTest::keyClicks(area, QStringLiteral("typed over"));
            break;
        }
        }
        ASSERT_EQ(page->store()->markdownBody(), area->markdown());
        if (step % 40 == 39 || step == 0) {
            ASSERT_EQ(journalText(), area->markdown());
        }
    }
    ASSERT_EQ(journalText(), area->markdown());
}
