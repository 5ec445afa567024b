// The front-panel keys of ScreenControl: the application-wide key filter,
// the key lock, the power key's hold time and the prompt dialog's keyboard.

#include "ScreenControl.h"

#include "control/SystemSetupControl.h"
#include "control/WaveControl.h"
#include "view/HiddenConfig.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPushButton>
#include <QQuickItem>

#include <utility>

namespace {

const char kPromptPressedStyle[] = "background-color: #f37132;color: white;border-radius: 5px;";
const char kPromptButtonStyle[]
    = "QPushButton{background-color: #a69b8f; color: white; border-radius: 5px;}"
      "                 QPushButton:focus{border: 1px solid white;}";

bool isCtrl(const QKeyEvent *key, int code)
{
    return key->modifiers() == Qt::ControlModifier && key->key() == code;
}

bool isEnter(int code)
{
    return code == Qt::Key_Return || code == Qt::Key_Enter;
}

// Sets a flag for the scope and gives it back its value when the scope
// ends, however it ends: a key action that runs inside another one (the
// Stop key under the other's prompt) leaves the outer one busy.
class BusyScope
{
public:
    explicit BusyScope(bool &flag)
        : mFlag(flag)
        , mBefore(flag)
    {
        mFlag = true;
    }
    ~BusyScope() { mFlag = mBefore; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &mFlag;
    const bool mBefore;
};

bool setupMissing(const SystemSetupControl *setup)
{
    if (setup)
        return false;
    qInfo() << "eventFilter"
            << "mSystemSetupControl is null";
    return true;
}

// A panel key while the display is switched off: its press does nothing and
// its release only wakes the display.
bool displayAsleepFor(const QKeyEvent *key, const SystemSetupControl *setup)
{
    return key->modifiers() == Qt::ControlModifier && key->key() != Qt::Key_Control
        && setup->getLCDTurnOff();
}

// The panel's arrow and Enter keys, which work the touch pages, and the
// key-test tile each one lights.
struct PageKey
{
    int key;
    void (SystemSetupControl::*keyTest)(bool);
};

const PageKey kPageKeys[] = {
    { Qt::Key_Up, &SystemSetupControl::setKeyUpShift },
    { Qt::Key_Down, &SystemSetupControl::setKeyDownShift },
    { Qt::Key_Left, &SystemSetupControl::setKeyLeftShift },
    { Qt::Key_Right, &SystemSetupControl::setKeyRightShift },
    { Qt::Key_Return, &SystemSetupControl::setKeyEnterShift },
    { Qt::Key_Enter, &SystemSetupControl::setKeyEnterShift },
};

// Lights the tile of a page key in the key test; false for any other key.
bool markPageKey(SystemSetupControl *setup, int code)
{
    for (const PageKey &row : kPageKeys) {
        if (row.key == code) {
            (setup->*row.keyTest)(true);
            return true;
        }
    }
    return false;
}

} // namespace

// The panel keys whose action is one signal: Ctrl with the key, the log
// text, the key-test mark and the signal.
const ScreenControl::SignalKey ScreenControl::kSignalKeys[] = {
    { Qt::Key_3, "Ctrl+3 File", &SystemSetupControl::setKeyFile, &ScreenControl::sigKeyFile },
    { Qt::Key_1, "显示波形数值画面", &SystemSetupControl::setKeyWave,
        &ScreenControl::sigShowWaveValue },
    { Qt::Key_4, "单元+", &SystemSetupControl::setKeyUnitAdd, &ScreenControl::sigUnitAdd },
    { Qt::Key_5, "单元-", &SystemSetupControl::setKeyUnitSub, &ScreenControl::sigUnitSub },
    { Qt::Key_6, "通道+", &SystemSetupControl::setKeyChAdd, &ScreenControl::sigChannelAdd },
    { Qt::Key_7, "通道-", &SystemSetupControl::setKeyChSub, &ScreenControl::sigChannelSub },
    { Qt::Key_8, "显示监控", &SystemSetupControl::setKeyMonitor, &ScreenControl::sigMonitorBtn },
    { Qt::Key_9, "设置向导", &SystemSetupControl::setKeyQuick, &ScreenControl::sigSetUpWizard },
    { Qt::Key_2, "2 菜单切换", &SystemSetupControl::setKeySet, &ScreenControl::sigMenuBarCycle },
};

// The move keys: the waveform or a cursor by one or ten steps.
const ScreenControl::MoveKey ScreenControl::kMoveKeys[] = {
    { Qt::Key_H, "Ctrl+H >", &SystemSetupControl::setKeyRight, 1 },
    { Qt::Key_G, "Ctrl+G <", &SystemSetupControl::setKeyLeft, -1 },
    { Qt::Key_J, "Ctrl+J >>", &SystemSetupControl::setKeyRightRight, 10 },
    { Qt::Key_I, "Ctrl+I <<", &SystemSetupControl::setKeyLeftLeft, -10 },
};

bool ScreenControl::eventFilter(QObject *, QEvent *event)
{
    // Nothing but keys is looked at, and nothing at all before start-up
    // has finished; whatever passes here allocates nothing.
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !mBootPage)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
        if (type == QEvent::KeyPress) {
            mEscPressSeen = true;
        } else if (!std::exchange(mEscPressSeen, false) && !promptVisible()) {
            // A popup over a page closes on the press of Esc by itself,
            // before any filter sees it; its release must not close the
            // page as well: one Esc, one level. (A prompt takes an Esc
            // release whenever its press came.)
            qInfo() << "ESC键释放: its press closed a popup";
            return true;
        }
    }
    const bool consumed = type == QEvent::KeyPress ? keyPress(key) : keyRelease(key);
    // A key taken here never reaches the system setup's filter, which
    // keeps the display on while the instrument is worked.
    if (consumed && mSystemSetupControl)
        mSystemSetupControl->restartAutoOff();
    return consumed;
}

bool ScreenControl::promptVisible() const
{
    return PromptWin::instance()->isVisible();
}

bool ScreenControl::busyWindowVisible() const
{
    return MessageWin::getInstance()->isVisible();
}

bool ScreenControl::stopKey(const QKeyEvent *key) const
{
    return mTestStart && isCtrl(key, Qt::Key_L);
}

bool ScreenControl::answersPrompt(bool stop) const
{
    // A key action that waits for the answer of a prompt is not at work:
    // the Stop gives the answer.
    return stop && PromptWin::instance()->isAwaited() && promptVisible();
}

bool ScreenControl::keyPress(QKeyEvent *key)
{
    mPromptKeySeen = false;
    // The Stop key stops a run whatever window the run shows (prompt,
    // message, popup, keyboard): past the windows it meets the gates every
    // key meets, in their order, and the run stops only where it would with
    // no window open.
    const bool stop = stopKey(key);
    const bool prompt = promptVisible();
    if (prompt) {
        mPromptKeySeen = true;
        if (!stop) {
            promptKeyPress(key);
            return true;
        }
    }
    if (busyWindowVisible() && MessageWin::getInstance()->getIsShow())
        return true;
    if ((mKeyBusy && !answersPrompt(stop)) || key->isAutoRepeat())
        return true;
    if (key->key() != Qt::Key_Escape) {
        if ((mUiPrompt && !stop) || busyWindowVisible())
            return true;
        if (mRemoteState) {
            if (isCtrl(key, Qt::Key_P)) {
                qInfo() << "--------KeyPress" << mPowerKeyHeld;
                powerKeyPress();
            }
            return true;
        }
        if (mKeyLock)
            return true;
    }
    // Every key stays the prompt's while it shows.
    if (setupMissing(mSystemSetupControl))
        return prompt;
    if (displayAsleepFor(key, mSystemSetupControl)) {
        qInfo() << "----------press-----";
        return true;
    }
    BusyScope busy(mKeyBusy);
    return keyTable(key);
}

bool ScreenControl::keyTable(QKeyEvent *key)
{
    SystemSetupControl *setup = mSystemSetupControl;
    const bool keyTest = setup->getKeyTestMode();
    const int code = key->key();

    if (code == Qt::Key_Escape) {
        qInfo() << "ESC键按下";
        if (keyTest)
            setup->setKeyEsc(true);
        escPress();
        return true;
    }
    if (code == Qt::Key_F12) {
        qInfo() << "F12 全屏切换";
        setKeyFullScreen(!mKeyFullScreen);
        return true;
    }
    if (key->modifiers() != Qt::ControlModifier)
        return false;

    for (const SignalKey &row : kSignalKeys) {
        if (row.key != code)
            continue;
        qInfo() << row.log;
        if (keyTest)
            (setup->*row.keyTest)(true);
        else
            emit(this->*row.signal)();
        return true;
    }

    for (const MoveKey &row : kMoveKeys) {
        if (row.key != code)
            continue;
        qInfo() << row.log;
        if (!keyTest)
            return moveBy(row.step);
        (setup->*row.keyTest)(true);
        return true;
    }

    switch (code) {
    case Qt::Key_K:
        qInfo() << "Ctrl+K Save" << mTestState;
        if (keyTest)
            setup->setKeySave(true);
        else if (mTestState)
            execPrompt(PROMPT_NO_SAVE_WHILE_MEASURING, true, false);
        else if (mManualSaveKey == 1)
            emit sigKeySave();
        else
            emit sigKeyOpenSave();
        return true;
    case Qt::Key_M:
        qInfo() << "Ctrl+M Start" << mTestStart;
        if (mTestStart)
            return false;
        if (keyTest)
            setup->setKeyStart(true);
        else
            startOrStop();
        return true;
    case Qt::Key_L:
        qInfo() << "Ctrl+L Stop" << mTestStart;
        if (keyTest) {
            setup->setKeyStop(true);
            return true;
        }
        if (!mTestStart)
            return false;
        stopUnderWindows();
        return true;
    case Qt::Key_F:
        qInfo() << "Ctrl+F Select";
        keyTest ? setup->setKeySelect(true) : setKeySelect(!mKeySelect);
        return true;
    case Qt::Key_P:
        qInfo() << "Ctrl+P Power 按下" << mPowerKeyHeld << keyTest;
        keyTest ? setup->setKeyPower(true) : powerKeyPress();
        return true;
    case Qt::Key_Q:
        qInfo() << "关闭弹窗";
        if (keyTest)
            setup->setKeyEsc(true);
        emit sigKeyEscape();
        return true;
    default:
        // Arrow keys, Enter, the Control key itself and the encoders are the
        // touch pages' own; in the key test the arrows and Enter only light
        // their tiles, so the test's popup is not worked by them.
        return keyTest && markPageKey(setup, code);
    }
}

void ScreenControl::stopUnderWindows()
{
    // What a message or a prompt said during the run is over with it.
    if (mUiPrompt)
        emit sigCloseMessage();
    PromptWin *prompt = PromptWin::instance();
    if (prompt->isVisible())
        prompt->reject();
    if (!prompt->isAwaited()) {
        startOrStop();
        return;
    }
    // The Stop answers the prompt as Cancel. Its caller takes that answer
    // first; then the Stop goes on as with no window open (its own question
    // comes on the same dialog, which cannot run inside the caller's wait).
    mStopWhenAnswered = true;
    connect(prompt, &PromptWin::sigAnswered, this, &ScreenControl::onPromptAnswered,
        Qt::UniqueConnection);
}

void ScreenControl::onPromptAnswered()
{
    if (!std::exchange(mStopWhenAnswered, false))
        return;
    // Queued: the caller that waited goes on before the Stop acts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!mTestStart)
                return;
            BusyScope busy(mKeyBusy);
            startOrStop();
        },
        Qt::QueuedConnection);
}

void ScreenControl::startOrStop()
{
    if (mSystemSetupControl->getOperationError()
        && !execPrompt(PROMPT_ASK_START_STOP, true, true))
        return;
    emit sigKeyStartOrStop();
}

bool ScreenControl::moveBy(int step)
{
    if (mKeySelect) {
        emit sigMoveWave(step);
        return true;
    }
    if (!mWaveControl) {
        qInfo() << "eventFilter"
                << "mWaveControl is null";
        return false;
    }
    if (mCurSelectCursor == 0 || mCurSelectCursor == 3)
        mWaveControl->setCursorA(step);
    else
        mWaveControl->setCursorB(step);
    return true;
}

bool ScreenControl::keyRelease(QKeyEvent *key)
{
    // The Stop key's release goes the way of its press, past the prompt: a
    // dark display wakes with it as with no window open.
    const bool stop = stopKey(key);
    const bool prompt = promptVisible();
    if (prompt && !stop) {
        promptKeyRelease(key);
        return true;
    }
    if (busyWindowVisible())
        return true;
    if ((mKeyBusy && !answersPrompt(stop)) || key->isAutoRepeat())
        return true;
    if (key->key() != Qt::Key_Escape && (mKeyLock || mRemoteState))
        return true;
    if (setupMissing(mSystemSetupControl))
        return prompt;
    if (displayAsleepFor(key, mSystemSetupControl)) {
        qInfo() << "----------Release-----";
        mSystemSetupControl->setLCDTurnOff(false);
        return true;
    }
    if (prompt)
        return true;
    BusyScope busy(mKeyBusy);
    if (isCtrl(key, Qt::Key_P)) {
        qInfo() << "Ctrl+P Power 释放";
        mPowerKeyHeld = false;
        mPowerTimer.stop();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        qInfo() << "ESC键释放";
        escRelease();
        return true;
    }
    if (key->key() == Qt::Key_C
        && key->modifiers() == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        qInfo() << "三键+C";
        HiddenConfig *service = HiddenConfig::getInstance();
        if (service->isVisible())
            service->close();
        else
            service->show();
        return true;
    }
    return false;
}

// ---- Esc: short press leaves, long press toggles the key lock -----------------

void ScreenControl::escPress()
{
    mEscHeld = true;
    mEscLongPress = false;
    if (mEscTimer) {
        mEscTimer->stop();
        mEscTimer->disconnect();
        mEscTimer->deleteLater();
    }
    mEscTimer = new QTimer(this);
    mEscTimer->setSingleShot(true);
    connect(mEscTimer, &QTimer::timeout, this, &ScreenControl::onEscExpired);
    mEscTimer->start(mEscHoldMs);
}

void ScreenControl::onEscExpired()
{
    if (mEscHeld) {
        setKeyLock(!mKeyLock);
        mEscLongPress = true;
        qInfo() << "ESC键长按3秒，切换按键锁定状态:" << mKeyLock;
    }
    if (mEscTimer) {
        mEscTimer->deleteLater();
        mEscTimer = nullptr;
    }
}

void ScreenControl::escRelease()
{
    mEscHeld = false;
    if (mEscTimer && mEscTimer->isActive()) {
        mEscTimer->stop();
        mEscTimer->disconnect();
        mEscTimer->deleteLater();
        mEscTimer = nullptr;
        qInfo() << "ESC键短按，执行退出页面功能";
        emit sigKeyEscape();
        return;
    }
    if (mEscLongPress) {
        mEscLongPress = false;
        return;
    }
    emit sigKeyEscape();
}

bool ScreenControl::closeOpenPopup(QObject *scope) const
{
    if (!scope)
        return false;
    // Popups stack in the window's overlay by z, then in the order they
    // came there; a popup's own item is the parent of its content.
    QObject *top = nullptr;
    QPair<qreal, int> topPlace(0, -1);
    const QList<QObject *> objects = scope->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (!object->inherits("QQuickPopup") || !object->property("visible").toBool())
            continue;
        auto *content = object->property("contentItem").value<QQuickItem *>();
        QQuickItem *popupItem = content ? content->parentItem() : nullptr;
        QQuickItem *overlay = popupItem ? popupItem->parentItem() : nullptr;
        const QPair<qreal, int> place(object->property("z").toReal(),
            overlay ? overlay->childItems().indexOf(popupItem) : 0);
        if (!top || place >= topPlace) {
            top = object;
            topPlace = place;
        }
    }
    if (!top)
        return false;
    qInfo() << "closeOpenPopup" << top->objectName();
    return QMetaObject::invokeMethod(top, "close");
}

// ---- the power key ------------------------------------------------------------

void ScreenControl::powerKeyPress()
{
    if (mPowerKeyHeld)
        return;
    mPowerKeyHeld = true;
    mPowerTimer.start();
}

void ScreenControl::onPowerExpired()
{
    if (execPrompt(PROMPT_ASK_SHUTDOWN, true, true))
        powerOff();
    mPowerKeyHeld = false;
    mPowerTimer.stop();
}

bool ScreenControl::execPrompt(int code, bool ok, bool cancel)
{
    // Keys that come while the prompt is open work the prompt; no key
    // action may start inside this one (but the Stop key, which answers it).
    BusyScope busy(mKeyBusy);
    return PromptWin::instance(PrompText(code), ok, cancel)->exec() == QDialog::Accepted;
}

// ---- the prompt dialog's keyboard -----------------------------------------------

QPushButton *ScreenControl::promptActingButton() const
{
    PromptWin *prompt = PromptWin::instance();
    auto *okButton = prompt->findChild<QPushButton *>(QStringLiteral("okButton"));
    auto *cancelButton = prompt->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    for (QPushButton *button : { okButton, cancelButton }) {
        if (button && button->hasFocus() && button->isVisible())
            return button;
    }
    if (okButton && okButton->isVisible())
        return okButton;
    if (cancelButton && cancelButton->isVisible())
        return cancelButton;
    return nullptr;
}

void ScreenControl::promptKeyPress(QKeyEvent *key)
{
    if (!isEnter(key->key()))
        return;
    if (QPushButton *button = promptActingButton())
        button->setStyleSheet(QLatin1String(kPromptPressedStyle));
}

void ScreenControl::promptKeyRelease(QKeyEvent *key)
{
    PromptWin *prompt = PromptWin::instance();
    auto *okButton = prompt->findChild<QPushButton *>(QStringLiteral("okButton"));
    auto *cancelButton = prompt->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    const int code = key->key();
    if (code == Qt::Key_Left || code == Qt::Key_Right) {
        if (okButton && cancelButton && okButton->isVisible() && cancelButton->isVisible()) {
            QPushButton *other = okButton->hasFocus() ? cancelButton : okButton;
            other->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (isEnter(code)) {
        QPushButton *button = promptActingButton();
        if (!button)
            return;
        button->setStyleSheet(QLatin1String(kPromptButtonStyle));
        // A press that came before the prompt opened is not an answer.
        if (!mPromptKeySeen)
            return;
        const bool accept = button == okButton;
        button->click();
        if (prompt->isVisible())
            accept ? prompt->accept() : prompt->reject();
        return;
    }
    if (code == Qt::Key_Escape) {
        if (cancelButton && cancelButton->isVisible()) {
            cancelButton->click();
            if (prompt->isVisible())
                prompt->reject();
        } else if (okButton && okButton->isVisible()) {
            okButton->click();
            if (prompt->isVisible())
                prompt->accept();
        } else {
            prompt->reject();
        }
    }
}
