#pragma once

#include "Shared/App/RecoveryQuestion.h"

#include <QMessageBox>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace scrivo {

// The recovery's question as a box beside the writing over `window`: it may
// come while the author types, and keeps the keyboard off until the author
// turns to it. Its default only keeps the text.
class RecoveryQuestionBox final : public RecoveryQuestion {
public:
    explicit RecoveryQuestionBox(QWidget *window);
    // A question whose recovery is gone can do nothing: it goes too.
    ~RecoveryQuestionBox() override;

    void ask(const Asked &asked, std::function<void(Choice)> chosen) override;
    void close() override;

    // The open box and its buttons, if open; no "Save as New Post" for text
    // that cannot be saved.
    QMessageBox *box() const { return box_; }
    QAbstractButton *saveAsNewPostButton() const;
    QAbstractButton *copyButton() const;
    QAbstractButton *laterButton() const;

private:
    QPointer<QWidget> window_;
    QPointer<QMessageBox> box_;
    QMetaObject::Connection answer_;
    QAbstractButton *saveAsNew_ = nullptr;
    QAbstractButton *copy_ = nullptr;
    QAbstractButton *later_ = nullptr;
};

} // namespace scrivo
