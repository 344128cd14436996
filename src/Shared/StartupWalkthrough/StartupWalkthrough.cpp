/*
 * Builds the walkthrough as a fixed square stack of pages, of which the welcome page is the only
 * one so far; its forward arrow calls nextPage, which steps to the following page or, past the
 * last, calls onClose. The stack's page changes are passed on as selectedPageChanged, and the
 * palette's highlight follows the settings from construction on.
 */
#include "Shared/StartupWalkthrough/StartupWalkthrough.h"

#include "Shared/StartupWalkthrough/WelcomeSplash.h"
#include "Shared/State/SettingsWatcher.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace scrivo {

StartupWalkthrough::StartupWalkthrough(SettingsWatcher &settings, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , onClose_(std::move(onClose))
    , pages_(new QStackedWidget(this))
    , welcome_(new WelcomeSplash([this] { nextPage(); }, pages_))
{
    setFixedSize(side, side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // Each page keeps the style's default margins on every edge.
    pages_->addWidget(welcome_);
    pages_->setCurrentIndex(0);
    connect(pages_, &QStackedWidget::currentChanged, this, &StartupWalkthrough::selectedPageChanged);

    followHighlightColor(settings.highlightColor());
    connect(&settings, &SettingsWatcher::highlightColorChanged, this, &StartupWalkthrough::followHighlightColor);
}

int StartupWalkthrough::selectedPage() const
{
    return pages_->currentIndex();
}

void StartupWalkthrough::setSelectedPage(int page)
{
    // Pages out of range are ignored rather than clamped.
    if (page >= 0 && page < pages_->count())
        pages_->setCurrentIndex(page);
}

int StartupWalkthrough::pageCount() const
{
    return pages_->count();
}

void StartupWalkthrough::nextPage()
{
    // With only the welcome page, 0 + 1 < 1 fails, so its arrow finishes the walkthrough.
    if (selectedPage() + 1 < pageCount()) {
        setSelectedPage(selectedPage() + 1);
        return;
    }
    if (onClose_)
        onClose_();
}

QColor StartupWalkthrough::highlightColor() const
{
    return palette().color(QPalette::Highlight);
}

void StartupWalkthrough::followHighlightColor(const QColor &color)
{
    // The highlight role is this program's accent colour; children inherit it.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, color);
    setPalette(tinted);
    update();
}

} // namespace scrivo
