#pragma once

#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace scrivo {

class AccountDetailsList;
class CrossPlatformLink;

// The logged-in side of the account page: the details (or a progress
// indicator until they arrive), the link to the account on the website and
// "Log Out" with its question. "Log Out" is always there, also while the
// details load or after they failed: an account whose session expired never
// loads its details, and logging out is its only way back to the login form.
class AccountDetailsView final : public QWidget {
    Q_OBJECT
public:
    AccountDetailsView(std::function<void()> getAccountDetails, std::function<void()> logout,
                       QString serviceHost, QWidget *parent = nullptr);

    void setAccountDetails(const std::optional<PlumewayAccountDetails> &details);

    AccountDetailsList *list() const;
    CrossPlatformLink *accountLink() const;
    QPushButton *logoutButton() const { return logoutButton_; }
    QWidget *progress() const { return progress_; }
    QMessageBox *logoutQuestion() const;
    static QString logoutQuestionTitle(const std::optional<PlumewayAccountDetails> &details);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void askToLogOut();

    std::function<void()> getAccountDetails_;
    std::function<void()> logout_;
    QString serviceHost_;
    std::optional<PlumewayAccountDetails> details_;
    QVBoxLayout *content_;
    QWidget *progress_;
    QPointer<AccountDetailsList> list_;
    QPointer<CrossPlatformLink> link_;
    QPushButton *logoutButton_;
    QPointer<QMessageBox> question_;
};

} // namespace scrivo
