#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Answers the next modal dialog as a person would: once a modal widget is
// active it reads the texts it shows and clicks the button with the given
// text (any '&' shortcut marker ignored; an empty text clicks the first
// button). Create it before the code that opens the dialog runs.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(const QString &buttonText = QString(), int timeoutMs = 5000,
                           QObject *parent = nullptr);

    bool answered() const { return mAnswered; }
    // The texts of the dialog's labels and text boxes, joined by line feeds.
    QString shownText() const { return mShownText; }
    // The window title of the answered dialog.
    QString title() const { return mTitle; }

private:
    void poll();

    QString mButtonText;
    QTimer mTimer;
    int mTicksLeft;
    bool mAnswered = false;
    QString mShownText;
    QString mTitle;
};
