/*
 * Builds a framed grid with one line per detail: icon, title and value. Each value is a
 * selectable, right-aligned plain-text label with the whole text as its tool tip. value() finds a
 * label by the object name it was given here.
 */
#include "Shared/AccountPage/AccountDetailsList.h"

#include "Shared/Views/LanguageName.h"
#include "Shared/Views/PlainText.h"
#include "Shared/Views/Symbols.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace scrivo {

namespace {

QString text(const std::optional<std::string> &value)
{
    // An absent value shows as an empty label.
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

AccountDetailsList::AccountDetailsList(const PlumewayAccountDetails &details, QWidget *parent) : QWidget(parent)
{
    struct Row {
        QString title;
        const char *symbol;
        QString help;
        QString value;
    };
    // The array order is the order of the grid's lines.
    const Row rows[] = {
        {tr("Email"), "envelope.fill", tr("Your email"), text(details.user.email)},
        {tr("Biography"), "paragraph", tr("Your biography"), text(details.user.bio)},
        {tr("Language"), "t.bubble.fill", tr("Your Plumeway language"),
         languageDisplayName(QString::fromStdString(details.language))},
        {tr("Country"), "flag.fill", tr("Your country"), QString::fromStdString(details.country)},
    };

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    // The outer layout only places the frame below a top margin, with no other margins.
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize);
    int line = 0;
    for (const Row &row : rows) {
        auto *icon = new QLabel(frame);
        icon->setPixmap(symbolIcon(row.symbol).pixmap(iconSide, iconSide));
        icon->setToolTip(row.help);
        auto *title = new QLabel(row.title, frame);
        title->setTextFormat(Qt::PlainText);
        title->setToolTip(row.help);
        auto *value = new QLabel(frame);
        // The object name is the row's translated title, which is what value() searches for.
        value->setObjectName(row.title);
        value->setTextFormat(Qt::PlainText);
        value->setText(row.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long biography is cut on screen; the tool tip holds all of it,
        // shown as plain text too.
        value->setToolTip(plainToolTip(row.value));
        value->setMinimumWidth(0);
        // An Ignored horizontal policy lets the label shrink below its text width, so a long value
        // is cut instead of widening the page.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(icon, line, 0);
        grid->addWidget(title, line, 1);
        grid->addWidget(value, line, 2);
        ++line;
    }
    // Only the value column takes spare width, so the values sit against the right edge.
    grid->setColumnStretch(2, 1);
}

// findChild searches all descendants and returns nullptr when no label has that name.
QLabel *AccountDetailsList::value(const QString &row) const { return findChild<QLabel *>(row); }

} // namespace scrivo
