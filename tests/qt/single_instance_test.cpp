// The demo player's hand-over: the first start listens, a later one hands its files
// over in order and is told to exit; a stale socket does not stop a new first start.
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "single_instance.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void laterStartHandsItsFilesOver_data() {
    QTest::addColumn<QStringList>("files");
    QTest::newRow("two files") << QStringList{"/m/a b.xm", "/m/ü.it"};
    QTest::newRow("none: only show the player") << QStringList{};
  }
  void laterStartHandsItsFilesOver() {
    QFETCH(QStringList, files);
    const QString name = "songvane-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    QVERIFY(!first.HandOver({}));  // nobody runs yet: this one listens
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    SingleInstance second(name);
    QVERIFY(second.HandOver(files));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), files);
  }

  void staleSocketIsReplaced() {
    const QString name = "songvane-test-" + QUuid::createUuid().toString(QUuid::Id128);
    {
      QLocalServer crashed;  // listens, then goes away without anyone answering later
      QVERIFY(crashed.listen(name));
    }
    SingleInstance first(name);
    QVERIFY(!first.HandOver({"/m/a.xm"}));
    SingleInstance second(name);
    QVERIFY(second.HandOver({"/m/b.xm"}));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
