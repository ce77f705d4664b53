/*
 * Checks gatewayUrl, which trims an address, accepts only http or https with a host, lowercases
 * the scheme, and otherwise returns an empty URL with an error naming the address. Also checks
 * TextelSettings load and save in config/Tremoria/Textel.ini, whose default outbox lies under the
 * data folder. Finally checks TextelDialog, which enables OK and hides its problem label only for
 * a usable gateway or an empty one.
 */
#include "gatewaypost.h"
#include "texteldialog.h"
#include "textelsettings.h"
#include "userfolders.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestTextelSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void gatewayAddress_data();
    void gatewayAddress();
    void saveAndLoad();
    void dialogAcceptsOnlyUsableGateways_data();
    void dialogAcceptsOnlyUsableGateways();

private:
    QTemporaryDir m_home;
};

void TestTextelSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
}

void TestTextelSettings::gatewayAddress_data()
{
    QTest::addColumn<QString>("address");
    // An empty url marks a refused address; in that case the error must also contain the address.
    QTest::addColumn<QString>("url"); // empty: refused

    QTest::newRow("http") << "http://sms.example.org/invia"
                          << "http://sms.example.org/invia";
    QTest::newRow("https with port and query") << "https://gw.example.org:8443/sms?to=39333"
                                               << "https://gw.example.org:8443/sms?to=39333";
    // The scheme comes back in lower case, and the host and port are kept.
    QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:8080/"
                                        << "http://127.0.0.1:8080/";
    QTest::newRow("blanks around") << "  http://gw.example.org/  "
                                   << "http://gw.example.org/";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no scheme") << "gw.example.org/sms"
                               << "";
    QTest::newRow("ftp") << "ftp://gw.example.org/sms"
                         << "";
    QTest::newRow("mail") << "mailto:sms@example.org"
                          << "";
    QTest::newRow("local file") << "file:///tmp/sms"
                                << "";
    // The scheme is valid but there is no host, so the address is refused.
    QTest::newRow("no host") << "http:///sms"
                             << "";
}

void TestTextelSettings::gatewayAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, url);

    QString error;
    const QUrl parsed = gatewayUrl(address, &error);
    // Compared as text, so a refused address must give an empty QUrl.
    QCOMPARE(parsed.toString(), url);
    if (url.isEmpty())
        QVERIFY2(error.contains(address), qPrintable(error));
}

void TestTextelSettings::saveAndLoad()
{
    // Before any save, load gives the default settings, whose outbox path is derived from the
    // temporary data folder.
    QCOMPARE(TextelSettings::load(), TextelSettings());
    QCOMPARE(TextelSettings::load().outboxPath(),
             m_home.filePath(QStringLiteral("data/Tremoria/Textel/outbox.txt")));

    TextelSettings settings;
    settings.gateway = QStringLiteral("https://gw.example.org/sms");
    settings.outbox = m_home.filePath(QStringLiteral("inviati.txt"));
    QVERIFY(settings.save());

    QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("config/Tremoria/Textel.ini"))));
    QCOMPARE(TextelSettings::load(), settings);
    // Once an outbox is set, outboxPath returns it instead of the default.
    QCOMPARE(TextelSettings::load().outboxPath(), settings.outbox);
}

void TestTextelSettings::dialogAcceptsOnlyUsableGateways_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("acceptable");

    // An empty gateway is acceptable in the dialog, although gatewayUrl refuses it.
    QTest::newRow("none") << "" << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/sms" << true;
    QTest::newRow("https") << "https://gw.example.org/sms" << true;
    QTest::newRow("ftp") << "ftp://gw.example.org/sms" << false;
    QTest::newRow("no scheme") << "gw.example.org" << false;
}

void TestTextelSettings::dialogAcceptsOnlyUsableGateways()
{
    QFETCH(QString, gateway);
    QFETCH(bool, acceptable);

    TextelDialog dialog;
    TextelSettings settings;
    // The dialog starts with a usable gateway, so OK is enabled before typing, and each row shows
    // what the typed text does to it.
    settings.gateway = QStringLiteral("http://gw.example.org/");
    settings.outbox = QStringLiteral("/tmp/inviati.txt");
    dialog.setSettings(settings);
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());

    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("gateway"));
    // The field is cleared and then typed into key by key, so the dialog reacts as it would to a
    // user.
    edit->clear();
    QTest::keyClicks(edit, gateway);

    QCOMPARE(ok->isEnabled(), acceptable);
    // The dialog is never shown, so visibility is checked relative to the dialog; isVisible would
    // be false in every row.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("gatewayProblem"))->isVisibleTo(&dialog),
             !acceptable);
    // The typed text comes back as is, even when refused, and the outbox is left unchanged.
    QCOMPARE(dialog.settings().gateway, gateway);
    QCOMPARE(dialog.settings().outbox, settings.outbox);
}

QTEST_MAIN(TestTextelSettings)
#include "tst_textelsettings.moc"
