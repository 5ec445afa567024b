#pragma once

#include <QString>

// The numbered prompt texts; only the values travel between the parts of the
// system, the names are for reading.
enum PrompText : int {
    PROMPT_FTP_REGISTER_FAIL = 0,
    PROMPT_FTP_REGISTER_OK = 1,
    PROMPT_FTP_CONNECT_OK = 2,
    PROMPT_FTP_CONNECT_FAIL = 3,
    PROMPT_FTP_LOGIN_OK = 4,
    PROMPT_FTP_LOGIN_FAIL = 5,
    PROMPT_FTP_DISCONNECT_OK = 6,
    PROMPT_FTP_DISCONNECT_FAIL = 7,
    PROMPT_FTP_UNCONNECTED = 8,
    PROMPT_NO_UPLOAD_HERE = 9,
    PROMPT_NO_DOWNLOAD_HERE = 10,
    PROMPT_SELECT_UPLOAD = 11,
    PROMPT_SELECT_DOWNLOAD = 12,
    PROMPT_ASK_OVERWRITE = 13,
    PROMPT_USB_EJECTED = 14,
    PROMPT_ASK_EJECT_USB = 15,
    PROMPT_NAME_TOO_LONG = 16,
    PROMPT_USB_INSERTED = 17,
    PROMPT_SD_INSERTED = 18,
    PROMPT_USB_REMOVED = 19,
    PROMPT_SD_REMOVED = 20,
    PROMPT_ASK_FORMAT = 21,
    PROMPT_NAME_CHARACTERS = 22,
    PROMPT_TRANSFER_ERROR = 23,
    PROMPT_BOARD_CONNECTED = 24,
    PROMPT_ASK_DELETE = 25,
    PROMPT_SAVE_PATH_EMPTY = 26,
    PROMPT_SAVE_DATA_EMPTY = 27,
    PROMPT_SAVE_OK = 28,
    PROMPT_NTP_ADDRESS_INVALID = 29,
    PROMPT_WRITE_INTERRUPTED = 30,
    PROMPT_NO_SAVE_DURING_MEASUREMENT = 31,
    PROMPT_SELECT_DEB = 32,
    PROMPT_ASK_START_STOP = 33,
    PROMPT_AUTO_SAVE_PATH_EMPTY = 34,
    PROMPT_ASK_CONTINUE_WITHOUT_PATH = 35,
    PROMPT_ASK_CONTINUE_DISK_LOW = 36,
    PROMPT_DISK_LOW = 37,
    PROMPT_NO_SAVE_WHILE_MEASURING = 38,
    PROMPT_NO_SAVE_WHILE_MONITORING = 39,
    PROMPT_WIFI_OFF = 40,
    PROMPT_REGISTER_FAIL = 41,
    PROMPT_REGISTER_OK = 42,
    PROMPT_ASK_SHUTDOWN = 43,
    PROMPT_NO_INIT_WHILE_STORING = 44,
    PROMPT_ASK_INIT = 45,
    PROMPT_MEASURE_MODULE_ERROR = 46,
    PROMPT_NO_CHANNEL_OPEN = 47,
    PROMPT_LOW_BATTERY = 48,
    PROMPT_STORAGE_PATH_ERROR = 49,
    PROMPT_ASK_CONTINUE_PATH_ERROR = 50,
    PROMPT_MODULE_ERROR = 51,
    PROMPT_MEASURING_NO_OPERATION = 52,
    PROMPT_RECORD_INTERVAL_REFUSED = 53,
    PROMPT_RECORD_INTERVAL_CHANGED = 54,
    PROMPT_UPDATE_INTERVAL_CHANGED = 55,
    PROMPT_ZERO_OK = 56,
    PROMPT_ZERO_FAIL = 57,
    PROMPT_UPDATE_RATE_TOO_FAST = 58,
    PROMPT_BURNOUT_REFUSED = 59,
    PROMPT_UPDATE_INTERVAL_MIN = 60,
    PROMPT_BURNOUT_20MS_REFUSED = 61,
    PROMPT_INSERT_DISK = 62,
    PROMPT_FTP_ERROR = 63,
    PROMPT_ALARM_OFF = 64,
    PROMPT_INTERVAL_MIN = 65,
    PROMPT_BUFFER_FILE_ERROR = 66,
    PROMPT_CLOCK_NOT_SET = 67,
    PROMPT_AUTO_SAVE_NO_DISK = 68,
};

// The numbered busy texts; only the values travel between the parts of the
// system, the names are for reading.
enum MsgText : int {
    MSG_SETTING = 1,
    MSG_COPYING = 2,
    MSG_DELETING = 3,
    MSG_INITIALIZING = 4,
    MSG_CHANNEL_CONFIG = 5,
    MSG_STOPPING_MEASUREMENT = 6,
    MSG_STOPPING_MONITOR = 7,
    MSG_CALCULATING = 8,
    MSG_SCANNING = 9,
    MSG_REGISTERING = 10,
    MSG_AUTO_CONNECTING = 11,
    MSG_SELECT_DEB = 12,
    MSG_INVALID_DEB = 13,
    MSG_UPGRADING = 14,
    MSG_UPGRADE_DONE = 15,
    MSG_UPGRADE_FAILED = 16,
    MSG_SHUTTING_DOWN = 17,
    MSG_SAVING = 18,
    MSG_ZEROING = 19,
    MSG_FORMATTING = 20,
    MSG_CONNECTING = 21,
    MSG_DOWNLOADING = 22,
    MSG_UPLOADING = 23,
};

// How a model or a link asks for a prompt or a busy window: it names the
// text by its code, the view decides how it looks. Start-up installs the
// view's implementation; until one is installed nothing shows and every
// question is answered 0, so code below the view runs (and is tested)
// without a window. Called on the GUI thread.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // The implementation installed, or the silent one while none is.
    static Prompts &current();
    // Installs `prompts` for the whole process; null goes back to the silent
    // one. Not owned: it must stay alive while installed.
    static void install(Prompts *prompts);

    // A notice with an OK button: shown, and the caller goes on.
    virtual void notice(PrompText code) = 0;
    // Codes 60, 65 and 51 with the caller's text (put in front of, inside,
    // respectively after the fixed text).
    virtual void notice(const QString &callerText, PrompText code) = 0;
    // A modal prompt with OK, and Cancel when `withCancel`: 1 for OK, 0 for
    // Cancel or a closed prompt.
    virtual int ask(PrompText code, bool withCancel) = 0;
    // Takes the prompt off the screen.
    virtual void hide() = 0;

    // The busy window: shown with `code` (kept on screen long enough to be
    // painted; events are handled meanwhile, so callers must expect
    // re-entry), closed only by the code it was opened with.
    virtual void showBusy(MsgText code) = 0;
    virtual void closeBusy(MsgText code) = 0;
    // The open busy text followed by "<percentage>%<suffix>".
    virtual void setBusyPercentage(int percentage, const QString &suffix = QString()) = 0;
    // Whether busy windows and start-up's notices may show (false until
    // start-up has finished).
    virtual bool busyEnabled() const = 0;

    // The same notices and question, only once start-up has finished, so
    // that nothing pops up over the boot splash; before, nothing shows and
    // the question is answered 0.
    void noticeWhenReady(PrompText code);
    void noticeWhenReady(const QString &callerText, PrompText code);
    int askWhenReady(PrompText code, bool withCancel);
};
