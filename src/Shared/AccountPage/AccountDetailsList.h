#pragma once

#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <QWidget>

class QLabel;

namespace scrivo {

// The four rows of the logged-in user's details: e-mail, biography, language
// (by name, in the current locale) and country. Values are plain text and
// carry their whole text as tool tip.
class AccountDetailsList final : public QWidget {
    Q_OBJECT
public:
    explicit AccountDetailsList(const PlumewayAccountDetails &details, QWidget *parent = nullptr);

    // The value label of a row: "Email", "Biography", "Language", "Country".
    QLabel *value(const QString &row) const;
};

} // namespace scrivo
