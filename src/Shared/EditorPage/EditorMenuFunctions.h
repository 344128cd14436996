#pragma once

#include "Shared/State/FormatCommands.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace scrivo {

class MarkdownEditorView;
class SettingsWatcher;
struct MarkdownSyntax;

// The formatting actions of one open editor, which the "Format" menu calls.
// Each inserts Markdown markers around or before the editor's selection,
// written in the author's syntax settings, and never replaces the selected
// text. A value is cheap to copy; copies act on the same editor and compare
// equal, since values are told apart by their id only.
class EditorMenuFunctions {
public:
    // The markers are those `settings` holds at each action.
    EditorMenuFunctions(MarkdownEditorView *editor, const SettingsWatcher *settings, QUuid id = QUuid::createUuid());

    const QUuid &id() const { return id_; }
    bool operator==(const EditorMenuFunctions &other) const { return id_ == other.id_; }

    void bold();
    void italic();
    void link();
    void bulletedList();
    void numberedList();
    void blockquote();
    void horizontalRule();
    void inlineCodeSnippet();
    void codeBlock();
    // "![]" and the link to the image; an absent URL leaves the link empty.
    void insertImage(const std::optional<QString> &url);

    // `html` at the start of the selection, as one undo step.
    void insertButton(const QString &html);
    // Opens the editor's grid of ready-made buttons, when it has one.
    void showButtonMenu();
    void setButtonMenu(std::function<void()> show) { buttonMenu_ = std::move(show); }

    // Inserts `prefix` before the selection and `suffix` after it.
    void wrapSelection(const QString &prefix, const QString &suffix);

    // Whether the "Format" menu's commands act now: only while the text
    // area is the focus of its window and holds the post's text, so that a
    // shortcut pressed in the title never edits the body out of sight.
    bool isAvailable() const;
    // The action of a "Format" menu command; nothing while not available.
    void perform(FormatCommandId command);

private:
    void prefixSelection(const QString &prefix);
    // The author's settings, read only once the selection is known to fit the text.
    std::optional<MarkdownSyntax> syntaxForSelection() const;

    QPointer<MarkdownEditorView> editor_;
    QPointer<const SettingsWatcher> settings_;
    QUuid id_;
    std::function<void()> buttonMenu_;
};

} // namespace scrivo
