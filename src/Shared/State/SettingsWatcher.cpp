#include "Shared/State/SettingsWatcher.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"

namespace scrivo {

SettingsWatcher::SettingsWatcher(ManagedObjectContext &context, QObject *parent)
    : QObject(parent), context_(&context)
{
    // appConfigsChanged covers inserts, deletions and saves that wrote a
    // config; an attribute changed and saved is only seen through didSave.
    connect(&context, &ManagedObjectContext::appConfigsChanged, this, &SettingsWatcher::refresh);
    connect(&context, &ManagedObjectContext::didSave, this, &SettingsWatcher::refresh);
    refresh();
}

void SettingsWatcher::refresh()
{
    if (!context_)
        return;
    const auto fetched = context_->fetchAppConfigs();
    // A failed fetch says nothing about the settings: keep what is shown.
    if (fetched.error)
        return;
    QColor color = HighlightColors::red();
    EditorFont font = EditorFont::spectral;
    MarkdownSyntax syntax;
    if (!fetched.objects.empty()) {
        const AppConfig &config = *fetched.objects.front();
        color = config.highlightColor();
        font = config.editorFont();
        syntax = config.markdownSyntax();
    }
    if (color != highlightColor_) {
        highlightColor_ = color;
        emit highlightColorChanged(highlightColor_);
    }
    if (font != editorFont_) {
        editorFont_ = font;
        emit editorFontChanged(editorFont_);
    }
    if (syntax != markdownSyntax_) {
        markdownSyntax_ = syntax;
        emit markdownSyntaxChanged(markdownSyntax_);
    }
}

} // namespace scrivo
