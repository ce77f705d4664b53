/*
 * Checks SpeechSettings and ParlonDialog. Reading an INI fills voice, rate, volume and WAV file,
 * clamps out-of-range numbers and falls back to the defaults for non-numeric or blank values.
 * Saving under a program name writes config/Tremoria/<name>.ini, and loading by that name reads it
 * back. The dialog, built with a program name and a voice list, must give back the settings it was
 * given, add a voice that is not listed, and return edits from its named widgets.
 */
#include "parlondialog.h"
#include "speechsettings.h"
#include "userfolders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// Lets SpeechSettings serve as a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SpeechSettings)

namespace {

// Builds expected settings with only the given fields set; an omitted wavFile stays empty.
SpeechSettings speech(const QString &voice, int rate, int volume, const QString &wavFile = {})
{
    SpeechSettings settings;
    settings.voice = voice;
    settings.rate = rate;
    settings.volume = volume;
    settings.wavFile = wavFile;
    return settings;
}

// The two voices every dialog lists, as name then label; index 1 is "it+klatt".
const VoiceChoices kVoices{{"it", "Italiano"}, {"it+klatt", "Italiano, variante klatt"}};

} // namespace

class TestParlonSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void read_data();
    void read();
    void eachProgramHasItsOwnFile();
    void dialogShowsAndReturns_data();
    void dialogShowsAndReturns();
    void dialogEdits();

private:
    QTemporaryDir m_home;
};

void TestParlonSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
}

void TestParlonSettings::read_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<SpeechSettings>("expected");

    // The single-key rows show the defaults the other keys keep: voice "it", rate 160, volume 100.
    QTest::newRow("empty file") << QByteArray() << SpeechSettings();
    QTest::newRow("every key") << QByteArray("[General]\nvoice=it+klatt\nrate=200\nvolume=150\n"
                                             "wavFile=/tmp/avviso.wav\n")
                               << speech("it+klatt", 200, 150, "/tmp/avviso.wav");
    // Going by the expected values, rate is kept within 80 to 450 and volume within 0 to 200; for
    // example, 10 becomes 80 and 900 becomes 450.
    QTest::newRow("slower than the slowest")
        << QByteArray("[General]\nrate=10\n") << speech("it", 80, 100);
    QTest::newRow("faster than the fastest")
        << QByteArray("[General]\nrate=900\n") << speech("it", 450, 100);
    QTest::newRow("negative volume")
        << QByteArray("[General]\nvolume=-5\n") << speech("it", 160, 0);
    QTest::newRow("volume above the top")
        << QByteArray("[General]\nvolume=250\n") << speech("it", 160, 200);
    // Values that are not numbers give the defaults, not zero.
    QTest::newRow("not numbers") << QByteArray("[General]\nrate=veloce\nvolume=alto\n")
                                 << SpeechSettings();
    // An empty voice value gives the default voice "it".
    QTest::newRow("blank voice") << QByteArray("[General]\nvoice=\n") << SpeechSettings();
}

void TestParlonSettings::read()
{
    QFETCH(QByteArray, ini);
    QFETCH(SpeechSettings, expected);

    const QString path = m_home.filePath(QStringLiteral("read.ini"));
    QFile file(path);
    // Every row writes the same read.ini, so Truncate keeps a longer earlier row's text from
    // remaining.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini);
    file.close();

    const QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(SpeechSettings::read(settings), expected);
}

void TestParlonSettings::eachProgramHasItsOwnFile()
{
    // The two programs get different values in every field, so if they shared one file, one of the
    // loads would differ.
    const SpeechSettings five = speech("it+klatt", 220, 80, m_home.filePath("cinque.wav"));
    const SpeechSettings four = speech("it", 120, 180);

    QVERIFY(five.save(QStringLiteral("Parlon5")));
    QVERIFY(four.save(QStringLiteral("Parlon4")));

    QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("config/Tremoria/Parlon5.ini"))));
    QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("config/Tremoria/Parlon4.ini"))));
    QCOMPARE(SpeechSettings::load(QStringLiteral("Parlon5")), five);
    QCOMPARE(SpeechSettings::load(QStringLiteral("Parlon4")), four);
}

void TestParlonSettings::dialogShowsAndReturns_data()
{
    QTest::addColumn<SpeechSettings>("settings");
    QTest::addColumn<int>("voiceCount");

    QTest::newRow("defaults") << SpeechSettings() << 2;
    QTest::newRow("listed variant, WAV file")
        << speech("it+klatt", 300, 40, "/tmp/avviso.wav") << 2;
    // The combo box grows from the two listed voices to three, so that the unlisted voice can be
    // shown and returned.
    QTest::newRow("voice not listed is added") << speech("it+nuova", 80, 200) << 3;
}

void TestParlonSettings::dialogShowsAndReturns()
{
    QFETCH(SpeechSettings, settings);
    QFETCH(int, voiceCount);

    ParlonDialog dialog(QStringLiteral("Parlon5"), kVoices);
    dialog.setSettings(settings);

    QCOMPARE(dialog.settings(), settings);
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("voice"))->count(), voiceCount);
    QVERIFY(dialog.windowTitle().contains(QLatin1String("Parlon5")));
}

void TestParlonSettings::dialogEdits()
{
    ParlonDialog dialog(QStringLiteral("Parlon4"), kVoices);
    dialog.setSettings(SpeechSettings());

    dialog.findChild<QComboBox *>(QStringLiteral("voice"))->setCurrentIndex(1);
    auto *rate = dialog.findChild<QSpinBox *>(QStringLiteral("rate"));
    // 1000 is above the spin box's range, and the expected value kMaxRate shows the box keeps it
    // at the top.
    rate->setValue(1000);
    auto *volume = dialog.findChild<QSpinBox *>(QStringLiteral("volume"));
    volume->setValue(75);
    auto *wavFile = dialog.findChild<QLineEdit *>(QStringLiteral("wavFile"));
    // Typed with blanks around the path; the expected settings hold the trimmed path.
    QTest::keyClicks(wavFile, QStringLiteral(" /tmp/prova.wav "));

    QCOMPARE(dialog.settings(), speech("it+klatt", SpeechSettings::kMaxRate, 75, "/tmp/prova.wav"));
}

// QTEST_MAIN rather than the GUI-less variant, because these tests create widgets.
QTEST_MAIN(TestParlonSettings)
#include "tst_parlonsettings.moc"
