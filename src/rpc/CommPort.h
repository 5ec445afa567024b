#pragma once

#include <QObject>

// The instrument's single port to the PC program. One instance per process,
// made by the first getIntance() and kept until the process ends.
class CommPort : public QObject
{
    Q_OBJECT
public:
    static CommPort *getIntance();

private:
    CommPort();
};
