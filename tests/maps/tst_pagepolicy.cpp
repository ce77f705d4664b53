#include "maps/pagepolicy.h"

#include <QCryptographicHash>
#include <QTest>

class TestPagePolicy : public QObject
{
    Q_OBJECT
private slots:
    void policySource_data();
    void policySource();
    void eventMapPolicy_data();
    void eventMapPolicy();
    void mapPagePolicy_data();
    void mapPagePolicy();
    void withPolicy_data();
    void withPolicy();
};

void TestPagePolicy::policySource_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("source");
    QTest::newRow("OpenStreetMap's tiles") << "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
                                           << "https://tile.openstreetmap.org";
    QTest::newRow("tiles from subdomains") << "https://{s}.tile.example.org/{z}/{x}/{y}.png"
                                           << "https://*.tile.example.org";
    QTest::newRow("loopback with a port") << "http://127.0.0.1:9/{z}/{x}/{y}.png"
                                          << "http://127.0.0.1:9";
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080/t/{z}.png"
                                   << "http://[::1]:8080";
    QTest::newRow("capitals") << "HTTPS://Tiles.Example.ORG/x"
                              << "https://tiles.example.org";
    QTest::newRow("only a host") << "https://tiles.example.org"
                                 << "https://tiles.example.org";
    QTest::newRow("a local file") << "file:///etc/passwd"
                                  << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("a user before the host") << "https://user@example.org/{z}.png"
                                            << "";
    QTest::newRow("a directive after the host") << "https://a.org;script-src *"
                                                << "";
    QTest::newRow("a source after the host") << "https://a.org 'unsafe-inline'"
                                             << "https://a.org";
}

void TestPagePolicy::policySource()
{
    QFETCH(QString, address);
    QFETCH(QString, source);
    QCOMPARE(::policySource(address), source);
}

void TestPagePolicy::eventMapPolicy_data()
{
    QTest::addColumn<QString>("tiles");
    QTest::addColumn<QString>("images");
    QTest::newRow("OpenStreetMap") << "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
                                   << "'self' data: https://tile.openstreetmap.org";
    QTest::newRow("no tiles") << ""
                              << "'self' data:";
    QTest::newRow("tiles that are no server") << "file:///tmp/{z}.png"
                                              << "'self' data:";
}

void TestPagePolicy::eventMapPolicy()
{
    QFETCH(QString, tiles);
    QFETCH(QString, images);
    QCOMPARE(::eventMapPolicy(tiles),
             QStringLiteral("default-src 'none'; script-src 'self'; style-src 'self'; img-src "
                            "%1; connect-src 'none'; base-uri 'none'; form-action 'none';")
                 .arg(images));
}

void TestPagePolicy::mapPagePolicy_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("scripts"); // script-src
    QTest::addColumn<QString>("servers"); // connect-src and frame-src

    QTest::newRow("a map server and its siblings")
        << "<script>var a = 'https://maps.example.com/maps?q=';</script>"
        << "'sha256-%1' https://maps.example.com https://*.example.com"
        << "https://maps.example.com https://*.example.com";
    QTest::newRow("loopback with a port")
        << "<script>var a = 'http://127.0.0.1:8080/maps?q=';</script>"
        << "'sha256-%1' http://127.0.0.1:8080"
        << "http://127.0.0.1:8080";
    // The browser reads every line end as LF before it hashes the script.
    QTest::newRow("lines ended by CR LF")
        << "<SCRIPT type=\"text/javascript\">\r\nx()\r\n</script >"
        << "'sha256-F4wm3/HuV6MrPWziU0ZEzTNInvfl5dk7Nc+6nvtdZFo='"
        << "'none'";
    QTest::newRow("no script, no server") << "<p>|str1|</p>"
                                          << "'none'"
                                          << "'none'";
    QTest::newRow("a script from a server")
        << "<script src=\"https://js.example.org/a.js\"></script>"
        << "https://js.example.org https://*.example.org"
        << "https://js.example.org https://*.example.org";
}

void TestPagePolicy::mapPagePolicy()
{
    QFETCH(QString, templateText);
    QFETCH(QString, scripts);
    QFETCH(QString, servers);
    if (scripts.contains(QLatin1String("%1"))) {
        // The hash of what stands between the script tags.
        const qsizetype from = templateText.indexOf(QLatin1Char('>')) + 1;
        const QByteArray body =
            templateText.mid(from, templateText.lastIndexOf(QLatin1Char('<')) - from).toUtf8();
        scripts = scripts.arg(QString::fromLatin1(
            QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64()));
    }
    const QString policy = ::mapPagePolicy(templateText);
    QVERIFY2(policy.startsWith(QStringLiteral("default-src 'none'; script-src %1;").arg(scripts)),
             qPrintable(policy));
    QVERIFY2(policy.contains(QStringLiteral(" connect-src %1;").arg(servers)), qPrintable(policy));
    QVERIFY2(policy.contains(QStringLiteral(" frame-src %1;").arg(servers)), qPrintable(policy));
    QVERIFY2(policy.endsWith(QStringLiteral(" base-uri 'none'; form-action 'none';")),
             qPrintable(policy));
}

void TestPagePolicy::withPolicy_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected"); // "@" where the policy goes

    QTest::newRow("after the head's tag") << "<!DOCTYPE html><html><head><title>t</title>"
                                          << "<!DOCTYPE html><html><head>@<title>t</title>";
    QTest::newRow("a head with attributes, in capitals")
        << "<HTML><HEAD lang=\"it\"><script>x()</script>"
        << "<HTML><HEAD lang=\"it\">@<script>x()</script>";
    QTest::newRow("a header is no head") << "<!doctype html>\n<header>h</header>"
                                         << "<!doctype html>@\n<header>h</header>";
    QTest::newRow("neither head nor document type") << "<html><body>|str1|</body></html>"
                                                    << "@<html><body>|str1|</body></html>";
}

void TestPagePolicy::withPolicy()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const QString meta = QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"img-src &quot;x&quot; 'self'\">");
    QCOMPARE(::withPolicy(html, QStringLiteral("img-src \"x\" 'self'")),
             expected.replace(QLatin1Char('@'), meta));
}

QTEST_APPLESS_MAIN(TestPagePolicy)
#include "tst_pagepolicy.moc"
