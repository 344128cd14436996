#pragma once

#include <QWidget>

class QLabel;

namespace scrivo {

// The detail column's content until a post is opened: a picture and a word
// that depend on whether someone is logged in.
class NoPostSelected final : public QWidget {
    Q_OBJECT
public:
    NoPostSelected(bool loggedIn, int maxGreetingImageSize, QWidget *parent = nullptr);

    void setLoggedIn(bool loggedIn);
    bool loggedIn() const { return loggedIn_; }
    QString titleText() const;
    QString subtitleText() const;
    // The name of the picture shown: "my_documents" or "login".
    QString pictureName() const { return pictureName_; }

private:
    void render();

    bool loggedIn_;
    int maxGreetingImageSize_;
    QString pictureName_;
    QLabel *picture_;
    QLabel *title_;
    QLabel *subtitle_;
};

} // namespace scrivo
