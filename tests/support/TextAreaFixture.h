/*
 * Gives each test a shown MarkdownEditorView with keyboard focus and a settings store opened in
 * StoreFixture's temporary folder. A SettingsWatcher runs on that store's view context.
 */
#pragma once

#include "Model/AppConfig.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/State/SettingsWatcher.h"
#include "support/StoreFixture.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace scrivo::test {

// A shown editor text area and a real settings store in a temporary folder.
class TextAreaTest : public StoreFixture {
protected:
    void SetUp() override
    {
        PersistentContainerOptions o = options();
        o.trySecretService = false; // the editor keeps no secrets
        container = open(o);
        // ASSERT_TRUE returns from SetUp on failure, so nothing below runs without a container.
        ASSERT_TRUE(container);
        settings = std::make_unique<SettingsWatcher>(context());
        editor = std::make_unique<MarkdownEditorView>();
        editor->resize(600, 400);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->setFocus();
        // Tests send keys only once the window is actually on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    ManagedObjectContext &context() { return container->viewContext(); }

    void setSettings(const char *strong, const char *emphasis, const char *listItem, const char *hr)
    {
        auto config = AppConfig::fetchOrCreate(context());
        config->setStrong_(strong);
        config->setEmphasis_(emphasis);
        config->setListItem_(listItem);
        config->setHr_(hr);
        // save() returns an error only when it fails, so an empty optional means the settings were
        // stored.
        ASSERT_FALSE(context().save().has_value());
    }

    // Loads `text` and puts the cursor at `cursor`.
    void load(const QString &text, qsizetype cursor)
    {
        editor->setMarkdown(text);
        editor->setSelection({cursor, 0});
    }

    // Declared before the watcher and the editor, so it is destroyed after them; the watcher was
    // built on its view context.
    std::unique_ptr<PersistentContainer> container;
    std::unique_ptr<SettingsWatcher> settings;
    std::unique_ptr<MarkdownEditorView> editor;
};

} // namespace scrivo::test
