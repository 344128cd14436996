/*
 * Finds the stored AppConfig or creates one with default Markdown syntax and editor font; setters
 * store each value through update, and the highlight colour is stored as a name.
 */
#include "Model/AppConfig.h"

#include "Model/ManagedObjectContext.h"

namespace scrivo {

std::shared_ptr<AppConfig> AppConfig::fetchOrCreate(ManagedObjectContext &context)
{
    auto fetched = context.fetchAppConfigs();
    // The first config is used when the fetch succeeds; a fetch error falls through to creating
    // one, as an empty store does.
    if (!fetched.error && !fetched.objects.empty())
        return fetched.objects.front();

    auto config = context.insertAppConfig();
    // Defaults: asterisks for bold, an asterisk for italics, a hyphen for list items, hyphens for
    // rules, the Spectral font.
    config->setStrong_(std::string(rawValue(BoldMarkdownSyntax::asterisks)));
    config->setEmphasis_(std::string(rawValue(ItalicsMarkdownSyntax::asterisk)));
    config->setListItem_(std::string(rawValue(ListItemSyntax::hyphen)));
    config->setHr_(std::string(rawValue(HorizontalRuleSyntax::hyphens)));
    config->setEditorFont_(std::string(rawValue(EditorFont::spectral)));
    // A failed save leaves the object inserted; the next successful save writes it.
    (void)context.save();
    return config;
}

void AppConfig::setEditorFont_(std::optional<std::string> value)
{
    update(storedEditorFont_, std::move(value));
}

void AppConfig::setEmphasis_(std::optional<std::string> value)
{
    update(storedEmphasis_, std::move(value));
}

void AppConfig::setHighlightColor_(std::optional<std::string> value)
{
    update(storedHighlightColor_, std::move(value));
}

void AppConfig::setHr_(std::optional<std::string> value)
{
    update(storedHr_, std::move(value));
}

void AppConfig::setListItem_(std::optional<std::string> value)
{
    update(storedListItem_, std::move(value));
}

void AppConfig::setStartupWalkthroughDone(bool value)
{
    update(startupWalkthroughDone_, value);
}

void AppConfig::setStrong_(std::optional<std::string> value)
{
    update(storedStrong_, std::move(value));
}

void AppConfig::setHighlightColor(const QColor &color)
{
    // highlightColorName turns the colour into the stored string.
    setHighlightColor_(highlightColorName(color));
}

} // namespace scrivo
