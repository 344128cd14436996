/*
 * Shows one editor's save state in a two-page stack, a caption label and a half-size spinner,
 * picked by render after each change of status, post time or locale. statusText maps the state to
 * words. Its static overload turns the service's time into "Saved at" text, so that text can be
 * checked with any locale and zone.
 */
#include "Shared/EditorPage/SaveIndicatorView.h"

#include "Shared/Views/BusyIndicator.h"
#include "Shared/Views/ServiceDate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace scrivo {

namespace {

// Hour without a leading zero, minutes, and the locale's own AM/PM symbol.
const QString timePattern = QStringLiteral("h:mm aP");

// The spinner drawn at half its usual size.
constexpr qreal spinnerScale = 0.5;

} // namespace

SaveIndicatorView::SaveIndicatorView(QWidget *parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), status_(new QLabel(this)), spinnerRow_(new QWidget(this)),
      spinner_(new BusyIndicator(tr("Saving draft…"), spinnerRow_))
{
    setMinimumWidth(minimumWidth);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    QFont caption = status_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    status_->setFont(caption);

    const QSize usual = spinner_->sizeHint();
    // Half the spinner's own hint, so 32×32 becomes 16×16; the stretch after it keeps the spinner
    // at the row's left.
    spinner_->setFixedSize(int(usual.width() * spinnerScale), int(usual.height() * spinnerScale));
    auto *row = new QHBoxLayout(spinnerRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    stack_->addWidget(status_);
    stack_->addWidget(spinnerRow_);
    // Shows the first state before any status or time is set.
    render();
}

void SaveIndicatorView::setDraftUpdatedAt(const QString &updatedAt)
{
    // An unchanged time neither renders nor emits draftUpdatedAtChanged.
    if (draftUpdatedAt_ == updatedAt)
        return;
    draftUpdatedAt_ = updatedAt;
    render();
    emit draftUpdatedAtChanged(updatedAt);
}

void SaveIndicatorView::setSaveStatus(const SaveStatus &status)
{
    if (saveStatus_ == status)
        return;
    saveStatus_ = status;
    render();
}

QString SaveIndicatorView::statusText() const
{
    using State = SaveStatus::State;
    switch (saveStatus_.state) {
    case State::saved:
    case State::saving:
        break;
    case State::waiting:
        // A never-saved post that is waiting falls through to "Draft unsaved" rather than "Unsaved
        // changes".
        if (!draftUpdatedAt_.isEmpty())
            return tr("Unsaved changes");
        break;
    case State::notSaved:
    case State::refused:
    case State::conflict:
        return tr("Not saved");
    case State::openFailed:
        return tr("Not opened");
    }
    // Saved and saving both land here, but render never asks for this text while saving.
    return statusText(draftUpdatedAt_.toStdString(), QLocale(), QTimeZone::systemTimeZone());
}

QString SaveIndicatorView::statusText(std::string_view updatedAt, const QLocale &locale, const QTimeZone &zone)
{
    if (updatedAt.empty())
        return tr("Draft unsaved");
    const auto date = parseServiceDate(updatedAt);
    // A time that fails to parse still reports a save, with "unknown time".
    return tr("Saved at ") + (date ? formatServiceDate(*date, timePattern, locale, zone) : tr("unknown time"));
}

void SaveIndicatorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The time follows the user's locale when it changes.
    if (event->type() == QEvent::LocaleChange)
        render();
}

void SaveIndicatorView::render()
{
    if (saveStatus_.state == SaveStatus::State::saving) {
        stack_->setCurrentWidget(spinnerRow_);
        // The spinner page has no tool tip.
        setToolTip(QString());
        return;
    }
    const QString text = statusText();
    status_->setText(text);
    // The reason shows only in the tool tip, as "Not saved: " followed by the reason.
    setToolTip(saveStatus_.reason.isEmpty() ? text : text + QStringLiteral(": ") + saveStatus_.reason);
    stack_->setCurrentWidget(status_);
}

} // namespace scrivo
