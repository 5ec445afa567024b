#include <QtTest>
class TestPlot : public QObject { Q_OBJECT };
QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
