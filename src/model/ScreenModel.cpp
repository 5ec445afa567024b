#include "ScreenModel.h"

#include <cstddef>

namespace {

// The lowest level of each step from 100 % down to 10 %; below the last one
// the battery counts as empty. Every step is a whole range, both ends in it.
constexpr int kChargeFloor[] = { 831, 821, 812, 802, 793, 783, 774, 764, 755, 745 };
constexpr int kDischargeFloor[] = { 802, 787, 771, 756, 740, 725, 709, 694, 678, 663 };

template <std::size_t N>
int percentageOf(const int (&floors)[N], int level)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (level >= floors[i])
            return int(100 - 10 * i);
    }
    return 0;
}

} // namespace

ScreenModel::ScreenModel(QObject *parent)
    : ModelBase(QStringLiteral("config/screen.conf"), parent)
{
    readFile();
}

int ScreenModel::getPercentageCharge(int level)
{
    return percentageOf(kChargeFloor, level);
}

int ScreenModel::getPercentageDischarge(int level)
{
    return percentageOf(kDischargeFloor, level);
}
