/*
 * Turns each "Format" menu command into one edit of the editor's Markdown. perform() first checks
 * that the editor is writable and has its window's focus, then dispatches to an action. Each
 * action picks its markers and builds the edit with wrappingEdit, prefixingEdit or ruleEdit from
 * the editor's current text and last range. Bold, italic, bulleted list and rule take their
 * markers from the author's MarkdownSyntax and do nothing when that syntax cannot be had; the
 * other actions use fixed strings and only need the editor to exist.
 */
#include "Shared/EditorPage/EditorMenuFunctions.h"

#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/State/SettingsWatcher.h"
#include "TextSettings/MarkdownSyntax.h"
#include "Uplinks/MarkdownText/FormattingEdit.h"
#include "Uplinks/MarkdownText/TextLines.h"

namespace scrivo {

namespace {

// Any setting other than underscores gives the asterisk pair, so a selected "word" becomes
// "**word**".
QString boldMarker(const MarkdownSyntax &s)
{
    return s.strong == BoldMarkdownSyntax::underscores ? QStringLiteral("__") : QStringLiteral("**");
}

// One character on each side: underscore only for the underscore setting, "*" for every other
// value.
QString italicMarker(const MarkdownSyntax &s)
{
    return s.emphasis == ItalicsMarkdownSyntax::underscore ? QStringLiteral("_") : QStringLiteral("*");
}

// The marker carries its trailing space so a prefixed line reads "- item"; every setting but
// asterisk yields the hyphen.
QString listMarker(const MarkdownSyntax &s)
{
    return s.listItem == ListItemSyntax::asterisk ? QStringLiteral("* ") : QStringLiteral("- ");
}

// Three characters of the chosen kind; hyphens, and any value the switch does not name, fall
// through to "---".
QString rule(const MarkdownSyntax &s)
{
    switch (s.hr) {
    case HorizontalRuleSyntax::asterisks:
        return QStringLiteral("***");
    case HorizontalRuleSyntax::underscores:
        return QStringLiteral("___");
    case HorizontalRuleSyntax::hyphens:
        break;
    }
    return QStringLiteral("---");
}

} // namespace

EditorMenuFunctions::EditorMenuFunctions(MarkdownEditorView *editor, const SettingsWatcher *settings, QUuid id)
    : editor_(editor), settings_(settings), id_(id)
{
}

// Null when the editor has been destroyed (the QPointer reads null) or fitsCharacters rejects its
// last range against its current text, so a stale selection never produces an edit. With no
// settings watcher, the default MarkdownSyntax is used.
std::optional<MarkdownSyntax> EditorMenuFunctions::syntaxForSelection() const
{
    if (!editor_ || !fitsCharacters(editor_->markdown(), editor_->lastRange()))
        return std::nullopt;
    return settings_ ? settings_->markdownSyntax() : MarkdownSyntax{};
}

// The edit is computed from the editor's text and last range at call time and applied by the
// editor; a destroyed editor makes this a no-op.
void EditorMenuFunctions::wrapSelection(const QString &prefix, const QString &suffix)
{
    if (editor_)
        editor_->applyEdit(wrappingEdit(editor_->markdown(), editor_->lastRange(), prefix, suffix));
}

void EditorMenuFunctions::prefixSelection(const QString &prefix)
{
    if (editor_)
        editor_->applyEdit(prefixingEdit(editor_->markdown(), editor_->lastRange(), prefix));
}

void EditorMenuFunctions::bold()
{
    if (const auto syntax = syntaxForSelection())
        wrapSelection(boldMarker(*syntax), boldMarker(*syntax));
}

void EditorMenuFunctions::italic()
{
    if (const auto syntax = syntaxForSelection())
        wrapSelection(italicMarker(*syntax), italicMarker(*syntax));
}

// Produces "[selection]()", leaving the link target empty for the author to fill in.
void EditorMenuFunctions::link() { wrapSelection(QStringLiteral("["), QStringLiteral("]()")); }

void EditorMenuFunctions::bulletedList()
{
    if (const auto syntax = syntaxForSelection())
        prefixSelection(listMarker(*syntax));
}

void EditorMenuFunctions::numberedList() { prefixSelection(QStringLiteral("1. ")); }

void EditorMenuFunctions::blockquote() { prefixSelection(QStringLiteral("> ")); }

// editor_ is dereferenced directly because syntaxForSelection has already returned null when the
// editor is gone.
void EditorMenuFunctions::horizontalRule()
{
    if (const auto syntax = syntaxForSelection())
        editor_->applyEdit(ruleEdit(editor_->markdown(), editor_->lastRange(), rule(*syntax)));
}

void EditorMenuFunctions::inlineCodeSnippet() { wrapSelection(QStringLiteral("`"), QStringLiteral("`")); }

// The newlines put each fence on a line of its own: "```\ncode\n```".
void EditorMenuFunctions::codeBlock() { wrapSelection(QStringLiteral("```\n"), QStringLiteral("\n```")); }

void EditorMenuFunctions::insertImage(const std::optional<QString> &url)
{
    // Markdown reads an entity or an unbalanced parenthesis in the address
    // as something else: escaped, it reads back as the same address.
    QString destination;
    // Traced: "a(b)&c" becomes "a\(b\)&amp;c". An absent URL escapes nothing and yields
    // "![selection]()".
    for (const QChar c : url.value_or(QString())) {
        if (c == u'&') {
            // An entity, not a backslash: references are decoded before escapes.
            destination += QStringLiteral("&amp;");
            continue;
        }
        if (c == u'(' || c == u')' || c == u'\\' || c == u'<' || c == u'>')
            destination += u'\\';
        destination += c;
    }
    wrapSelection(QStringLiteral("!["), QStringLiteral("](") + destination + QStringLiteral(")"));
}

void EditorMenuFunctions::insertButton(const QString &html) { prefixSelection(html); }

void EditorMenuFunctions::showButtonMenu()
{
    if (buttonMenu_)
        buttonMenu_();
}

bool EditorMenuFunctions::isAvailable() const
{
    // The window's focus widget, not the application's: an open menu or
    // dialog does not take it away.
    return editor_ && !editor_->isReadOnly() && editor_->window()->focusWidget() == editor_;
}

// Every command is dropped while isAvailable() is false. insertButton only opens the button grid;
// the HTML chosen there comes back later through insertButton().
void EditorMenuFunctions::perform(FormatCommandId command)
{
    if (!isAvailable())
        return;
    switch (command) {
    case FormatCommandId::bold:
        return bold();
    case FormatCommandId::italic:
        return italic();
    case FormatCommandId::link:
        return link();
    case FormatCommandId::bulletedList:
        return bulletedList();
    case FormatCommandId::numberedList:
        return numberedList();
    case FormatCommandId::blockquote:
        return blockquote();
    case FormatCommandId::horizontalRule:
        return horizontalRule();
    case FormatCommandId::inlineCodeSnippet:
        return inlineCodeSnippet();
    case FormatCommandId::codeBlock:
        return codeBlock();
    case FormatCommandId::insertButton:
        return showButtonMenu();
    }
}

} // namespace scrivo
