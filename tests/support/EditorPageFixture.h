#pragma once

#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"

#include <QApplication>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scrivo::test {

// The post the fake service gives for `id`: a title, a subtitle and a body
// with some highlighting to show.
inline Json postWithText(std::int64_t id, const std::string &markdown)
{
    auto draft = scrivo::testing::sampleDraftDetails(id);
    draft["draft_title"] = "Garden notes";
    draft["draft_subtitle"] = "What came up in April";
    draft["draft_body"] = documentOf(markdown);
    return draft;
}

// Types `text` into the page's text area as keys, before the line break
// that ends a loaded post.
inline void typeAtEnd(EditorPageView &page, const QString &text)
{
    auto *area = page.textArea();
    area->setFocus();
    area->setSelection({area->markdown().size() - 1, 0});
    QTest::keyClicks(area, text);
}

// One editor page, shown, over a store against the fake service, with every
// body that reaches the store's stream recorded.
class EditorPageTest : public EditorStoreTest {
protected:
    void TearDown() override
    {
        page.reset();
        pushes.dispose();
        EditorStoreTest::TearDown();
    }

    EditorPageView *open(std::optional<std::int64_t> draftID,
                         EditorPageStore::Options options = EditorPageStore::Options())
    {
        auto store = makeStore(std::move(options));
        pushes = store->markdownUpdates().subscribe([this](QString text) { pushed.push_back(text); });
        page = std::make_unique<EditorPageView>(shared(), store, draftID, nullptr,
                                                EditorPageView::Options{&menuFunctions});
        page->resize(800, 600);
        page->show();
        QApplication::setActiveWindow(page.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page.get();
    }

    // Opens `id` and waits until the post is in the page.
    EditorPageView *openLoaded(std::int64_t id)
    {
        open(id);
        EXPECT_TRUE(waitFor([&] { return !page->readOnly() && page->store()->draftDetails().id == id; }));
        return page.get();
    }

    // The pushes as plain strings, which the test library can show.
    std::vector<std::string> pushedTexts() const
    {
        std::vector<std::string> texts;
        for (const QString &text : pushed)
            texts.push_back(text.toStdString());
        return texts;
    }

    std::string bodyText() const { return page->textArea()->markdown().toStdString(); }

    EditorMenuFunctionsHolder menuFunctions;
    std::unique_ptr<EditorPageView> page;
    rx::Disposable pushes;
    std::vector<QString> pushed;
};

} // namespace scrivo::test
