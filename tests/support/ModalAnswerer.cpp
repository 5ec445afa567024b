/*
 * A timer polls every 10 ms for a visible modal widget, so the answer can come from within the
 * event loop that a blocking dialog runs. A poll that finds no matching visible button leaves
 * everything as it was and the next one tries again.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <QWidget>

ModalAnswerer::ModalAnswerer(const QString &buttonText, int timeoutMs, QObject *parent)
    : QObject(parent)
    , mButtonText(buttonText)
    , mTicksLeft(timeoutMs / 10 + 1)
{
    mTimer.setInterval(10);
    connect(&mTimer, &QTimer::timeout, this, &ModalAnswerer::poll);
    mTimer.start();
}

void ModalAnswerer::poll()
{
    // The default 5000 ms gives 5000 / 10 + 1 = 501 polls that look for a dialog; the one after
    // them stops the timer.
    if (--mTicksLeft < 0) {
        mTimer.stop();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;

    QStringList texts;
    for (QLabel *label : modal->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    // The prompt dialog shows its text in a read-only text box.
    for (QTextEdit *box : modal->findChildren<QTextEdit *>()) {
        if (!box->toPlainText().isEmpty())
            texts << box->toPlainText();
    }

    QAbstractButton *target = nullptr;
    for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        if (mButtonText.isEmpty() || text == mButtonText) {
            target = button;
            break;
        }
    }
    if (!target)
        return;

    // The timer stops and the results are stored before the click, which may close the dialog or
    // start another event loop where poll() would fire again.
    mTimer.stop();
    mShownText = texts.join(QLatin1Char('\n'));
    mTitle = modal->windowTitle();
    mAnswered = true;
    target->click();
}
