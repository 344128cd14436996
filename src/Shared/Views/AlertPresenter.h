#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <optional>

namespace scrivo {

// Shows one alert over a window, following a flag and a text held elsewhere:
// `show` opens it, or only changes its text while it is open, so reports
// that come in a row never stack up; `close` takes it away. When the alert
// closes, `closed` tells the owner to put its flag down.
class AlertPresenter final : public QObject {
    Q_OBJECT
public:
    // The alert sits on `over`'s window, as it is when the alert opens.
    AlertPresenter(QWidget *over, QMessageBox::Icon icon, QObject *parent = nullptr);

    // The alert's own window title instead of the program's name.
    void setWindowTitle(const QString &title) { windowTitle_ = title; }
    // The alert opens without taking the keyboard (showBesideTheWriting).
    void setBesideTheWriting(bool beside) { beside_ = beside; }
    void show(const QString &text);
    void close();
    // The alert while it is open.
    QMessageBox *box() const { return box_; }

signals:
    void closed();

private:
    QPointer<QWidget> over_;
    QMessageBox::Icon icon_;
    std::optional<QString> windowTitle_;
    bool beside_ = false;
    QPointer<QMessageBox> box_;
};

} // namespace scrivo
