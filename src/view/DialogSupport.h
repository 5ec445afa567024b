#pragma once

#include <QString>

class QDialog;
class QTextEdit;
class QWidget;

// What the prompt and busy windows share: their window's dress, the
// interface font and the centred message text.

// The first family of the interface font ":/ui/NotoSansCJKsc-Medium.otf",
// registered with the application font database on first use. Empty when the
// font cannot be registered; the windows then keep the default family.
QString interfaceFontFamily();

// Registers the font file `path` with the application font database and
// returns its first family name, or an empty text when it cannot be read.
QString registerFontFamily(const QString &path);

// Dresses `dialog` as the instrument's message window: frameless, above
// the others and application-modal, titled `title`, on the blue background
// with the prompt picture on `frame` and the interface font on `edit`.
// Returns that font's family; empty when it could not be registered, and
// `edit` then keeps the default family.
QString dressMessageWindow(QDialog *dialog, const QString &title, QWidget *frame, QTextEdit *edit);

// Shows `text` as one plain paragraph centred horizontally and vertically in
// the text area's current size.
void showCentred(QTextEdit *edit, const QString &text);

// Drops the vertical centring, so appended lines start at the top.
void clearCentring(QTextEdit *edit);
