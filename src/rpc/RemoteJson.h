#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// JSON texts that remote peers (the PC program, the server platform) send.
//
// Qt's parser does not free a value that a repeated key replaces
// ({"a":{"b":1},"a":2} leaks the first "a"), so a peer that sends such texts
// again and again would grow the instrument's memory without bound. A remote
// text is therefore first read by a second, event-based parser that sees
// every key; one that repeats a key within one object never reaches Qt.
namespace RemoteJson {

// Parses `utf8` (the whole text; nothing is cut). False when the text
// repeats a key within one object or is no JSON text, with `why` saying so
// for the log, `repeatedKey` (when given) telling which of the two, and `doc`
// left empty; true with `doc` the document otherwise.
bool parse(const QByteArray &utf8, QJsonDocument *doc, QString *why, bool *repeatedKey = nullptr);

} // namespace RemoteJson
