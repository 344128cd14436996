/*
 * Builds three combo-box pickers and a payment-settings link over a read/write binding to draft
 * details. Each row keeps its value as item data, with an invalid variant standing for an absent
 * member; valueAt and select translate between rows and optional strings. When the author picks a
 * row, the details are read afresh, one member is changed and all of them are written back.
 * refresh() only selects rows and writes nothing.
 */
#include "Shared/Views/PostCommentSettings.h"

#include "Shared/Views/AccountLink.h"
#include "Shared/Views/CrossPlatformLink.h"
#include "Shared/Views/Symbols.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QComboBox>
#include <QFormLayout>

namespace scrivo {

namespace {

using Field = std::optional<std::string>;

// One row of a picker: what it shows and the value choosing it writes
// (none: the member becomes absent).
struct Row {
    const char *text;
    const char *symbol;
    Field value;
};

QComboBox *picker(const QString &title, std::initializer_list<Row> rows, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setAccessibleName(title);
    // A row without a value gets an invalid QVariant, which valueAt reads back as none.
    for (const auto &row : rows)
        box->addItem(symbolIcon(row.symbol), QString::fromUtf8(row.text),
                     row.value ? QVariant(QString::fromStdString(*row.value)) : QVariant());
    return box;
}

Field valueAt(const QComboBox *box, int index)
{
    const QVariant data = box->itemData(index);
    if (!data.isValid())
        return std::nullopt;
    return data.toString().toStdString();
}

// Selects the row whose value equals `value`, or none.
void select(QComboBox *box, const Field &value)
{
    // Stays -1 when no row matches, and setCurrentIndex(-1) then leaves the picker with nothing
    // selected.
    int found = -1;
    // A bound value of none matches the row whose value is none, such as Top Ranked.
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (valueAt(box, i) == value)
            found = i;
    box->setCurrentIndex(found);
}

} // namespace

QUrl PostCommentSettings::paidSubscriptionsURL(const std::optional<std::string> &domain)
{
    const QString host = QString::fromStdString(serviceHost());
    const QString subdomain = QString::fromStdString(domain.value_or(""));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    if (isValidSubdomain(subdomain)) {
        url.setHost(subdomain + QLatin1Char('.') + host, QUrl::StrictMode);
        url.setPath(QStringLiteral("/publish/settings"));
        url.setFragment(QStringLiteral("connect"));
        if (url.isValid())
            return url;
    }
    QUrl home;
    home.setScheme(QStringLiteral("https"));
    home.setHost(host);
    home.setPath(QStringLiteral("/"));
    return home;
}

PostCommentSettings::PostCommentSettings(Binding binding, bool paidSubscriptionsEnabled,
                                         const std::optional<std::string> &domain, QWidget *parent)
    : QWidget(parent), binding_(std::move(binding))
{
    // Without paid subscriptions the only_paid row is left out, so a draft already set to it
    // matches no row and shows nothing selected.
    if (paidSubscriptionsEnabled)
        audience_ = picker(tr("Audience"),
                           {{"Everyone", "person.3", "everyone"}, {"Paid Subscribers", "dollarsign.circle", "only_paid"}},
                           this);
    else
        audience_ = picker(tr("Audience"), {{"Everyone", "person.3", "everyone"}}, this);
    comments_ = picker(tr("Comments"),
                       {{"Everyone", "person.3", "everyone"}, {"No One", "person.badge.minus", "none"}}, this);
    order_ = picker(tr("Comment Order"),
                    {{"Top Ranked", "star", std::nullopt}, {"Newest", "clock", "most_recent_first"}}, this);
    link_ = new CrossPlatformLink(paidSubscriptionsURL(domain), tr("Enable paid subscriptions"), symbolIcon("link"),
                                  this);

    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Audience"), audience_);
    // An empty label puts the link right under the audience picker.
    form->addRow(QString(), link_);
    form->addRow(tr("Comments"), comments_);
    form->addRow(tr("Comment Order"), order_);

    // `activated` comes only from the author's choice, never from refresh().
    auto writeOnChoice = [this](QComboBox *box, Field PlumewayDraftDetails::*member) {
        // Each handler reads the details afresh and changes only its own member, so values written
        // elsewhere since the last refresh survive.
        connect(box, &QComboBox::activated, this, [this, box, member](int index) {
            auto details = binding_.read();
            details.*member = valueAt(box, index);
            binding_.write(std::move(details));
        });
    };
    // Audience gets its own handler because its member takes a plain value: a row without one
    // would write everyone.
    connect(audience_, &QComboBox::activated, this, [this](int index) {
        auto details = binding_.read();
        details.audience = valueAt(audience_, index).value_or("everyone");
        binding_.write(std::move(details));
    });
    writeOnChoice(comments_, &PlumewayDraftDetails::writeCommentPermissions);
    writeOnChoice(order_, &PlumewayDraftDetails::defaultCommentSort);
    // Shows the bound values once all three pickers exist.
    refresh();
}

void PostCommentSettings::refresh()
{
    const auto details = binding_.read();
    select(audience_, details.audience);
    select(comments_, details.writeCommentPermissions);
    select(order_, details.defaultCommentSort);
}

} // namespace scrivo
