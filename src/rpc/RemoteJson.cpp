#include "rpc/RemoteJson.h"

#include <QJsonParseError>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Longest part of a repeated key that goes into the log.
constexpr std::size_t kLoggedKeyBytes = 64;

// Collects the keys of every open object and stops the parse at the first
// object that holds one key twice. Values are not kept.
class KeyWatch : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }

    bool start_object(std::size_t) override
    {
        mOpen.emplace_back();
        return true;
    }
    bool key(string_t &name) override
    {
        mOpen.back().push_back(std::move(name));
        return true;
    }
    // Sorting once per object keeps this O(n log n) in the keys of the
    // object, whatever their number.
    bool end_object() override
    {
        std::vector<std::string> &keys = mOpen.back();
        std::sort(keys.begin(), keys.end());
        const auto twice = std::adjacent_find(keys.begin(), keys.end());
        if (twice != keys.end()) {
            repeated = true;
            repeatedKey = *twice;
            return false;
        }
        mOpen.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) override
    {
        errorAt = position;
        return false;
    }

    bool repeated = false;    // an object holds `repeatedKey` twice
    std::string repeatedKey;
    std::size_t errorAt = 0;  // where the text stopped being JSON

private:
    std::vector<std::vector<std::string>> mOpen; // the keys of each open object
};

} // namespace

namespace RemoteJson {

bool parse(const QByteArray &utf8, QJsonDocument *doc, QString *why, bool *repeatedKey)
{
    *doc = QJsonDocument();
    if (repeatedKey)
        *repeatedKey = false;
    KeyWatch watch;
    bool clean = false;
    try {
        clean = nlohmann::json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &watch);
    } catch (const std::exception &e) {
        *why = QStringLiteral("not read (%1)").arg(QString::fromUtf8(e.what()));
        return false;
    }
    if (watch.repeated) {
        const std::string &name = watch.repeatedKey;
        QString key = QString::fromUtf8(name.data(), int(std::min<std::size_t>(name.size(), kLoggedKeyBytes)));
        if (name.size() > kLoggedKeyBytes)
            key += QStringLiteral("...");
        *why = QStringLiteral("the key \"%1\" is repeated within one object").arg(key);
        if (repeatedKey)
            *repeatedKey = true;
        return false;
    }
    // The stricter reader refuses what Qt might take (a lone surrogate, for
    // one): past the point where it stopped no key has been looked at.
    if (!clean) {
        *why = QStringLiteral("no JSON text (at byte %1)").arg(qulonglong(watch.errorAt));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("no JSON text (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return false;
    }
    *doc = parsed;
    return true;
}

bool fits(const QJsonValue &value, Kind kind)
{
    switch (kind) {
    case Kind::Number:
        return value.isDouble();
    case Kind::Switch:
        return value.isBool() || value.isDouble();
    case Kind::Text:
        return value.isString();
    case Kind::List:
        return value.isArray();
    case Kind::Object:
        return value.isObject();
    }
    return false;
}

bool kindOf(const QJsonValue &current, Kind *kind)
{
    switch (current.type()) {
    case QJsonValue::Double:
        *kind = Kind::Number;
        return true;
    case QJsonValue::Bool:
        *kind = Kind::Switch;
        return true;
    case QJsonValue::String:
        *kind = Kind::Text;
        return true;
    case QJsonValue::Array:
        *kind = Kind::List;
        return true;
    case QJsonValue::Object:
        *kind = Kind::Object;
        return true;
    default:
        return false;
    }
}

const char *mismatch(Kind kind)
{
    switch (kind) {
    case Kind::Number:
        return "not a number";
    case Kind::Switch:
        return "neither true, false nor a number";
    case Kind::Text:
        return "not a text";
    case Kind::List:
        return "not a list";
    case Kind::Object:
        return "not an object";
    }
    return "of the wrong type";
}

bool switchOf(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : value.toDouble() != 0;
}

} // namespace RemoteJson
