#pragma once

#include "Model/TypedSettings.h"

#include <QColor>
#include <QObject>
#include <QPointer>

namespace scrivo {

class ManagedObjectContext;

// The one place views learn the settings from: the stored AppConfig read
// into typed values, with a change signal for each. It follows the store, so
// a choice made in the settings window reaches every open view at once;
// a signal comes only when its value really changed. Without a stored
// AppConfig the defaults hold. Main thread only.
class SettingsWatcher final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor highlightColor READ highlightColor NOTIFY highlightColorChanged)
public:
    explicit SettingsWatcher(ManagedObjectContext &context, QObject *parent = nullptr);

    // The accent colour of the whole window.
    const QColor &highlightColor() const { return highlightColor_; }
    EditorFont editorFont() const { return editorFont_; }
    // The markers the converter writes.
    const MarkdownSyntax &markdownSyntax() const { return markdownSyntax_; }

signals:
    void highlightColorChanged(const QColor &color);
    void editorFontChanged(scrivo::EditorFont font);
    void markdownSyntaxChanged(const scrivo::MarkdownSyntax &syntax);

private:
    void refresh();

    QPointer<ManagedObjectContext> context_;
    QColor highlightColor_ = HighlightColors::red();
    EditorFont editorFont_ = EditorFont::spectral;
    MarkdownSyntax markdownSyntax_;
};

} // namespace scrivo
