#pragma once

#include "Model/ManagedObject.h"
#include "Model/TypedSettings.h"

#include <QColor>

#include <memory>
#include <optional>
#include <string>

namespace scrivo {

// The editor settings, one object per store. The attributes are the stored
// strings (the settings form writes raw values into them); the typed accessors
// read them with their defaults.
class AppConfig final : public ManagedObject {
public:
    // The single AppConfig of the context. When the fetch finds none (or
    // fails), a new one with the default markers is inserted and saved; a
    // failed save is not reported and the object stays inserted for the next
    // save. Never null.
    static std::shared_ptr<AppConfig> fetchOrCreate(ManagedObjectContext &context);

    const std::optional<std::string> &editorFont_() const { return storedEditorFont_; }
    const std::optional<std::string> &emphasis_() const { return storedEmphasis_; }
    const std::optional<std::string> &highlightColor_() const { return storedHighlightColor_; }
    const std::optional<std::string> &hr_() const { return storedHr_; }
    const std::optional<std::string> &listItem_() const { return storedListItem_; }
    bool startupWalkthroughDone() const { return startupWalkthroughDone_; }
    const std::optional<std::string> &strong_() const { return storedStrong_; }

    void setEditorFont_(std::optional<std::string> value);
    void setEmphasis_(std::optional<std::string> value);
    void setHighlightColor_(std::optional<std::string> value);
    void setHr_(std::optional<std::string> value);
    void setListItem_(std::optional<std::string> value);
    void setStartupWalkthroughDone(bool value);
    void setStrong_(std::optional<std::string> value);

    BoldMarkdownSyntax strong() const { return readStrong(storedStrong_); }
    ItalicsMarkdownSyntax emphasis() const { return readEmphasis(storedEmphasis_); }
    ListItemSyntax listItem() const { return readListItem(storedListItem_); }
    HorizontalRuleSyntax hr() const { return readHr(storedHr_); }
    EditorFont editorFont() const { return readEditorFont(storedEditorFont_); }
    const QColor &highlightColor() const { return readHighlightColor(storedHighlightColor_); }
    // Stores the name of the first highlight colour equal to `color`, "red"
    // when none is. Does not save.
    void setHighlightColor(const QColor &color);

    // The markers the Markdown writer uses, read now.
    MarkdownSyntax markdownSyntax() const { return {strong(), emphasis(), listItem(), hr()}; }

private:
    friend class ManagedObjectContext;
    AppConfig() = default;

    std::optional<std::string> storedEditorFont_;
    std::optional<std::string> storedEmphasis_;
    std::optional<std::string> storedHighlightColor_;
    std::optional<std::string> storedHr_;
    std::optional<std::string> storedListItem_;
    bool startupWalkthroughDone_ = false;
    std::optional<std::string> storedStrong_;
};

} // namespace scrivo
