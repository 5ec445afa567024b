#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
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

// The kinds of value a peer sets. A value is taken only with the JSON type
// of its kind, never converted from another: a switch takes true or false,
// or a number as the peers have always sent it (not zero is on); a number,
// a text, a list and an object take their own type only. Null is no kind's.
enum class Kind { Number, Switch, Text, List, Object };

bool fits(const QJsonValue &value, Kind kind);
// The kind of a setting whose current value is `current`; false for a
// value of no kind (null, absent).
bool kindOf(const QJsonValue &current, Kind *kind);
// Why a value that does not fit `kind` is refused, for the log.
const char *mismatch(Kind kind);
// The state of a switch whose value fits Kind::Switch.
bool switchOf(const QJsonValue &value);

} // namespace RemoteJson
