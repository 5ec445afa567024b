#pragma once

#include "rpc/CodecControls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// What the PC and the server snapshots share: the work document, filled
// section by section through setLevel2, and the sections both report member
// for member ("unitControl", the record settings of "measure", "unitChData",
// "triggerControl"). Every call of a snapshot rebuilds the document from
// nothing; both snapshots run on the GUI thread only.
class SettingsSnapshot : public QObject
{
    Q_OBJECT
public:
    // Whether main has handed over the controls a snapshot reads.
    bool hasControls() const { return mControls.complete(); }

protected:
    explicit SettingsSnapshot(QObject *parent = nullptr);

    // Empties the work document before a snapshot is built.
    void clear() { mDoc = QJsonObject(); }

    // Sets `key` in section `section` of the work document (an absent
    // section reads as an empty object) and stores the section back.
    template <class T>
    void setLevel2(const QString &section, const QString &key, const T &value)
    {
        QJsonObject object = mDoc.value(section).toObject();
        object.insert(key, QJsonValue(value));
        mDoc.insert(section, object);
    }

    void unitControl();
    // The record settings and the recording-time forecast.
    void measureControl();
    // Every unit of the registry, then the wave-math unit, then the
    // switched-on channels.
    void unitChData();
    void triggerControl();

    CodecControls mControls;
    QJsonObject mDoc;
};
