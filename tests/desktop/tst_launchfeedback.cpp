/*
 * Checks that LaunchFeedback::removeMessage puts the startup id after "remove: ID=", escaping each
 * space, double quote and backslash with a backslash and copying every other byte, non-ASCII ones
 * included, unchanged.
 */
#include "desktop/launchfeedback.h"

#include <QTest>

class TestLaunchFeedback : public QObject
{
    Q_OBJECT
private slots:
    void removeMessage_data();
    void removeMessage();
};

void TestLaunchFeedback::removeMessage_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("message");
    // A typical id passes through unchanged, as it holds none of the escaped characters.
    QTest::newRow("as launchers make it")
        << QByteArray("gnome-shell-1234-host-tremoria-5_TIME98765")
        << QByteArray("remove: ID=gnome-shell-1234-host-tremoria-5_TIME98765");
    // Each of these would otherwise end the value or start a quoted one.
    QTest::newRow("space, quote, backslash")
        << QByteArray("a b\"c\\d") << QByteArray("remove: ID=a\\ b\\\"c\\\\d");
    QTest::newRow("other characters as they are")
        << QByteArray("é=;'_TIME0") << QByteArray("remove: ID=é=;'_TIME0");
}

void TestLaunchFeedback::removeMessage()
{
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, message);
    QCOMPARE(LaunchFeedback::removeMessage(startupId), message);
}

// No application object is created, so removeMessage must work without one.
QTEST_APPLESS_MAIN(TestLaunchFeedback)
#include "tst_launchfeedback.moc"
