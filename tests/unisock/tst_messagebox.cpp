#include "eventrecorder.h"

#include "unisock/unisock.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// A program with windows that links the library's widgets part: an Error whose handler leaves
// CancelDisplay false is shown in a modal message box, titled with the source.
class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void uncancelledErrorShowsAMessageBox();
};

void TestMessageBox::uncancelledErrorShowsAMessageBox()
{
    UniSock holder;
    QVERIFY(holder.Bind(0, QStringLiteral("127.0.0.1")));
    QVERIFY(holder.Listen());

    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: it is read and closed from inside its own event loop.
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    watcher.start();

    UniSock sock;
    EventRecorder recorder;
    recorder.cancelDisplay = false;
    sock.setListener(&recorder);
    QVERIFY(!sock.Bind(holder.LocalPort(), QStringLiteral("127.0.0.1")));
    watcher.stop();
    QCOMPARE(title, QStringLiteral("UniSock.Private_Bind"));
    QCOMPARE(text, QStringLiteral("Address already in use."));
    QCOMPARE(icon, QMessageBox::Warning);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
