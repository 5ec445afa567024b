// What the units' link models ask of the producer: the run's moment they
// are told, the queues they trim, what they say and what they publish for
// the other threads (see UnitLink).

#include "data/DataProducer.h"

#include "ModelBase.h"

#include <QDebug>

#include <limits>

// A unit's link model decides here without touching the producer: linkNow hands it the run's
// state, it fills in Effects (as in heldBack), and applyLink then trims the unit's queues,
// publishes the link's figures and logs its notes. The extra lateness published for one unit feeds
// back into the others, since commonDelayUs reads it when their next state is gathered.
qint64 DataProducer::commonDelayUs(int unitId) const
{
    // The least any other delivering unit's last frame came late beyond its
    // estimate: what a busy reader or link adds to every frame for now. The pulse unit's
    // blocks come over their own serial link.
    qint64 delay = std::numeric_limits<qint64>::max();
    for (int other = 1; other <= 11; ++other) {
        const size_t v = size_t(other);
        // A unit whose values are held, or that has sent no frame since it started, has no say:
        // its lateness would distort the minimum.
        if (other != unitId && !mPlans[v].names.isEmpty() && mHaveData[v].load()
            && mHeldSerial[v].load() == kAllVisible && mLastFrameMs[v].load() != kStarting) {
            delay = qMin(delay, mExtraUs[v].load());
        }
    }
    // With extras of 30000 and 12000 us the result is 12000, the part both share. With no other
    // unit to compare, or a negative least, it is 0.
    return delay == std::numeric_limits<qint64>::max() ? 0 : qMax<qint64>(0, delay);
}

UnitLink::Now DataProducer::linkNow(const UnitPlan &plan) const
{
    UnitLink::Now now;
    now.axisUs = mAxisUs.load();
    // The first channel stands for the whole unit, as in deliverValues; value(0) gives null for a
    // unit without queues, which counts as nothing queued.
    const QQueue<data_type> *head = plan.queues.value(0);
    now.queued = head ? quint64(head->size()) : 0;
    now.othersExtraUs = commonDelayUs(plan.unitId);
    return now;
}

void DataProducer::applyLink(UnitPlan &plan, UnitLink::Effects &fx)
{
    const size_t u = size_t(plan.unitId);
    if (fx.dropHead > 0 || fx.dropTail > 0) {
        for (QQueue<data_type> *queue : qAsConst(plan.queues)) {
            if (!queue)
                continue;
            const int head = int(qMin(fx.dropHead, quint64(queue->size())));
            queue->erase(queue->begin(), queue->begin() + head);
            // Measured after the head is gone, so the two cuts never overlap: of 5 values, a head
            // of 4 leaves 1, and a tail of 3 is cut to 1.
            const int tail = int(qMin(fx.dropTail, quint64(queue->size())));
            queue->erase(queue->end() - tail, queue->end());
        }
        // Counted once for the unit, not per channel; noteTaken reports and clears it.
        mBeforeStart[u].fetch_add(fx.dropHead);
    }
    // Makes noteTaken log the sample from which the unit's data are recorded.
    if (fx.placedAnew)
        mAnnounce[u].store(2);
    const UnitLink &link = plan.link;
    mPosition[u].store(link.position(), std::memory_order_relaxed);
    mHeldSerial[u].store(link.heldSerial());
    mExtraUs[u].store(link.extraUs());
    // The link keeps running totals, so they are stored over the old ones, not added.
    mDriftGaps[u].store(link.driftGaps());
    mDriftDrops[u].store(link.driftDrops());
    const QString name = ModelBase::unitIdToUnitName(quint16(plan.unitId));
    for (const UnitLink::Note &note : fx.notes) {
        switch (note.kind) {
        case UnitLink::Note::MovedBack:
            qInfo().noquote() << QStringLiteral("%1 is %2 ms less late than before: its data go "
                                                "on %3 samples earlier, from sample %4")
                                     .arg(name)
                                     .arg(note.a / 1000)
                                     .arg(note.b)
                                     .arg(note.c);
            break;
        case UnitLink::Note::OutOfStep:
            qInfo().noquote() << QStringLiteral("%1 is %2 ms out of step with the run: its data "
                                                "go on %3 samples later, from sample %4")
                                     .arg(name)
                                     .arg(note.a / 1000)
                                     .arg(note.b)
                                     .arg(note.c);
            break;
        case UnitLink::Note::Drift:
            qInfo().noquote() << QStringLiteral("%1: its clock differs from the run's; %2 samples "
                                                "without a value and %3 values dropped so far")
                                     .arg(name)
                                     .arg(note.b)
                                     .arg(note.c);
            break;
        case UnitLink::Note::Unplaced:
            qInfo().noquote() << QStringLiteral("%1: %2 of its values came in a backlog that no "
                                                "frame at its pace followed before the stop; "
                                                "where they were measured is not known and they "
                                                "are not recorded")
                                     .arg(name)
                                     .arg(note.b);
            break;
        }
    }
    // Emptied so that a caller passing the same Effects again does not trim or log twice.
    fx = UnitLink::Effects();
}
