#include "app/preferencesdialog.h"
#include "desktop/autostart.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("/opt/Tre moria/tremoria");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

/// The entry that starts the monitor at login: its file, and the two controls that show it.
class TestAutostart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_fx.isValid()); }
    void init();
    void cleanup()
    {
        qputenv("PATH", m_path);
        m_installed.reset();
        m_fx.cleanup();
    }

    void execProgram_data();
    void execProgram();
    void setEnabled_data();
    void setEnabled();
    void entryPassesDesktopFileValidate();
    void menuEntryWritesAndRemovesTheFile();
    void preferencesCheckBoxChangesTheEntry();
    void programOthersCanReplaceIsRefused_data();
    void programOthersCanReplaceIsRefused();
    void installedCommandIsRecorded();

private:
    // The entry under the window's configuration folder.
    static QString windowEntry()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
               QStringLiteral(TREMORIA_APP_ID) + QStringLiteral(".desktop");
    }
    // Opens and closes the menu, as the user looking at it does.
    static void look(QMenu *menu)
    {
        menu->popup(QPoint(0, 0));
        menu->hide();
    }

    WindowFixture m_fx;
    // A folder on PATH holding a program named as this test's: the window records it as the
    // installed command. A build run from /tmp, as this test may be, is never recorded.
    std::unique_ptr<QTemporaryDir> m_installed;
    QByteArray m_path;
};

void TestAutostart::init()
{
    m_fx.init();
    m_installed = std::make_unique<QTemporaryDir>();
    const QString stub =
        m_installed->filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(writeFile(stub, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_installed->path()) + ':' + m_path);
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"))
        .removeRecursively();
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
}

void TestAutostart::execProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/usr/lib/tremoria/tremoria"
                           << "/usr/lib/tremoria/tremoria";
    QTest::newRow("accented") << "/opt/città/tremoria"
                              << "/opt/città/tremoria";
    QTest::newRow("space") << "/opt/Tre moria/tremoria"
                           << R"("/opt/Tre moria/tremoria")";
    QTest::newRow("double quote") << R"(/opt/a"b/tremoria)"
                                  << R"("/opt/a\\"b/tremoria")";
    QTest::newRow("percent") << "/opt/50%/tremoria"
                             << "/opt/50%%/tremoria";
    QTest::newRow("percent in quotes") << "/opt/100% sicuro/tremoria"
                                       << R"("/opt/100%% sicuro/tremoria")";
    QTest::newRow("dollar") << "/opt/$HOME/tremoria"
                            << R"("/opt/\\$HOME/tremoria")";
    QTest::newRow("backslash") << R"(/opt/a\b/tremoria)"
                               << R"("/opt/a\\\\b/tremoria")";
    QTest::newRow("apostrophe and backticks") << "/opt/l'eco `x`/tremoria"
                                              << R"("/opt/l'eco \\`x\\`/tremoria")";
    QTest::newRow("shell characters") << "/opt/a;b&c|d(e)*?~<>#/tremoria"
                                      << R"("/opt/a;b&c|d(e)*?~<>#/tremoria")";
}

void TestAutostart::execProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);

    QCOMPARE(Autostart::execProgram(path), exec);
    // Read back, with or without arguments after it, it is the same program.
    QCOMPARE(Autostart::programOfExec(exec), path);
    QCOMPARE(Autostart::programOfExec(exec + QStringLiteral(" --aggiorna")), path);
}

void TestAutostart::setEnabled_data()
{
    QTest::addColumn<QByteArray>("before"); // the entry's file before; null: none
    QTest::addColumn<QString>("inTheWay");  // "file": a file where the folder goes,
                                            // "readonly": a folder that cannot be written
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("error");    // how the message begins; empty: it is done
    QTest::addColumn<QByteArray>("after"); // the entry's file after; null: none

    const QByteArray ours = Autostart::entryText(kProgram).toUtf8();
    const QByteArray hidden = ours + "Hidden=true\n";
    const QByteArray switchedOff =
        QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled="
                                                                   "false");
    const QByteArray moved = "[Desktop Entry]\nType=Application\nName=Tremoria\n"
                             "Exec=/usr/local/bin/tremoria --aggiorna\n";
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Altro\n"
                               "Exec=/usr/bin/altro\n";
    const QByteArray notAnEntry = "Exec=tremoria\n\x01\x02 garbage";
    const QByteArray ourProgramElsewhere = "[Other Group]\nExec=tremoria\n";
    const QString noError;
    const QString notEnabled = QStringLiteral("Avvio all'accesso non attivato: ");

    QTest::newRow("write") << QByteArray() << "" << false << true << noError << ours;
    QTest::newRow("write again") << ours << "" << true << true << noError << ours;
    QTest::newRow("remove") << ours << "" << true << false << noError << QByteArray();
    QTest::newRow("remove when none")
        << QByteArray() << "" << false << false << noError << QByteArray();
    QTest::newRow("ours, hidden, written anew") << hidden << "" << false << true << noError << ours;
    QTest::newRow("ours, switched off, removed")
        << switchedOff << "" << false << false << noError << QByteArray();
    QTest::newRow("ours from another folder, removed")
        << moved << "" << true << false << noError << QByteArray();
    QTest::newRow("foreign file kept")
        << foreign << "" << false << true << notEnabled + QStringLiteral("/") << foreign;
    QTest::newRow("foreign file not removed")
        << foreign << "" << false << false << noError << foreign;
    QTest::newRow("not an entry, kept")
        << notAnEntry << "" << false << true << notEnabled + QStringLiteral("/") << notAnEntry;
    QTest::newRow("our program outside the entry group, kept")
        << ourProgramElsewhere << "" << false << true << notEnabled + QStringLiteral("/")
        << ourProgramElsewhere;
    QTest::newRow("file in the way of the folder")
        << QByteArray() << "file" << false << true << notEnabled + QStringLiteral("la cartella")
        << QByteArray();
    QTest::newRow("folder not writable")
        << QByteArray() << "readonly" << false << true << notEnabled << QByteArray();
}

void TestAutostart::setEnabled()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, inTheWay);
    QFETCH(bool, enabledBefore);
    QFETCH(bool, enable);
    QFETCH(QString, error);
    QFETCH(QByteArray, after);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    const Autostart entry(config.path(), kProgram);
    const QString folder = config.path() + QStringLiteral("/autostart");
    QCOMPARE(entry.entryPath(),
             folder + QStringLiteral("/") + QStringLiteral(TREMORIA_APP_ID ".desktop"));
    if (!before.isNull())
        QVERIFY(writeFile(entry.entryPath(), before));
    if (inTheWay == QLatin1String("file"))
        QVERIFY(writeFile(folder, "a file, not a folder"));
    if (inTheWay == QLatin1String("readonly")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(folder).isWritable())
            QSKIP("this user writes into read-only folders (root)");
    }

    QCOMPARE(entry.isEnabled(), enabledBefore);
    QString message;
    QCOMPARE(entry.setEnabled(enable, &message), error.isEmpty());
    QVERIFY2(message.startsWith(error), qPrintable(message));
    QCOMPARE(QFileInfo::exists(entry.entryPath()), !after.isNull());
    QCOMPARE(readAll(entry.entryPath()), after);
    if (error.isEmpty())
        QCOMPARE(entry.isEnabled(), enable);
    if (inTheWay == QLatin1String("file"))
        QCOMPARE(readAll(folder), QByteArray("a file, not a folder"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestAutostart::entryPassesDesktopFileValidate()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is missing (package desktop-file-utils)");
    for (const QString &program : {QStringLiteral("/usr/lib/tremoria/tremoria"),
                                   QStringLiteral("/opt/100% \"Tre\"/tremoria"),
                                   QStringLiteral("/opt/l'eco $HOME\\x/tremoria")}) {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const Autostart entry(config.path(), program);
        QString error;
        QVERIFY2(entry.setEnabled(true, &error), qPrintable(error));
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry.entryPath()});
        QVERIFY(validate.waitForFinished(scaledMs(30000)));
        const QString output = QString::fromUtf8(validate.readAll());
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
                 qPrintable(program + QStringLiteral(": ") + output));
        QVERIFY2(!output.contains(QStringLiteral("error")), qPrintable(output));
    }
}

void TestAutostart::menuEntryWritesAndRemovesTheFile()
{
    m_fx.makeWindow();
    auto *menu = m_fx.child<QMenu>("Opzioni");
    auto *entry = m_fx.child<QAction>("AvviaAccesso");
    QCOMPARE(entry->text(), QStringLiteral("Avvia all'accesso"));
    QVERIFY(entry->isCheckable());
    QVERIFY(menu->actions().contains(entry));
    const QString path = windowEntry();

    look(menu);
    QVERIFY(!entry->isChecked());
    entry->trigger();
    QVERIFY(entry->isChecked());
    const QString installed = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(readAll(path), Autostart::entryText(installed).toUtf8());

    // What the menu shows is the file as it is when the menu opens.
    QVERIFY(QFile::remove(path));
    look(menu);
    QVERIFY(!entry->isChecked());
    entry->trigger();
    QVERIFY(QFileInfo::exists(path));
    entry->trigger();
    QVERIFY(!entry->isChecked());
    QVERIFY(!QFileInfo::exists(path));

    // A file where the folder goes: the status says why, the check stays off, the file stays.
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(writeFile(folder, "not a folder"));
    entry->trigger();
    QVERIFY(!entry->isChecked());
    QVERIFY2(m_fx.status().startsWith(QStringLiteral("Avvio all'accesso non attivato: la "
                                                     "cartella")),
             qPrintable(m_fx.status()));
    QCOMPARE(readAll(folder), QByteArray("not a folder"));
}

void TestAutostart::preferencesCheckBoxChangesTheEntry()
{
    m_fx.makeWindow();
    const QString path = windowEntry();
    const auto openDialog = [this] {
        m_fx.child<QAction>("Preferenze")->trigger();
        return m_fx.child<PreferencesDialog>("Preferenze");
    };
    const auto clickOk = [](PreferencesDialog *dialog) {
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // The dialog deletes itself once closed: gone before the next one is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    PreferencesDialog *dialog = openDialog();
    auto *box = control<QCheckBox>(dialog, "AvviaAccesso");
    QCOMPARE(box->text(), QStringLiteral("Avvia all'accesso"));
    QVERIFY(!box->isChecked());
    box->click();
    clickOk(dialog);
    QVERIFY(QFileInfo::exists(path));

    // The dialog shows the file, and OK with the box as shown leaves an entry the menu
    // removed meanwhile as it is.
    dialog = openDialog();
    QVERIFY(control<QCheckBox>(dialog, "AvviaAccesso")->isChecked());
    look(m_fx.child<QMenu>("Opzioni"));
    m_fx.child<QAction>("AvviaAccesso")->trigger();
    QVERIFY(!QFileInfo::exists(path));
    clickOk(dialog);
    QVERIFY(!QFileInfo::exists(path));

    dialog = openDialog();
    control<QCheckBox>(dialog, "AvviaAccesso")->click();
    clickOk(dialog);
    QVERIFY(QFileInfo::exists(path));
    dialog = openDialog();
    control<QCheckBox>(dialog, "AvviaAccesso")->click();
    clickOk(dialog);
    QVERIFY(!QFileInfo::exists(path));
}

void TestAutostart::programOthersCanReplaceIsRefused_data()
{
    QTest::addColumn<QString>("folder"); // where the program lies: "open" (0777), "stranger's",
                                         // "temporary" (in the system's temporary folder)
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder everyone writes") << "open"
                                              << "scrivibile da altri utenti";
    QTest::newRow("a folder of another user") << "stranger's"
                                              << "appartiene a un altro utente";
    QTest::newRow("the temporary folder") << "temporary"
                                          << "scrivibile da altri utenti";
}

void TestAutostart::programOthersCanReplaceIsRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    if (folder == QLatin1String("stranger's") && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    if (!(QFileInfo(QDir::tempPath()).permissions() & QFile::WriteOther))
        QSKIP("the temporary folder is not writable by others here");

    QTemporaryDir build; // in the temporary folder, which others can write
    QVERIFY(build.isValid());
    const QString bin = build.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(build.path(), own));
    if (folder == QLatin1String("open"))
        QVERIFY(QFile::setPermissions(bin, own | QFile::WriteOther | QFile::ExeOther));
    if (folder == QLatin1String("stranger's"))
        QCOMPARE(::chown(QFile::encodeName(bin).constData(), 65534, 65534), 0);
    const QString program = bin + QStringLiteral("/tremoria");
    QVERIFY(writeFile(program, "#!/bin/sh\n"));

    QTemporaryDir config;
    QVERIFY(config.isValid());
    const Autostart entry(config.path(), program);
    QString message;
    QVERIFY(!entry.setEnabled(true, &message));
    QVERIFY2(message.startsWith(QStringLiteral("Avvio all'accesso non attivato: ")) &&
                 message.contains(reason),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(entry.entryPath()));
}

void TestAutostart::installedCommandIsRecorded()
{
    const QString build = QStringLiteral("/tmp/x/build/bin/tremoria");
    // PATH without a tremoria: the running program itself.
    qputenv("PATH", QFile::encodeName(m_installed->path()));
    QCOMPARE(Autostart::programToRecord(build), build);
    // With one, its name alone, found anew at every login.
    QVERIFY(writeFile(m_installed->filePath(QStringLiteral("tremoria")), "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(m_installed->filePath(QStringLiteral("tremoria")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    QCOMPARE(Autostart::programToRecord(build), QStringLiteral("tremoria"));

    QTemporaryDir config;
    QVERIFY(config.isValid());
    const Autostart entry(config.path(), QStringLiteral("tremoria"));
    QString error;
    QVERIFY2(entry.setEnabled(true, &error), qPrintable(error));
    QVERIFY(readAll(entry.entryPath()).contains("\nExec=tremoria\n"));
    QVERIFY(entry.isEnabled());
}

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
